#include "fileaccess/identify.h"

#include "fileaccess/crc32.h"
#include "fileaccess/file_content.h"
#include "fileaccess/md5.h"
#include "platform/messages.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

class IdentifyTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& name, const ZipBytes& bytes)
    {
        EXPECT_TRUE(WriteBytes(m_dir.Path() + name, bytes));
        return m_dir.Path() + name;
    }

    // The records before the ending record.
    std::vector<DbFile> Identify(const std::string& name, const IdentifyOptions& options = {})
    {
        m_last = IdentifyFile(*m_content, m_dir.Path() + name, options);
        const DbFile* list = m_last.List();
        std::vector<DbFile> out;
        for (; !IsEnding(*list); ++list)
        {
            out.push_back(*list);
        }
        EXPECT_EQ(out.size(), m_last.Count());
        return out;
    }

    static bool IsEnding(const DbFile& f)
    {
        static const std::uint8_t zero[16] = {};
        return f.crc == 0 && f.size == 0 && f.pszName == nullptr && f.bAttr == 0 && f.bHave == 0 &&
               std::memcmp(f.md5, zero, 16) == 0;
    }

    void TearDown() override { Settings().iWarningLevel = m_warningLevel; }

    TempCurrentDir m_dir;
    Identification m_last; // holds the names of the records Identify returned
    std::unique_ptr<FileContent> m_content = FileContent::Create(0);
    const std::int32_t m_warningLevel = Settings().iWarningLevel;
};

std::uint32_t Crc(const ZipBytes& b)
{
    return Crc32Update(b.data(), b.size(), 0);
}

std::vector<std::uint8_t> Md5Of(const ZipBytes& b)
{
    std::uint8_t d[16];
    Md5Digest(b.data(), b.size(), d);
    return std::vector<std::uint8_t>(d, d + 16);
}

std::vector<std::uint8_t> Md5Field(const DbFile& f)
{
    return std::vector<std::uint8_t>(f.md5, f.md5 + 16);
}

ZipBytes Pattern(std::size_t n, unsigned seed)
{
    ZipBytes v(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : v)
    {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return v;
}

} // namespace

TEST_F(IdentifyTest, TheProgramsOwnFilesAreSkipped)
{
    const struct
    {
        const char* name;
        bool identified;
    } cases[] = {
        {"KARVO.KDB", false}, {"karvo.kdb", false},  {"Karvo.ini", false},   {"karvo.log", false},
        {"karvo", false},     {"KaRvO.", false},     {"karvobak.zip", true}, {"xkarvo.kdb", true},
        {"karv.o", true},     {"karvo_1.bin", true},
    };
    for (const auto& c : cases)
    {
        Write(c.name, BytesOf("some content"));
        EXPECT_EQ(Identify(c.name).size(), c.identified ? 1u : 0u) << c.name;
    }
}

TEST_F(IdentifyTest, FilesWithoutUsableMembersGiveOnlyTheEndingRecord)
{
    Write("empty.bin", {});
    ZipTestArchive folders;
    folders.entries.resize(2);
    folders.entries[0].name = "a/";
    folders.entries[1].name = "a/b/";
    Write("folders.zip", BuildZip(folders));
    for (const char* name : {"empty.bin", "folders.zip", "missing.bin"})
    {
        EXPECT_TRUE(Identify(name).empty()) << name;
        EXPECT_TRUE(IsEnding(m_last.List()[0])) << name;
    }
}

TEST_F(IdentifyTest, ZipMembersTakeTheDirectoryValuesUnlessContentsAreRead)
{
    const ZipBytes one = Pattern(3000, 1);
    const ZipBytes two = Pattern(5000, 2);
    ZipBytes damaged = two;
    damaged[100] ^= 0xFF;
    ZipTestArchive a;
    a.entries.resize(3);
    a.entries[0].name = "set/";
    a.entries[1].name = "set/one.bin";
    a.entries[1].data = one;
    a.entries[1].deflate = true;
    a.entries[2].name = "two.bin";
    a.entries[2].data = two;
    a.entries[2].storedData = damaged; // the directory holds the CRC of the undamaged data
    Write("set.zip", BuildZip(a));

    auto records = Identify("set.zip");
    ASSERT_EQ(records.size(), 2u) << "the folder entry has no record";
    EXPECT_STREQ(records[0].pszName, "set/one.bin");
    EXPECT_EQ(records[0].crc, Crc(one));
    EXPECT_EQ(records[0].size, one.size());
    EXPECT_STREQ(records[1].pszName, "two.bin");
    EXPECT_EQ(records[1].crc, Crc(two)) << "the directory's CRC, though the data are damaged";
    for (const DbFile& r : records)
    {
        EXPECT_EQ(r.bAttr, 0);
        EXPECT_EQ(r.bHave, 0);
        EXPECT_EQ(Md5Field(r), std::vector<std::uint8_t>(16, 0));
    }

    // Read and hashed: when asked to, or when the content format is not raw.
    IdentifyOptions read;
    read.readContents = true;
    records = Identify("set.zip", read);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].crc, Crc(one));
    EXPECT_EQ(records[0].bAttr, one[0]);
    // Read, the damage shows: the record matches nothing (size 0) and carries what was read.
    EXPECT_EQ(records[1].crc, Crc(damaged));
    EXPECT_EQ(records[1].size, 0u);

    m_content = FileContent::Create(3); // Z-machine stories
    records = Identify("set.zip");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].crc, Crc(damaged));
    EXPECT_EQ(records[1].size, 0u);
}

TEST_F(IdentifyTest, GzipMembersTakeTheTrailerValuesUnlessContentsAreRead)
{
    GzipTestFile g;
    g.data = Pattern(20000, 3);
    g.name = "inner.rom";
    g.trailerCrc = 0x12345678u; // wrong on purpose
    Write("x.gz", BuildGzip(g));
    // The trailer is checked by inflating the member in pieces: it does not hold, so the
    // member counts for nothing and the file is identified by its own bytes.
    const ZipBytes damaged = BuildGzip(g);
    auto records = Identify("x.gz");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].pszName, "x.gz");
    EXPECT_EQ(records[0].crc, Crc(damaged));
    EXPECT_EQ(records[0].size, damaged.size());

    IdentifyOptions read;
    read.readContents = true;
    records = Identify("x.gz", read);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].crc, Crc(damaged));

    // A sound gzip file takes its trailer's values.
    g.trailerCrc.reset();
    Write("x.gz", BuildGzip(g));
    records = Identify("x.gz");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].crc, Crc(g.data));
    EXPECT_EQ(records[0].size, 20000u);

    // Under the "Karvo" setting the gzip file is checksummed as it stands on disk.
    IdentifyOptions karvo;
    karvo.compatibility = 2;
    const ZipBytes raw = BuildGzip(g);
    records = Identify("x.gz", karvo);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].pszName, "x.gz");
    EXPECT_EQ(records[0].crc, Crc(raw));
    EXPECT_EQ(records[0].size, raw.size());
}

// A damaged dump is never taken for a good one: what is read must be what the archive says it
// stored, and a stated size must be one the compressed data can give. Each case's record
// matches nothing (size 0) and the damage is logged.
TEST_F(IdentifyTest, DamagedMembersMatchNothingAndAreLogged)
{
    Settings().iWarningLevel = 5;
    const ZipBytes data = Pattern(5000, 7);
    struct Case
    {
        const char* what;
        ZipBytes file;
        bool readContents;
        std::uint32_t memoryLimit;
        const char* logged;
        bool asPlain;
    };
    ZipTestArchive wrongCrc; // the data are sound, the CRC the archive stores is not
    wrongCrc.entries.resize(1);
    wrongCrc.entries[0].name = "a.bin";
    wrongCrc.entries[0].data = data;
    wrongCrc.entries[0].crc = Crc(data) ^ 1u;
    ZipTestArchive lyingSize; // 1 GB stated for a few hundred compressed bytes
    lyingSize.entries.resize(1);
    lyingSize.entries[0].name = "a.bin";
    lyingSize.entries[0].data = data;
    lyingSize.entries[0].deflate = true;
    lyingSize.entries[0].uncompressedSize = 1u << 30;
    GzipTestFile gz;
    gz.data = Pattern(100000, 8);
    ZipBytes truncated = BuildGzip(gz);
    truncated.resize(2500); // its last 8 bytes now read as a trailer of any size
    truncated[2496] = 0x00;
    truncated[2497] = 0x00;
    truncated[2498] = 0x00;
    truncated[2499] = 0x50; // 1.3 GB
    GzipTestFile sound;
    sound.data = data;
    GzipTestFile shortGz;
    shortGz.data = data;
    shortGz.trailerSize = 4999;
    // A gzip file whose member is damaged is identified as the file it is (`asPlain`): its own
    // bytes, which match no entry the inflated content would.
    const Case cases[] = {
        {"stored CRC wrong, data read", BuildZip(wrongCrc), true, 0,
         "Wrn: damaged member a.bin of ", false},
        {"lying zip size, read", BuildZip(lyingSize), true, 0, "Wrn: damaged member a.bin of ",
         false},
        {"gzip larger than the memory limit", BuildGzip(sound), true, 4096,
         "is larger than the memory limit of 4096 bytes and is not read", false},
        {"truncated gzip", truncated, false, 0, "Wrn: damaged member ", true},
        {"truncated gzip, read", truncated, true, 0, "Wrn: damaged member ", true},
        {"gzip length wrong", BuildGzip(shortGz), false, 0, "Wrn: damaged member ", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::remove(kLogFileName);
        m_content = FileContent::Create(0);
        Write("x.gz", c.file);
        IdentifyOptions options;
        options.readContents = c.readContents;
        options.memoryLimit = c.memoryLimit;
        const auto records = Identify("x.gz", options);
        ASSERT_EQ(records.size(), 1u);
        if (c.asPlain)
        {
            EXPECT_STREQ(records[0].pszName, "x.gz");
            EXPECT_EQ(records[0].size, c.file.size());
            EXPECT_EQ(records[0].crc, Crc(c.file));
        }
        else
        {
            EXPECT_EQ(records[0].size, 0u);
            EXPECT_NE(records[0].crc, 0u);
            EXPECT_NE(records[0].crc, 0xFFFFFFFFu);
            EXPECT_EQ(Md5Field(records[0]), std::vector<std::uint8_t>(16, 0));
        }
        const std::string log = m_dir.Read(kLogFileName);
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // No buffer of the stated size was asked for.
        EXPECT_EQ(log.find("ReAllocate() 1"), std::string::npos) << log;
    }
    // A plain file larger than the memory limit is checksummed in pieces, never held whole.
    std::remove(kLogFileName);
    m_content = FileContent::Create(0);
    Write("x.bin", data);
    IdentifyOptions limited;
    limited.readContents = true;
    limited.memoryLimit = 4096;
    const auto pieces = Identify("x.bin", limited);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].crc, Crc(data));
    EXPECT_EQ(pieces[0].size, data.size());
    EXPECT_EQ(m_dir.Read(kLogFileName).find("ReAllocate()"), std::string::npos);

    // The stored CRC and the computed one are both named.
    std::remove(kLogFileName);
    Write("x.dat", BuildZip(wrongCrc));
    IdentifyOptions read;
    read.readContents = true;
    (void)Identify("x.dat", read);
    char expected[96];
    std::snprintf(expected, sizeof expected, ": stored CRC %08X, computed %08X", Crc(data) ^ 1u,
                  Crc(data));
    EXPECT_NE(m_dir.Read(kLogFileName).find(expected), std::string::npos)
        << m_dir.Read(kLogFileName);
}

// A file that begins with an archive's signature but is none is identified by its own bytes,
// under every compatibility setting.
TEST_F(IdentifyTest, AFileThatLooksLikeAnArchiveButGivesNoMemberIsAPlainFile)
{
    ZipBytes bytes = Pattern(3000, 9);
    bytes[0] = 0x1F;
    bytes[1] = 0x8B;
    bytes[2] = 0x08; // deflate: read as a gzip header
    ZipBytes pk = Pattern(3000, 10);
    pk[100] = 'P';
    pk[101] = 'K';
    pk[102] = 3;
    pk[103] = 4;
    for (const ZipBytes& file : {bytes, pk})
    {
        for (const std::int32_t compatibility : {0, 1, 2})
        {
            SCOPED_TRACE(compatibility);
            Write("odd.bin", file);
            IdentifyOptions options;
            options.compatibility = compatibility;
            const auto records = Identify("odd.bin", options);
            ASSERT_EQ(records.size(), 1u);
            EXPECT_STREQ(records[0].pszName, "odd.bin");
            EXPECT_EQ(records[0].size, file.size());
            EXPECT_EQ(records[0].crc, Crc(file));
        }
    }
}

TEST_F(IdentifyTest, PlainFilesAreHashedWithMd5OnlyWhenAsked)
{
    // Longer than one hashing piece, so the two digests are taken piece by piece.
    const ZipBytes data = Pattern((1u << 20) + 13, 4);
    Write("game.rom", data);
    auto records = Identify("game.rom");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].pszName, "game.rom");
    EXPECT_EQ(records[0].crc, Crc(data));
    EXPECT_EQ(records[0].size, data.size());
    EXPECT_EQ(records[0].bAttr, data[0]);
    EXPECT_EQ(Md5Field(records[0]), std::vector<std::uint8_t>(16, 0));

    IdentifyOptions md5;
    md5.md5 = true;
    records = Identify("game.rom", md5);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].crc, Crc(data));
    EXPECT_EQ(Md5Field(records[0]), Md5Of(data));

    // A plain file's record is named by the last component of its path.
    const Identification found = IdentifyFile(*m_content, m_dir.Path() + "game.rom", {});
    const DbFile* list = found.List();
    EXPECT_EQ(list[0].crc, Crc(data));
    EXPECT_STREQ(list[0].pszName, "game.rom");
    EXPECT_TRUE(IsEnding(list[1]));
}

TEST_F(IdentifyTest, NormalisedMembersKeepTheWholeMemberSize)
{
    // A Super Nintendo image with a 512-byte copier header: 1 MiB + 512 bytes.
    ZipBytes image = Pattern(1u << 20, 5);
    ZipBytes headered(512, 0);
    headered.insert(headered.end(), image.begin(), image.end());
    ZipTestArchive a;
    a.entries.resize(1);
    a.entries[0].name = "game.smc";
    a.entries[0].data = headered;
    a.entries[0].deflate = true;
    Write("game.zip", BuildZip(a));

    IdentifyOptions snes;
    snes.compatibility = 1;
    snes.normalisationType = 3;
    snes.readContents = true; // the loader sets it for databases with a normalisation type
    snes.md5 = true;
    auto records = Identify("game.zip", snes);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].crc, Crc(image));
    EXPECT_EQ(Md5Field(records[0]), Md5Of(image));
    EXPECT_EQ(records[0].size, headered.size());

    // Under "ClrMame" nothing is normalised.
    snes.compatibility = 0;
    records = Identify("game.zip", snes);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].crc, Crc(headered));
}

TEST_F(IdentifyTest, EmptyMemberNamesGiveNoNameAndEachResultOwnsItsNames)
{
    ZipTestArchive a;
    a.entries.resize(2);
    a.entries[0].name = "";
    a.entries[0].data = BytesOf("nameless");
    a.entries[1].name = "named";
    a.entries[1].data = BytesOf("with a name");
    Write("n.zip", BuildZip(a));
    auto records = Identify("n.zip");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].pszName, nullptr);
    EXPECT_EQ(records[0].crc, Crc(BytesOf("nameless")));
    EXPECT_STREQ(records[1].pszName, "named");

    // Two results live side by side, and a moved result keeps its names.
    Identification first = IdentifyFile(*m_content, m_dir.Path() + "n.zip", {});
    Write("p.bin", BytesOf("plain"));
    const Identification second = IdentifyFile(*m_content, m_dir.Path() + "p.bin", {});
    const Identification moved = std::move(first);
    ASSERT_EQ(moved.Count(), 2u);
    EXPECT_STREQ(moved.List()[1].pszName, "named");
    ASSERT_EQ(second.Count(), 1u);
    EXPECT_EQ(second.List()[0].crc, Crc(BytesOf("plain")));
    EXPECT_TRUE(IsEnding(second.List()[1]));
}
