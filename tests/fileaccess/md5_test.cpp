/*
 * Checks the MD5 code against known digests, through both the one-call Md5Digest and the Md5
 * object with Append and Finish. Digests are compared as lowercase hex text, so a failure prints
 * readable values. The inputs are chosen around the 64-byte block: lengths where the padding
 * changes shape, pieces that straddle blocks, and one object used for two digests in a row.
 */
#include "fileaccess/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Reads exactly 16 bytes from d and gives 32 digits. The buffer holds two digits and the
// terminating zero that snprintf writes.
std::string Hex(const std::uint8_t* d)
{
    std::string s;
    char b[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

std::string DigestOf(const void* data, std::size_t n)
{
    std::uint8_t d[16];
    Md5Digest(data, n, d);
    return Hex(d);
}

// The values run 0 to 250 and start again, so byte 251 is 0. As 251 shares no factor with 64,
// neighbouring blocks differ, and a block skipped or hashed twice would change the digest.
std::vector<unsigned char> Pattern(std::size_t n)
{
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        v[i] = static_cast<unsigned char>(i % 251);
    }
    return v;
}

} // namespace

TEST(Md5, Rfc1321Suite)
{
    const struct
    {
        const char* input;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"1234567890123456789012345678901234567890"
         "1234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(DigestOf(c.input, std::strlen(c.input)), c.digest) << '"' << c.input << '"';
    }
}

// Padding needs at least 9 bytes: a marker byte and an 8-byte length. 55 + 9 = 64 still fits one
// block, while 56 needs a second; 119 and 120 are the same pair one block later.
TEST(Md5, LengthsAroundThePaddingBoundaries)
{
    // Digests of bytes i % 251, computed with Python's hashlib.
    const struct
    {
        std::size_t length;
        const char* digest;
    } cases[] = {
        {55, "6912ee65fff2d9f9ce2508cddf8bcda0"},   {56, "51fdd1acda72405dfdfa03fcb85896d7"},
        {57, "5320ef4c17ef34a0cf2db763338d25eb"},   {63, "48a6295221902e8e0938f773a7185e72"},
        {64, "b2d3f56bc197fd985d5965079b5e7148"},   {65, "8bd7053801c768420faf816fadba971c"},
        {119, "1c772251899a7ff007400b888d6b2042"},  {120, "b7ba1efc6022e9ed272f00b8831e26e6"},
        {121, "b0b2d719a838db877b6d6571a39a1cdc"},  {127, "8402b21e7bc7906493bae0dac017f1f9"},
        {128, "37eff01866ba3f538421b30b7cbefcac"},  {129, "46f986692847558fc38b0cece591c20f"},
        {1000, "a24f1e3ef66950e1327f210e3997ba2c"},
    };
    for (const auto& c : cases)
    {
        const auto data = Pattern(c.length);
        EXPECT_EQ(DigestOf(data.data(), data.size()), c.digest) << c.length;
    }
}

TEST(Md5, PiecewiseAppendEqualsOneCall)
{
    const auto data = Pattern(1000);
    const std::string whole = DigestOf(data.data(), data.size());
    for (std::size_t piece : {1u, 7u, 55u, 63u, 64u, 65u, 200u})
    {
        Md5 md5;
        for (std::size_t at = 0; at < data.size(); at += piece)
        {
            // The last piece may be shorter: with 7 bytes a time, 142 pieces cover 994 bytes and
            // the last one has 6.
            md5.Append(data.data() + at, std::min(piece, data.size() - at));
        }
        std::uint8_t d[16];
        md5.Finish(d);
        EXPECT_EQ(Hex(d), whole) << piece;
    }
}

TEST(Md5, MillionLettersA)
{
    // 1000000 is 15625 × 64, so the data end on a block boundary and the padding fills a block of
    // its own.
    const std::string a(1000000, 'a');
    EXPECT_EQ(DigestOf(a.data(), a.size()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, FinishStartsAFreshDigest)
{
    Md5 md5;
    md5.Append("some earlier input", 18);
    std::uint8_t d[16];
    md5.Finish(d);
    md5.Append("abc", 3);
    md5.Finish(d);
    // This is the digest of "abc" alone, so nothing of the first input or its length may survive
    // Finish.
    EXPECT_EQ(Hex(d), "900150983cd24fb0d6963f7d28e17f72");
}
