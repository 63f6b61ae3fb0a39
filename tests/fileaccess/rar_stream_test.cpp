// RAR archives as archive streams, opened through OpenArchive.

#include "fileaccess/archive_stream.h"
#include "fileaccess/rar_stream.h"

#include "tests/fileaccess/rar_test_encoder.h"
#include "tests/fileaccess/rar_test_tools.h"

#include <gtest/gtest.h>

using namespace rartest;

namespace
{

// Ends in a slash, so the file names below are appended directly.
const std::string s_data = std::string(KARVO_TEST_DATA) + "/rar/";

// A copy of one member's directory data and of what reading it gave, kept after the stream has
// moved on.
struct Seen
{
    std::string name;
    std::uint64_t size;
    std::uint32_t crc;
    std::size_t read; // what ReadMember delivered
    std::uint32_t readCrc;
};

// Walks the stream from its current position to the end and reads each member once into a buffer
// of exactly its size.
std::vector<Seen> Enumerate(ArchiveStream& stream)
{
    std::vector<Seen> seen;
    while (stream.NextMember())
    {
        // The directory fields are expected to be valid for the two RAR kinds and not for others,
        // such as Plain.
        EXPECT_EQ(stream.directoryValid,
                  stream.Kind() == ArchiveKind::Rar || stream.Kind() == ArchiveKind::Rar5);
        std::vector<std::uint8_t> buffer(stream.memberSize);
        // A failed read gives 0, and the CRC over zero bytes is then 0 too.
        const std::size_t read = stream.ReadMember(buffer.data(), buffer.size());
        seen.push_back({stream.memberName, stream.memberSize, stream.memberCrc, read,
                        Crc(buffer.data(), read)});
    }
    return seen;
}

} // namespace

TEST(RarStream, MembersInArchiveOrderWithTheirContent)
{
    // The compatibility value must make no difference to a RAR archive: names, sizes and content
    // are the same for these three.
    for (std::int32_t compatibility : {0, 1, 2})
    {
        auto stream = OpenArchive((s_data + "Rar2.rar").c_str(), compatibility);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Kind(), ArchiveKind::Rar);
        EXPECT_TRUE(stream->OpensByName());
        const auto seen = Enumerate(*stream);
        ASSERT_EQ(seen.size(), 5u);
        // Folders come as members of their own with size 0. Names keep the backslash, and the last
        // one has question marks in place of letters.
        const char* const names[] = {"exe", "jpg", "exe\\test.exe", "jpg\\test.jpg", "????.txt"};
        const std::uint32_t sizes[] = {0, 0, 45056, 40372, 15498};
        const std::uint32_t crcs[] = {0, 0, 0xcfb109c8, 0x088814e3, 0x9bd160fa};
        for (std::size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ(seen[i].name, names[i]);
            EXPECT_EQ(seen[i].size, sizes[i]);
            EXPECT_EQ(seen[i].crc, crcs[i]);
            EXPECT_EQ(seen[i].read, sizes[i]);
            if (sizes[i] != 0)
            {
                EXPECT_EQ(seen[i].readCrc, crcs[i]);
            }
        }
        // Asking again after the end must go on answering false.
        EXPECT_FALSE(stream->NextMember());
    }
}

TEST(RarStream, RewindCloseAndShortBuffers)
{
    auto stream = OpenArchive((s_data + "test_read_format_rar2_v20_multimember.rar").c_str(), 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->NextMember());
    EXPECT_STREQ(stream->memberName, "a.txt");
    std::vector<std::uint8_t> buffer(64);
    // A short buffer gives 0, not the first 32 bytes.
    EXPECT_EQ(stream->ReadMember(buffer.data(), 32), 0u); // 33 bytes needed
    EXPECT_EQ(stream->ReadMember(buffer.data(), 33), 33u);
    // The result is the member's size, not the buffer's.
    EXPECT_EQ(stream->ReadMember(buffer.data(), 64), 33u); // a read may be repeated
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 33),
              "This is a.txt, the first member.\n");
    ASSERT_TRUE(stream->NextMember());
    EXPECT_STREQ(stream->memberName, "b.txt");
    EXPECT_FALSE(stream->NextMember());
    EXPECT_FALSE(stream->NextMember());
    // Rewind works after the end has been reached and starts again with the first member.
    EXPECT_TRUE(stream->Rewind());
    ASSERT_TRUE(stream->NextMember());
    EXPECT_STREQ(stream->memberName, "a.txt");
    // Closing is final: unlike the end of the archive it cannot be undone by Rewind, and reads
    // give 0.
    stream->CloseMembers();
    EXPECT_FALSE(stream->NextMember());
    EXPECT_EQ(stream->ReadMember(buffer.data(), buffer.size()), 0u);
    EXPECT_FALSE(stream->Rewind());
    EXPECT_FALSE(stream->NextMember());
}

TEST(RarStream, FailedReadsAndForeignKinds)
{
    // Listed with the directory's CRC and size, but not readable.
    struct Case
    {
        const char* file;
        ArchiveKind kind;
        std::size_t members;
        std::size_t readable;
    };
    const Case cases[] = {
        {"rar20-password-compressed.rar", ArchiveKind::Rar, 1, 0},
        {"testfile.rar3.rar", ArchiveKind::Rar, 1, 0},
        {"Rar15.rar", ArchiveKind::Rar, 5, 0}, // two of them are folders (size 0, read 0)
        {"test_read_format_rar_encryption_header.rar", ArchiveKind::Rar, 0, 0},
        {"testfile.rar5.rar", ArchiveKind::Rar5, 1, 1}, // another marker: read by libarchive
        {"rar14-empty.rar", ArchiveKind::Plain, 1, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        auto stream = OpenArchive((s_data + c.file).c_str(), 0);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(stream->Kind(), c.kind);
        const auto seen = Enumerate(*stream);
        EXPECT_EQ(seen.size(), c.members);
        std::size_t readable = 0;
        for (const auto& s : seen)
        {
            // Adds 1 for a read that delivered bytes. Folders read 0 and so do not count as
            // readable, although extracting them by name succeeds in the reader test.
            readable += s.read != 0;
        }
        EXPECT_EQ(readable, c.readable);
    }
}

// Two entries whose names match alike: reading the second finds the first, which has another
// size, so the read fails instead of handing out the wrong content.
TEST(RarStream, SecondOfSameNamedMembersIsNotMistaken)
{
    // Neither member is stored, so both go through the LZ coder.
    EncMember first;
    first.name = "game.bin";
    first.data = Bytes(100, 'a');
    EncMember second;
    second.name = "GAME.BIN";
    second.data = Bytes(50, 'b');
    TempFolder dir;
    ASSERT_TRUE(
        WriteFileBytes(dir.File("dup.rar"), Rar20Encoder(EncOptions{}).Archive({first, second})));
    auto stream = OpenArchive(dir.File("dup.rar").c_str(), 0);
    ASSERT_NE(stream, nullptr);
    const auto seen = Enumerate(*stream);
    ASSERT_EQ(seen.size(), 2u);
    // The first member reads normally. The second keeps its own size of 50 in the directory, while
    // the lookup by name ends at the member of 100 bytes.
    EXPECT_EQ(seen[0].read, 100u);
    EXPECT_EQ(seen[1].size, 50u);
    EXPECT_EQ(seen[1].read, 0u);
}
