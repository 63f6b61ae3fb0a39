/*
 * Checks, converts and cuts text at the byte level. Validation decides the encoding: ToUtf8
 * returns valid UTF-8 unchanged and sends anything else through the code page 1252 conversion.
 * Cutting and counting do not validate; they rely only on telling continuation bytes from the
 * others.
 */
#include "core/text_encoding.h"

#include <cstdint>

namespace
{
// Code points of the bytes 0x80..0x9F of code page 1252 (undefined bytes map to themselves).
constexpr uint16_t s_cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}
} // namespace

bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end)
    {
        // Plain ASCII runs, 8 bytes a step.
        while (end - p >= 8)
        {
            // A byte above 0x7F sets the top bit of its lane, so one mask tests all 8 bytes;
            // memcpy permits the unaligned read.
            uint64_t v;
            __builtin_memcpy(&v, p, 8);
            if ((v & 0x8080808080808080ull) != 0)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        size_t n;
        uint32_t cp;
        // C0 and C1 could only start overlong two-byte forms, and F5 and up would exceed U+10FFFF,
        // so these ranges leave them to the final else.
        if (c >= 0xC2 && c <= 0xDF)
        {
            n = 1;
            cp = c & 0x1F;
        }
        else if (c >= 0xE0 && c <= 0xEF)
        {
            n = 2;
            cp = c & 0x0F;
        }
        else if (c >= 0xF0 && c <= 0xF4)
        {
            n = 3;
            cp = c & 0x07;
        }
        else
            return false;
        // A sequence needs n + 1 bytes including its lead; this check keeps p[i] below inside the
        // text and rejects a sequence cut off at the end.
        if (static_cast<size_t>(end - p) <= n)
            return false;
        for (size_t i = 1; i <= n; ++i)
        {
            if (!IsContinuation(p[i]))
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The lead byte alone does not exclude these: E0 80 80 decodes to 0, which is overlong,
        // and ED A0 80 decodes to the surrogate 0xD800.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

void AppendCp1252AsUtf8(std::string_view text, std::string& out)
{
    for (char ch : text)
    {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
        {
            out.push_back(ch);
            continue;
        }
        // From 0xA0 up, code page 1252 equals Unicode: E9 stays U+00E9 and becomes C3 A9. Below
        // that the table decides: 80 becomes U+20AC, written as E2 82 AC.
        const uint32_t cp = c < 0xA0 ? s_cp1252High[c - 0x80] : c;
        if (cp < 0x800)
        {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
        else
        {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

std::string ToUtf8(std::string_view text)
{
    if (IsValidUtf8(text))
        return std::string(text);
    std::string out;
    out.reserve(text.size() + text.size() / 2);
    AppendCp1252AsUtf8(text, out);
    return out;
}

size_t CutUtf8(std::string_view text, size_t maxChars, size_t maxBytes)
{
    size_t chars = 0;
    size_t pos = 0;
    while (pos < text.size())
    {
        size_t next = pos + 1;
        while (next < text.size() && IsContinuation(static_cast<unsigned char>(text[next])))
            ++next;
        // The limits are tested before the character is taken, so it goes in whole or not at all:
        // "a" followed by C3 A9 with maxBytes 2 gives 1.
        if (chars == maxChars || next > maxBytes)
            break;
        ++chars;
        pos = next;
    }
    return pos;
}

size_t Utf8Length(std::string_view text)
{
    size_t chars = 0;
    for (char c : text)
        if (!IsContinuation(static_cast<unsigned char>(c)))
            ++chars;
    return chars;
}

std::string_view FieldSeparator(TextEncoding encoding)
{
    // In UTF-8 a lone AC can be the tail of another character, such as the euro sign E2 82 AC, so
    // the separator must be matched with its C2.
    return encoding == TextEncoding::Utf8 ? std::string_view("\xC2\xAC", 2)
                                          : std::string_view("\xAC", 1);
}
