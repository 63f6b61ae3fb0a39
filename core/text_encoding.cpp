#include "core/text_encoding.h"

#include "core/parallel_run.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

namespace
{
bool IsValidUtf8Run(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end)
    {
        // 16 bytes a step while they hold only ASCII and two-byte sequences (lead bytes C2..DF,
        // each followed by one continuation byte, which may be the first byte after them):
        // that is most database text, the separator C2 AC included. Anything else is checked
        // one sequence at a time below. `p` is always at the start of a sequence.
#ifdef __SSE2__
        if (end - p > 16)
        {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(bytes));
            if (high == 0)
            {
                p += 16;
                continue;
            }
            const __m128i top = _mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(0xC0)));
            const auto continuation = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(top, _mm_set1_epi8(static_cast<char>(0x80)))));
            const __m128i fromC2 = _mm_sub_epi8(bytes, _mm_set1_epi8(static_cast<char>(0xC2)));
            const auto lead = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                                  _mm_min_epu8(fromC2, _mm_set1_epi8(0x1D)), fromC2))) &
                              high;
            const bool lastIsLead = (lead & 0x8000u) != 0;
            if (high == (lead | continuation) && continuation == ((lead << 1) & 0xFFFFu) &&
                (!lastIsLead || IsContinuation(p[16])))
            {
                p += lastIsLead ? 17 : 16;
                continue;
            }
            p += __builtin_ctz(high); // the first byte that is not ASCII
        }
#else
        while (end - p >= 8)
        {
            uint64_t v;
            __builtin_memcpy(&v, p, 8);
            if ((v & 0x8080808080808080ull) != 0)
                break;
            p += 8;
        }
        if (p >= end)
            break;
#endif
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        // Two-byte sequences (every lead byte C2..DF with a continuation is valid) are the
        // common case: the separator C2 AC of database records.
        if (c >= 0xC2 && c <= 0xDF)
        {
            if (end - p < 2 || !IsContinuation(p[1]))
                return false;
            p += 2;
            continue;
        }
        size_t n;
        uint32_t cp;
        if (c >= 0xE0 && c <= 0xEF)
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
            if (!IsContinuation(p[i]))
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

} // namespace

bool IsValidUtf8(std::string_view text)
{
    // A large text (a whole database) is checked in pieces on several threads. A piece starts
    // at a byte that is no continuation byte, so no sequence of a well-formed text crosses from
    // one piece into the next, and the text is well-formed exactly when every piece is (more
    // than three continuation bytes in a row, where no start could be found, are not).
    constexpr size_t parallelFrom = size_t{8} << 20;
    constexpr size_t maxPieces = 8;
    const unsigned cores = std::thread::hardware_concurrency();
    const size_t pieces = std::min<size_t>(maxPieces, cores);
    if (text.size() < parallelFrom || pieces < 2)
        return IsValidUtf8Run(text);
    size_t starts[maxPieces + 1];
    starts[0] = 0;
    for (size_t i = 1; i < pieces; ++i)
    {
        size_t at = std::max(starts[i - 1], text.size() / pieces * i);
        for (int step = 0;
             step < 3 && at < text.size() && IsContinuation(static_cast<unsigned char>(text[at]));
             ++step)
            ++at;
        starts[i] = at;
    }
    starts[pieces] = text.size();
    std::atomic<bool> valid{true};
    RunInParallel(pieces, pieces,
                  [&](size_t i)
                  {
                      if (valid.load(std::memory_order_relaxed) &&
                          !IsValidUtf8Run(text.substr(starts[i], starts[i + 1] - starts[i])))
                          valid.store(false, std::memory_order_relaxed);
                  });
    return valid.load();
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
    return encoding == TextEncoding::Utf8 ? std::string_view("\xC2\xAC", 2)
                                          : std::string_view("\xAC", 1);
}
