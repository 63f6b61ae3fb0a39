#include "fileaccess/file_content.h"

#include "tests/support/content_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// A story file of the given version and length word that passes the story header test.
Bytes Story(std::uint8_t version, std::uint16_t words, std::size_t size)
{
    Bytes b(size, 0x11);
    b[0] = version;
    b[26] = static_cast<std::uint8_t>(words >> 8);
    b[27] = static_cast<std::uint8_t>(words);
    b[65] = 0xAA;
    b[66] = 0x80;
    return b;
}

} // namespace

TEST(FileContent, ReAllocateKeepsALargeEnoughBufferAndReplacesASmallOne)
{
    FileContent content(0);
    std::uint8_t* first = content.ReAllocate(1000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(content.Capacity(), 1000u);
    EXPECT_EQ(content.ContentSize(), 1000u);

    EXPECT_EQ(content.ReAllocate(10), first);
    EXPECT_EQ(content.Capacity(), 1000u);
    EXPECT_EQ(content.ContentSize(), 10u);

    std::uint8_t* second = content.ReAllocate(5000);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(content.Capacity(), 5000u);
    EXPECT_EQ(content.ContentSize(), 5000u);

    EXPECT_EQ(content.ReAllocate(0), nullptr);
    EXPECT_EQ(content.Capacity(), 0u);
    EXPECT_EQ(content.ContentSize(), 0u);
}

TEST(FileContent, UnknownImageNumbersAreRaw)
{
    for (std::int32_t number : {-1, 6, 99})
    {
        EXPECT_EQ(FileContent(number).Format(), ContentFormat::Raw) << number;
    }
    EXPECT_EQ(FileContent(3).Format(), ContentFormat::ZMachine);
    EXPECT_EQ(FileContent(5).Format(), ContentFormat::Psid);
    EXPECT_TRUE(FileContent(0).Accepts("*.zip *.bin"));
}

TEST(FileContent, StoryRangeIsTheDeclaredLength)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::size_t offset;
        std::size_t length;
    };
    Bytes otherMarker = Story(3, 100, 400);
    otherMarker[65] = 0;
    otherMarker[66] = 0x65;
    otherMarker[67] = 0xAA;
    Bytes noMarker = Story(3, 100, 400);
    noMarker[65] = 0;
    const Case cases[] = {
        {"version 3, 16384 words, 1000 bytes appended", Story(3, 16384, 32768 + 1000), 0, 32768},
        {"version 1 counts words of 2", Story(1, 50, 400), 0, 100},
        {"version 5 counts 4", Story(5, 50, 400), 0, 200},
        {"version 8 counts 8", Story(8, 40, 400), 0, 320},
        {"declared beyond the content", Story(8, 1000, 400), 0, 400},
        {"second marker form", otherMarker, 0, 200},
        {"no marker: whole", noMarker, 0, 400},
        {"version 0: whole", Story(0, 50, 400), 0, 400},
        {"version 9: whole", Story(9, 50, 400), 0, 400},
        {"length word 0: whole", Story(3, 0, 400), 0, 400},
        {"67 bytes: whole", Bytes(67, 0xAA), 0, 67},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FileContent content(3);
        LoadContent(content, c.bytes);
        std::size_t size = 12345;
        content.SetRange(size);
        EXPECT_EQ(content.RangeOffset(), c.offset);
        EXPECT_EQ(content.RangeLength(), c.length);
        EXPECT_EQ(size, c.length);
    }
}

TEST(FileContent, ModRangeSkipsTheSongHeader)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::int32_t format;
        std::size_t offset;
        std::size_t length;
    };
    Bytes packed(3000, 0);
    std::memcpy(packed.data(), "PP20", 4);
    const Case cases[] = {
        {"3000 bytes", Bytes(3000, 1), 4, 1080, 1920},
        {"1085 bytes", Bytes(1085, 1), 4, 1080, 5},
        {"1084 bytes: whole", Bytes(1084, 1), 4, 0, 1084},
        {"PowerPacker: whole", packed, 4, 0, 3000},
        {"3 bytes", Bytes(3, 1), 4, 0, 3},
        {"raw format: whole", Bytes(3000, 1), 0, 0, 3000},
        {"PSID format: whole", Bytes(3000, 1), 5, 0, 3000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FileContent content(c.format);
        LoadContent(content, c.bytes);
        std::size_t size = 0;
        content.SetRange(size);
        EXPECT_EQ(content.RangeOffset(), c.offset);
        EXPECT_EQ(content.RangeLength(), c.length);
        EXPECT_EQ(size, c.length);
    }
}

TEST(FileContent, SampleFilesGiveTheirKnownRangeChecksums)
{
    struct Case
    {
        const char* file;
        std::int32_t format;
        std::size_t length;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"roms/praxix.z5", 3, 31744, 0xb6fa0cfa},
        {"roms/libxmp-load_mod_no_valid_orders.mod", 4, 1084, 0x3d794921},
        {"roms/libxmp-load_mod_shift_base_finetune.mod", 4, 548, 0x9f553c28},
        {"roms/libxmp-play_mod_bad_invloop.mod", 4, 1044, 0xd8e6c9f7},
        {"roms/libxmp-flt_am_envelope.mod", 4, 1028, 0x080de884},
        {"roms/libxmp-depack_pp20_invalid.mod", 4, 128, 0x3ed20dd9},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        Bytes bytes = ReadTestData(c.file);
        ASSERT_FALSE(bytes.empty());
        FileContent content(c.format);
        LoadContent(content, bytes);
        std::size_t size = 0;
        content.SetRange(size);
        EXPECT_EQ(size, c.length);
        EXPECT_EQ(RangeCrc(content), c.crc);
    }
}

TEST(FileContent, ReusedBufferTakesTheNewMembersRange)
{
    // A short member after a long one: the stale bytes beyond the new content size must not
    // take part in the range.
    FileContent content(4);
    LoadContent(content, Bytes(5000, 7));
    std::size_t size = 0;
    content.SetRange(size);
    EXPECT_EQ(size, 5000u - 1080u);
    LoadContent(content, Bytes(100, 7));
    content.SetRange(size);
    EXPECT_EQ(content.Capacity(), 5000u);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(content.RangeOffset(), 0u);
}
