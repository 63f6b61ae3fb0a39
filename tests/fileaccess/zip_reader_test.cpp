/*
 * Builds small zip archives in memory, often with one header field or stored byte changed, writes
 * them to a temporary folder and checks what the zip reader lists, extracts and reports. Each test
 * goes from a ZipTestArchive through BuildZip to a file, opens it with OpenZip, walks it with
 * NextZipEntry and reads entries whole or in pieces. The hook handed over at opening also receives
 * what later listing and reading report, so the fixture gathers these diagnostics across calls,
 * and tables clear them before each case. Results are therefore checked twice: by the returned
 * code and by the step named last.
 */
#include "fileaccess/zip_reader.h"

#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// One call of the diagnostic hook. The texts are copied into strings, so a test can compare them
// by content after the call that reported them has returned.
struct Diagnostic
{
    std::string step;
    std::string explanation;
};

// Holds the folder and the diagnostics that the hook writes to. The hook keeps a pointer to the
// fixture, so a reader opened through it must not report after the test object is gone; the tests
// keep their readers as locals.
class ZipReaderTest : public ::testing::Test
{
protected:
    // Writes the archive as "a.zip" and opens it, recording diagnostics.
    ZipReaderPtr Open(const ZipBytes& bytes, const std::string& name = "a.zip")
    {
        // The default name is the same for every call, so a second Open in one test replaces the
        // file of the first. The tables drop each case's reader before they open the next one.
        EXPECT_TRUE(WriteBytes(m_dir.Path() + name, bytes));
        return OpenZip((m_dir.Path() + name).c_str(), Recorder());
    }

    ZipDiagnosticHook Recorder()
    {
        // Appends rather than replaces, so that a test can also check how many diagnostics there
        // were. The path is kept for the latest call only.
        return [this](const char* step, const char* explanation, const char* path)
        {
            diagnostics.push_back({step, explanation});
            lastPath = path;
        };
    }

    // With nothing recorded it gives an empty string, since back() must not be called on an empty
    // vector. The case tables use that as the expected step of a run without diagnostics.
    std::string LastStep() const { return diagnostics.empty() ? "" : diagnostics.back().step; }

    TempCurrentDir m_dir;
    std::vector<Diagnostic> diagnostics;
    std::string lastPath;
};

const char* s_corrupt = "The zipfile seems to be corrupt, please check it";
const char* s_unsupported = "The format of this zipfile is not supported, please recompress it";

// Sets no sizes: the builder takes them from the data unless a test overrides them to make the
// headers disagree with the content.
ZipTestEntry Stored(const std::string& name, const std::string& text)
{
    ZipTestEntry e;
    e.name = name;
    e.data = BytesOf(text);
    return e;
}

// Here `data` is the plain content and the flag asks the builder to deflate it. A test that also
// sets storedData chooses the packed bytes itself.
ZipTestEntry Deflated(const std::string& name, const ZipBytes& data)
{
    ZipTestEntry e;
    e.name = name;
    e.data = data;
    e.deflate = true;
    return e;
}

// A pattern of nine bytes that moves up by one every 4096 bytes: it deflates well, yet blocks that
// are swapped or repeated differ from it. At i = 4096, i % 9 is 1 and i / 4096 is 1, so the byte
// is 'b' + 1 = 'c'. The cast wraps the sum to one byte for long contents.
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
        // The reader is told the declared size, while the buffer has one guard byte more. The
        // guard also gives the empty entry "dir/" a buffer that is not empty.
        std::vector<std::uint8_t> out(e->uncompressedSize + 1, 0xEE);
        ASSERT_EQ(ReadZipEntry(*reader, *e, out.data(), e->uncompressedSize), kZipOk) << e->name;
        // The name was pushed just before, so names.size() - 1 is the index of the current entry.
        const ZipBytes& expected = a.entries[names.size() - 1].data;
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin())) << e->name;
        EXPECT_EQ(out[e->uncompressedSize], 0xEE) << "wrote past the entry's size";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "dir/two.bin", "dir/"}));
    EXPECT_TRUE(diagnostics.empty());

    // The loop above ran to the end of the listing; rewinding must make the first entry available
    // again, with its 12 bytes of "first member".
    RewindZip(*reader);
    const ZipEntry* first = NextZipEntry(*reader);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->name, "one.txt");
    EXPECT_EQ(first->uncompressedSize, 12u);
}

TEST_F(ZipReaderTest, FindsTheEndRecordBehindLongCommentsAndJunk)
{
    // The end record has 22 fixed bytes and must be searched for from the back. A comment of 1000
    // puts its start 1022 bytes before the end of the file, one of 1003 puts it at 1025, so the
    // two lie on either side of 1024. 65535 is the longest comment a 16-bit length can state, and
    // junk of 200000 bytes puts the record further back than a comment alone could.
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
        // The comment must have its declared length, with the junk not counted as part of it.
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

    // The archives from here on differ from a readable one in a single respect, so that each
    // refusal can be put down to it.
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
    // An end record without a comment is 22 bytes long, so this removes exactly that record and
    // leaves the entry and its directory whole.
    noEndRecord.resize(noEndRecord.size() - 22);

    // The first 21 bytes of the valid archive are one fewer than an end record needs. An archive
    // without entries is refused under the same step as one split over disks.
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
        // A refusal reports exactly once; a second message for the same failure would fail here.
        ASSERT_EQ(diagnostics.size(), 1u);
        EXPECT_EQ(diagnostics[0].step, c.step);
        EXPECT_EQ(diagnostics[0].explanation, c.explanation);
        EXPECT_EQ(lastPath, m_dir.Path() + "a.zip");
    }

    // Calls OpenZip directly, because the fixture's Open would first create the file.
    diagnostics.clear();
    EXPECT_FALSE(OpenZip((m_dir.Path() + "missing.zip").c_str(), Recorder()));
    EXPECT_EQ(LastStep(), "Opening for reading");
    EXPECT_EQ(diagnostics.back().explanation,
              "Your filesystem seems to be corrupt, please check it");
}

TEST_F(ZipReaderTest, EntryRunningPastTheDirectoryEndsTheListing)
{
    // Behind the fixed part of the "bad" header come its name (3 bytes), the third header (46 + 5)
    // and the end record (22), 76 bytes in all. A name of 200 bytes thus already runs past the end
    // of the file, and 0xFFFF is the largest value of the field.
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
        // Rewinding must also clear the state that holds a failed listing at its end.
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

TEST_F(ZipReaderTest, HeadersAreReadUpToTheCountAsFarAsTheEndRecord)
{
    ZipTestArchive a;
    a.entries = {Stored("first", "1"), Stored("second", "2")};
    const ZipBytes full = BuildZip(a);
    // The second header cut to its first 16 bytes, the end record right behind them.
    ZipBytes cut = full;
    // A directory header is 46 fixed bytes plus the name, here the 6 of "second"; the 22 bytes of
    // the end record follow it.
    const std::size_t secondHeader = full.size() - 22 - (46 + 6);
    // Leaves 16 bytes of the header and the 22 of the end record, 38 together, so even with the
    // end record counted in there are fewer than the 46 bytes of a header.
    cut.erase(cut.begin() + static_cast<long>(secondHeader + 16), cut.end() - 22);
    ZipTestArchive tooSmall = a;
    // 61 bytes: the whole first header (46 + 5) and 10 bytes of the second. The reader must still
    // list both, so the stated size does not bound the listing.
    tooSmall.directorySize = 46 + 5 + 10;
    ZipTestArchive countTooHigh = a;
    // Both counts change together, since an archive whose two counts differ is refused when it is
    // opened. After the second header only the 22 bytes of the end record are left for the third
    // entry asked for.
    countTooHigh.entriesThisDisk = 3;
    countTooHigh.entriesTotal = 3;
    ZipTestArchive countLow = a;
    // The second header is intact but lies beyond the count, so the listing ends before it without
    // a diagnostic.
    countLow.entriesThisDisk = 1;
    countLow.entriesTotal = 1;
    const struct
    {
        const char* what;
        ZipBytes bytes;
        std::vector<std::string> names;
        const char* step;
    } cases[] = {
        {"a directory size too small", BuildZip(tooSmall), {"first", "second"}, ""},
        {"the second header cut", cut, {"first"}, "Invalid entry length in directory"},
        {"a count beyond the headers",
         BuildZip(countTooHigh),
         {"first", "second"},
         "Invalid entry length in directory"},
        {"a count below the headers", BuildZip(countLow), {"first"}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        diagnostics.clear();
        auto reader = Open(c.bytes);
        ASSERT_TRUE(reader) << LastStep();
        std::vector<std::string> names;
        while (const ZipEntry* e = NextZipEntry(*reader))
        {
            names.emplace_back(e->name);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(LastStep(), c.step);
    }
}

TEST_F(ZipReaderTest, ExtractionResultsForUnsupportedAndDamagedEntries)
{
    const ZipBytes text = BytesOf("The quick brown fox jumps over the lazy dog, again and again.");
    const ZipBytes packed = DeflateRaw(text);
    // Makes a sound deflated entry and lets the case alter it, so each row below shows only what
    // differs from an entry that reads well.
    auto deflated = [&](auto change)
    {
        ZipTestEntry e = Deflated("e", text);
        change(e);
        return e;
    };
    ZipBytes truncatedStream(packed.begin(), packed.begin() + static_cast<long>(packed.size() / 2));
    // Adds bytes behind the end of the deflate stream that count as compressed data. Ten of them
    // are tolerated; 300 KiB (307,200 bytes) exceed an input chunk of 256 KiB (262,144) and make
    // the entry damaged.
    auto trailed = [&](std::size_t extra)
    {
        ZipBytes bytes = packed;
        bytes.resize(packed.size() + extra, 0x5A);
        return bytes;
    };
    // Each row gives the code and the last step that both ways of reading must produce. A row that
    // expects kZipOk must decode to `text`, because the checks below compare with that and not
    // with the row's own data.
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
             // The data has 11 bytes and the header claims 5 compressed ones. A stored entry is
             // its own content, so the two sizes must be equal.
             e.compressedSize = 5;
             return e;
         }(),
         kZipDamaged, "Wrong uncompressed size in store compression"},
        {"method 12", deflated([](ZipTestEntry& e) { e.method = 12; }), kZipUnsupported,
         "Compression method unsupported"},
        {"version 4.5 (zip64)", deflated([](ZipTestEntry& e) { e.versionNeeded = 45; }), kZipOk,
         ""},
        {"version 4.6", deflated([](ZipTestEntry& e) { e.versionNeeded = 46; }), kZipUnsupported,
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
        {"a few bytes after the stream's end",
         deflated([&](ZipTestEntry& e) { e.storedData = trailed(10); }), kZipOk, ""},
        {"more than an input chunk after the stream's end",
         deflated([&](ZipTestEntry& e) { e.storedData = trailed(300u << 10); }), kZipDamaged,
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
             // Both sizes are raised to the same 1 MiB, so the check for equal stored sizes passes
             // and the read itself runs off the end of the file. That is an I/O error, whereas a
             // deflated entry whose compressed size passes the end counts as damaged.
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
        // Read in pieces (a stream inflate rather than one call) the entry gives the same.
        diagnostics.clear();
        ZipBytes pieces;
        // Reads the same entry a second time without rewinding: reading does not use up the
        // listing's current entry. The diagnostics were cleared so that the step checked next
        // comes from this read.
        EXPECT_EQ(ReadZipEntryPieces(*reader, *e,
                                     [&](const unsigned char* data, std::size_t size)
                                     {
                                         pieces.insert(pieces.end(), data, data + size);
                                         return true;
                                     }),
                  c.result);
        EXPECT_EQ(LastStep(), c.step);
        // What a failing entry delivered before its error is not checked; only a kZipOk result
        // makes the pieces the content.
        if (c.result == kZipOk)
        {
            EXPECT_EQ(pieces, text);
        }
    }
}

TEST_F(ZipReaderTest, AStreamWhoseLastCodeLiesPastItsDataIsRead)
{
    // 36 bytes of deflate data that give 36 bytes and end only with the zero bits after them.
    const unsigned char data[] = {0x0b, 0xc9, 0xc8, 0x2c, 0x56, 0x28, 0xce, 0x4d, 0xcc,
                                  0xc9, 0x51, 0x48, 0xcb, 0xcc, 0x49, 0x55, 0x00, 0xf2,
                                  0x32, 0xf3, 0x14, 0xa2, 0x3c, 0x03, 0x36, 0x4c, 0x14,
                                  0xd2, 0xf2, 0x8b, 0x72, 0x13, 0x4b, 0xf4, 0xb8, 0x00};
    // The entry's data supplies only a length of 36 here, since storedData replaces what would be
    // packed from it. The checks below therefore compare with the decoded text and never with
    // e.data.
    ZipTestEntry e = Deflated("e", ZipBytes(36, 0));
    e.storedData = ZipBytes(std::begin(data), std::end(data));
    e.uncompressedSize = 36;
    ZipTestArchive a;
    a.entries = {e};
    auto reader = Open(BuildZip(a));
    ASSERT_TRUE(reader);
    const ZipEntry* entry = NextZipEntry(*reader);
    ASSERT_NE(entry, nullptr);
    ZipBytes whole(36);
    ASSERT_EQ(ReadZipEntry(*reader, *entry, whole.data(), whole.size()), kZipOk) << LastStep();
    // Checks the 25 characters of the known beginning; the remaining 11 are covered by comparing
    // the two ways of reading with each other.
    EXPECT_EQ(std::string(whole.begin(), whole.begin() + 25), "This small file is in ZIP");
    ZipBytes pieces;
    ASSERT_EQ(ReadZipEntryPieces(*reader, *entry,
                                 [&](const unsigned char* bytes, std::size_t size)
                                 {
                                     pieces.insert(pieces.end(), bytes, bytes + size);
                                     return true;
                                 }),
              kZipOk);
    // The stream must end alike for both inflaters, so neither may ask for input beyond the data
    // and give up.
    EXPECT_EQ(pieces, whole);
}

TEST_F(ZipReaderTest, BufferSmallerThanTheEntryIsRefusedUntouched)
{
    ZipTestArchive a;
    a.entries = {Stored("s", "0123456789"), Deflated("d", Repetitive(5000))};
    auto reader = Open(BuildZip(a));
    ASSERT_TRUE(reader);
    while (const ZipEntry* e = NextZipEntry(*reader))
    {
        // The buffer really has the full size, but the reader is told one byte less. Any write
        // before the refusal would show as a byte other than 0xAB, for the stored and the deflated
        // entry alike.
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
    // Read as signed 32-bit numbers both offsets would be negative, and a seek to them would fail.
    const std::uint32_t local = 0xA0000000u;
    const std::uint32_t directory = 0xC0000000u;
    ZipTestArchive a;
    a.entries = {Deflated("far.bin", Repetitive(100000))};
    const ZipBytes small = BuildZip(a);
    // Split the small archive into its parts and place them far apart.
    const std::size_t localLength = small.size() - 22 - (46 + 7);
    const ZipBytes localPart(small.begin(), small.begin() + static_cast<long>(localLength));
    ZipBytes directoryPart(small.begin() + static_cast<long>(localLength), small.end());
    // Writes the number lowest byte first, the order of all zip fields, whatever the machine's own
    // order is.
    auto put32 = [](std::uint8_t* p, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
        {
            p[i] = static_cast<std::uint8_t>(v >> (8 * i));
        }
    };
    // A directory header keeps the offset of its local header at byte 42. The end record starts
    // behind this header, at 46 + 7 = 53, and keeps the directory's offset at its byte 16. Without
    // both changes the reader would look for the parts where the small archive had them.
    put32(directoryPart.data() + 42, local);
    put32(directoryPart.data() + (46 + 7) + 16, directory);

    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // Begins the file with the signature of a local header, as a zip usually does. No directory
    // entry refers to it.
    ASSERT_EQ(::pwrite(fd, "PK\3\4", 4, 0), 4);
    // pwrite takes an absolute position, so the gaps between the parts are never written; they
    // read as zeros and, on a file system with sparse files, take no space.
    ASSERT_EQ(::pwrite(fd, localPart.data(), localPart.size(), local), ssize_t(localPart.size()));
    ASSERT_EQ(::pwrite(fd, directoryPart.data(), directoryPart.size(), directory),
              ssize_t(directoryPart.size()));
    ::close(fd);

    auto reader = OpenZip(path.c_str(), Recorder());
    ASSERT_TRUE(reader) << LastStep();
    const ZipEntry* e = NextZipEntry(*reader);
    ASSERT_NE(e, nullptr);
    // The offset must come back unchanged, not sign-extended when widened.
    EXPECT_EQ(e->localHeaderOffset, local);
    std::vector<std::uint8_t> out(e->uncompressedSize);
    ASSERT_EQ(ReadZipEntry(*reader, *e, out.data(), out.size()), kZipOk) << LastStep();
    EXPECT_EQ(out, Repetitive(100000));
    // Closing also empties the caller's pointer, which the next line checks.
    CloseZip(reader);
    EXPECT_FALSE(reader);
    ::unlink(path.c_str());
}

TEST_F(ZipReaderTest, Zip64RecordsAndFieldsAreRead)
{
    ZipTestArchive a;
    a.zip64 = true;
    a.entries = {Stored("one.txt", "first member"), Deflated("two.bin", Repetitive(70000))};
    ZipTestArchive huge = a;
    huge.entries = {Deflated("disc.iso", Repetitive(1000))};
    // 5 GiB does not fit the 32-bit size field, so it can only come from the zip64 field. The
    // packed data still gives just 1000 bytes; the entry is listed and not read.
    huge.entries[0].zip64UncompressedSize = std::uint64_t(5) << 30;
    ZipTestArchive noLocator = a;
    // The locator is what leads from the ordinary end record to the zip64 one. Without it the
    // directory cannot be found and opening fails.
    noLocator.zip64Locator = false;
    // Data in front of the archive that its offsets do not count (a self-extractor's stub):
    // the zip64 end record and the directory are found in front of the locator.
    ZipBytes stub(300, 0x90);
    const ZipBytes plain = BuildZip(a);
    // From here on every offset stored in the archive is 300 too small for the file it is in.
    stub.insert(stub.end(), plain.begin(), plain.end());

    for (const auto& [what, bytes] : std::vector<std::pair<const char*, ZipBytes>>{
             {"zip64 throughout", plain}, {"behind a stub", stub}})
    {
        SCOPED_TRACE(what);
        diagnostics.clear();
        auto reader = Open(bytes);
        ASSERT_TRUE(reader) << LastStep();
        EXPECT_TRUE(ZipEnd(*reader).zip64);
        EXPECT_EQ(ZipEnd(*reader).entriesTotal, 2u);
        std::size_t i = 0;
        while (const ZipEntry* e = NextZipEntry(*reader))
        {
            // Keeps the index within the table if the reader should list more entries than were
            // written.
            ASSERT_LT(i, a.entries.size());
            EXPECT_STREQ(e->name, a.entries[i].name.c_str());
            EXPECT_EQ(e->uncompressedSize, a.entries[i].data.size());
            std::vector<std::uint8_t> out(e->uncompressedSize);
            ASSERT_EQ(ReadZipEntry(*reader, *e, out.data(), out.size()), kZipOk) << LastStep();
            EXPECT_EQ(out, a.entries[i].data);
            ++i;
        }
        EXPECT_EQ(i, 2u);
        EXPECT_TRUE(diagnostics.empty()) << LastStep();
    }

    diagnostics.clear();
    auto reader = Open(BuildZip(huge));
    ASSERT_TRUE(reader) << LastStep();
    const ZipEntry* e = NextZipEntry(*reader);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->uncompressedSize, std::uint64_t(5) << 30) << "the directory's size, not read";
    // The checksum remains that of the real 1000 bytes. zlib returns it in a wider type on some
    // platforms, hence the cast.
    EXPECT_EQ(e->crc, static_cast<std::uint32_t>(crc32(0, Repetitive(1000).data(), 1000)));

    diagnostics.clear();
    EXPECT_FALSE(Open(BuildZip(noLocator)));
    EXPECT_EQ(LastStep(), "Reading central directory");
}

TEST_F(ZipReaderTest, PiecesDeliverTheSameBytesAndASinkCanStop)
{
    ZipTestArchive a;
    a.entries = {Stored("s", std::string(3u << 20, 's')), Deflated("d", Repetitive(5u << 20))};
    // A different last byte tells the final piece from the others; with 's' throughout, a repeated
    // or misplaced piece would go unnoticed.
    a.entries[0].data[(3u << 20) - 1] = 'e';
    auto reader = Open(BuildZip(a));
    ASSERT_TRUE(reader);
    std::size_t i = 0;
    while (const ZipEntry* e = NextZipEntry(*reader))
    {
        SCOPED_TRACE(e->name);
        ZipBytes got;
        std::size_t pieces = 0;
        ASSERT_EQ(ReadZipEntryPieces(*reader, *e,
                                     [&](const unsigned char* data, std::size_t size)
                                     {
                                         EXPECT_LE(size, std::size_t(1) << 20);
                                         got.insert(got.end(), data, data + size);
                                         ++pieces;
                                         return true;
                                     }),
                  kZipOk)
            << LastStep();
        EXPECT_EQ(got, a.entries[i].data);
        // With pieces of at most 1 MiB, 3 MiB need at least three and 5 MiB at least five, so
        // three is the bound that holds for both entries.
        EXPECT_GE(pieces, 3u);
        std::size_t calls = 0;
        // The sink answers true to the first piece and false to the second. A stop asked for by
        // the sink gives kZipIoError, the same code as a failed read, so a caller that stops on
        // purpose must remember that it did.
        EXPECT_EQ(ReadZipEntryPieces(
                      *reader, *e, [&](const unsigned char*, std::size_t) { return ++calls < 2; }),
                  kZipIoError);
        EXPECT_EQ(calls, 2u) << "nothing is delivered after the stop";
        ++i;
    }
}
