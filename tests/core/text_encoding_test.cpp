#include "core/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextEncoding, Utf8Validation)
{
    struct Case
    {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii text, longer than eight bytes", true},
        {"\xC2\xAC", true}, // the separator sign
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAE", true},
        {"\xAC", false},             // a lone continuation byte (code page 1252 sign)
        {"abc\xE9", false},          // code page 1252 e-acute at the end
        {"\xC0\x80", false},         // overlong NUL
        {"\xE0\x80\xAF", false},     // overlong slash
        {"\xED\xA0\x80", false},     // surrogate
        {"\xF4\x90\x80\x80", false}, // above U+10FFFF
        {"\xE2\x82", false},         // cut sequence
        {"12345678\xC3", false},     // cut after an ASCII run
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsValidUtf8(c.text), c.valid);
        // At every place in plain text before and after it (sequences across the ends of the
        // blocks the check reads at once, and in the bytes after the last block), and twice.
        for (size_t before = 0; before <= 33; ++before)
        {
            for (size_t after : {size_t{0}, size_t{1}, size_t{15}, size_t{16}, size_t{17}})
            {
                SCOPED_TRACE(before);
                SCOPED_TRACE(after);
                const std::string framed =
                    std::string(before, 'a') + c.text + std::string(after, 'b');
                EXPECT_EQ(IsValidUtf8(framed), c.valid);
                EXPECT_EQ(IsValidUtf8(framed + framed), c.valid);
            }
        }
    }
}

TEST(TextEncoding, Cp1252Conversion)
{
    struct Case
    {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"abc", "abc"},
        {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"}, // été
        {"\x80", "\xE2\x82\xAC"},           // euro sign
        {"\x9F", "\xC5\xB8"},               // Y with diaeresis
        {"\x81\x8D", "\xC2\x81\xC2\x8D"},   // undefined bytes keep their number
        {"\xAC", "\xC2\xAC"},
        {"\xFF", "\xC3\xBF"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.in);
        std::string out;
        AppendCp1252AsUtf8(c.in, out);
        EXPECT_EQ(out, c.out);
        EXPECT_TRUE(IsValidUtf8(out));
    }
    EXPECT_EQ(ToUtf8("caf\xC3\xA9"), "caf\xC3\xA9") << "valid UTF-8 stays as it is";
    EXPECT_EQ(ToUtf8("caf\xE9"), "caf\xC3\xA9");
}

TEST(TextEncoding, CutNeverSplitsASequence)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC"
                             "b"; // a é € b
    EXPECT_EQ(CutUtf8(text, 0), 0u);
    EXPECT_EQ(CutUtf8(text, 1), 1u);
    EXPECT_EQ(CutUtf8(text, 2), 3u);
    EXPECT_EQ(CutUtf8(text, 3), 6u);
    EXPECT_EQ(CutUtf8(text, 99), text.size());
    EXPECT_EQ(CutUtf8(text, 99, 5), 3u) << "byte limit inside the euro sign";
    EXPECT_EQ(Utf8Length(text), 4u);
}

namespace
{
// Well-formed UTF-8 by the table of RFC 3629, one byte at a time.
bool ReferenceUtf8(const std::string& text)
{
    size_t i = 0;
    auto in = [&](size_t at, unsigned lo, unsigned hi)
    {
        return at < text.size() && static_cast<unsigned char>(text[at]) >= lo &&
               static_cast<unsigned char>(text[at]) <= hi;
    };
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = 0;
        bool ok = true;
        if (c < 0x80)
            n = 1;
        else if (c >= 0xC2 && c <= 0xDF)
            n = 2, ok = in(i + 1, 0x80, 0xBF);
        else if (c == 0xE0)
            n = 3, ok = in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF);
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            n = 3, ok = in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF);
        else if (c == 0xED)
            n = 3, ok = in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF);
        else if (c == 0xF0)
            n = 4, ok = in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF);
        else if (c >= 0xF1 && c <= 0xF3)
            n = 4, ok = in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF);
        else if (c == 0xF4)
            n = 4, ok = in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF);
        else
            return false;
        if (!ok)
            return false;
        i += n;
    }
    return true;
}
} // namespace

TEST(TextEncoding, Utf8ValidationAgreesWithTheTableOnDamagedRecordText)
{
    // Record-like text (separators, accents, a euro sign, a four-byte sign) with bytes changed,
    // dropped and doubled at random places.
    std::string base;
    for (int i = 0; i < 40; ++i)
        base += "\xC2\xAC"
                "Caf\xC3\xA9 " +
                std::to_string(i) + "\xC2\xAC\xC2\xAC\xE2\x82\xAC" +
                (i % 7 == 0 ? "\xF0\x9F\x8E\xAE" : "") +
                "\xC2\xAC"
                "abcdef0123456789";
    ASSERT_TRUE(IsValidUtf8(base));
    uint32_t seed = 99;
    auto next = [&seed]()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    int invalid = 0;
    for (int round = 0; round < 3000; ++round)
    {
        std::string text = base.substr(next() % 64);
        for (int k = 1 + static_cast<int>(next() % 3); k > 0; --k)
        {
            const size_t at = next() % text.size();
            switch (next() % 3)
            {
            case 0:
                text[at] = static_cast<char>(next() & 0xFF);
                break;
            case 1:
                text.erase(at, 1);
                break;
            default:
                text.insert(at, 1, text[at]);
                break;
            }
        }
        SCOPED_TRACE(round);
        const bool expected = ReferenceUtf8(text);
        invalid += expected ? 0 : 1;
        ASSERT_EQ(IsValidUtf8(text), expected);
    }
    EXPECT_GT(invalid, 1000) << "the changes should mostly break the text";
}

TEST(TextEncoding, LargeTextsAreCheckedInPiecesAsAWhole)
{
    // 9 MiB, checked in pieces; signs of two, three and four bytes placed across every place
    // where a piece might start (every eighth of the text, and the bytes around it).
    const size_t size = 9u << 20;
    const std::string four = "\xF0\x9F\x8E\xAE";
    std::string text(size, 'a');
    for (size_t i = 1; i < 16; ++i)
    {
        const size_t at = size / 16 * i;
        text.replace(at - (i % 4), 4, four);
    }
    for (size_t i = 0; i + 2 <= 4096; i += 2)
        text.replace(i, 2, "\xC3\xA9");
    ASSERT_TRUE(IsValidUtf8(text));
    struct Damage
    {
        size_t at;
        std::string bytes;
    };
    // The four-byte sign across the start of the second piece is at size / 8 - 2, that across
    // the start of the fourth at size / 8 * 3 - 2, that of the fifth at size / 2.
    const Damage damages[] = {
        {size / 8 - 2, "aa\xA9"
                       "a"}, // a lone continuation byte where a piece starts
        {size / 8 * 3 - 2, "a\xC3"
                           "aa"},           // a lead byte without its continuation before one
        {size / 2 - 2, "\xA9\xA9\xA9\xA9"}, // continuation bytes only, around a start
        {size - 1, "\xE2"},                 // cut at the very end
        {size / 8 * 5 + 8, "\xED\xA0\x80"}, // a surrogate
    };
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.at);
        std::string damaged = text;
        damaged.replace(d.at, d.bytes.size(), d.bytes);
        EXPECT_FALSE(IsValidUtf8(damaged));
    }
}
