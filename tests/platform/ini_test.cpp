/*
 * Exercises IniDocument as text in memory, as a store for byte blocks in hex, and as a file. Parse
 * or Load fills a document, Set and SetStruct change single entries, Get and GetStruct read them
 * back, and Text or Save gives the resulting text. Section and key names are matched without
 * regard to case.
 */
#include "platform/ini.h"

#include "tests/support/outlet_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

TEST(IniDocument, LookupRules)
{
    IniDocument ini;
    // The first line stands before any section, so no section name reaches it. The other lines end
    // in CRLF, which must not show up in the values.
    ini.Parse("top=ignored\n"
              "[Options]\r\n"
              "  Key = value with blanks  \r\n"
              "Empty=\r\n"
              "Blank=   \r\n"
              "Quoted=\"  inner  \"\r\n"
              "Single='x'\r\n"
              "Half=\"x\r\n"
              "Dup=first\r\n"
              "DUP=second\r\n"
              "Equals=a=b\r\n"
              "; Commented=yes\r\n"
              "# Hashed=yes\r\n"
              "NoEquals\r\n"
              "[ Spaced ]\r\n"
              "k=v\r\n"
              "[options]\r\n"
              "Later=hidden\r\n");
    struct Case
    {
        const char* section;
        const char* key;
        const char* value; // null: not read
    };
    // A matching pair of quotes is taken off and the blanks inside stay, while the lone quote of
    // Half is part of the value. A line is split at its first equals sign, so "Equals=a=b" gives
    // "a=b".
    const Case cases[] = {
        {"Options", "key", "value with blanks"},
        {"OPTIONS", "KEY", "value with blanks"},
        {"Options", "Empty", nullptr},
        {"Options", "Blank", nullptr},
        {"Options", "Quoted", "  inner  "},
        {"Options", "Single", "x"},
        {"Options", "Half", "\"x"},
        {"Options", "dup", "first"},
        {"Options", "Equals", "a=b"},
        {"Options", "Commented", nullptr},
        {"Options", "; Commented", nullptr},
        {"Options", "Hashed", nullptr},
        {"Options", "NoEquals", nullptr},
        {"Options", "top", nullptr},
        {"Options", "Later", nullptr}, // the first section of a name wins
        {"spaced", "K", "v"},
        {"Missing", "k", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.section << "/" << c.key);
        const auto value = ini.Get(c.section, c.key);
        if (c.value == nullptr)
        {
            // gtest evaluates the streamed text only when the check fails, so an empty optional is
            // not dereferenced here.
            EXPECT_FALSE(value.has_value()) << *value;
        }
        else
        {
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, c.value);
        }
    }
}

TEST(IniDocument, SetKeepsEverythingElse)
{
    IniDocument ini;
    ini.Parse("; head\r\n[A]\r\nx=1\r\n; about y\r\ny = 2\r\n\r\n; tail of A\r\n[B]\r\nz=3\r\n");
    // The line is kept up to its equals sign and the rest replaced: "y = 2" becomes "y =20".
    ini.Set("a", "Y", "20");
    // A new key goes right after the last key of its section, ahead of the blank line and comment
    // that follow.
    ini.Set("A", "new", "n");
    // CR and LF each become a blank, since a line end in the value would split the entry in two.
    ini.Set("C", "c", "line\r\nbreak");
    ini.Set("b", "z", "");
    EXPECT_EQ(ini.Text(), "; head\r\n[A]\r\nx=1\r\n; about y\r\ny =20\r\nnew=n\r\n\r\n"
                          "; tail of A\r\n[B]\r\nz=\r\n[C]\r\nc=line  break\r\n");
    EXPECT_FALSE(ini.Get("B", "z").has_value());
}

TEST(IniDocument, LineEndsAreKept)
{
    IniDocument lf;
    lf.Parse("[A]\nx=1\n");
    lf.Set("A", "y", "2");
    EXPECT_EQ(lf.Text(), "[A]\nx=1\ny=2\n");

    IniDocument last;
    last.Parse("[A]\r\nx=1"); // no line end at the end
    EXPECT_EQ(*last.Get("A", "x"), "1");
    EXPECT_EQ(last.Text(), "[A]\r\nx=1\r\n");

    IniDocument empty;
    empty.Parse("");
    empty.Set("Options", "GlobalOpts", "1");
    EXPECT_EQ(empty.Text(), "[Options]\nGlobalOpts=1\n");
}

TEST(IniDocument, StructFormat)
{
    const std::uint8_t bytes[] = {0x00, 0xFF, 0x10, 0x7F};
    // The last byte is the low byte of the sum: 00 + FF + 10 + 7F = 18E, hence 8E.
    EXPECT_EQ(IniDocument::EncodeStruct(bytes, 4), "00FF107F8E");
    EXPECT_EQ(IniDocument::EncodeStruct(bytes, 0), "00");

    struct Case
    {
        const char* text;
        std::size_t size;
        bool accepted;
    };
    // Two digits are needed for each byte and two for the checksum, so ten digits fit only size 4,
    // and size 0 still needs "00".
    const Case cases[] = {
        {"00FF107F8E", 4, true},  {"00ff107f8e", 4, true},  {"00FF107F8F", 4, false},
        {"00FF107F8E", 3, false}, {"00FF107F8E", 5, false}, {"00FF107F8", 4, false},
        {"00FF1 7F8E", 4, false}, {"", 0, false},           {"00", 0, true},
        {"0xFF107F8E", 4, false}, {"FFFF", 1, true},        {"FF00", 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto decoded = IniDocument::DecodeStruct(c.text, c.size);
        EXPECT_EQ(decoded.has_value(), c.accepted);
        if (decoded && c.size == 4)
        {
            EXPECT_EQ(*decoded, std::vector<std::uint8_t>(bytes, bytes + 4));
        }
    }

    IniDocument ini;
    ini.SetStruct("Options", "Position", bytes, 4);
    EXPECT_EQ(
        ini.GetStruct("options", "position", 4),
        std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(bytes, bytes + 4)));
    EXPECT_FALSE(ini.GetStruct("Options", "Position", 5).has_value());
}

TEST(IniDocument, SaveIsAtomicAndLoadReportsFailures)
{
    TempCurrentDir dir;
    IniDocument ini;
    // A missing file counts as success and leaves an empty document.
    EXPECT_EQ(ini.Load(dir.Path() + "missing.ini"), 0);
    EXPECT_EQ(ini.Text(), "");

    dir.Write("a.ini", "[A]\r\nx=1\r\n");
    ASSERT_EQ(ini.Load(dir.Path() + "a.ini"), 0);
    ini.Set("A", "x", "2");
    ASSERT_EQ(ini.Save(dir.Path() + "a.ini"), 0);
    EXPECT_EQ(dir.Read("a.ini"), "[A]\r\nx=2\r\n");

    // A folder where the file should be: reading and writing fail, nothing is touched.
    dir.Write("folder.ini/inside", "keep");
    EXPECT_NE(ini.Load(dir.Path() + "folder.ini"), 0);
    EXPECT_NE(ini.Save(dir.Path() + "folder.ini"), 0);
    EXPECT_EQ(dir.Read("folder.ini/inside"), "keep");
    EXPECT_NE(ini.Save("/proc/karvo-test.ini"), 0);

    // A named pipe is refused at once instead of being waited on.
    ASSERT_EQ(::mkfifo("pipe.ini", 0644), 0);
    EXPECT_NE(ini.Load(dir.Path() + "pipe.ini"), 0);

    // A settings file reached through a symbolic link stays linked.
    dir.Write("real/a.ini", "[A]\nx=1\n");
    ASSERT_EQ(::symlink((dir.Path() + "real/a.ini").c_str(), "link.ini"), 0);
    ASSERT_EQ(ini.Load(dir.Path() + "link.ini"), 0);
    ini.Set("A", "x", "3");
    ASSERT_EQ(ini.Save(dir.Path() + "link.ini"), 0);
    EXPECT_EQ(dir.Read("real/a.ini"), "[A]\nx=3\n");
    char target[512] = {};
    // readlink fails on a plain file, so this would catch a save that put a new file in place of
    // the link.
    EXPECT_GT(::readlink("link.ini", target, sizeof target - 1), 0);
}
