/*
 * Checks the splitting of text into lines and of a line into fields. LineScanner walks a writable
 * buffer, hands out zero-terminated lines and decides from the whole text which encoding, and so
 * which separator, applies. FieldSplitter cuts at the separator it is given. They treat empty
 * pieces differently: a run of line breaks yields no empty line, but neighbouring separators yield
 * empty fields.
 */
#include "core/text_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> AllLines(std::string text)
{
    std::vector<char> buf(text.begin(), text.end());
    // A last line without a break has no byte of its own to end it, so the buffer needs this zero
    // just past the length given to Start.
    buf.push_back('\0');
    LineScanner scanner;
    scanner.Start(buf.data(), text.size());
    std::vector<std::string> lines;
    while (char* line = scanner.Next())
    {
        EXPECT_EQ(scanner.Length(), std::string(line).size());
        lines.emplace_back(line);
    }
    // Calling Next again after the end must keep returning null.
    EXPECT_EQ(scanner.Next(), nullptr);
    return lines;
}

std::vector<std::string> AllFields(std::string text, std::string_view sep)
{
    std::vector<char> buf(text.begin(), text.end());
    // Start gets no length here, so this zero is what ends the text.
    buf.push_back('\0');
    FieldSplitter splitter;
    splitter.Start(buf.data(), sep);
    std::vector<std::string> fields;
    while (char* field = splitter.Next())
        fields.emplace_back(field);
    return fields;
}

using Lines_ = std::vector<std::string>;
} // namespace

TEST(LineScanner, RunsOfBreaksAreOneBreak)
{
    EXPECT_EQ(AllLines(""), Lines_{});
    EXPECT_EQ(AllLines("\r\n\n\r"), Lines_{});
    EXPECT_EQ(AllLines("one"), Lines_{"one"});
    EXPECT_EQ(AllLines("\r\none\r\n\r\ntwo\n\nthree\r"), (Lines_{"one", "two", "three"}));
    EXPECT_EQ(AllLines("a\rb\nc"), (Lines_{"a", "b", "c"}));
}

TEST(LineScanner, DetectsTheEncodingOfTheWholeText)
{
    // The literal is split because "a" is a hexadecimal digit and would otherwise be read as part
    // of the \xAC escape.
    std::string utf8 = "x\n\xC2\xAC"
                       "a\n";
    std::string cp = "x\n\xAC"
                     "a\n";
    LineScanner scanner;
    scanner.Start(utf8.data(), utf8.size());
    EXPECT_EQ(scanner.Encoding(), TextEncoding::Utf8);
    EXPECT_EQ(scanner.Separator(), "\xC2\xAC");
    // Starting the same scanner again must replace the earlier result. The first line is plain
    // ASCII in both texts, so only the second line can decide.
    scanner.Start(cp.data(), cp.size());
    EXPECT_EQ(scanner.Encoding(), TextEncoding::Cp1252);
    EXPECT_EQ(scanner.Separator(), "\xAC");
}

TEST(FieldSplitter, KeepsEmptyFields)
{
    const std::string_view one("\xAC", 1);
    EXPECT_EQ(AllFields("", one), Lines_{""});
    EXPECT_EQ(AllFields("a", one), Lines_{"a"});
    EXPECT_EQ(AllFields("a\xAC\xAC"
                        "b",
                        one),
              (Lines_{"a", "", "b"}));
    // Fields number one more than separators, so a separator at the end still opens an empty
    // field.
    EXPECT_EQ(AllFields("a\xAC", one), (Lines_{"a", ""}));
    EXPECT_EQ(AllFields("\xAC", one), (Lines_{"", ""}));
}

TEST(FieldSplitter, TwoByteSeparatorIgnoresOtherSequencesEndingInAC)
{
    const std::string_view two("\xC2\xAC", 2);
    // The euro sign E2 82 AC ends in the same byte as the separator.
    EXPECT_EQ(AllFields("a\xC2\xAC"
                        "b\xE2\x82\xAC"
                        "c\xC2\xAC\xC2\xAC"
                        "d",
                        two),
              (Lines_{"a",
                      "b\xE2\x82\xAC"
                      "c",
                      "", "d"}));
    // Without C2 before it, a lone AC byte is ordinary content.
    EXPECT_EQ(AllFields("\xAC"
                        "x",
                        two),
              Lines_{"\xAC"
                     "x"});
}
