#include "fileaccess/crc32.h"

#include <array>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define KARVO_CRC32_FOLDING 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace
{

constexpr std::uint32_t s_reflectedPoly = 0xEDB88320u;
// The same polynomial in normal bit order, x^32 implied.
constexpr std::uint32_t s_normalPoly = 0x04C11DB7u;

using Crc32Tables = std::array<std::array<std::uint32_t, 256>, 8>;

// tables[0] is the classic byte table; tables[k][i] is the register after byte i followed by k
// zero bytes, which lets eight bytes be folded in one step.
constexpr Crc32Tables MakeTables()
{
    Crc32Tables tables{};
    for (std::uint32_t i = 0; i < 256; ++i)
    {
        std::uint32_t r = i;
        for (int bit = 0; bit < 8; ++bit)
        {
            r = (r & 1u) ? (r >> 1) ^ s_reflectedPoly : r >> 1;
        }
        tables[0][i] = r;
    }
    for (std::size_t k = 1; k < 8; ++k)
    {
        for (std::size_t i = 0; i < 256; ++i)
        {
            const std::uint32_t prev = tables[k - 1][i];
            tables[k][i] = (prev >> 8) ^ tables[0][prev & 0xFFu];
        }
    }
    return tables;
}

constexpr Crc32Tables s_tables = MakeTables();

inline std::uint32_t Load32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

// Works on the raw register (not complemented).
std::uint32_t UpdateRegister(const unsigned char* p, std::size_t length, std::uint32_t reg)
{
    while (length >= 8)
    {
        const std::uint32_t lo = Load32(p) ^ reg;
        const std::uint32_t hi = Load32(p + 4);
        reg = s_tables[7][lo & 0xFFu] ^ s_tables[6][(lo >> 8) & 0xFFu] ^
              s_tables[5][(lo >> 16) & 0xFFu] ^ s_tables[4][lo >> 24] ^ s_tables[3][hi & 0xFFu] ^
              s_tables[2][(hi >> 8) & 0xFFu] ^ s_tables[1][(hi >> 16) & 0xFFu] ^
              s_tables[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length != 0)
    {
        reg = (reg >> 8) ^ s_tables[0][(reg ^ *p) & 0xFFu];
        ++p;
        --length;
    }
    return reg;
}

#ifdef KARVO_CRC32_FOLDING

// x^n modulo the polynomial, in normal bit order (bit k holds the coefficient of x^k).
constexpr std::uint32_t XPowMod(unsigned n)
{
    std::uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i)
    {
        r <<= 1;
        if (r & 0x100000000ull)
        {
            r ^= 0x100000000ull | s_normalPoly;
        }
    }
    return std::uint32_t(r);
}

// A polynomial of degree below 33 as a reflected 33-bit operand: the coefficient of x^k sits in
// bit 32 - k. Multiplying a reflected 64-bit half of a register by such an operand gives the
// product already aligned to the 128-bit lane it is folded into.
constexpr std::uint64_t Reflect33(std::uint32_t v)
{
    std::uint64_t r = 0;
    for (int k = 0; k < 32; ++k)
    {
        if (v & (1u << k))
        {
            r |= 1ull << (32 - k);
        }
    }
    return r;
}

// Constants that move a 128-bit lane forward by `distance` bits: the low half of a lane holds
// the coefficients x^127..x^64 of the lane, the high half x^63..x^0.
struct FoldConstants
{
    std::uint64_t forLow;
    std::uint64_t forHigh;
};

constexpr FoldConstants MakeFold(unsigned distance)
{
    return {Reflect33(XPowMod(distance + 64 - 32)), Reflect33(XPowMod(distance - 32))};
}

constexpr FoldConstants s_fold512 = MakeFold(512);
constexpr FoldConstants s_fold128 = MakeFold(128);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i lane, __m128i k)
{
    return _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11));
}

__attribute__((target("pclmul,sse2"))) std::uint32_t
UpdateFolding(const unsigned char* p, std::size_t length, std::uint32_t reg)
{
    if (length < 64)
    {
        return UpdateRegister(p, length, reg);
    }
    const __m128i k512 = _mm_set_epi64x(static_cast<long long>(s_fold512.forHigh),
                                        static_cast<long long>(s_fold512.forLow));
    const __m128i k128 = _mm_set_epi64x(static_cast<long long>(s_fold128.forHigh),
                                        static_cast<long long>(s_fold128.forLow));
    const auto* v = reinterpret_cast<const __m128i*>(p);
    // The register enters as the first 32 message bits XOR-ed with it.
    __m128i x0 = _mm_xor_si128(_mm_loadu_si128(v), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = _mm_loadu_si128(v + 1);
    __m128i x2 = _mm_loadu_si128(v + 2);
    __m128i x3 = _mm_loadu_si128(v + 3);
    p += 64;
    length -= 64;
    while (length >= 64)
    {
        v = reinterpret_cast<const __m128i*>(p);
        // Large buffers come from memory: asking for the data well ahead keeps the multiplier
        // busy (a prefetch never faults, even past the end of the buffer).
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(p) + 4096),
                     _MM_HINT_T0);
        x0 = _mm_xor_si128(Fold(x0, k512), _mm_loadu_si128(v));
        x1 = _mm_xor_si128(Fold(x1, k512), _mm_loadu_si128(v + 1));
        x2 = _mm_xor_si128(Fold(x2, k512), _mm_loadu_si128(v + 2));
        x3 = _mm_xor_si128(Fold(x3, k512), _mm_loadu_si128(v + 3));
        p += 64;
        length -= 64;
    }
    __m128i x = _mm_xor_si128(Fold(x0, k128), x1);
    x = _mm_xor_si128(Fold(x, k128), x2);
    x = _mm_xor_si128(Fold(x, k128), x3);
    while (length >= 16)
    {
        x = _mm_xor_si128(Fold(x, k128), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        p += 16;
        length -= 16;
    }
    // The lane now carries everything so far; its remainder is the register over its 16 bytes
    // starting from zero.
    alignas(16) unsigned char lane[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lane), x);
    reg = UpdateRegister(lane, sizeof lane, 0);
    return UpdateRegister(p, length, reg);
}

bool HasCarrylessMultiply()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d))
    {
        return false;
    }
    const bool pclmul = (c & (1u << 1)) != 0;
    const bool sse2 = (d & (1u << 26)) != 0;
    return pclmul && sse2;
}

#else

bool HasCarrylessMultiply()
{
    return false;
}

#endif

using RegisterUpdate = std::uint32_t (*)(const unsigned char*, std::size_t, std::uint32_t);

RegisterUpdate SelectUpdate()
{
#ifdef KARVO_CRC32_FOLDING
    if (HasCarrylessMultiply())
    {
        return &UpdateFolding;
    }
#endif
    return &UpdateRegister;
}

RegisterUpdate ChosenUpdate()
{
    static const RegisterUpdate s_update = SelectUpdate();
    return s_update;
}

} // namespace

std::uint32_t Crc32Update(const void* data, std::size_t length, std::uint32_t crc)
{
    if (length == 0)
    {
        return crc;
    }
    return ~ChosenUpdate()(static_cast<const unsigned char*>(data), length, ~crc);
}

std::uint32_t Crc32UpdateTable(const void* data, std::size_t length, std::uint32_t crc)
{
    if (length == 0)
    {
        return crc;
    }
    return ~UpdateRegister(static_cast<const unsigned char*>(data), length, ~crc);
}

bool Crc32UsesCarrylessMultiply()
{
    return ChosenUpdate() != &UpdateRegister;
}
