/*
 * Compares the project's CRC-32 routines with zlib's crc32, which serves as the reference. Most
 * checks run over a table of two entry points, Crc32Update and Crc32UpdateTable, so that both must
 * agree with zlib and therefore with each other. Lengths, start offsets, piece sizes and starting
 * values are varied because a routine that works in blocks tends to go wrong at the edges between
 * them.
 */
#include "fileaccess/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

// The seed fixes the sequence, so a failure can be repeated with the same bytes.
std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<unsigned char> v(n);
    for (auto& b : v)
    {
        b = static_cast<unsigned char>(rng());
    }
    return v;
}

// The reference value. The length is narrowed to zlib's uInt, so n has to fit in that type.
std::uint32_t Zlib(const unsigned char* p, std::size_t n, std::uint32_t crc = 0)
{
    return static_cast<std::uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
}

using Crc32Function = std::uint32_t (*)(const void*, std::size_t, std::uint32_t);

struct Routine
{
    const char* name;
    Crc32Function function;
};

const Routine s_routines[] = {{"dispatch", &Crc32Update}, {"table", &Crc32UpdateTable}};

} // namespace

TEST(Crc32, CheckValueAndEmptyRange)
{
    const char* check = "123456789";
    for (const Routine& r : s_routines)
    {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.function(check, 9, 0), 0xCBF43926u);
        EXPECT_EQ(r.function(check, 0, 0), 0u);
        // An empty range hands back the value passed in, and the null pointer must not be read.
        EXPECT_EQ(r.function(nullptr, 0, 0x12345678u), 0x12345678u);
    }
}

TEST(Crc32, EveryShortLengthAtEveryAlignmentMatchesZlib)
{
    // The last start is 15 and the longest length 300, so 315 bytes are touched at most.
    const auto data = RandomBytes(300 + 16, 1);
    for (const Routine& r : s_routines)
    {
        SCOPED_TRACE(r.name);
        for (std::size_t start = 0; start < 16; ++start)
        {
            for (std::size_t n = 0; n <= 300; ++n)
            {
                ASSERT_EQ(r.function(data.data() + start, n, 0), Zlib(data.data() + start, n))
                    << "start " << start << " length " << n;
            }
        }
    }
}

TEST(Crc32, MegabytesMatchZlib)
{
    // The odd tails of 77 and 4093 bytes leave a remainder after whole blocks. The 3 extra bytes
    // below make room for the shifted starts.
    const std::size_t sizes[] = {(1u << 20), (3u << 20) + 77, (5u << 20) + 4093};
    for (std::size_t n : sizes)
    {
        const auto data = RandomBytes(n + 3, static_cast<unsigned>(n));
        for (std::size_t start = 0; start < 3; ++start)
        {
            const std::uint32_t expected = Zlib(data.data() + start, n);
            EXPECT_EQ(Crc32Update(data.data() + start, n, 0), expected) << n << "+" << start;
            EXPECT_EQ(Crc32UpdateTable(data.data() + start, n, 0), expected) << n << "+" << start;
        }
    }
}

TEST(Crc32, ContinuesAcrossPiecesAndFromNonZeroValues)
{
    const auto data = RandomBytes(200000, 7);
    const std::uint32_t whole = Zlib(data.data(), data.size());
    // Piece lengths that cross every path: bytes, 16-byte lanes, 64-byte blocks.
    const std::size_t pieces[] = {1, 3, 15, 16, 17, 63, 64, 65, 100, 1000, 4096, 65536};
    for (const Routine& r : s_routines)
    {
        SCOPED_TRACE(r.name);
        std::uint32_t crc = 0;
        std::size_t at = 0;
        // One round of pieces is 70976 bytes. Two full rounds leave 58048; the third uses 5440 up
        // to the 4096 piece, and the last piece is cut from 65536 to the remaining 52608.
        for (std::size_t i = 0; at < data.size(); ++i)
        {
            const std::size_t n = std::min(pieces[i % std::size(pieces)], data.size() - at);
            crc = r.function(data.data() + at, n, crc);
            at += n;
        }
        EXPECT_EQ(crc, whole);
        // Arbitrary starting values continue exactly as zlib does.
        for (std::uint32_t start : {0x1u, 0xFFFFFFFFu, 0xDEADBEEFu})
        {
            EXPECT_EQ(r.function(data.data(), 777, start), Zlib(data.data(), 777, start));
        }
    }
}

TEST(Crc32, ConstantDataOfBothBitPatterns)
{
    // All-zero and all-one buffers expose a mistake in the folding constants that random data
    // could average out.
    for (unsigned char fill : {0x00, 0xFF})
    {
        std::vector<unsigned char> data(100000, fill);
        for (std::size_t n : {64u, 128u, 1000u, 100000u})
        {
            EXPECT_EQ(Crc32Update(data.data(), n, 0), Zlib(data.data(), n))
                << int(fill) << " " << n;
        }
    }
}
