/*
 * Converts the number and digest texts of dats into fixed-width values without reporting errors:
 * reading stops at the first character that does not fit, and a null text is accepted throughout.
 * The two number readers treat large values differently, as ReadHexValue sticks at its maximum
 * while ReadSizeValue wraps.
 */
#include "core/dat_values.h"

namespace
{

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

uint32_t ReadHexValue(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    // The prefix is skipped only when a digit follows it. "0x1F" gives 31, while "0xZ" is read as
    // the digit 0 and stops at the x.
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && HexDigit(p[2]) >= 0)
        p += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (int digit; (digit = HexDigit(*p)) >= 0; ++p)
    {
        value = value * 16 + static_cast<uint64_t>(digit);
        // Holding the value at the 32-bit maximum keeps the next multiplication by 16 within 64
        // bits, however many digits follow.
        if (value > 0xFFFFFFFFu)
        {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    // Overflow is decided before the sign, so a minus does not change the maximum. Without
    // overflow the sign wraps: "-2" gives 0xFFFFFFFE.
    if (overflow)
        return 0xFFFFFFFFu;
    uint32_t result = static_cast<uint32_t>(value);
    return negative ? 0u - result : result;
}

uint32_t ReadSizeValue(const char* text)
{
    if (text == nullptr)
        return 0;
    const char* p = text;
    while (IsSpace(*p))
        ++p;
    uint32_t value = 0;
    // Unsigned arithmetic drops the high bits at each step, so "4294967297" gives 1.
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10u + static_cast<uint32_t>(*p - '0');
    return value;
}

bool IsDecimalText(const char* text)
{
    if (text == nullptr || *text == '\0')
        return false;
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p < '0' || *p > '9')
            return false;
    }
    return true;
}

bool StartsWithHexDigit(const char* text)
{
    return text != nullptr && HexDigit(*text) >= 0;
}

void ReadMd5Text(const char* text, uint8_t md5[16])
{
    for (int i = 0; i < 16; ++i)
        md5[i] = 0;
    if (text == nullptr)
        return;
    const char* begin = text;
    while (IsSpace(*begin))
        ++begin;
    const char* end = begin;
    while (HexDigit(*end) >= 0)
        ++end;
    // Works backwards from the end of the digits. "ABC" sets md5[15] to 0xBC and md5[14] to 0x0A
    // and leaves the rest 0; of more than 32 digits, only the last 32 count.
    for (int byte = 15; byte >= 0 && end > begin; --byte)
    {
        int low = HexDigit(*--end);
        int high = end > begin ? HexDigit(*--end) : 0;
        md5[byte] = static_cast<uint8_t>(high * 16 + low);
    }
}
