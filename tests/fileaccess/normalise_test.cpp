/*
 * Checks how FileContent cuts or rewrites loaded bytes so that a file is judged without its copier
 * or format header. Each test builds an image in memory or reads a sample, loads it, lets SetRange
 * choose a first range and then calls Normalise with a compatibility setting and a type. The
 * result is read back as range offset and length, and as bytes or a CRC where content may be
 * rewritten. The order load, SetRange, Normalise matters, because Normalise works on the range
 * that SetRange left.
 */
#include "fileaccess/file_content.h"

#include "tests/support/content_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{

// The setting decides how much Normalise may do. With s_clrMame content and range stay untouched,
// s_romCenter applies the header rules of the given type, and s_karvo applies those rules and also
// decodes DMS and MSA disk images.
constexpr std::int32_t s_clrMame = 0;
constexpr std::int32_t s_romCenter = 1;
constexpr std::int32_t s_karvo = 2;

// The prefix overwrites the start of the filled buffer, so it must not be longer than size;
// std::copy would write past the end.
Bytes WithPrefix(std::size_t size, std::uint8_t fill, const Bytes& prefix)
{
    Bytes b(size, fill);
    std::copy(prefix.begin(), prefix.end(), b.begin());
    return b;
}

Bytes Text(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

// Bytes whose value tells their position, so that moved data is recognised.
Bytes Counting(std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        // The step of 7 alone would repeat every 256 bytes; adding i / 251 breaks that period.
        // Position 0 gives 0, while position 256 gives 1792 + 1, which the cast cuts to 1.
        b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return b;
}

// The SMD form of a linear image: a 512-byte header, then per 16 KiB block the odd bytes
// followed by the even bytes.
Bytes Interleave(const Bytes& linear, std::uint8_t headerFill)
{
    Bytes smd(512, headerFill);
    for (std::size_t block = 0; block < linear.size() / 16384; ++block)
    {
        const std::uint8_t* in = linear.data() + block * 16384;
        for (std::size_t j = 0; j < 8192; ++j)
        {
            // Odd bytes go first, so "SEGA" at linear 256 is split up: 'E' and 'A' land at 512 +
            // 128 = 640 and 641, 'S' and 'G' at 512 + 8192 + 128 = 8832 and 8833.
            smd.push_back(in[2 * j + 1]);
        }
        for (std::size_t j = 0; j < 8192; ++j)
        {
            smd.push_back(in[2 * j]);
        }
    }
    return smd;
}

// Loads bytes into content, sets its range and normalises it; returns the size SetRange gave.
std::size_t LoadAndNormalise(FileContent& content, const Bytes& bytes, std::int32_t compatibility,
                             NormalisationType type)
{
    LoadContent(content, bytes);
    std::size_t size = 0;
    content.SetRange(size);
    content.Normalise(compatibility, type);
    return size;
}

struct Expect
{
    std::size_t offset;
    std::size_t length;
};

// The content dies with this call, so only the two numbers come back; tests that look at bytes
// keep their own FileContent. Formats 3 and 4 are used below for a story and a MOD range.
Expect Normalised(const Bytes& bytes, NormalisationType type,
                  std::int32_t compatibility = s_romCenter, std::int32_t format = 0)
{
    FileContent content(format);
    LoadAndNormalise(content, bytes, compatibility, type);
    return {content.RangeOffset(), content.RangeLength()};
}

} // namespace

TEST(Normalise, HeaderRulesByType)
{
    struct Case
    {
        const char* what;
        NormalisationType type;
        Bytes bytes;
        Expect expect;
    };
    const Bytes nes = Text("NES\x1a");
    Bytes psid = WithPrefix(1000, 0, Text("PSID"));
    // Bytes 6 and 7 hold the data offset, high byte first: 0x0076 is 118, which leaves 1000 - 118
    // = 882 bytes.
    psid[6] = 0x00;
    psid[7] = 0x76;
    // Only the high byte changes in this copy, so the offset becomes 0x0476 = 1142. That is beyond
    // the 1000 bytes, and the range stays whole.
    Bytes psidFar = psid;
    psidFar[6] = 0x04; // data offset 1024 > 1000
    // Three separate reasons for a SNES skip are covered: a size of 1 MiB + 512, the id 0xAA 0xBB
    // at bytes 8 and 9, and 0x47 0x83 at bytes 4 and 5. The images of 1048576 and 2048 bytes have
    // no 512-byte remainder, which rules out the size as their reason.
    Bytes snesCopier = WithPrefix(1048576 + 512, 0, {});
    snesCopier[8] = 0xAA;
    snesCopier[9] = 0xBB;
    Bytes snesAlignedCopier(1048576, 0);
    snesAlignedCopier[8] = 0xAA;
    snesAlignedCopier[9] = 0xBB;
    Bytes snesFd(2048, 0);
    snesFd[4] = 0x47;
    snesFd[5] = 0x83;
    Bytes snesFdWrong = snesFd;
    snesFdWrong[4] = 0x48;
    // In each row offset and length add up to the input size, since a skip moves the start and
    // leaves the end. NES accepts exactly 16 bytes and leaves an empty range, while Lynx needs
    // more than 64 and Master System and SNES more than 512. CopierHeader skips when the size
    // leaves 512 modulo 1024, as 1536 does, but not when the header would be all there is. Braced
    // prefixes such as {16, 1} are two byte values, not sixteen ones.
    const Case cases[] = {
        {"none does nothing", NormalisationType::None, Bytes(1536, 0), {0, 1536}},
        {"dms type does nothing", NormalisationType::AmigaDms, Text("DMS!....."), {0, 9}},
        {"NES header", NormalisationType::Nes, WithPrefix(40, 1, nes), {16, 24}},
        {"NES of exactly 16 bytes", NormalisationType::Nes, WithPrefix(16, 1, nes), {16, 0}},
        {"NES under 16 bytes", NormalisationType::Nes, WithPrefix(15, 1, nes), {0, 15}},
        {"NES without signature", NormalisationType::Nes, WithPrefix(40, 1, Text("NEZ")), {0, 40}},
        {"Lynx over 64", NormalisationType::Lynx, Bytes(65, 0), {64, 1}},
        {"Lynx of 64", NormalisationType::Lynx, Bytes(64, 0), {0, 64}},
        {"SMS header", NormalisationType::MasterSystem, WithPrefix(513, 0, {16, 1}), {512, 1}},
        {"SMS byte 0 is 32",
         NormalisationType::MasterSystem,
         WithPrefix(2000, 0, {32, 1}),
         {512, 1488}},
        {"SMS of 512", NormalisationType::MasterSystem, WithPrefix(512, 0, {1, 1}), {0, 512}},
        {"SMS byte 0 is 3",
         NormalisationType::MasterSystem,
         WithPrefix(2000, 0, {3, 1}),
         {0, 2000}},
        {"SMS byte 1 is 2",
         NormalisationType::MasterSystem,
         WithPrefix(2000, 0, {2, 2}),
         {0, 2000}},
        {"512 on 1 KiB units", NormalisationType::CopierHeader, Bytes(1536, 0), {512, 1024}},
        {"512 only", NormalisationType::CopierHeader, Bytes(512, 0), {0, 512}},
        {"no 512 header", NormalisationType::CopierHeader, Bytes(2048, 0), {0, 2048}},
        {"PSID data offset 118", NormalisationType::Psid, psid, {118, 882}},
        {"PSID offset past the end", NormalisationType::Psid, psidFar, {0, 1000}},
        {"PSID under 8 bytes",
         NormalisationType::Psid,
         Bytes{0x50, 0x53, 0x49, 0x44, 0, 0, 0},
         {0, 7}},
        {"SNES 1 MiB: no skip", NormalisationType::Snes, Bytes(1048576, 0), {0, 1048576}},
        {"SNES 1 MiB + 512: skip", NormalisationType::Snes, Bytes(1049088, 0), {512, 1048576}},
        {"SNES copier id", NormalisationType::Snes, snesAlignedCopier, {512, 1048576 - 512}},
        {"SNES copier id, odd size", NormalisationType::Snes, snesCopier, {512, 1048576}},
        {"SNES FD header", NormalisationType::Snes, snesFd, {512, 1536}},
        {"SNES other byte 4", NormalisationType::Snes, snesFdWrong, {0, 2048}},
        {"SNES of 512", NormalisationType::Snes, Bytes(512, 0), {0, 512}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Expect got = Normalised(c.bytes, c.type);
        EXPECT_EQ(got.offset, c.expect.offset);
        EXPECT_EQ(got.length, c.expect.length);
    }
}

TEST(Normalise, ClrMameSettingChangesNothing)
{
    Bytes smd = Interleave(Counting(32768), 0);
    smd[8] = 0xAA;
    smd[9] = 0xBB;
    const struct
    {
        NormalisationType type;
        Bytes bytes;
    } cases[] = {
        {NormalisationType::Nes, WithPrefix(40, 1, Text("NES"))},
        {NormalisationType::Lynx, Bytes(100, 0)},
        {NormalisationType::CopierHeader, Bytes(1536, 0)},
        {NormalisationType::Snes, Bytes(1049088, 0)},
        {NormalisationType::Genesis, smd},
        {NormalisationType::Atari7800, WithPrefix(200, 9,
                                                  Text("\x01"
                                                       "ATARI7800"))},
        {NormalisationType::AmigaDms, Text("DMS!")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.type));
        FileContent content(0);
        LoadAndNormalise(content, c.bytes, s_clrMame, c.type);
        EXPECT_EQ(content.RangeOffset(), 0u);
        EXPECT_EQ(content.RangeLength(), c.bytes.size());
        EXPECT_EQ(content.ContentSize(), c.bytes.size());
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), content.Data()));
    }
}

TEST(Normalise, Atari7800ClearsTheHeaderFieldsAndKeepsTheRange)
{
    // The literal is split because a hex escape takes in every hex digit that follows: \x01A would
    // become the single byte 0x1A.
    const Bytes image = WithPrefix(129, 0x5A,
                                   Text("\x01"
                                        "ATARI7800"));
    FileContent content(0);
    LoadAndNormalise(content, image, s_romCenter, NormalisationType::Atari7800);
    EXPECT_EQ(content.RangeOffset(), 0u);
    EXPECT_EQ(content.RangeLength(), 129u);
    for (std::size_t i = 0; i < 129; ++i)
    {
        // The 32 bytes from 11 to 42 are zeroed, while 10 and 43 must survive. The fill 0x5A is
        // not zero, so a missing or misplaced clear shows up.
        const std::uint8_t expected = i >= 11 && i <= 42 ? 0 : image[i];
        ASSERT_EQ(content.Data()[i], expected) << i;
    }
}

TEST(Normalise, Atari7800OfAtMost128BytesIsLeftAlone)
{
    // The buffer is larger from an earlier member; only the content size counts.
    FileContent content(0);
    LoadContent(content, Bytes(4096, 0x5A));
    const Bytes image = WithPrefix(128, 0x5A,
                                   Text("\x01"
                                        "ATARI7800"));
    LoadAndNormalise(content, image, s_romCenter, NormalisationType::Atari7800);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), content.Data()));
    EXPECT_EQ(content.RangeLength(), 128u);
}

TEST(Normalise, GenesisSmdIsDeinterleaved)
{
    Bytes linear = Counting(2 * 16384);
    std::memcpy(linear.data() + 256, "SEGA", 4);
    const Bytes smd = Interleave(linear, 0);
    ASSERT_EQ(smd.size(), 512u + 2 * 16384);

    FileContent content(0);
    LoadAndNormalise(content, smd, s_romCenter, NormalisationType::Genesis);
    // The copier header is removed, not skipped: the image moves to the front, the content shrinks
    // from 33280 to 32768 bytes and the range starts at 0.
    EXPECT_EQ(content.RangeOffset(), 0u);
    ASSERT_EQ(content.RangeLength(), 32768u);
    EXPECT_EQ(content.ContentSize(), 32768u);
    EXPECT_EQ(std::memcmp(content.Data() + 256, "SEGA", 4), 0);
    EXPECT_TRUE(std::equal(linear.begin(), linear.end(), content.Data()));
}

TEST(Normalise, GenesisSmdIsRecognisedByEachMarker)
{
    // Without "SEGA" at 256: the interleaved letters, the copier id, or a 512-byte remainder.
    Bytes linear = Counting(3 * 16384);
    linear[256] = 'X';
    Bytes bySega = linear;
    std::memcpy(bySega.data() + 256, "SEGA", 4);
    Bytes interleavedSega = Interleave(bySega, 0);
    interleavedSega.push_back(0); // size is no longer 512 modulo 1024
    Bytes copier = Interleave(linear, 0);
    copier[8] = 0xAA;
    copier[9] = 0xBB;
    copier.push_back(0);
    // Header bytes 8 and 9 are 0 here, and 512 + 49152 = 49664 leaves 512 modulo 1024; that
    // remainder is the only marker left.
    const Bytes remainder = Interleave(linear, 0);
    const struct
    {
        const char* what;
        Bytes smd;
        Bytes expected;
    } cases[] = {
        {"interleaved SEGA", interleavedSega, bySega},
        {"copier id", copier, linear},
        {"size modulo 1024", remainder, linear},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FileContent content(0);
        LoadAndNormalise(content, c.smd, s_romCenter, NormalisationType::Genesis);
        // Only the header goes. A byte pushed behind the last block stays in the range, so 49665
        // becomes 49153, and the comparison covers the 49152 converted bytes before it.
        ASSERT_EQ(content.RangeLength(), c.smd.size() - 512);
        EXPECT_TRUE(std::equal(c.expected.begin(), c.expected.end(), content.Data()));
    }
}

TEST(Normalise, GenesisSmdTrailingPartFollowsTheConvertedBlocks)
{
    // Two whole blocks, then a part too short to be a block (the size stays 512 modulo 1024, so
    // the file counts as SMD): the blocks become linear and the tail keeps its own bytes.
    const Bytes linear = Counting(2 * 16384);
    Bytes smd = Interleave(linear, 0x5A);
    const Bytes tail = Counting(3072 + 9);
    // Starting at 9 makes the tail begin with 63, not 0, so it differs from the start of the
    // image. Its 3072 bytes are three whole KiB: 33280 + 3072 = 36352 still leaves 512 modulo
    // 1024.
    smd.insert(smd.end(), tail.begin() + 9, tail.end());
    ASSERT_EQ(smd.size() % 1024, 512u);

    FileContent content(0);
    LoadAndNormalise(content, smd, s_romCenter, NormalisationType::Genesis);
    ASSERT_EQ(content.RangeLength(), smd.size() - 512);
    EXPECT_TRUE(std::equal(linear.begin(), linear.end(), content.Data()));
    EXPECT_TRUE(std::equal(tail.begin() + 9, tail.end(), content.Data() + linear.size()));
}

TEST(Normalise, GenesisLinearImagesAreCutToWholeUnits)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        std::size_t length;
    };
    // "SEGA" at 256 marks the image as linear already, so nothing is deinterleaved and the range
    // is only cut to whole 16384-byte units: 1048676 bytes give 64 units, or 1048576 bytes.
    Bytes linear = Counting(1048576 + 100);
    std::memcpy(linear.data() + 256, "SEGA", 4);
    // The copier id is present, yet the last index is 8832, one short of the place where an
    // interleaved 'G' would lie. The file is neither converted nor cut.
    Bytes small = Counting(8833);
    small[8] = 0xAA;
    small[9] = 0xBB;
    Bytes plain = Counting(20000);
    plain[256] = 0;
    const Case cases[] = {
        {"1 MiB + 100 bytes of garbage", linear, 1048576},
        {"8833 bytes: unchanged", small, 8833},
        {"unmarked, not 512 modulo 1024", plain, 16384},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        FileContent content(0);
        const std::size_t size =
            LoadAndNormalise(content, c.bytes, s_romCenter, NormalisationType::Genesis);
        EXPECT_EQ(content.RangeOffset(), 0u);
        EXPECT_EQ(content.RangeLength(), c.length);
        EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.begin() + c.length, content.Data()));
        EXPECT_EQ(size, c.bytes.size()); // the record keeps the member size
    }
}

TEST(Normalise, HeaderedNesSamples)
{
    const struct
    {
        const char* file;
        std::uint32_t crc;
    } cases[] = {
        {"roms/dpcmletterbox.nes", 0xbf28d94d},
        {"roms/vaus-test.nes", 0xd317278e},
        {"roms/volumes.nes", 0x91ab21d4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const Bytes bytes = ReadTestData(c.file);
        ASSERT_EQ(bytes.size(), 24592u);
        FileContent content(0);
        const std::size_t size =
            LoadAndNormalise(content, bytes, s_romCenter, NormalisationType::Nes);
        EXPECT_EQ(content.RangeLength(), 24576u);
        EXPECT_EQ(RangeCrc(content), c.crc);
        EXPECT_EQ(size, 24592u);
    }
}

TEST(Normalise, SkipsNeverRunPastAShortRange)
{
    // A story range shorter than a header: the skip ends inside the content.
    Bytes story(400, 0);
    story[0] = 1;
    story[27] = 4; // 8 bytes declared
    story[65] = 0xAA;
    story[66] = 0x80;
    const Expect lynx = Normalised(story, NormalisationType::Lynx, s_romCenter, 3);
    // The skip is 64 bytes and the length stops at 0. Lengths are unsigned, so a plain subtraction
    // from a shorter range would wrap to a huge value.
    EXPECT_EQ(lynx.offset, 64u);
    EXPECT_EQ(lynx.length, 0u);

    // A MOD range starting at 1080 with a 512-byte header skip after it.
    const Expect mod = Normalised(Bytes(1536, 0), NormalisationType::CopierHeader, s_romCenter, 4);
    // 1536 leaves 512 modulo 1024, so the header rule applies. 1080 + 512 = 1592 would lie past
    // the end, so the offset is held at 1536.
    EXPECT_EQ(mod.offset, 1536u);
    EXPECT_EQ(mod.length, 0u);
}

TEST(Normalise, KarvoSettingAppliesTheTypesToOtherContent)
{
    // The fourth byte is the fill value 1, not 0x1A: the three letters are enough for the header
    // to be skipped.
    const Expect got = Normalised(WithPrefix(40, 1, Text("NES")), NormalisationType::Nes, s_karvo);
    EXPECT_EQ(got.offset, 16u);
    EXPECT_EQ(got.length, 24u);
}

TEST(Normalise, KarvoSettingDecodesDiskImages)
{
    const Bytes dms = ReadTestData("dms/rle_small.dms");
    const Bytes msa = ReadTestData("msa/bootauto.msa");
    Bytes badDms = dms;
    // One flipped bit here, or one missing last byte below, is enough to make decoding fail. The
    // content must then stay as it was loaded.
    badDms[54] ^= 1;
    Bytes badMsa = msa;
    badMsa.resize(msa.size() - 1);
    const struct
    {
        const char* what;
        Bytes bytes;
        std::int32_t compatibility;
        std::size_t length;
        std::uint32_t crc;
    } cases[] = {
        {"DMS decoded", dms, s_karvo, 22528, 0xdd6220e8},
        {"DMS raw under RomCenter", dms, s_romCenter, dms.size(), BytesCrc(dms)},
        {"DMS raw under ClrMame", dms, s_clrMame, dms.size(), BytesCrc(dms)},
        {"undecodable DMS raw", badDms, s_karvo, badDms.size(), BytesCrc(badDms)},
        {"MSA decoded", msa, s_karvo, 368640, 0x83c80206},
        {"MSA raw under RomCenter", msa, s_romCenter, msa.size(), BytesCrc(msa)},
        {"truncated MSA raw", badMsa, s_karvo, badMsa.size(), BytesCrc(badMsa)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FileContent content(0);
        LoadContent(content, c.bytes);
        std::size_t size = 0;
        content.SetRange(size);
        // The type does not matter for disk images: they are not also header-skipped.
        content.Normalise(c.compatibility, NormalisationType::Lynx);
        // Lynx needs no signature, only more than 64 bytes, so a stray skip would show as offset
        // 64. Under RomCenter the image counts as ordinary content and is skipped; under Karvo
        // even an image that fails to decode keeps offset 0.
        EXPECT_EQ(content.RangeOffset(), c.compatibility == s_romCenter ? 64u : 0u);
        if (c.compatibility == s_karvo)
        {
            EXPECT_EQ(content.RangeLength(), c.length);
            EXPECT_EQ(content.ContentSize(), c.length);
            EXPECT_EQ(RangeCrc(content), c.crc);
        }
        EXPECT_EQ(size, c.bytes.size());
    }
}

TEST(Normalise, DecodedImageReusesALargeBuffer)
{
    // A buffer that already holds more than the image keeps its place; a smaller one is
    // replaced by the decoder's.
    const Bytes msa = ReadTestData("msa/bootdesk.msa");
    FileContent large(0);
    LoadContent(large, Bytes(400000, 0));
    LoadContent(large, msa);
    // Taken after the second load, so a change of address can only come from Normalise. The first
    // load brought the capacity to 400000, above the 368640 decoded bytes.
    const std::uint8_t* before = large.Data();
    std::size_t size = 0;
    large.SetRange(size);
    large.Normalise(s_karvo, NormalisationType::None);
    EXPECT_EQ(large.Data(), before);
    EXPECT_EQ(large.Capacity(), 400000u);
    EXPECT_EQ(large.ContentSize(), 368640u);
    EXPECT_EQ(RangeCrc(large), 0x8c16bd7eu);

    FileContent small(0);
    LoadContent(small, msa);
    small.SetRange(size);
    small.Normalise(s_karvo, NormalisationType::None);
    // The loaded file needed less room than its image, so the capacity is now exactly the decoded
    // size.
    EXPECT_EQ(small.Capacity(), 368640u);
    EXPECT_EQ(small.ContentSize(), 368640u);
    EXPECT_EQ(RangeCrc(small), 0x8c16bd7eu);
}
