/*
 * Computes MD5 digests of data that may arrive in pieces of any length. Append gathers input into
 * 64-byte blocks, keeps an incomplete one in m_pending and passes full ones to Transform, which
 * updates the four state words. Finish adds padding and length, writes the digest and leaves the
 * object wiped and reset for another message. How full m_pending is follows from m_length modulo
 * 64 and is not stored separately.
 */
#include "fileaccess/md5.h"

#include <bit>
#include <cstring>

namespace
{

// Keeps the compiler from moving the round function's value before the additions that do not
// depend on it (which would lengthen the chain of dependent instructions).
inline std::uint32_t Settled(std::uint32_t v)
{
#if defined(__GNUC__) || defined(__clang__)
    // The empty statement emits no instruction, but it claims to read and change v, so the
    // compiler must have the sum ready here and cannot regroup the additions across it. Without it
    // the result is the same.
    __asm__("" : "+r"(v));
#endif
    return v;
}

// s must lie between 1 and 31, as a shift by 32 would be undefined; the steps pass 4 to 23.
inline std::uint32_t Rotl(std::uint32_t v, int s)
{
    return (v << s) | (v >> (32 - s));
}

// The four steps. Everything that does not depend on b (the previous step's result) is added
// first, so that the chain of dependent instructions in each step stays short. G's two terms
// never share a bit, so G is a sum and its term without b joins those additions.
inline void StepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t, int s)
{
    // The expression takes the bit of c where b is 1 and the bit of d where b is 0. It equals (b &
    // c) | (~b & d) with one operation fewer.
    a = Settled(a + x + t) + (d ^ (b & (c ^ d)));
    a = Rotl(a, s) + b;
}

inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t, int s)
{
    // With b = 1100, c = 1010 and d = 0110 the terms are 1000 and 0100; their sum 1100 equals
    // their OR, as no carry can arise.
    a = Settled(a + x + t + (c & ~d)) + (b & d);
    a = Rotl(a, s) + b;
}

inline void StepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t, int s)
{
    a = Settled(a + x + t) + (b ^ c ^ d);
    a = Rotl(a, s) + b;
}

inline void StepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, std::uint32_t t, int s)
{
    a = Settled(a + x + t) + (c ^ (b | ~d));
    a = Rotl(a, s) + b;
}

inline std::uint32_t LoadLe32(const unsigned char* p)
{
    std::uint32_t v;
    // memcpy allows p to be unaligned. The bytes 01 02 03 04 must give 0x04030201, so a big-endian
    // machine, which loads 0x01020304, swaps them.
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big)
    {
        v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
    }
    return v;
}

inline void StoreLe32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Runs the compression function over `blocks` consecutive 64-byte blocks.
void Transform(std::uint32_t state[4], const unsigned char* p, std::size_t blocks)
{
    std::uint32_t a = state[0];
    std::uint32_t b = state[1];
    std::uint32_t c = state[2];
    std::uint32_t d = state[3];
    for (; blocks != 0; --blocks, p += 64)
    {
        std::uint32_t x[16];
        for (int i = 0; i < 16; ++i)
        {
            x[i] = LoadLe32(p + 4 * i);
        }
        const std::uint32_t a0 = a;
        const std::uint32_t b0 = b;
        const std::uint32_t c0 = c;
        const std::uint32_t d0 = d;

        // Each step overwrites one word, which serves as b in the next step. The arguments rotate
        // instead of the values, and after four steps the roles are back where they began.
        StepF(a, b, c, d, x[0], 0xD76AA478u, 7);
        StepF(d, a, b, c, x[1], 0xE8C7B756u, 12);
        StepF(c, d, a, b, x[2], 0x242070DBu, 17);
        StepF(b, c, d, a, x[3], 0xC1BDCEEEu, 22);
        StepF(a, b, c, d, x[4], 0xF57C0FAFu, 7);
        StepF(d, a, b, c, x[5], 0x4787C62Au, 12);
        StepF(c, d, a, b, x[6], 0xA8304613u, 17);
        StepF(b, c, d, a, x[7], 0xFD469501u, 22);
        StepF(a, b, c, d, x[8], 0x698098D8u, 7);
        StepF(d, a, b, c, x[9], 0x8B44F7AFu, 12);
        StepF(c, d, a, b, x[10], 0xFFFF5BB1u, 17);
        StepF(b, c, d, a, x[11], 0x895CD7BEu, 22);
        StepF(a, b, c, d, x[12], 0x6B901122u, 7);
        StepF(d, a, b, c, x[13], 0xFD987193u, 12);
        StepF(c, d, a, b, x[14], 0xA679438Eu, 17);
        StepF(b, c, d, a, x[15], 0x49B40821u, 22);

        // The later rounds take the same sixteen words in other orders, modulo 16: by fives from
        // word 1 here, then by threes from word 5, then by sevens from word 0. Here 11 is followed
        // by 16 mod 16 = 0.
        StepG(a, b, c, d, x[1], 0xF61E2562u, 5);
        StepG(d, a, b, c, x[6], 0xC040B340u, 9);
        StepG(c, d, a, b, x[11], 0x265E5A51u, 14);
        StepG(b, c, d, a, x[0], 0xE9B6C7AAu, 20);
        StepG(a, b, c, d, x[5], 0xD62F105Du, 5);
        StepG(d, a, b, c, x[10], 0x02441453u, 9);
        StepG(c, d, a, b, x[15], 0xD8A1E681u, 14);
        StepG(b, c, d, a, x[4], 0xE7D3FBC8u, 20);
        StepG(a, b, c, d, x[9], 0x21E1CDE6u, 5);
        StepG(d, a, b, c, x[14], 0xC33707D6u, 9);
        StepG(c, d, a, b, x[3], 0xF4D50D87u, 14);
        StepG(b, c, d, a, x[8], 0x455A14EDu, 20);
        StepG(a, b, c, d, x[13], 0xA9E3E905u, 5);
        StepG(d, a, b, c, x[2], 0xFCEFA3F8u, 9);
        StepG(c, d, a, b, x[7], 0x676F02D9u, 14);
        StepG(b, c, d, a, x[12], 0x8D2A4C8Au, 20);

        StepH(a, b, c, d, x[5], 0xFFFA3942u, 4);
        StepH(d, a, b, c, x[8], 0x8771F681u, 11);
        StepH(c, d, a, b, x[11], 0x6D9D6122u, 16);
        StepH(b, c, d, a, x[14], 0xFDE5380Cu, 23);
        StepH(a, b, c, d, x[1], 0xA4BEEA44u, 4);
        StepH(d, a, b, c, x[4], 0x4BDECFA9u, 11);
        StepH(c, d, a, b, x[7], 0xF6BB4B60u, 16);
        StepH(b, c, d, a, x[10], 0xBEBFBC70u, 23);
        StepH(a, b, c, d, x[13], 0x289B7EC6u, 4);
        StepH(d, a, b, c, x[0], 0xEAA127FAu, 11);
        StepH(c, d, a, b, x[3], 0xD4EF3085u, 16);
        StepH(b, c, d, a, x[6], 0x04881D05u, 23);
        StepH(a, b, c, d, x[9], 0xD9D4D039u, 4);
        StepH(d, a, b, c, x[12], 0xE6DB99E5u, 11);
        StepH(c, d, a, b, x[15], 0x1FA27CF8u, 16);
        StepH(b, c, d, a, x[2], 0xC4AC5665u, 23);

        StepI(a, b, c, d, x[0], 0xF4292244u, 6);
        StepI(d, a, b, c, x[7], 0x432AFF97u, 10);
        StepI(c, d, a, b, x[14], 0xAB9423A7u, 15);
        StepI(b, c, d, a, x[5], 0xFC93A039u, 21);
        StepI(a, b, c, d, x[12], 0x655B59C3u, 6);
        StepI(d, a, b, c, x[3], 0x8F0CCC92u, 10);
        StepI(c, d, a, b, x[10], 0xFFEFF47Du, 15);
        StepI(b, c, d, a, x[1], 0x85845DD1u, 21);
        StepI(a, b, c, d, x[8], 0x6FA87E4Fu, 6);
        StepI(d, a, b, c, x[15], 0xFE2CE6E0u, 10);
        StepI(c, d, a, b, x[6], 0xA3014314u, 15);
        StepI(b, c, d, a, x[13], 0x4E0811A1u, 21);
        StepI(a, b, c, d, x[4], 0xF7537E82u, 6);
        StepI(d, a, b, c, x[11], 0xBD3AF235u, 10);
        StepI(c, d, a, b, x[2], 0x2AD7D2BBu, 15);
        StepI(b, c, d, a, x[9], 0xEB86D391u, 21);

        // Each step can be run backwards by itself; adding the values from before the block stops
        // the whole from being undone that way.
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

} // namespace

Md5::~Md5()
{
    Wipe();
}

void Md5::Reset() noexcept
{
    m_state[0] = 0x67452301u;
    m_state[1] = 0xEFCDAB89u;
    m_state[2] = 0x98BADCFEu;
    m_state[3] = 0x10325476u;
    m_length = 0;
}

// Overwrites the whole object, which works only while Md5 holds plain data: a virtual function or
// an owning member would be destroyed. All zeros is not a valid starting state, so Reset must come
// before any further use.
void Md5::Wipe() noexcept
{
    // Through a volatile pointer, so the stores are not dropped as dead.
    volatile unsigned char* p = reinterpret_cast<volatile unsigned char*>(this);
    for (std::size_t i = 0; i < sizeof *this; ++i)
    {
        p[i] = 0;
    }
}

void Md5::Append(const void* data, std::size_t length) noexcept
{
    const auto* p = static_cast<const unsigned char*>(data);
    // The fill has to be taken from m_length before the new bytes are added to it.
    std::size_t used = static_cast<std::size_t>(m_length & 63u);
    m_length += length;
    if (used != 0)
    {
        // With 60 bytes pending and 100 appended, 4 complete the pending block, 64 are hashed
        // straight from the input and 32 are left over.
        const std::size_t take = length < 64 - used ? length : 64 - used;
        std::memcpy(m_pending + used, p, take);
        used += take;
        p += take;
        length -= take;
        if (used < 64)
        {
            return;
        }
        Transform(m_state, m_pending, 1);
    }
    if (length >= 64)
    {
        Transform(m_state, p, length / 64);
        p += length & ~std::size_t(63);
        length &= 63u;
    }
    // The pending block was empty or has just been used up, so the rest starts at its beginning.
    if (length != 0)
    {
        std::memcpy(m_pending, p, length);
    }
}

void Md5::Finish(std::uint8_t digest[kDigestSize]) noexcept
{
    const std::uint64_t bits = m_length * 8u;
    std::size_t used = static_cast<std::size_t>(m_length & 63u);
    // There is always room for this byte, because Append leaves at most 63 pending.
    m_pending[used++] = 0x80;
    // The length needs the last 8 bytes of a block. With 55 pending bytes the marker makes 56 and
    // one block is enough; with 56 it makes 57, and the length goes into a second block.
    if (used > 56)
    {
        std::memset(m_pending + used, 0, 64 - used);
        Transform(m_state, m_pending, 1);
        used = 0;
    }
    std::memset(m_pending + used, 0, 56 - used);
    StoreLe32(m_pending + 56, static_cast<std::uint32_t>(bits));
    StoreLe32(m_pending + 60, static_cast<std::uint32_t>(bits >> 32));
    Transform(m_state, m_pending, 1);
    for (int i = 0; i < 4; ++i)
    {
        StoreLe32(digest + 4 * i, m_state[i]);
    }
    // Wiping must wait until the digest is written, and Reset must follow it to restore the
    // starting values.
    Wipe();
    Reset();
}

void Md5Digest(const void* data, std::size_t length, std::uint8_t digest[Md5::kDigestSize]) noexcept
{
    Md5 md5;
    md5.Append(data, length);
    md5.Finish(digest);
}
