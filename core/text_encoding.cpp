#include "core/text_encoding.h"

#include "core/parallel_run.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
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

// The validity check looks at the text in blocks of this many bytes.
constexpr size_t kBlock = 64;

#if !defined(__SSE2__)
// The eight bytes at `p` with the first in the low bits, whatever the machine's byte order.
inline uint64_t Word(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}
#endif

// True when the kBlock bytes at `p` (starting at the start of a sequence) hold only ASCII and
// whole two-byte sequences: every byte at 0x80 or above is a lead C2..DF with a continuation
// byte after it, or that continuation byte, and the last byte is no lead. Such blocks, nearly
// all of database text, are passed over without a look at their sequences one by one.
inline bool OnlyAsciiAndTwoByteSequences(const unsigned char* p)
{
#if defined(__SSE2__)
    const auto load = [p](int i)
    { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)); };
    const __m128i v[4] = {load(0), load(1), load(2), load(3)};
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(v[0], v[1]), _mm_or_si128(v[2], v[3]))) == 0)
        return true;
    // As signed bytes 80..BF are -128..-65, and C2..DF plus BE (mod 256) are -128..-99.
    const __m128i belowC0 = _mm_set1_epi8(-64);
    const __m128i toLead = _mm_set1_epi8(static_cast<char>(0xBE));
    const __m128i leadLimit = _mm_set1_epi8(-98);
    __m128i lead = _mm_setzero_si128();
    __m128i wrong = _mm_setzero_si128(); // bytes whose top bit is set are wrong
    for (const __m128i& bytes : v)
    {
        const __m128i continuation = _mm_cmpgt_epi8(belowC0, bytes);
        const __m128i previousLead = lead;
        lead = _mm_cmpgt_epi8(leadLimit, _mm_add_epi8(bytes, toLead));
        // Where a continuation byte must be: one place after each lead byte.
        const __m128i afterLead =
            _mm_or_si128(_mm_slli_si128(lead, 1), _mm_srli_si128(previousLead, 15));
        wrong = _mm_or_si128(wrong, _mm_xor_si128(continuation, afterLead));
        // Bytes at 0x80 or above that are neither.
        wrong = _mm_or_si128(wrong, _mm_andnot_si128(_mm_or_si128(lead, continuation), bytes));
    }
    wrong = _mm_or_si128(wrong, _mm_srli_si128(lead, 15)); // the last byte a lead
    return _mm_movemask_epi8(wrong) == 0;
#else
    // Eight bytes a word, byte i of the word in its bits 8i..8i+7; H holds the top bit of each.
    constexpr uint64_t H = 0x8080808080808080ull;
    uint64_t any = 0;
    for (size_t word = 0; word < kBlock; word += 8)
        any |= Word(p + word);
    if ((any & H) == 0)
        return true;
    uint64_t lead = 0;
    for (size_t word = 0; word < kBlock; word += 8)
    {
        const uint64_t v = Word(p + word);
        const uint64_t previousLead = lead;
        const uint64_t continuation = v & ~(v << 1) & H; // 10xxxxxx
        // 110xxxxx with one of the four bits after 110 set (so not C0 or C1): C2..DF.
        lead =
            v & (v << 1) & ~(v << 2) & (((v & 0x1E1E1E1E1E1E1E1Eull) + 0x7E7E7E7E7E7E7E7Eull) & H);
        if ((v & H & ~(lead | continuation)) != 0 ||
            continuation != ((lead << 8) | (previousLead >> 56)))
            return false;
    }
    return (lead >> 56) == 0;
#endif
}

// One bit per byte of the kBlock bytes at `p`: bit i is set when byte i is 0x80 or above.
inline uint64_t HighBits(const unsigned char* p)
{
#if defined(__SSE2__)
    uint64_t high = 0;
    for (int i = 0; i < 4; ++i)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        high |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(bytes))) << (16 * i);
    }
    return high;
#else
    uint64_t high = 0;
    for (size_t word = 0; word < kBlock; word += 8)
    {
        // The top bits of the eight bytes gathered into the top byte (no two products overlap).
        const uint64_t tops = (Word(p + word) >> 7) & 0x0101010101010101ull;
        high |= ((tops * 0x0102040810204080ull) >> 56) << word;
    }
    return high;
#endif
}

// Bytes of the sequence of three or four bytes that begins at `p` (its first byte 0x80 or
// above, `left` bytes from `p` to the end of the text), or 0 when they are not a well-formed
// one. The ranges of the second byte rule out overlong forms (E0 80..9F, F0 80..8F), the
// surrogates D800..DFFF (ED A0..BF) and code points above U+10FFFF (F4 90..BF); a lead byte
// C0, C1 or F5..FF, a lone continuation byte and a cut sequence give 0.
size_t LongSequenceLength(const unsigned char* p, size_t left)
{
    const unsigned char lead = p[0];
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    size_t length;
    if (lead >= 0xE0 && lead <= 0xEF)
    {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    }
    else
        return 0;
    if (left < length || p[1] < low || p[1] > high || !IsContinuation(p[2]))
        return 0;
    return length == 3 || IsContinuation(p[3]) ? length : 0;
}

// Bytes of the well-formed sequence that begins at `p`, or 0. Two-byte sequences (the field
// separator C2 AC, the accented Latin letters) are checked here inline; the rest is above.
inline size_t SequenceLength(const unsigned char* p, size_t left)
{
    if (p[0] >= 0xC2 && p[0] <= 0xDF) [[likely]]
        return left >= 2 && IsContinuation(p[1]) ? 2 : 0;
    return LongSequenceLength(p, left);
}

// A block at a time: a block of ASCII, or of ASCII and two-byte sequences, is passed over at
// once; in any other the bit mask of its bytes at 0x80 or above leads from one sequence to the
// next, each checked in full. A sequence may run past the block's end (it is read from the
// text itself); the next block then starts after it. The last, short block is checked from a
// copy padded with NULs.
bool IsValidUtf8Run(std::string_view text)
{
    const auto* data = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    unsigned char last[kBlock];
    size_t pos = 0;
    while (pos < size)
    {
        const unsigned char* block = data + pos;
        if (size - pos < kBlock)
        {
            std::memset(last, 0, kBlock);
            std::memcpy(last, block, size - pos);
            block = last;
        }
        if (OnlyAsciiAndTwoByteSequences(block))
        {
            pos += kBlock;
            continue;
        }
        uint64_t high = HighBits(block);
        size_t step = kBlock;
        while (high != 0)
        {
            const size_t at = static_cast<size_t>(std::countr_zero(high));
            const size_t length = SequenceLength(data + pos + at, size - pos - at);
            if (length == 0)
                return false;
            if (at + length >= kBlock)
            {
                step = at + length;
                break;
            }
            high &= ~uint64_t{0} << (at + length);
        }
        pos += step;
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
