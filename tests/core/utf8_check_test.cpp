// The UTF-8 check of database texts works on 64-byte blocks; these tests hold it to the answers
// of the byte-at-a-time check (tests/support/utf8_reference.h) at every boundary of the
// encoding, at every position around the block edges, and on millions of random texts.

#include "core/text_encoding.h"
#include "tests/support/utf8_reference.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{

struct Case
{
    std::string bytes;
    bool valid;
};

// Every boundary of the well-formed sequences, and the ways a sequence goes wrong.
const Case s_cases[] = {
    {std::string("\0", 1), true}, // NUL is a character like any other
    {"\x7F", true},
    {"\x80", false}, // lone continuation bytes
    {"\xBF", false},
    {"\xAC", false},     // the separator in code page 1252
    {"\xC0\x80", false}, // overlong two-byte forms
    {"\xC1\xBF", false},
    {"\xC2\x80", true},  // U+0080
    {"\xC2\xAC", true},  // the separator in UTF-8
    {"\xDF\xBF", true},  // U+07FF
    {"\xC2\x7F", false}, // second byte not a continuation
    {"\xC2\xC0", false},
    {"\xC2\xC2\xAC", false}, // two lead bytes
    {"\xC2\xAC\xAC", false}, // one continuation too many
    {"\xE0\x80\x80", false}, // overlong three-byte forms
    {"\xE0\x9F\xBF", false},
    {"\xE0\xA0\x80", true}, // U+0800
    {"\xE1\x80\x80", true},
    {"\xEC\xBF\xBF", true},
    {"\xED\x80\x80", true},  // U+D000
    {"\xED\x9F\xBF", true},  // U+D7FF
    {"\xED\xA0\x80", false}, // U+D800, the first surrogate
    {"\xED\xAF\xBF", false}, // U+DBFF
    {"\xED\xB0\x80", false}, // U+DC00
    {"\xED\xBF\xBF", false}, // U+DFFF, the last surrogate
    {"\xEE\x80\x80", true},  // U+E000
    {"\xEF\xBF\xBF", true},  // U+FFFF
    {"\xE2\x82\xAC", true},  // euro sign
    {"\xE1\x7F\x80", false}, // a byte of the sequence not a continuation
    {"\xE1\x80\x7F", false},
    {"\xE1\xC0\x80", false},
    {"\xE1\x80\xC0", false},
    {"\xE2\x82\xAC\x80", false}, // one continuation too many
    {"\xF0\x80\x80\x80", false}, // overlong four-byte forms
    {"\xF0\x8F\xBF\xBF", false},
    {"\xF0\x90\x80\x80", true}, // U+10000
    {"\xF0\x9F\x8E\xAE", true}, // a game controller
    {"\xF3\xBF\xBF\xBF", true},
    {"\xF4\x80\x80\x80", true},
    {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
    {"\xF4\x90\x80\x80", false}, // above U+10FFFF
    {"\xF4\xBF\xBF\xBF", false},
    {"\xF5\x80\x80\x80", false}, // lead bytes that never occur
    {"\xF7\xBF\xBF\xBF", false},
    {"\xF8\x88\x80\x80\x80", false},
    {"\xFC\x84\x80\x80\x80\x80", false},
    {"\xFE", false},
    {"\xFF", false},
    {"\xF1\x7F\x80\x80", false},
    {"\xF1\x80\x7F\x80", false},
    {"\xF1\x80\x80\x7F", false},
    {"\xF1\x80\x80\xC0", false},
};

// The well-formed sequences of two to four bytes; every shorter prefix of one is a cut sequence.
const char* const s_wholeSequences[] = {
    "\xC2\xAC",     "\xDF\xBF",         "\xE0\xA0\x80",     "\xE2\x82\xAC",     "\xED\x9F\xBF",
    "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF0\x9F\x8E\xAE", "\xF4\x8F\xBF\xBF",
};

std::vector<Case> AllCases()
{
    std::vector<Case> all(std::begin(s_cases), std::end(s_cases));
    for (const char* whole : s_wholeSequences)
    {
        const std::string sequence(whole);
        for (size_t cut = 1; cut < sequence.size(); ++cut)
            all.push_back({sequence.substr(0, cut), false});
    }
    return all;
}

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : bytes)
    {
        const auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
        out += ' ';
    }
    return out;
}

// `length` bytes of well-formed text: plain ASCII, or two-byte letters (and one ASCII byte to
// make up an odd length), so that the block before the case is not passed over at once.
std::string Filler(size_t length, bool ascii)
{
    if (ascii)
        return std::string(length, 'a');
    std::string out;
    for (size_t i = 0; i + 2 <= length; i += 2)
        out += "\xC3\xA9";
    if (out.size() < length)
        out += 'a';
    return out;
}

} // namespace

// Each case alone and with every length of text before it (across the edges of the first and
// second 64-byte blocks) and after it, so that the case starts, ends and is cut at every
// position of a block, and ends the text.
TEST(Utf8Check, EveryBoundaryAtEveryBlockPosition)
{
    for (const Case& c : AllCases())
    {
        SCOPED_TRACE(Hex(c.bytes));
        ASSERT_EQ(utf8ref::IsValidUtf8(c.bytes), c.valid) << "the case table is wrong";
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
        size_t wrong = 0;
        for (bool ascii : {true, false})
        {
            for (size_t before = 0; before <= 140; ++before)
            {
                for (size_t after = 0; after <= 70; ++after)
                {
                    const std::string text = Filler(before, ascii) + c.bytes + Filler(after, ascii);
                    if (IsValidUtf8(text) != c.valid && ++wrong <= 5)
                        ADD_FAILURE() << (ascii ? "ASCII" : "two-byte") << " text, " << before
                                      << " bytes before, " << after << " after";
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// A sequence that is whole only when the text goes on past the block it starts in: the check
// must read its last bytes from the text, not from the block.
TEST(Utf8Check, SequenceAcrossTheLastBlockEdge)
{
    for (const char* whole : s_wholeSequences)
    {
        const std::string sequence(whole);
        for (size_t before = 60; before <= 64; ++before)
        {
            SCOPED_TRACE(Hex(sequence) + "after " + std::to_string(before) + " bytes");
            const std::string text = std::string(before, 'x') + sequence;
            EXPECT_TRUE(IsValidUtf8(text));
            for (size_t cut = 1; cut < sequence.size(); ++cut)
                EXPECT_FALSE(IsValidUtf8(std::string_view(text).substr(0, before + cut)));
        }
    }
}

namespace
{

// Random texts for the comparison: well-formed text of every kind of character (weighted
// towards the boundary code points), then a few bytes changed, put in, taken out or cut off;
// and now and then bytes thrown at random.
class TextMaker
{
public:
    explicit TextMaker(uint64_t seed) : m_random(seed) {}

    std::string Make()
    {
        const size_t length = Below(8) == 0 ? Below(300) : Below(100);
        std::string text;
        if (Below(16) == 0)
        {
            while (text.size() < length)
                text += static_cast<char>(Below(256));
            return text;
        }
        while (text.size() < length)
            AppendCharacter(text);
        const size_t changes = Below(4);
        for (size_t i = 0; i < changes && !text.empty(); ++i)
            Change(text);
        return text;
    }

private:
    uint32_t Below(uint32_t n) { return static_cast<uint32_t>(m_random() % n); }

    void AppendCharacter(std::string& text)
    {
        static const uint32_t boundaries[] = {0x7F,   0x80,   0x7FF,   0x800,    0xD7FF,
                                              0xE000, 0xFFFF, 0x10000, 0x10FFFF, 0xAC,
                                              0x20AC, 0xFFFD, 0x3042,  0x1F3AE};
        uint32_t cp;
        switch (Below(8))
        {
        case 0:
        case 1:
        case 2:
        case 3: // ASCII runs, as most database text is
        {
            const size_t run = 1 + Below(40);
            for (size_t i = 0; i < run; ++i)
                text += static_cast<char>(0x20 + Below(0x5F));
            return;
        }
        case 4:
            cp = 0x80 + Below(0x780);
            break;
        case 5:
            cp = 0x800 + Below(0xF800);
            if (cp >= 0xD800 && cp <= 0xDFFF)
                cp -= 0x800;
            break;
        case 6:
            cp = 0x10000 + Below(0x100000);
            break;
        default:
            cp = boundaries[Below(std::size(boundaries))];
            break;
        }
        Encode(cp, text);
    }

    static void Encode(uint32_t cp, std::string& text)
    {
        if (cp < 0x80)
            text += static_cast<char>(cp);
        else if (cp < 0x800)
        {
            text += static_cast<char>(0xC0 | (cp >> 6));
            text += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            text += static_cast<char>(0xE0 | (cp >> 12));
            text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (cp & 0x3F));
        }
        else
        {
            text += static_cast<char>(0xF0 | (cp >> 18));
            text += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // A byte that sits on a boundary of the encoding more often than not.
    char Byte()
    {
        static const unsigned char telling[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                                0xAC, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                                                0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
        return static_cast<char>(Below(2) == 0 ? telling[Below(std::size(telling))] : Below(256));
    }

    void Change(std::string& text)
    {
        const size_t at = Below(static_cast<uint32_t>(text.size()));
        switch (Below(4))
        {
        case 0:
            text[at] = Byte();
            break;
        case 1:
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), Byte());
            break;
        case 2:
            text.erase(at, 1);
            break;
        default:
            text.resize(at);
            break;
        }
    }

    std::mt19937_64 m_random;
};

} // namespace

TEST(Utf8Check, SameAnswersAsTheByteAtATimeCheckOnRandomTexts)
{
    TextMaker maker(0x4B617276);
    size_t valid = 0;
    size_t wrong = 0;
    const size_t texts = 2'000'000;
    for (size_t i = 0; i < texts; ++i)
    {
        const std::string text = maker.Make();
        const bool expected = utf8ref::IsValidUtf8(text);
        valid += expected ? 1 : 0;
        if (IsValidUtf8(text) != expected && ++wrong <= 10)
            ADD_FAILURE() << "text " << i << " (" << text.size() << " bytes, valid " << expected
                          << "): " << Hex(text);
    }
    EXPECT_EQ(wrong, 0u);
    // Both answers are common, so the comparison means something either way.
    EXPECT_GT(valid, texts / 5);
    EXPECT_LT(valid, texts * 4 / 5);
}
