// The archive streams and the identification over third-party zip and gzip files, against what
// Python's zipfile and gzip modules report for them (tests/data/*/expected.tsv).

#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "fileaccess/file_content.h"
#include "fileaccess/identify.h"
#include "fileaccess/md5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

const std::string s_data = KARVO_TEST_DATA;

std::vector<std::vector<std::string>> ReadTsv(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.empty() || line[0] == '#')
        {
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream split(line);
        std::string field;
        while (std::getline(split, field, '\t'))
        {
            fields.push_back(field);
        }
        rows.push_back(fields);
    }
    return rows;
}

std::string Hex(const std::string& bytes)
{
    std::string out;
    char b[3];
    for (unsigned char c : bytes)
    {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

std::string Md5Hex(const void* data, std::size_t n)
{
    std::uint8_t d[16];
    Md5Digest(data, n, d);
    return Hex(std::string(reinterpret_cast<const char*>(d), 16));
}

std::string CrcHex(std::uint32_t crc)
{
    char b[9];
    std::snprintf(b, sizeof b, "%08x", crc);
    return b;
}

std::vector<unsigned char> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}

// One member as a test sees it.
struct Seen
{
    std::string nameHex;
    std::uint64_t size = 0;
    std::string crc;
    std::string md5;        // of the bytes ReadMember delivered; "-" when it delivered nothing
    std::string contentCrc; // likewise
};

struct ZipRow
{
    std::string nameHex;
    std::uint64_t size;
    std::string crc;
    std::string md5;
    std::string contentCrc;
};

// How our reader treats an archive where it differs from Python's zipfile.
enum class Outcome
{
    AsPython,  // the members Python lists, with Python's directory values
    Plain,     // not recognised as a zip: one member, the file itself
    NoMembers, // a zip stream without members
    AsListed,  // the members given in the table below
};

struct Special
{
    Outcome outcome;
    std::vector<ZipRow> members = {};                // for AsListed
    std::set<std::size_t> refused = {};              // members whose read delivers nothing
    std::map<std::size_t, std::string> readMd5 = {}; // members read where Python could not
};

const ZipRow s_testTxt = {"746573742e747874", 26, "c3edd7c0", "939ca08314e2ecae83ba4737a52fb940",
                          "c3edd7c0"};
const ZipRow s_gopher = {"676f70686572636f6c6f7231367831362e706e67", 785, "54d531fe",
                         "fff846d4718fdf270982b47654219800", "54d531fe"};

const std::map<std::string, Special>& Specials()
{
    static const std::map<std::string, Special> s_specials = {
        // Not zip archives for the detection: a PNG, and zips behind 511 and 1024 bytes.
        {"go/gophercolor16x16.png", {Outcome::Plain}},
        {"libarchive/test_compat_zip_4.zip", {Outcome::Plain}},
        {"libarchive/test_read_format_zip_sfx", {Outcome::Plain}},
        // No end record.
        {"go/readme.notzip", {Outcome::NoMembers}},
        {"libarchive/test_read_format_zip_extra_padding.zip", {Outcome::NoMembers}},
        {"libarchive/test_read_format_zip_malformed1.zip", {Outcome::NoMembers}},
        // The directory sizes are wrong (90 and 152 bytes for 168): the headers are read up to
        // the count of the end record, as Go does.
        {"go/test-badbase.zip", {Outcome::AsListed, {s_testTxt, s_gopher}}},
        {"go/test-baddirsz.zip", {Outcome::AsListed, {s_testTxt, s_gopher}}},
        // Methods, versions and encryption that are not extracted.
        {"libarchive/test_read_format_zip_bzip2.zipx", {Outcome::AsPython, {}, {0}}},
        {"libarchive/test_read_format_zip_lzma.zipx", {Outcome::AsPython, {}, {0}}},
        {"libarchive/test_read_format_zip_encryption_data.zip", {Outcome::AsPython, {}, {0, 1}}},
        {"libarchive/test_read_format_zip_traditional_encryption_data.zip",
         {Outcome::AsPython, {}, {0, 1}}},
        // Sizes that disagree with the data.
        {"libarchive/test_read_format_zip_size_exceeds_declared_deflate.zip",
         {Outcome::AsPython, {}, {0}}},
        {"libarchive/test_read_format_zip_size_exceeds_declared_stored.zip",
         {Outcome::AsPython, {}, {0}}},
        // The zip64 field gives a size of 4 GiB + 5 bytes to 5 stored bytes: listed with that
        // size, its read is refused (the stored sizes differ).
        {"libarchive/test_read_format_zip_uncompressed_size_off_by_4gib.zip",
         {Outcome::AsPython, {}, {0}}},
        // A wrong CRC in the directory: the data are read all the same (the CRC is not checked
        // by the reader), and they are those of file1.
        {"libarchive/test_read_format_zip.zip",
         {Outcome::AsPython, {}, {}, {{2, "7e316cd82780aedf0d09bd41165b529d"}}}},
    };
    return s_specials;
}

// Members with their directory values and the bytes ReadMember delivers.
std::vector<Seen> ReadAll(ArchiveStream& stream)
{
    std::vector<Seen> seen;
    while (stream.NextMember())
    {
        Seen s;
        s.nameHex = Hex(stream.memberName);
        s.size = stream.memberSize;
        s.crc = CrcHex(stream.memberCrc);
        s.md5 = "-";
        s.contentCrc = "-";
        // Sizes no honest member of these small files reaches are not allocated.
        if (stream.memberSize <= (64u << 20))
        {
            std::vector<unsigned char> buffer(stream.memberSize);
            const std::size_t got = stream.ReadMember(buffer.data(), buffer.size());
            if (got == buffer.size() && got != 0)
            {
                s.md5 = Md5Hex(buffer.data(), got);
                s.contentCrc = CrcHex(Crc32Update(buffer.data(), got, 0));
            }
            else if (got == 0 && buffer.empty())
            {
                s.md5 = Md5Hex(nullptr, 0);
                s.contentCrc = "00000000";
            }
        }
        seen.push_back(s);
    }
    return seen;
}

} // namespace

TEST(ZipCorpus, MembersAndContentAgreeWithPythonZipfile)
{
    std::map<std::string, std::vector<ZipRow>> python;
    for (const auto& row : ReadTsv(s_data + "/zip/expected.tsv"))
    {
        ASSERT_EQ(row.size(), 8u);
        auto& rows = python[row[0]];
        if (row[1] != "-")
        {
            rows.push_back({row[2], std::stoull(row[3]), row[4], row[5], row[6]});
        }
    }
    ASSERT_GE(python.size(), 60u);

    auto content = FileContent::Create(0);
    ASSERT_TRUE(content);
    std::size_t checked = 0;
    for (const auto& [archive, pythonRows] : python)
    {
        SCOPED_TRACE(archive);
        const std::string path = s_data + "/zip/" + archive;
        const auto special = Specials().find(archive);
        const Special rule =
            special != Specials().end() ? special->second : Special{Outcome::AsPython};

        auto stream = OpenArchive(path.c_str(), 0);
        ASSERT_TRUE(stream);
        const std::vector<Seen> seen = ReadAll(*stream);

        // The file as a plain file: one member of its own bytes.
        const std::string fileName = std::filesystem::path(archive).filename().string();
        const auto plainRows = [&]
        {
            const auto bytes = FileBytes(path);
            const std::string crc = CrcHex(Crc32Update(bytes.data(), bytes.size(), 0));
            return std::vector<ZipRow>{
                {Hex(fileName), bytes.size(), "00000000", Md5Hex(bytes.data(), bytes.size()), crc}};
        };
        std::vector<ZipRow> expected;
        switch (rule.outcome)
        {
        case Outcome::AsPython:
            expected = pythonRows;
            break;
        case Outcome::AsListed:
            expected = rule.members;
            break;
        case Outcome::NoMembers:
            break;
        case Outcome::Plain:
            expected = plainRows();
            break;
        }
        EXPECT_EQ(stream->Kind(),
                  rule.outcome == Outcome::Plain ? ArchiveKind::Plain : ArchiveKind::Zip);
        ASSERT_EQ(seen.size(), expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i)
        {
            SCOPED_TRACE(testing::Message() << "member " << i);
            EXPECT_EQ(seen[i].nameHex, expected[i].nameHex);
            EXPECT_EQ(seen[i].size, expected[i].size);
            EXPECT_EQ(seen[i].crc, expected[i].crc);
            if (rule.refused.count(i))
            {
                EXPECT_EQ(seen[i].md5, "-") << "the read should deliver nothing";
            }
            else if (rule.readMd5.count(i))
            {
                EXPECT_EQ(seen[i].md5, rule.readMd5.at(i));
            }
            else
            {
                EXPECT_EQ(seen[i].md5, expected[i].md5) << "ReadMember delivered other bytes";
            }
        }

        // Identification: the directory values, without reading; an archive without members
        // is identified as the plain file it is...
        const bool asPlain = rule.outcome == Outcome::Plain || rule.outcome == Outcome::NoMembers;
        if (rule.outcome == Outcome::NoMembers)
        {
            expected = plainRows();
        }
        Identification found = IdentifyFile(*content, path, IdentifyOptions{});
        const DbFile* list = found.List();
        std::size_t r = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            if (expected[i].size == 0)
            {
                continue;
            }
            SCOPED_TRACE(testing::Message() << "record for member " << i);
            ASSERT_NE(list[r].size, 0u) << "record missing";
            EXPECT_EQ(list[r].size, expected[i].size);
            EXPECT_EQ(CrcHex(list[r].crc), asPlain ? expected[i].contentCrc : expected[i].crc);
            EXPECT_EQ(Hex(list[r].pszName ? list[r].pszName : ""), expected[i].nameHex);
            ++r;
        }
        EXPECT_TRUE(list[r].crc == 0 && list[r].size == 0 && list[r].pszName == nullptr)
            << "more records than members of non-zero size";

        // ...and the CRC32 of the content, where it can be read, when every member is read.
        IdentifyOptions readAll;
        readAll.readContents = true;
        found = IdentifyFile(*content, path, readAll);
        list = found.List();
        r = 0;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            if (expected[i].size == 0)
            {
                continue;
            }
            if (!rule.refused.count(i) && !rule.readMd5.count(i))
            {
                EXPECT_EQ(CrcHex(list[r].crc), expected[i].contentCrc) << "member " << i;
            }
            ++r;
        }
        ++checked;
    }
    // Every archive of the fixture folders took part.
    std::size_t files = 0;
    for (const char* folder : {"go", "libarchive"})
    {
        for (const auto& item : std::filesystem::directory_iterator(s_data + "/zip/" + folder))
        {
            files += item.path().filename() != "SOURCE.md";
        }
    }
    EXPECT_EQ(checked, files);
}

TEST(GzipCorpus, AgreesWithPythonGzipWhereOneMemberIsRead)
{
    std::map<std::string, std::vector<std::string>> python;
    for (const auto& row : ReadTsv(s_data + "/gzip/expected.tsv"))
    {
        ASSERT_EQ(row.size(), 5u);
        python[row[0]] = row;
    }
    // What each file gives: the member's name, its size and CRC32 from the trailer, and
    // whether ReadMember delivers it. A file Python reads whole must give Python's bytes.
    const struct
    {
        const char* file;
        bool hasMember;
        std::string name;
        std::uint32_t size;
        std::uint32_t crc;
        bool reads;
    } cases[] = {
        {"crystal-test.gz", true, "test.txt", 7, 0xf578b909, true},
        {"crystal-test.txt.gz", true, "test.txt", 5, 0xf7d18982, true},
        {"dfvfs-syslog.gz", true, "syslog.1", 1247, 0x9d510ecc, true},
        {"libarchive-test_read_format_raw.data.gz", true, "test-file-name.data", 4, 0x7e3265a8,
         true},
        {"blank-a.st.gz", true, "blank-a.st", 737280, 0x08bf5bef, true},
        {"bootauto.st.gz", true, "bootauto.st", 368640, 0x83c80206, true},
        {"bootdesk.st.gz", true, "bootdesk.st", 368640, 0x8c16bd7e, true},
        // Eight concatenated members: the first member is read and compared with the last
        // trailer, which does not match.
        {"libarchive-test_compat_gzip_1.tgz", true, "test-split.taraa", 168, 0x0ee93c94, false},
        // Trailing junk read as the trailer.
        {"libarchive-test_compat_gzip_2.tgz", true, "libarchive-test_compat_gzip_2.tgz", 174419049,
         0x66206568, false},
        // Trailer sizes above 2^31: no member.
        {"libarchive-test_read_filter_gzip_recursive.gz", false, "", 0, 0, false},
        {"libxmp-depack_gz_invalid_footer.gz", false, "", 0, 0, false},
        {"libxmp-depack_gz_invalid_name.gz", false, "", 0, 0, false},
        // A trailer that does not describe the data.
        {"libxmp-depack_gz_invalid_crc.gz", true, std::string(96, 'a'), 5, 0x283a283a, false},
        {"libxmp-depack_gz_invalid_length.gz", true, std::string(96, 'a'), 65285, 0xc9a5457f,
         false},
        {"libxmp-corrupted.gz", true, "corrupted", 2326, 0x84c4dba3, false},
        // Damaged deflate data.
        {"libxmp-depack_gz_invalid_tree.gz", true, "corrud", 2499, 0xc3ffffff, false},
    };
    std::set<std::string> covered;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        covered.insert(c.file);
        const auto& py = python.at(c.file);
        auto stream = OpenArchive((s_data + "/gzip/" + c.file).c_str(), 0);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Kind(), ArchiveKind::Gzip);
        if (!c.hasMember)
        {
            EXPECT_FALSE(stream->NextMember());
            continue;
        }
        ASSERT_TRUE(stream->NextMember());
        EXPECT_EQ(stream->memberName, c.name);
        EXPECT_EQ(stream->memberSize, c.size);
        EXPECT_EQ(stream->memberCrc, c.crc);
        EXPECT_TRUE(stream->directoryValid);
        // Room for the true content of the damaged ones too, but never the junk's 174 MB.
        std::vector<unsigned char> buffer(std::min<std::size_t>(c.size, 1u << 20) + 8192);
        const std::size_t got = stream->ReadMember(buffer.data(), buffer.size());
        if (c.reads)
        {
            ASSERT_EQ(got, c.size);
            EXPECT_EQ(py[1], "ok");
            EXPECT_EQ(std::to_string(got), py[2]);
            EXPECT_EQ(Md5Hex(buffer.data(), got), py[4]);
        }
        else
        {
            EXPECT_EQ(got, 0u);
        }
        EXPECT_FALSE(stream->NextMember()) << "one member only";
    }
    for (const auto& [file, row] : python)
    {
        EXPECT_TRUE(covered.count(file)) << file << " has no case";
    }
}
