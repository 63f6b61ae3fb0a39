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
