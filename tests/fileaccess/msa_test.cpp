/*
 * Checks DecodeMsa, which unpacks MSA disk images into raw sectors, against real images, hand-made
 * records and images converted by an external tool. Header and AddRecord build small inputs byte
 * by byte, and Decode wraps the call so that a refusal also has to leave the size argument alone.
 * The cases cover stored and run-packed tracks, the size limit, and input cut at each possible
 * length.
 */
#include "fileaccess/msa.h"

#include "tests/support/content_helpers.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <random>

namespace
{

struct Decoded
{
    bool ok = false;
    Bytes image;
};

// DecodeMsa takes the input length in size and replaces it with the image length on success. A
// null result means refused; the image in Decoded then stays empty, which the tables below rely
// on.
Decoded Decode(const Bytes& msa)
{
    std::size_t size = msa.size();
    std::unique_ptr<std::uint8_t[]> image = DecodeMsa(msa.data(), size);
    Decoded d;
    d.ok = image != nullptr;
    if (d.ok)
    {
        d.image.assign(image.get(), image.get() + size);
    }
    else
    {
        EXPECT_EQ(size, msa.size()); // refused: size untouched
    }
    return d;
}

// Ten bytes: the two signature bytes, then four big-endian words. The side count is stored less
// one and the last track is inclusive, so Header(9, 1, 0, 79) means 2 sides × 80 tracks × 9
// sectors × 512 = 737280 bytes.
Bytes Header(unsigned sectors, unsigned sidesMinusOne, unsigned first, unsigned last)
{
    return {0x0E,
            0x0F,
            static_cast<std::uint8_t>(sectors >> 8),
            static_cast<std::uint8_t>(sectors),
            static_cast<std::uint8_t>(sidesMinusOne >> 8),
            static_cast<std::uint8_t>(sidesMinusOne),
            static_cast<std::uint8_t>(first >> 8),
            static_cast<std::uint8_t>(first),
            static_cast<std::uint8_t>(last >> 8),
            static_cast<std::uint8_t>(last)};
}

// A big-endian 16-bit length goes before the data: the record {0x41} becomes 00 01 41. The length
// would wrap above 65535 bytes.
void AddRecord(Bytes& msa, const Bytes& record)
{
    msa.push_back(static_cast<std::uint8_t>(record.size() >> 8));
    msa.push_back(static_cast<std::uint8_t>(record.size()));
    msa.insert(msa.end(), record.begin(), record.end());
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
    {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

} // namespace

TEST(Msa, CorpusImagesDecodeToTheirRawDisks)
{
    const struct
    {
        const char* name;
        std::size_t size;
        std::uint32_t crc;
    } cases[] = {
        {"blank-a", 737280, 0x08bf5bef},  // 80 tracks, 2 sides, 9 sectors
        {"bootauto", 368640, 0x83c80206}, // one track stored unpacked
        {"bootdesk", 368640, 0x8c16bd7e},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Bytes msa = ReadTestData(std::string("msa/") + c.name + ".msa");
        const Bytes raw = ReadGzipTestData(std::string("msa/") + c.name + ".st.gz");
        ASSERT_FALSE(msa.empty());
        ASSERT_EQ(raw.size(), c.size);
        const Decoded d = Decode(msa);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.image.size(), c.size);
        EXPECT_EQ(BytesCrc(d.image), c.crc);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole disk images.
        EXPECT_TRUE(d.image == raw);
    }
}

TEST(Msa, HandMadeRecords)
{
    // Filled with the run mark 0xE5 on purpose: if a full-length record were unpacked, these bytes
    // would be taken for runs.
    const Bytes track512(512, 0xE5);
    struct Case
    {
        const char* what;
        Bytes msa;
        bool ok;
        Bytes image;
    };
    Bytes stored = Header(1, 0, 0, 0);
    AddRecord(stored, track512); // length equals the track size: copied, not unpacked
    Bytes packed = Header(1, 0, 0, 0);
    // A run is the mark, the value and a big-endian count. Here 0x41 is literal, 0x42 comes three
    // times, 0x43 with count 0 gives nothing, and 0x44 is literal: five bytes in all.
    AddRecord(packed, {0x41, 0xE5, 0x42, 0x00, 0x03, 0xE5, 0x43, 0x00, 0x00, 0x44});
    Bytes runPastImage = Header(1, 0, 0, 0);
    // Count 0x0201 is 513, one more than the 512 bytes of the single track.
    AddRecord(runPastImage, {0xE5, 0x00, 0x02, 0x01});
    Bytes exactRun = Header(1, 0, 0, 0);
    // Count 0x0200 is 512 and fills the image exactly.
    AddRecord(exactRun, {0xE5, 0x07, 0x02, 0x00});
    Bytes cutRun = Header(1, 0, 0, 0);
    // Only three of the four bytes of a run are inside the record.
    AddRecord(cutRun, {0x41, 0xE5, 0x07, 0x00});
    Bytes recordPastEnd = Header(1, 0, 0, 0);
    AddRecord(recordPastEnd, {0x41, 0x42});
    // The record still announces two bytes, but one is left.
    recordPastEnd.pop_back();
    Bytes missingRecord = Header(1, 1, 0, 0);
    AddRecord(missingRecord, {0x41});
    Bytes twoSides = Header(1, 1, 0, 0);
    // Records shorter than a track are not padded: the second side's bytes follow the first's
    // directly, and the reported size is 3, not 1024.
    AddRecord(twoSides, {0x41});
    AddRecord(twoSides, {0x42, 0x43});
    Bytes firstTrackOne = Header(1, 0, 1, 1);
    AddRecord(firstTrackOne, {0x41});
    const Case cases[] = {
        {"stored track holding the run mark", stored, true, track512},
        {"runs, a zero count and literals", packed, true, {0x41, 0x42, 0x42, 0x42, 0x44}},
        {"run up to the image end", exactRun, true, Bytes(512, 0x07)},
        {"run past the image", runPastImage, false, {}},
        {"run mark cut by the record end", cutRun, false, {}},
        {"record past the data", recordPastEnd, false, {}},
        {"second side missing", missingRecord, false, {}},
        {"short records: the bytes written", twoSides, true, {0x41, 0x42, 0x43}},
        {"first track not 0", firstTrackOne, false, {}},
        {"no signature", Concat({{0x0E, 0x0E}, Bytes(8, 0)}), false, {}},
        {"header only 9 bytes", Bytes{0x0E, 0x0F, 0, 1, 0, 0, 0, 0, 0}, false, {}},
        {"2 sides, 80 tracks, 18 sectors", Header(18, 1, 0, 79), false, {}},
        {"2 sides, 80 tracks, 9 sectors", Header(9, 1, 0, 79), false, {}}, // no records
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Decoded d = Decode(c.msa);
        EXPECT_EQ(d.ok, c.ok);
        EXPECT_TRUE(d.image == c.image);
    }
}

TEST(Msa, GeometryLimit)
{
    // 1048576 bytes is the largest accepted image; a 2048-sector image one byte per record.
    Bytes atLimit = Header(16, 1, 0, 63); // 2 × 64 × 16 × 512 = 1048576
    // One record for each side of each track: 2 × 64 = 128.
    for (int i = 0; i < 128; ++i)
    {
        // Count 0x2000 is 8192, one track of 16 × 512 bytes.
        AddRecord(atLimit, {0xE5, 0x5A, 0x20, 0x00});
    }
    const Decoded ok = Decode(atLimit);
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ(ok.image.size(), 1048576u);
    EXPECT_TRUE(ok.image == Bytes(1048576, 0x5A));

    Bytes above = Header(16, 1, 0, 64);
    EXPECT_FALSE(Decode(above).ok);
}

TEST(Msa, EveryTruncationOfTheCorpusImagesIsRefused)
{
    for (const char* name : {"msa/blank-a.msa", "msa/bootauto.msa", "msa/bootdesk.msa"})
    {
        SCOPED_TRACE(name);
        const Bytes msa = ReadTestData(name);
        ASSERT_FALSE(msa.empty());
        // The loop stops before the full length, which is the one that decodes. Length 0 is
        // included.
        for (std::size_t length = 0; length < msa.size(); ++length)
        {
            // A copy of exactly the cut length, so that a read past it is caught.
            auto exact = std::make_unique<std::uint8_t[]>(length);
            std::copy(msa.begin(), msa.begin() + static_cast<std::ptrdiff_t>(length), exact.get());
            std::size_t size = length;
            EXPECT_EQ(DecodeMsa(exact.get(), size), nullptr) << length;
            EXPECT_EQ(size, length);
        }
    }
}

TEST(Msa, InputIsNotChanged)
{
    const Bytes msa = ReadTestData("msa/bootauto.msa");
    Bytes copy = msa;
    std::size_t size = copy.size();
    ASSERT_NE(DecodeMsa(copy.data(), size), nullptr);
    EXPECT_TRUE(copy == msa);
}

// Raw images of several geometries, converted by Hatari's hmsa, decode back to the raw bytes.
TEST(Msa, ImagesMadeByHmsaDecodeBack)
{
    if (FindTool("hmsa").empty())
    {
        GTEST_SKIP() << "hmsa (Debian package hatari) is not installed";
    }
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    // The fixed seed gives the same disks on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    const struct
    {
        unsigned sectors;
        unsigned sides;
        unsigned tracks;
        bool accepted;
    } geometries[] = {
        {9, 1, 80, true},  {9, 2, 80, true},   {10, 2, 81, true},
        {11, 2, 82, true}, {18, 2, 80, false}, // high density: 1474560 bytes
    };
    for (const auto& g : geometries)
    {
        const std::size_t trackSize = g.sectors * 512u;
        const std::size_t size = trackSize * g.sides * g.tracks;
        SCOPED_TRACE(size);
        // Every third track random (stored unpacked), the others runs that pack well, some of
        // them of the run mark itself.
        Bytes raw(size);
        for (std::size_t t = 0; t < size / trackSize; ++t)
        {
            for (std::size_t i = 0; i < trackSize; ++i)
            {
                // The value i / 700 changes every 700 bytes, so a 4608-byte track holds the values
                // 0 to 6 in long runs. The tracks of plain 0xE5 must be packed as runs of the mark
                // itself.
                raw[t * trackSize + i] = t % 3 == 0   ? static_cast<std::uint8_t>(random())
                                         : t % 3 == 1 ? std::uint8_t{0xE5}
                                                      : static_cast<std::uint8_t>(i / 700);
            }
        }
        // The boot sector tells hmsa the geometry (little-endian words at 19, 24 and 26).
        raw[19] = static_cast<std::uint8_t>(size / 512);
        // The total sector count needs both bytes: 368640 / 512 = 720 is 0x02D0, stored as D0 02.
        raw[20] = static_cast<std::uint8_t>(size / 512 >> 8);
        raw[24] = static_cast<std::uint8_t>(g.sectors);
        raw[25] = 0;
        raw[26] = static_cast<std::uint8_t>(g.sides);
        raw[27] = 0;
        const std::string base = folder.Path() + "/disk" + std::to_string(size);
        ASSERT_TRUE(WriteFileBytes(base + ".st", raw));
        RunTool({"hmsa", base + ".st"}); // its exit status is 1 even when it converted
        const Bytes msa = ReadFileBytes(base + ".msa");
        ASSERT_GT(msa.size(), 10u) << "hmsa wrote no image";
        ASSERT_EQ(msa[3], g.sectors);

        std::size_t stored = 0;
        std::size_t packedRecords = 0;
        // Walks the records after the ten-byte header by their length words. A length equal to the
        // track size marks a stored track; anything else was packed.
        for (std::size_t at = 10; at + 2 <= msa.size();)
        {
            const std::size_t n = (std::size_t{msa[at]} << 8) | msa[at + 1];
            (n == trackSize ? stored : packedRecords) += 1;
            at += 2 + n;
        }
        // Both counts must be above zero, otherwise the decoding below would exercise only one of
        // the two record forms.
        EXPECT_GT(stored, 0u);
        EXPECT_GT(packedRecords, 0u);

        const Decoded d = Decode(msa);
        // The 18-sector disk converts properly but is above the 1048576-byte limit; the largest
        // accepted one here has 11 × 2 × 82 × 512 = 923648 bytes.
        EXPECT_EQ(d.ok, g.accepted);
        if (g.accepted)
        {
            EXPECT_EQ(d.image.size(), size);
            EXPECT_TRUE(d.image == raw);
        }
    }
}
