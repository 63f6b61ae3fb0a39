#include "fileaccess/zip_reader.h"

#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

struct Diagnostic
{
    std::string step;
    std::string explanation;
};

class ZipReaderTest : public ::testing::Test
{
protected:
    // Writes the archive as "a.zip" and opens it, recording diagnostics.
    ZipReaderPtr Open(const ZipBytes& bytes, const std::string& name = "a.zip")
    {
        EXPECT_TRUE(WriteBytes(m_dir.Path() + name, bytes));
        return OpenZip((m_dir.Path() + name).c_str(), Recorder());
    }

    ZipDiagnosticHook Recorder()
    {
        return [this](const char* step, const char* explanation, const char* path)
        {
            diagnostics.push_back({step, explanation});
            lastPath = path;
        };
    }

    std::string LastStep() const { return diagnostics.empty() ? "" : diagnostics.back().step; }

    TempCurrentDir m_dir;
    std::vector<Diagnostic> diagnostics;
    std::string lastPath;
};

const char* s_corrupt = "The zipfile seems to be corrupt, please check it";
const char* s_unsupported = "The format of this zipfile is not supported, please recompress it";

ZipTestEntry Stored(const std::string& name, const std::string& text)
{
    ZipTestEntry e;
    e.name = name;
    e.data = BytesOf(text);
    return e;
}

ZipTestEntry Deflated(const std::string& name, const ZipBytes& data)
{
    ZipTestEntry e;
    e.name = name;
    e.data = data;
    e.deflate = true;
    return e;
}

ZipBytes Repetitive(std::size_t n)
{
    ZipBytes v(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        v[i] = static_cast<std::uint8_t>("abcabcabd"[i % 9] + (i / 4096));
    }
    return v;
}

} // namespace

TEST_F(ZipReaderTest, ListsAndExtractsStoredAndDeflatedEntries)
{
    ZipTestArchive a;
    a.entries = {Stored("one.txt", "first member"), Deflated("dir/two.bin", Repetitive(70000)),
                 Stored("dir/", "")};
    auto reader = Open(BuildZip(a));
    ASSERT_TRUE(reader);
    std::vector<std::string> names;
    while (const ZipEntry* e = NextZipEntry(*reader))
    {
        names.emplace_back(e->name);
        std::vector<std::uint8_t> out(e->uncompressedSize + 1, 0xEE);
        ASSERT_EQ(ReadZipEntry(*reader, *e, out.data(), e->uncompressedSize), kZipOk) << e->name;
        const ZipBytes& expected = a.entries[names.size() - 1].data;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << e->name;
        EXPECT_EQ(out[e->uncompressedSize], 0xEE) << "wrote past the entry's size";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "dir/two.bin", "dir/"}));
    EXPECT_TRUE(diagnostics.empty());

    RewindZip(*reader);
    const ZipEntry* first = NextZipEntry(*reader);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "one.txt");
    EXPECT_EQ(first->uncompressedSize, 12u);
}

TEST_F(ZipReaderTest, FindsTheEndRecordBehindLongCommentsAndJunk)
{
    const struct
    {
        std::size_t comment;
        std::size_t junk;
    } cases[] = {{0, 0}, {1000, 0}, {1003, 0}, {1010, 500}, {60000, 0}, {65535, 3000}, {0, 200000}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "comment " << c.comment << " junk " << c.junk);
        ZipTestArchive a;
        a.entries = {Stored("x", "data")};
        a.comment = std::string(c.comment, 'c');
        a.trailingJunk = c.junk;
        auto reader = Open(BuildZip(a));
        ASSERT_TRUE(reader);
        EXPECT_EQ(ZipComment(*reader).size(), c.comment);
        const ZipEntry* e = NextZipEntry(*reader);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, "x");
    }
}

TEST_F(ZipReaderTest, RefusesArchivesItCannotOpen)
{
    ZipTestArchive good;
    good.entries = {Stored("x", "data")};
    const ZipBytes valid = BuildZip(good);

    ZipTestArchive noEntries;
    ZipTestArchive spanned = good;
    spanned.thisDisk = 1;
    ZipTestArchive partOfSet = good;
    partOfSet.entriesThisDisk = 0;
    ZipTestArchive directoryPastEnd = good;
    directoryPastEnd.directoryOffset = 0xFFFFFFF0u;
    ZipTestArchive hugeDirectory = good;
    hugeDirectory.directorySize = 0xFFFFFFFFu;

    ZipBytes noEndRecord = valid;
    noEndRecord.resize(noEndRecord.size() - 22);

    const struct
    {
        const char* what;
        ZipBytes bytes;
        const char* step;
        const char* explanation;
    } cases[] = {
        {"empty file", {}, "Empty file", s_corrupt},
        {"shorter than an end record", ZipBytes(valid.begin(), valid.begin() + 21),
         "Reading ECD (end of central directory)", s_corrupt},
        {"no end record", noEndRecord, "Reading ECD (end of central directory)", s_corrupt},
        {"no entries", BuildZip(noEntries), "Cannot span disks", s_unsupported},
        {"other disk", BuildZip(spanned), "Cannot span disks", s_unsupported},
        {"entries on other disks", BuildZip(partOfSet), "Cannot span disks", s_unsupported},
        {"directory past the end", BuildZip(directoryPastEnd), "Reading central directory",
         s_corrupt},
        {"directory size beyond the file", BuildZip(hugeDirectory), "Reading central directory",
         s_corrupt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        diagnostics.clear();
        EXPECT_FALSE(Open(c.bytes));
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_EQ(diagnostics[0].step, c.step);
        EXPECT_EQ(diagnostics[0].explanation, c.explanation);
        EXPECT_EQ(lastPath, m_dir.Path() + "a.zip");
    }

    diagnostics.clear();
    EXPECT_FALSE(OpenZip((m_dir.Path() + "missing.zip").c_str(), Recorder()));
    EXPECT_EQ(LastStep(), "Opening for reading");
    EXPECT_EQ(diagnostics.back().explanation,
              "Your filesystem seems to be corrupt, please check it");
}

TEST_F(ZipReaderTest, EntryRunningPastTheDirectoryEndsTheListing)
{
    for (std::uint16_t badLength : {std::uint16_t(200), std::uint16_t(0xFFFF)})
    {
        SCOPED_TRACE(badLength);
        ZipTestArchive a;
        a.entries = {Stored("good", "1"), Stored("bad", "2"), Stored("never", "3")};
        a.entries[1].nameLength = badLength;
        diagnostics.clear();
        auto reader = Open(BuildZip(a));
        ASSERT_TRUE(reader);
        const ZipEntry* e = NextZipEntry(*reader);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, "good");
        EXPECT_EQ(NextZipEntry(*reader), nullptr);
        EXPECT_EQ(LastStep(), "Invalid filename length in directory");
        EXPECT_EQ(NextZipEntry(*reader), nullptr) << "the listing stays at its end";
        RewindZip(*reader);
        e = NextZipEntry(*reader);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->name, "good");
        std::uint8_t out[1];
        EXPECT_EQ(ReadZipEntry(*reader, *e, out, sizeof out), kZipOk)
            << "earlier entries stay usable";
        EXPECT_EQ(out[0], '1');
    }
}

TEST_F(ZipReaderTest, DirectoryCutInsideAFixedHeaderEndsTheListing)
{
    ZipTestArchive a;
    a.entries = {Stored("first", "1"), Stored("second", "2")};
    const ZipBytes full = BuildZip(a);
    // The directory size covers the first header and 10 bytes of the second.
    a.directorySize = 46 + 5 + 10;
    auto reader = Open(BuildZip(a));
    ASSERT_TRUE(reader);
    ASSERT_NE(NextZipEntry(*reader), nullptr);
    EXPECT_EQ(NextZipEntry(*reader), nullptr);
    EXPECT_FALSE(diagnostics.empty());
}

TEST_F(ZipReaderTest, ExtractionResultsForUnsupportedAndDamagedEntries)
{
    const ZipBytes text = BytesOf("The quick brown fox jumps over the lazy dog, again and again.");
    const ZipBytes packed = DeflateRaw(text);
    auto deflated = [&](auto change)
    {
        ZipTestEntry e = Deflated("e", text);
        change(e);
        return e;
    };
    ZipBytes truncatedStream(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    const struct
    {
        const char* what;
        ZipTestEntry entry;
        int result;
        const char* step;
    } cases[] = {
        {"deflated, version 2.0", deflated([](ZipTestEntry&) {}), kZipOk, ""},
        {"stored sizes differ",
         []
         {
             ZipTestEntry e = Stored("s", "stored data");
             e.compressedSize = 5;
             return e;
         }(),
         kZipDamaged, "Wrong uncompressed size in store compression"},
        {"method 12", deflated([](ZipTestEntry& e) { e.method = 12; }), kZipUnsupported,
         "Compression method unsupported"},
        {"version 4.5", deflated([](ZipTestEntry& e) { e.versionNeeded = 45; }), kZipUnsupported,
         "Version too new"},
        {"high version byte", deflated([](ZipTestEntry& e) { e.versionNeededHigh = 1; }),
         kZipUnsupported, "OS not supported"},
        {"other disk", deflated([](ZipTestEntry& e) { e.diskStart = 2; }), kZipUnsupported,
         "Cannot span disks"},
        {"encrypted", deflated([](ZipTestEntry& e) { e.flags = 1; }), kZipUnsupported,
         "File is password-protected"},
        {"decodes to more than declared",
         deflated([&](ZipTestEntry& e) { e.uncompressedSize = std::uint32_t(text.size() - 1); }),
         kZipDamaged, "Inflating compressed data"},
        {"decodes to less than declared",
         deflated([&](ZipTestEntry& e) { e.uncompressedSize = std::uint32_t(text.size() + 1); }),
         kZipDamaged, "Inflating compressed data"},
        {"stream cut short", deflated([&](ZipTestEntry& e) { e.storedData = truncatedStream; }),
         kZipDamaged, "Inflating compressed data"},
        {"compressed size beyond the file",
         deflated([](ZipTestEntry& e) { e.compressedSize = 0xFFFFFF00u; }), kZipDamaged,
         "Inflating compressed data"},
        {"garbage instead of deflate data",
         deflated([&](ZipTestEntry& e) { e.storedData = ZipBytes(packed.size(), 0xFF); }),
         kZipDamaged, "Inflating compressed data"},
        {"local header past the end",
         deflated([](ZipTestEntry& e) { e.localHeaderOffset = 0x7FFFFFF0u; }), kZipIoError,
         "Reading header"},
        {"stored data past the end",
         []
         {
             ZipTestEntry e = Stored("s", "stored data");
             e.compressedSize = 0x100000u;
             e.uncompressedSize = 0x100000u;
             return e;
         }(),
         kZipIoError, "Reading compressed data"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ZipTestArchive a;
        a.entries = {c.entry};
        diagnostics.clear();
        auto reader = Open(BuildZip(a));
        ASSERT_TRUE(reader);
        const ZipEntry* e = NextZipEntry(*reader);
        ASSERT_NE(e, nullptr);
        std::vector<std::uint8_t> out(e->uncompressedSize);
        EXPECT_EQ(ReadZipEntry(*reader, *e, out.data(), out.size()), c.result);
        EXPECT_EQ(LastStep(), c.step);
        if (c.result == kZipOk)
        {
            EXPECT_EQ(out, text);
        }
    }
}

TEST_F(ZipReaderTest, BufferSmallerThanTheEntryIsRefusedUntouched)
{
    ZipTestArchive a;
    a.entries = {Stored("s", "0123456789"), Deflated("d", Repetitive(5000))};
    auto reader = Open(BuildZip(a));
    ASSERT_TRUE(reader);
    while (const ZipEntry* e = NextZipEntry(*reader))
    {
        std::vector<std::uint8_t> out(e->uncompressedSize, 0xAB);
        EXPECT_EQ(ReadZipEntry(*reader, *e, out.data(), out.size() - 1), kZipIoError) << e->name;
        EXPECT_EQ(out, std::vector<std::uint8_t>(e->uncompressedSize, 0xAB)) << e->name;
    }
}

TEST_F(ZipReaderTest, OffsetsBeyondTwoGibibytesAreRead)
{
    // A sparse file of about 3.2 GiB: an entry at 2.5 GiB and the directory at 3 GiB, offsets
    // that do not fit a signed 32-bit number.
    const std::string path = m_dir.Path() + "big.zip";
    const std::uint32_t local = 0xA0000000u;
    const std::uint32_t directory = 0xC0000000u;
    ZipTestArchive a;
    a.entries = {Deflated("far.bin", Repetitive(100000))};
    const ZipBytes small = BuildZip(a);
    // Split the small archive into its parts and place them far apart.
    const std::size_t localLength = small.size() - 22 - (46 + 7);
    const ZipBytes localPart(small.begin(), small.begin() + static_cast<long>(localLength));
    ZipBytes directoryPart(small.begin() + static_cast<long>(localLength), small.end());
    auto put32 = [](std::uint8_t* p, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
        {
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    put32(directoryPart.data() + 42, local);
    put32(directoryPart.data() + (46 + 7) + 16, directory);

    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "PK\3\4", 4, 0), 4);
    ASSERT_EQ(::pwrite(fd, localPart.data(), localPart.size(), local), ssize_t(localPart.size()));
    ASSERT_EQ(::pwrite(fd, directoryPart.data(), directoryPart.size(), directory),
              ssize_t(directoryPart.size()));
    ::close(fd);

    auto reader = OpenZip(path.c_str(), Recorder());
    ASSERT_TRUE(reader) << LastStep();
    const ZipEntry* e = NextZipEntry(*reader);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->localHeaderOffset, local);
    std::vector<std::uint8_t> out(e->uncompressedSize);
    ASSERT_EQ(ReadZipEntry(*reader, *e, out.data(), out.size()), kZipOk) << LastStep();
    EXPECT_EQ(out, Repetitive(100000));
    CloseZip(reader);
    EXPECT_FALSE(reader);
    ::unlink(path.c_str());
}
