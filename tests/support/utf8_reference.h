#pragma once

// The UTF-8 check as it was before it worked in blocks: a byte at a time past plain ASCII runs
// of 8 bytes, each sequence decoded to its code point and then judged (overlong, surrogate,
// above U+10FFFF). Simple enough to trust; the tests, the fuzz target and the benchmark hold
// IsValidUtf8 to its answers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace utf8ref
{

inline bool IsValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end)
    {
        while (end - p >= 8)
        {
            uint64_t v;
            std::memcpy(&v, p, 8);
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
        if (static_cast<size_t>(end - p) <= n)
            return false;
        for (size_t i = 1; i <= n; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        p += n + 1;
    }
    return true;
}

} // namespace utf8ref
