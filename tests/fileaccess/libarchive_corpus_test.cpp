// 7z and RAR 5 archives of other projects' test suites, opened through OpenArchive, against the
// tables of their members (tests/data/{7z,rar5}-*/expected.tsv: names, sizes and CRC32 values
// observed with 7z, unar and py7zr, and which members must be refused).

#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "fileaccess/libarchive_stream.h"

#include "tests/support/tsv_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{

const std::string s_data = std::string(KARVO_TEST_DATA) + "/";

struct Seen
{
    std::string name;
    std::uint32_t size = 0;
    std::uint32_t storedCrc = 0;
    bool directoryValid = false;
    std::size_t read = 0;
    std::uint32_t readCrc = 0;
    bool used = false;
};

std::vector<Seen> Enumerate(ArchiveStream& stream)
{
    std::vector<Seen> seen;
    while (stream.NextMember())
    {
        Seen s;
        s.name = stream.memberName;
        s.size = stream.memberSize;
        s.storedCrc = stream.memberCrc;
        s.directoryValid = stream.directoryValid;
        std::vector<std::uint8_t> buffer(stream.memberSize);
        s.read = stream.ReadMember(buffer.data(), buffer.size());
        s.readCrc = Crc32Update(buffer.data(), s.read, 0);
        seen.push_back(s);
    }
    return seen;
}

// A name as the tables give it: older versions of a RAR 5 file carry ";N" in our listing (as
// in libarchive's), the tables list them under the plain name.
std::string TableName(const std::string& name)
{
    const std::size_t semicolon = name.rfind(';');
    if (semicolon == std::string::npos || semicolon + 1 == name.size() ||
        name.find_first_not_of("0123456789", semicolon + 1) != std::string::npos)
    {
        return name;
    }
    return name.substr(0, semicolon);
}

std::string CrcHex(std::uint32_t crc)
{
    char b[9];
    std::snprintf(b, sizeof b, "%08x", crc);
    return b;
}

// Members whose content Debian 12's libarchive (3.6.2) cannot decode although other tools can:
// the ARM64 and RISC-V filters and Deflate64 came later, a damaged solid LZMA2 block fails as a
// whole, and RAR 5 headers with unread bytes inside their stated size are refused. Reading them
// must fail cleanly or give the right content; their stored CRCs must still be listed.
const std::set<std::string> s_libraryLimits = {
    "test_read_format_7zip_lzma2_arm64.7z",
    "test_read_format_7zip_lzma2_riscv.7z",
    "deflate64.7z",
    "data_corrupted.7z",
    "test_read_format_rar5_main_block_extra_bytes.rar",
    "test_read_format_rar5_skip_block_extra_bytes.rar",
};

// Entries that are not members by design: a symbolic link's data are its target's path.
const std::set<std::pair<std::string, std::string>> s_notMembers = {
    {"test_read_format_7zip_symbolic_name.7z", "symlinkfile"},
};

// Self-extracting archives are not searched for: they are plain files.
bool IsSelfExtractor(const std::string& file)
{
    return file.size() > 4 &&
           (file.substr(file.size() - 4) == ".exe" || file.substr(file.size() - 4) == ".elf");
}

void CheckCorpus(const std::string& folder)
{
    const auto rows = ReadTsvRows(s_data + folder + "/expected.tsv");
    ASSERT_GT(rows.size(), 1u) << folder;
    std::map<std::string, std::vector<std::vector<std::string>>> byFile;
    for (std::size_t i = 1; i < rows.size(); ++i)
    {
        ASSERT_GE(rows[i].size(), 5u);
        byFile[rows[i][0]].push_back(rows[i]);
    }
    std::size_t checked = 0;
    for (const auto& [file, fileRows] : byFile)
    {
        const std::string path = s_data + folder + "/" + file;
        if (!std::filesystem::exists(path))
        {
            continue; // the large self-extractors are not copied
        }
        SCOPED_TRACE(folder + "/" + file);
        auto stream = OpenArchive(path.c_str(), 0);
        ASSERT_NE(stream, nullptr);
        if (IsSelfExtractor(file))
        {
            EXPECT_EQ(stream->Kind(), ArchiveKind::Plain);
            continue;
        }
        EXPECT_TRUE(stream->Kind() == ArchiveKind::SevenZip || stream->Kind() == ArchiveKind::Rar5);
        std::vector<Seen> seen = Enumerate(*stream);
        const bool limited = s_libraryLimits.count(file) != 0;
        for (const auto& row : fileRows)
        {
            const std::string& member = row[1];
            const std::string& crcText = row[3];
            const bool readable = row[4] == "yes";
            const std::uint32_t size = row[2].empty() ? 0 : std::stoul(row[2]);
            SCOPED_TRACE(member);
            if (member.empty())
            {
                // The archive as a whole: empty, or refused; either way it has no members.
                EXPECT_TRUE(seen.empty());
                ++checked;
                continue;
            }
            const bool damagedMember = crcText.empty() && !readable && size > 0;
            if ((crcText.empty() && !damagedMember) || s_notMembers.count({file, member}) != 0)
            {
                continue; // a folder or a link
            }
            Seen* match = nullptr;
            for (Seen& s : seen)
            {
                if (!s.used && TableName(s.name) == member && s.size == size)
                {
                    match = &s;
                    break;
                }
            }
            if (match == nullptr)
            {
                // Only members that must be refused may be missing (a refused archive).
                EXPECT_FALSE(readable) << "not listed";
                ++checked;
                continue;
            }
            match->used = true;
            ++checked;
            if (!readable)
            {
                EXPECT_EQ(match->read, 0u) << "must be refused";
                continue;
            }
            if (match->directoryValid)
            {
                EXPECT_EQ(CrcHex(match->storedCrc), crcText) << "stored CRC";
            }
            if (size == 0)
            {
                continue;
            }
            if (limited && match->read == 0)
            {
                continue;
            }
            EXPECT_EQ(match->read, size) << "not read";
            if (match->read == size)
            {
                EXPECT_EQ(CrcHex(match->readCrc), crcText) << "content CRC";
            }
        }
        for (const Seen& s : seen)
        {
            EXPECT_TRUE(s.used) << "unexpected member " << s.name;
        }
    }
    EXPECT_GT(checked, 20u);
}

} // namespace

TEST(LibarchiveCorpus, SevenZipOfLibarchive)
{
    CheckCorpus("7z-libarchive");
}

TEST(LibarchiveCorpus, SevenZipOfPy7zr)
{
    CheckCorpus("7z-py7zr");
}

TEST(LibarchiveCorpus, Rar5OfLibarchive)
{
    CheckCorpus("rar5-libarchive");
}

TEST(LibarchiveCorpus, Rar5OfRarfile)
{
    CheckCorpus("rar5-rarfile");
}
