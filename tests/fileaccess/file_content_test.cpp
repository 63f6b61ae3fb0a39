/*
 * Checks how a FileContent holds a buffer, picks the part of it that counts, and digests that
 * part. Most tests take the same path: LoadContent fills the object, SetRange derives an offset
 * and length from the format and the bytes, Normalise may narrow that range further, and Crc32,
 * Md5 or RangeCrc read what is left. The order matters, since each step works on the result of the
 * one before. Buffer reuse is tested through ReAllocate, which also depends on the global memory
 * limit in Settings(); tests that change that limit restore it through SettingsGuard.
 */
#include "fileaccess/file_content.h"

#include "core/database.h"
#include "tests/support/content_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/sanitizers.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// A story file of the given version and length word that passes the story header test.
Bytes Story(std::uint8_t version, std::uint16_t words, std::size_t size)
{
    Bytes b(size, 0x11);
    // Size must be at least 67, because byte 66 is written without a check. The length word is
    // stored high byte first: 16384 words is 0x4000, so byte 26 becomes 0x40 and byte 27 becomes
    // 0.
    b[0] = version;
    b[26] = static_cast<std::uint8_t>(words >> 8);
    b[27] = static_cast<std::uint8_t>(words);
    b[65] = 0xAA;
    b[66] = 0x80;
    return b;
}

// Loads bytes into a content of the given format, sets its range and checks it and the size
// reported (which starts at a value SetRange must replace).
void ExpectRange(std::int32_t format, const Bytes& bytes, std::size_t offset, std::size_t length)
{
    FileContent content(format);
    LoadContent(content, bytes);
    std::size_t size = 12345;
    content.SetRange(size);
    EXPECT_EQ(content.RangeOffset(), offset);
    EXPECT_EQ(content.RangeLength(), length);
    EXPECT_EQ(size, length);
}

} // namespace

// Capacity is what was allocated and ContentSize what was last asked for, so the two part ways
// once a buffer is reused. Keeping 1000 bytes for a request of 10 relies on the memory limit in
// Settings() being 0 or at least 1000.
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

    // A request for 0 bytes is no reuse: the buffer is given up and null comes back, although 5000
    // bytes would have been enough.
    EXPECT_EQ(content.ReAllocate(0), nullptr);
    EXPECT_EQ(content.Capacity(), 0u);
    EXPECT_EQ(content.ContentSize(), 0u);
}

TEST(FileContent, UnknownImageNumbersAreRaw)
{
    // One number below the valid formats and two above them, so both ends of the range check are
    // covered.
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
    // The second form has its 0xAA one byte later, at 67, after 0x65 at 66. The story without a
    // marker loses just byte 65 and keeps 0x80 at 66, which shows that half a marker is not
    // enough.
    Bytes otherMarker = Story(3, 100, 400);
    otherMarker[65] = 0;
    otherMarker[66] = 0x65;
    otherMarker[67] = 0xAA;
    Bytes noMarker = Story(3, 100, 400);
    noMarker[65] = 0;
    // The expected length is the length word times a factor set by the version, cut to the content
    // size. Version 5 with 50 words gives 50 * 4 = 200; version 8 with 1000 words gives 8000, more
    // than the 400 bytes present, so 400 is expected. A header that fails any test leaves the
    // whole content in range.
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
        ExpectRange(3, c.bytes, c.offset, c.length);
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
    // Four bytes are copied, without the terminating zero. By size alone these 3000 bytes would
    // give the range 1080 to 3000; the signature is what keeps them whole.
    std::memcpy(packed.data(), "PP20", 4);
    // A range that skips the header has the length size - 1080, so 3000 gives 1920 and 1085 gives
    // 5. The rows of 1085 and 1084 bytes pin the boundary: content must be longer than 1084 bytes
    // before anything is skipped. The last two rows show that the skip belongs to format 4.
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
        ExpectRange(c.format, c.bytes, c.offset, c.length);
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
        // Ends the whole test on an empty read, so the remaining samples are not checked either.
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
    // Worked out from the capacity of 5000, the size would again be 3920; 100 bytes are too few
    // for the header to be skipped, so the offset must also return to 0.
    content.SetRange(size);
    EXPECT_EQ(content.Capacity(), 5000u);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(content.RangeOffset(), 0u);
}

namespace
{

std::string Hex(const std::uint8_t* bytes, std::size_t n)
{
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
    {
        // Two digits and the terminator. The zero padding keeps every byte two characters wide, so
        // 0x0a gives "0a" and the digest strings keep their full length.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

// Keeps the settings of a test from reaching the next one.
class SettingsGuard
{
public:
    SettingsGuard()
        : m_compatibility(Settings().iCompatibility), m_limit(Settings().dwMemoryLimit),
          m_normType(LoadedHeader().nNormType)
    {
    }
    // Runs on an early return from a failed ASSERT as well, which restoring at the end of a test
    // body would not.
    ~SettingsGuard()
    {
        Settings().iCompatibility = m_compatibility;
        Settings().dwMemoryLimit = m_limit;
        LoadedHeader().nNormType = m_normType;
    }

private:
    std::int32_t m_compatibility;
    std::uint32_t m_limit;
    std::int32_t m_normType;
};

} // namespace

TEST(FileContent, DigestsCoverTheRange)
{
    const Bytes nes = ReadTestData("roms/dpcmletterbox.nes");
    FileContent content(0);
    LoadContent(content, nes);
    std::size_t size = 0;
    content.SetRange(size);
    // Must follow SetRange, which would otherwise set the range anew and undo the narrowing.
    content.Normalise(1, NormalisationType::Nes);
    EXPECT_EQ(content.Crc32(0), 0xbf28d94du);
    std::uint8_t digest[16];
    content.Md5(digest);
    EXPECT_EQ(Hex(digest, 16), "ea13a2844b5cf1d312941090040936a1");

    const Bytes story = ReadTestData("roms/praxix.z5");
    FileContent storyContent(3);
    LoadContent(storyContent, story);
    storyContent.SetRange(size);
    storyContent.Md5(digest);
    EXPECT_EQ(Hex(digest, 16), "014cec58202d9bb26a60fc47c0831f93");

    // An empty range: CRC32 0 and the MD5 of nothing.
    FileContent empty(0);
    LoadContent(empty, Bytes(16, 0));
    // Written before SetRange and Normalise so that both see the signature. The content is exactly
    // 16 bytes, all of which Normalise takes off as header, leaving a range of length 0.
    std::memcpy(empty.Data(), "NES", 3);
    empty.SetRange(size);
    empty.Normalise(1, NormalisationType::Nes);
    EXPECT_EQ(empty.RangeLength(), 0u);
    EXPECT_EQ(empty.Crc32(0), 0u);
    empty.Md5(digest);
    EXPECT_EQ(Hex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(FileContent, BufferBeyondTheMemoryLimitIsGivenBack)
{
    SettingsGuard guard;
    Settings().dwMemoryLimit = 4096;
    FileContent content(0);
    std::uint8_t* large = content.ReAllocate(10000);
    ASSERT_NE(large, nullptr);
    // The request would fit in the 10000 bytes held, but a buffer above the limit of 4096 is not
    // kept for reuse.
    content.ReAllocate(100);
    EXPECT_EQ(content.Capacity(), 100u); // replaced: 10000 is above the limit
    std::uint8_t* small = content.Data();
    EXPECT_EQ(content.ReAllocate(50), small); // 100 is within the limit: kept
    EXPECT_EQ(content.Capacity(), 100u);
    Settings().dwMemoryLimit = 0; // no limit
    content.ReAllocate(10000);
    EXPECT_EQ(content.ReAllocate(20), content.Data());
    EXPECT_EQ(content.Capacity(), 10000u);
}

TEST(FileContent, FailedAllocationRaisesMessage13)
{
    if (kAddressSanitizer)
    {
        GTEST_SKIP() << "the address sanitizer stops at impossible allocations";
    }
    TempCurrentDir folder; // the message is logged to karvo.log there
    OutletRecorder recorder;
    FileContent content(0);
    // Gives the object a buffer to lose: after the failure below, capacity and content size must
    // be 0 rather than still describe these 100 bytes.
    content.ReAllocate(100);
    const std::size_t huge = std::size_t{1} << 62;
    EXPECT_EQ(content.ReAllocate(huge), nullptr);
    EXPECT_EQ(content.ContentSize(), 0u);
    EXPECT_EQ(content.Capacity(), 0u);
    ASSERT_EQ(recorder.messages.size(), 1u);
    // The size in the message is capped at the largest 32-bit value; plain truncation of 2^62 to
    // 32 bits would print 0.
    EXPECT_EQ(recorder.messages[0], "Err: Failed to allocate 4294967295 bytes");
}

TEST(FileContent, NormaliseReadsTheSettingAndTheLoadedHeader)
{
    SettingsGuard guard;
    const Bytes dms = ReadTestData("dms/rle_small.dms");
    const Bytes nes = ReadTestData("roms/volumes.nes");
    // The same bytes appear with and without normalisation. The DMS file changes under setting 2
    // but not 1, the NES file under 1 and 2 but not 0; where nothing changes, the expected value
    // is the checksum of the whole file. The rows point to the two byte buffers, which must
    // outlive them.
    const struct
    {
        std::int32_t compatibility;
        NormalisationType type;
        const Bytes* bytes;
        std::uint32_t crc;
    } cases[] = {
        {2, NormalisationType::AmigaDms, &dms, 0xdd6220e8},
        {1, NormalisationType::AmigaDms, &dms, BytesCrc(dms)},
        {1, NormalisationType::Nes, &nes, 0x91ab21d4},
        {0, NormalisationType::Nes, &nes, BytesCrc(nes)},
        {2, NormalisationType::Nes, &nes, 0x91ab21d4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.compatibility);
        FileContent content(0);
        LoadContent(content, *c.bytes);
        std::size_t size = 0;
        content.SetRange(size);
        content.Normalise(c.compatibility, c.type);
        EXPECT_EQ(content.Crc32(0), c.crc);
    }
}
