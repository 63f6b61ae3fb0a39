// The RAR reader against archives made by other programs, and against what Debian's lsar/unar
// report for them (tests/data/rar/expected.tsv, and live when the tools are installed).

#include "fileaccess/rar_reader.h"

#include "tests/fileaccess/rar_test_encoder.h"
#include "tests/fileaccess/rar_test_tools.h"
#include "tests/support/tsv_table.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace rartest;

namespace
{

// The folder ends in a slash, so archive names from the tables below are appended to it directly.
const std::string s_data = std::string(KARVO_TEST_DATA) + "/rar/";

// One member as a row of expected.tsv describes it. ReadExpected fills the fields by position, so
// their order here must stay that of the braces there.
struct ExpectedMember
{
    std::string name; // as lsar shows it: decoded, "/" between folders
    std::uint64_t size;
    std::uint32_t crc;
    std::string unarCrc; // CRC32 of unar's output, "-" when it gave none
};

// expected.tsv grouped by archive, members in archive order.
std::map<std::string, std::vector<ExpectedMember>> ReadExpected()
{
    std::map<std::string, std::vector<ExpectedMember>> result;
    for (const std::vector<std::string>& f : ReadTsvRows(s_data + "expected.tsv"))
    {
        // Columns: archive, a mark that is "-" when the archive has no members, name, size, CRC in
        // hex, CRC of unar's output. A row of another width is reported and skipped, so the rest
        // of the table still loads.
        if (f.size() != 6)
        {
            ADD_FAILURE() << "bad line: " << f[0];
            continue;
        }
        // Indexing creates the archive's entry even when the row describes no member. Such an
        // archive stays in the map with an empty vector, and the listing test still opens it and
        // expects no entries.
        auto& members = result[f[0]];
        if (f[1] != "-")
        {
            // The header CRC becomes a number, while unar's CRC stays text because it may be "-";
            // Hex() makes the extracted CRC comparable with it.
            members.push_back({f[2], std::stoull(f[3]),
                               static_cast<std::uint32_t>(std::stoul(f[4], nullptr, 16)), f[5]});
        }
    }
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_FALSE(result.empty());
    return result;
}

// Copies the linked list into a vector, so that entries can be matched by index with the tables.
// The pointers belong to the list, which must outlive the vector.
std::vector<const RarEntry*> Entries(const RarList& list)
{
    std::vector<const RarEntry*> v;
    for (const RarEntry* e = list.get(); e != nullptr; e = e->next)
    {
        v.push_back(e);
    }
    return v;
}

bool IsAscii(const std::string& s)
{
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second. An empty string counts as ASCII.
    return std::all_of(s.begin(), s.end(), [](char c) { return c > 0 && c < 0x7F; });
}

// Archives whose listing differs from lsar's on purpose: RAR 5 archives have another marker (a
// plain file to this reader); a file header without the "data follow" flag is followed by its
// next block right behind the header, which here is packed data, so the walk ends there.
const std::map<std::string, std::size_t> s_listedCount = {
    {"rar5-psw.rar", 0},
    {"rar5-solid.rar", 0},
    {"testfile.rar5.rar", 0},
    {"testfile.rar5.solid.rar", 0},
    {"v20-solid-negative-backref.rar", 1},
};

// Which members extract ('x') and which fail ('-'), in archive order. Failing: RAR 1.5 data
// (decoded as 2.0, so the CRC differs), version 29, encrypted members, CRC fields of 0 on
// hand-made archives.
const std::map<std::string, std::string> s_outcome = {
    {"BoatModernEnglish-audio-text-unpack20.rar", "xx"},
    {"BoatModernEnglish-regular-unpack15-dos.rar", "--"},
    {"BoatModernEnglish-regular-unpack20.rar", "xx"},
    {"Rar15.rar", "x-x--"}, // the folder entries decode to nothing, which is right
    {"Rar2.rar", "xxxxx"},
    {"rar15-comment-lock.rar", "-x"},
    {"rar15-comment.rar", "-x"},
    {"rar15-password-compressed.rar", "-"},
    {"rar15-password-stored.rar", "-"},
    {"rar2-unix-owner.rar", "x"},
    {"rar20-password-compressed.rar", "-"},
    {"rar20-password-stored.rar", "-"},
    {"rar202-comment-nopsw.rar", "xx"},
    {"rar202-comment-psw.rar", "--"},
    {"rar3-comment-plain.rar", "--"},
    {"rar3-comment-psw.rar", "--"},
    {"rar3-solid.rar", "--"},
    {"test_read_format_rar.rar", "xxxxx"},
    {"test_read_format_rar2_v20.rar", "x"},
    {"test_read_format_rar2_v20_multimember.rar", "xx"},
    {"test_read_format_rar_encryption_data.rar", "--"},
    {"test_read_format_rar_invalid1.rar", "-"},
    {"test_read_format_rar_noeof.rar", "x"},
    {"test_read_format_rar_subblock.rar", "x"},
    {"test_read_format_rar_unicode.rar", "xxxxx-"},
    {"testfile.rar3.av.rar", "-"},
    {"testfile.rar3.locked.rar", "-"},
    {"testfile.rar3.rar", "-"},
    {"testfile.rar3.solid.rar", "-"},
    {"v20-solid-negative-backref.rar", "-"},
    {"void-dist-v20.rar", "-"},
};

// Eight lower-case digits with leading zeros, the form of the unar column: 0x88814e3 gives
// "088814e3". The ninth char holds the terminating zero.
std::string Hex(std::uint32_t v)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

} // namespace

// Compares count, order, sizes, CRCs and names of the listing with the recorded lsar output;
// nothing is extracted here.
TEST(RarReader, ListsWhatLsarLists)
{
    const auto expected = ReadExpected();
    // A table cut short would make the loop below pass with little tested, hence the lower bound.
    ASSERT_GE(expected.size(), 30u);
    for (const auto& [archive, members] : expected)
    {
        SCOPED_TRACE(archive);
        // Starts at a value unlike the expected counts, so a length that ListRar leaves unwritten
        // shows up.
        std::size_t length = 99;
        RarList list = ListRar((s_data + archive).c_str(), &length);
        const auto entries = Entries(list);
        EXPECT_EQ(length, entries.size());
        const auto special = s_listedCount.find(archive);
        // The exceptions in s_listedCount take precedence over the number of members lsar
        // reported.
        const std::size_t want = special != s_listedCount.end() ? special->second : members.size();
        // Must stop the test on a mismatch, since the loop uses the entry's index for the members
        // vector too.
        ASSERT_EQ(entries.size(), want);
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            SCOPED_TRACE(members[i].name);
            EXPECT_EQ(entries[i]->unpackedSize, members[i].size);
            EXPECT_EQ(entries[i]->fileCrc, members[i].crc);
            std::string name = entries[i]->name;
            // The reader separates folders with a backslash, lsar with "/".
            std::replace(name.begin(), name.end(), '\\', '/');
            if (IsAscii(name) && IsAscii(members[i].name))
            {
                EXPECT_EQ(name, members[i].name);
            }
        }
    }
}

// Extracts the members of the archives in s_outcome by name and expects the result its letter
// announces. Successful output is checked twice: against the CRC in the archive and against the
// one of unar's own decoding.
TEST(RarReader, ExtractsWhatUnarExtracts)
{
    const auto expected = ReadExpected();
    for (const auto& [archive, outcome] : s_outcome)
    {
        SCOPED_TRACE(archive);
        const std::string path = s_data + archive;
        RarList list = ListRar(path.c_str());
        const auto entries = Entries(list);
        // One letter per listed entry: a new archive in s_outcome needs a string as long as its
        // listing, or the indexing below would leave it.
        ASSERT_EQ(entries.size(), outcome.size());
        // Throws, and so fails the test, when an archive of s_outcome has no rows in expected.tsv.
        const auto& members = expected.at(archive);
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            SCOPED_TRACE(entries[i]->name);
            // One byte more than needed, so a reported size equal to the buffer's would be
            // noticed, and a folder entry of size 0 still gets a real buffer.
            std::vector<std::uint8_t> buffer(entries[i]->unpackedSize + 1);
            std::uint32_t size = 12345;
            const bool ok = ExtractRar(buffer.data(), buffer.size(), size, entries[i]->name.c_str(),
                                       path.c_str());
            EXPECT_EQ(ok, outcome[i] == 'x');
            if (!ok)
            {
                // After a failed extraction neither the reported size nor the buffer is looked at.
                continue;
            }
            EXPECT_EQ(size, entries[i]->unpackedSize);
            const std::uint32_t crc = Crc(buffer.data(), size);
            EXPECT_EQ(crc, entries[i]->fileCrc);
            // The CRC in the archive header is also what the listing is read from; unar's CRC
            // comes from a separate decoder. It is "-" where unar gave no output.
            if (members[i].unarCrc != "-")
            {
                EXPECT_EQ(Hex(crc), members[i].unarCrc);
            }
        }
    }
}

// Runs the installed tools on the same archives, which also shows whether expected.tsv still
// agrees with them, and compares the extracted files byte by byte.
TEST(RarReader, ExtractedBytesEqualUnarOutputLive)
{
    if (!HaveUnar())
    {
        GTEST_SKIP() << "lsar/unar not installed";
    }
    const auto expected = ReadExpected();
    for (const auto& [archive, outcome] : s_outcome)
    {
        // Without a member that extracts there is nothing to compare, so the tools are not started
        // for this archive.
        if (outcome.find('x') == std::string::npos)
        {
            continue;
        }
        SCOPED_TRACE(archive);
        const std::string path = s_data + archive;
        // A new folder per archive keeps the output of one unar run apart from the next.
        TempFolder dir;
        // Sizes and CRCs straight from lsar.
        const auto lsar = LsarList(path, dir.File("lsar.json"));
        const auto& members = expected.at(archive);
        // Guards the common index of the two vectors below.
        ASSERT_EQ(lsar.size(), members.size());
        for (std::size_t i = 0; i < lsar.size(); ++i)
        {
            EXPECT_EQ(lsar[i].size, members[i].size);
            EXPECT_EQ(lsar[i].crc, members[i].crc);
        }
        UnarExtract(path, dir.File("out"));
        RarList list = ListRar(path.c_str());
        const auto entries = Entries(list);
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            // Folders and empty files have no bytes to compare. The letter is looked up by entry
            // index, so this relies on the outcome string being as long as the listing.
            if (outcome[i] != 'x' || entries[i]->unpackedSize == 0)
            {
                continue;
            }
            // The names in expected.tsv use "/", so they serve as paths below unar's output
            // folder.
            const std::string theirs = dir.File("out/" + members[i].name);
            // symlink_status does not follow links. Following one would compare the member's own
            // bytes with the content of the link's target.
            if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(theirs)))
            {
                continue; // unar made it a link
            }
            // Exactly the member's size, so the comparison of the two vectors below checks the
            // length as well.
            std::vector<std::uint8_t> buffer(entries[i]->unpackedSize);
            std::uint32_t size = 0;
            ASSERT_TRUE(ExtractRar(buffer.data(), buffer.size(), size, entries[i]->name.c_str(),
                                   path.c_str()));
            EXPECT_EQ(buffer, ReadFileBytes(theirs)) << members[i].name;
        }
    }
}

// Looks members up under differently written names. Letter case and the kind of separator do not
// matter, but the whole name must match: a missing last letter or an added space finds nothing.
TEST(RarReader, NamesMatchIgnoringCaseAndSeparators)
{
    const std::string path = s_data + "test_read_format_rar.rar";
    struct Case
    {
        const char* name;
        bool found;
        std::uint32_t size;
    };
    // "testdir_test.txt" finds the member in the folder because separators are folded to "_"
    // before comparing. "testdir" is the folder entry itself: it is found and delivers 0 bytes.
    const Case cases[] = {
        {"test.txt", true, 20},
        {"TEST.TXT", true, 20},
        {"testdir\\test.txt", true, 20},
        {"TESTDIR/TEST.TXT", true, 20},
        {"testdir_test.txt", true, 20},
        {"testlink", true, 8},
        {"test.tx", false, 0},
        {"test.txt ", false, 0},
        {"", false, 0},
        {"testdir", true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> buffer(64);
        // Not a size from the table, so a size left unwritten on success is noticed.
        std::uint32_t size = 99;
        EXPECT_EQ(ExtractRar(buffer.data(), buffer.size(), size, c.name, path.c_str()), c.found);
        if (c.found)
        {
            EXPECT_EQ(size, c.size);
        }
    }
    // The folding itself: upper case, and both separators become "_".
    EXPECT_EQ(RarMatchName("a/b\\c.Txt"), "A_B_C.TXT");
    // A folded name is cut at 512 characters, so 600 come back as 512.
    EXPECT_EQ(RarMatchName(std::string(600, 'x').c_str()), std::string(512, 'X'));
}

// Both names fold to DIR_FILE.BIN, so a lookup by either spelling must end at the earlier member.
TEST(RarReader, FirstOfSameNamedMembersIsExtracted)
{
    EncMember first;
    first.name = "Dir\\File.bin";
    first.data = Bytes(100, 'a');
    EncMember second;
    second.name = "DIR/FILE.BIN";
    second.data = Bytes(50, 'b');
    // Stored data take decoding out of the picture; the results depend on the name lookup and the
    // sizes alone.
    first.stored = second.stored = true;
    const Bytes archive = Rar20Encoder(EncOptions{}).Archive({first, second});
    TempFolder dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("dup.rar"), archive));
    // Large enough for either member, so the reported size tells which of them was chosen.
    std::vector<std::uint8_t> buffer(200);
    std::uint32_t size = 0;
    ASSERT_TRUE(ExtractRar(buffer.data(), buffer.size(), size, "dir_file.bin",
                           dir.File("dup.rar").c_str()));
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 100), first.data);
    // The second name finds the first member too; a buffer sized for the second is too short.
    EXPECT_FALSE(ExtractRar(buffer.data(), 50, size, "DIR/FILE.BIN", dir.File("dup.rar").c_str()));
}

namespace
{

// Appends the low 16 bits, low byte first: 0x8100 becomes 00 81.
void Put16(Bytes& b, std::uint32_t v)
{
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Takes 64 bits so that callers can pass halves of large sizes, but writes the low 32 bits only,
// low half first.
void Put32(Bytes& b, std::uint64_t v)
{
    Put16(b, static_cast<std::uint32_t>(v & 0xFFFF));
    Put16(b, static_cast<std::uint32_t>((v >> 16) & 0xFFFF));
}

// The marker and a main header of 13 bytes.
Bytes ArchiveStart()
{
    Bytes b = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    // The header CRC stays 0. The tests built on these helpers expect such archives to be read, so
    // they need a reader that does not insist on this field.
    Put16(b, 0);
    b.push_back(0x73);
    Put16(b, 0);
    Put16(b, 13);
    // CRC, type, flags and size take 7 bytes; these 6 make up the 13 the size field announces. The
    // first file header thus starts at offset 20.
    b.resize(b.size() + 6, 0);
    return b;
}

// The header of a stored file whose data (`packed` bytes) follow it; with `large` the sizes'
// high halves are written behind the fixed part, as archivers do for files of 4 GiB and more.
Bytes StoredHeader(const std::string& name, std::uint64_t packed, std::uint64_t unpacked,
                   std::uint32_t crc, bool large)
{
    Bytes b;
    Put16(b, 0);
    b.push_back(0x74);
    // 0x8000 says that data follow the header, 0x0100 that the high halves of the sizes are
    // present.
    Put16(b, 0x8000 | (large ? 0x0100 : 0));
    // The header's full length: 32 + 8 + 7 = 47 for "big.bin" in the large form, 32 + 9 = 41 for
    // "after.txt" in the ordinary one.
    Put16(b, static_cast<std::uint32_t>(32 + (large ? 8 : 0) + name.size()));
    // The fixed part holds the low halves only. A size of 4 GiB + 7 is written as 7 here and as 1
    // in the high half.
    Put32(b, packed & 0xFFFFFFFF);
    Put32(b, unpacked & 0xFFFFFFFF);
    b.push_back(3); // host: Unix
    Put32(b, crc);
    Put32(b, 0);
    b.push_back(20);
    b.push_back(0x30);
    Put16(b, static_cast<std::uint32_t>(name.size()));
    Put32(b, 0x81A4);
    // The high halves must come before the name, which moves from offset 32 to 40; a reader that
    // ignores the flag would take them for its first eight characters.
    if (large)
    {
        Put32(b, packed >> 32);
        Put32(b, unpacked >> 32);
    }
    b.insert(b.end(), name.begin(), name.end());
    return b;
}

std::uint32_t TextCrc(const std::string& text)
{
    return Crc(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

} // namespace

TEST(RarReader, LargeFileHeadersPutTheNameAfterTheHighSizes)
{
    // A small file written with the large-file header form, then an ordinary one.
    Bytes archive = ArchiveStart();
    // The large form comes first, so a wrong header length would also lose the ordinary member
    // behind it.
    for (const bool large : {true, false})
    {
        const std::string name = large ? "big.bin" : "after.txt";
        const std::string data = large ? "hello" : "world!";
        const Bytes head = StoredHeader(name, data.size(), data.size(), TextCrc(data), large);
        archive.insert(archive.end(), head.begin(), head.end());
        archive.insert(archive.end(), data.begin(), data.end());
    }
    TempFolder dir;
    const std::string path = dir.File("large-form.rar");
    ASSERT_TRUE(WriteFileBytes(path, archive));
    std::size_t length = 0;
    const RarList list = ListRar(path.c_str(), &length);
    // Stops the test before list->next is followed in a shorter list.
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(list->name, "big.bin");
    EXPECT_EQ(list->unpackedSize, 5u);
    EXPECT_EQ(list->next->name, "after.txt");
    std::uint8_t buffer[16];
    std::uint32_t size = 0;
    ASSERT_TRUE(ExtractRar(buffer, sizeof buffer, size, "big.bin", path.c_str()));
    EXPECT_EQ(std::string(buffer, buffer + size), "hello");
    ASSERT_TRUE(ExtractRar(buffer, sizeof buffer, size, "after.txt", path.c_str()));
    EXPECT_EQ(std::string(buffer, buffer + size), "world!");
}

TEST(RarReader, AFileOf4GiBIsListedAndSkippedButNeverExtracted)
{
    // The big file's data are a hole of a sparse file; the next header lies beyond 4 GiB.
    constexpr std::uint64_t kBig = (std::uint64_t{1} << 32) + 7;
    Bytes start = ArchiveStart();
    // The CRC is a filler, since extraction of this member is expected to be refused.
    const Bytes head = StoredHeader("big.iso", kBig, kBig, 0x12345678, true);
    start.insert(start.end(), head.begin(), head.end());
    const std::string data = "world!";
    Bytes tail = StoredHeader("after.txt", data.size(), data.size(), TextCrc(data), false);
    tail.insert(tail.end(), data.begin(), data.end());

    TempFolder dir;
    const std::string path = dir.File("huge.rar");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // The header block is 20 + 47 = 67 bytes long, so the second header goes to 67 + 4294967303 =
    // 4294967370. The range between is never written, and a file system with sparse files stores
    // nothing for it.
    const bool written =
        ::pwrite(fd, start.data(), start.size(), 0) == static_cast<ssize_t>(start.size()) &&
        ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(start.size() + kBig)) ==
            static_cast<ssize_t>(tail.size());
    ::close(fd);
    // A file system without room for such a file says nothing about the reader, so the test is
    // skipped instead of failed.
    if (!written)
    {
        GTEST_SKIP() << "the temporary folder takes no sparse file beyond 4 GiB";
    }

    std::size_t length = 0;
    const RarList list = ListRar(path.c_str(), &length);
    ASSERT_EQ(length, 2u);
    EXPECT_EQ(list->name, "big.iso");
    // Sizes beyond 32 bits are capped at the largest value. Keeping the low half would show this
    // member as 7 bytes long.
    EXPECT_EQ(list->packedSize, 0xFFFFFFFFu);
    EXPECT_EQ(list->unpackedSize, 0xFFFFFFFFu);
    // Found only if the walk skips the full 64-bit size; skipping the capped one would land 8
    // bytes short of this header.
    EXPECT_EQ(list->next->name, "after.txt");
    std::uint8_t buffer[16];
    std::uint32_t size = 0;
    // The 16-byte buffer would hold the 7 bytes of a truncated size, so this also catches a
    // comparison with the low half.
    EXPECT_FALSE(ExtractRar(buffer, sizeof buffer, size, "big.iso", path.c_str()));
    ASSERT_TRUE(ExtractRar(buffer, sizeof buffer, size, "after.txt", path.c_str()));
    EXPECT_EQ(std::string(buffer, buffer + size), "world!");
}

TEST(RarReader, RefusesABufferShorterThanTheMember)
{
    const std::string path = s_data + "test_read_format_rar2_v20.rar";
    // The vector has room for the whole member although one byte less is announced below, so a
    // write past the announced end would stay in memory that the pattern check covers.
    std::vector<std::uint8_t> buffer(544, 0xEE);
    std::uint32_t size = 0;
    EXPECT_FALSE(ExtractRar(buffer.data(), 543, size, "clam.exe", path.c_str()));
    // The refusal must come before the first byte is written.
    EXPECT_TRUE(
        std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0xEE; }));
    EXPECT_TRUE(ExtractRar(buffer.data(), 544, size, "clam.exe", path.c_str()));
    EXPECT_EQ(Crc(buffer.data(), 544), 0xef073cfdu);
}

// Files that are no RAR archive from their first byte on give an empty list, a length of 0 and no
// extraction.
TEST(RarReader, MissingAndForeignFilesGiveNothing)
{
    TempFolder dir;
    const Bytes marker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    Bytes shortMain = marker;
    shortMain.resize(19, 0); // 12 of the 13 main header bytes
    // Two bytes in front of an archive that otherwise extracts (see s_outcome). The marker is
    // expected at offset 0 and not searched for.
    Bytes prefixed = {0x4D, 0x5A};
    const Bytes real = ReadFileBytes(s_data + "test_read_format_rar_noeof.rar");
    prefixed.insert(prefixed.end(), real.begin(), real.end());
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"empty.rar", {}},
        {"marker.rar", marker},
        {"short-main.rar", shortMain},
        {"self-extractor.exe", prefixed},
    };
    for (const auto& [name, bytes] : files)
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(WriteFileBytes(dir.File(name), bytes));
        // Non-zero at the start, because a failed listing must set the length to 0 itself.
        std::size_t length = 7;
        EXPECT_EQ(ListRar(dir.File(name).c_str(), &length), nullptr);
        EXPECT_EQ(length, 0u);
        std::uint8_t buffer[32];
        std::uint32_t size = 0;
        EXPECT_FALSE(ExtractRar(buffer, sizeof buffer, size, "test.txt", dir.File(name).c_str()));
    }
    // Here the length argument is left out, so the failure path must also do without it.
    EXPECT_EQ(ListRar((dir.Path() + "/absent.rar").c_str()), nullptr);
    EXPECT_EQ(ListRar(dir.Path().c_str()), nullptr); // a folder
}

// Every prefix of every archive: the listing is a prefix of the full one, an extraction either
// fails or delivers the member's true content, nothing reads out of bounds or hangs.
TEST(RarReader, TruncatedArchivesFailCleanly)
{
    for (const auto& [archive, outcome] : s_outcome)
    {
        SCOPED_TRACE(archive);
        const Bytes full = ReadFileBytes(s_data + archive);
        RarList fullList = ListRar((s_data + archive).c_str());
        const auto fullEntries = Entries(fullList);
        TempFolder dir;
        const std::string path = dir.File("cut.rar");
        std::vector<std::size_t> cuts;
        // Near the start each length is tried, which cuts the marker and the first headers at
        // every byte.
        for (std::size_t n = 0; n < full.size() && n < 160; ++n)
        {
            cuts.push_back(n);
        }
        // Beyond that about 40 cuts are spread over the archive: one of 8000 bytes is cut every
        // 200. The step is at least 1, as a step of 0 would never end the loop.
        for (std::size_t n = 160; n < full.size(); n += std::max<std::size_t>(1, full.size() / 40))
        {
            cuts.push_back(n);
        }
        for (std::size_t cut : cuts)
        {
            ASSERT_TRUE(WriteFileBytes(path, Bytes(full.begin(), full.begin() + cut)));
            RarList list = ListRar(path.c_str());
            const auto entries = Entries(list);
            // Must stop the test, since fullEntries is read at the same index below.
            ASSERT_LE(entries.size(), fullEntries.size()) << cut;
            for (std::size_t i = 0; i < entries.size(); ++i)
            {
                EXPECT_EQ(entries[i]->name, fullEntries[i]->name);
                std::vector<std::uint8_t> buffer(entries[i]->unpackedSize);
                std::uint32_t size = 0;
                if (ExtractRar(buffer.data(), buffer.size(), size, entries[i]->name.c_str(),
                               path.c_str()))
                {
                    // A cut archive may still yield members that lie before the cut, but none that
                    // fail in the whole archive.
                    EXPECT_EQ(outcome[i], 'x') << cut;
                    EXPECT_EQ(Crc(buffer.data(), buffer.size()), entries[i]->fileCrc) << cut;
                }
            }
        }
    }
}

// Matches whose distance lies within the match length of the window size: the source wraps to
// just ahead of the write position, so source and destination overlap and must be copied as
// overlapping ranges (an AddressSanitizer build reports a plain block copy here). The fuzzed
// members then fail their CRC; nothing else may happen.
TEST(RarReader, MatchSourceJustAheadOfTheWritePositionIsCopiedSafely)
{
    const std::string folder = std::string(KARVO_TEST_DATA) + "/fuzz-found/";
    for (const char* name : {"rar-overlap-1.rar", "rar-overlap-2.rar", "rar-overlap-3.rar"})
    {
        SCOPED_TRACE(name);
        const std::string path = folder + name;
        RarList list = ListRar(path.c_str());
        const auto entries = Entries(list);
        // An empty listing would let the test pass without decoding anything.
        ASSERT_FALSE(entries.empty());
        for (const RarEntry* e : entries)
        {
            // The size comes from a fuzzed header and may claim almost 4 GiB, so members above 16
            // MiB are left out before a buffer is allocated.
            if (e->unpackedSize == 0 || e->unpackedSize > (1u << 24))
            {
                continue;
            }
            std::vector<std::uint8_t> buffer(e->unpackedSize);
            std::uint32_t size = 0;
            // Either result is accepted, but a success must come with matching content.
            if (ExtractRar(buffer.data(), buffer.size(), size, e->name.c_str(), path.c_str()))
            {
                EXPECT_EQ(Crc(buffer.data(), size), e->fileCrc);
            }
        }
    }
}
