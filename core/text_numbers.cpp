/*
 * Parses NUL-terminated text into integers and digests without overflowing. The integer readers
 * share one pattern: skip space and sign, gather digits with saturation, then apply the sign.
 * Hexadecimal input goes through a lookup table built at compile time, whose -1 entries, the NUL
 * among them, end a digit run.
 */
#include "core/text_numbers.h"

#include <cstring>

namespace
{
struct HexTable
{
    signed char value[256];
    constexpr HexTable() : value()
    {
        for (int i = 0; i < 256; ++i)
            value[i] = -1;
        for (int i = 0; i < 10; ++i)
            value['0' + i] = static_cast<signed char>(i);
        for (int i = 0; i < 6; ++i)
        {
            value['a' + i] = static_cast<signed char>(10 + i);
            value['A' + i] = static_cast<signed char>(10 + i);
        }
    }
};
constexpr HexTable s_hex;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips white space and a sign; returns true for a minus sign.
bool SkipSpaceAndSign(const char*& p)
{
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    return negative;
}

// Decimal digits, saturating at `limit`.
uint64_t ReadDigits(const char*& p, uint64_t limit)
{
    uint64_t value = 0;
    while (*p >= '0' && *p <= '9')
    {
        const auto digit = static_cast<uint64_t>(*p - '0');
        // Testing before multiplying avoids overflow. With limit 2147483647 and value 214748364,
        // digit 7 still fits exactly, while digit 8 gives the limit; further digits then keep it
        // there.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
        ++p;
    }
    return value;
}
} // namespace

int HexDigit(char c)
{
    return s_hex.value[static_cast<unsigned char>(c)];
}

int32_t ReadInt(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    const bool negative = SkipSpaceAndSign(p);
    // The negative side reaches one further, and negating in 64 bits lets "-2147483648" come out
    // exactly.
    const uint64_t value = ReadDigits(p, negative ? 2147483648ull : 2147483647ull);
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(value))
                    : static_cast<int32_t>(value);
}

uint64_t ReadSize(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    const bool negative = SkipSpaceAndSign(p);
    // The subtraction is done in 32 bits and then widened, so "-1" gives 4294967295, not 2^64 - 1.
    if (negative)
        return 0u - static_cast<uint32_t>(ReadDigits(p, 0xFFFFFFFFull));
    return ReadDigits(p, UINT64_MAX);
}

uint32_t ReadHex(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    const bool negative = SkipSpaceAndSign(p);
    // The prefix is skipped only when a digit follows; "0xg" reads as the single digit 0 and stops
    // at the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0)
        p += 2;
    uint64_t value = 0;
    for (int d; (d = HexDigit(*p)) >= 0; ++p)
    {
        value = value * 16 + static_cast<uint64_t>(d);
        // Clamping at each step keeps value * 16 far below the 64-bit range, however many digits
        // follow.
        if (value > 0xFFFFFFFFull)
            value = 0xFFFFFFFFull;
    }
    const auto v = static_cast<uint32_t>(value);
    return negative ? 0u - v : v;
}

bool ReadMd5(const char* text, uint8_t digest[16])
{
    // Clearing first gives the zero digest of the failure returns and the zero leading bytes of
    // short texts.
    std::memset(digest, 0, 16);
    if (text == nullptr)
        return false;
    const char* begin = text;
    while (*begin == ' ')
        ++begin;
    const char* end = begin + std::strlen(begin);
    while (end > begin && end[-1] == ' ')
        --end;
    if (begin == end || *begin == '-')
        return false;
    int byte = 15;
    const char* p = end;
    // "ABC" puts BC into digest[15] and the leftover A into digest[14] as 0A. After 16 bytes the
    // loop stops, so digits further to the front are ignored.
    while (byte >= 0 && p > begin)
    {
        int low = HexDigit(*--p);
        int high = p > begin ? HexDigit(*--p) : 0;
        // A character that is not a hexadecimal digit counts as 0 and does not make the call fail.
        if (low < 0)
            low = 0;
        if (high < 0)
            high = 0;
        digest[byte--] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}
