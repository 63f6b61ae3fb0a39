/*
 * Checks how a command line becomes settings, in two stages: splitting a line or an argument array
 * into tokens, and reading the tokens into the global settings and a returned request. Tables hold
 * the many small cases, and the recorder collects the messages that faulty options produce.
 * Parsing adds to settings already present, so tests that parse several times reset them in
 * between where a case must start clean.
 */
#include "ui/command_line.h"

#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

// The temporary current folder receives karvo.log, which one test reads back; resetting at both
// ends keeps option bits from leaking between tests.
class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

// One row of input tokens with the full state expected after parsing; a field left at 0 or "" is
// checked as well, so unwanted side effects show up.
struct ParseCase
{
    const char* title;
    std::vector<std::string> tokens;
    std::uint32_t bits;             // GlobalOpts afterwards
    std::vector<std::string> boxes; // message texts shown, in order
    const char* incoming;           // incoming folder afterwards
    const char* systemKey;          // system key afterwards
    bool stopped;
};

// Two kinds of fault differ in reach. In "-sxp" the s counts, the unknown x drops the rest of that
// token, so p sets nothing, and the following "-e" is still read. In "-qd" the q needs a value and
// so must end its token; this stops parsing altogether, and neither "-s" nor "Lynx" has an effect.
// With -n read first the message is not shown, but the stop remains.
const ParseCase kParseCases[] = {
    {"letter with a target not last stops everything",
     {"-qd", "x", "-s", "Lynx"},
     0,
     {"Parsing option 'q': use '-q <string>'! Stopping."},
     "",
     "",
     true},
    {"unknown letter skips the rest of its token only",
     {"-x", "-s"},
     OPT_RECURSIVE,
     {"Parsing option x: option not valid, ignoring!"},
     "",
     "",
     false},
    {"unknown letter inside a group names the rest of the group",
     {"-sxp", "-e"},
     OPT_RECURSIVE | OPT_EXT_SUBDIRS,
     {"Parsing option xp: option not valid, ignoring!"},
     "",
     "",
     false},
    {"a group sets every letter", {"-sp"}, OPT_RECURSIVE | OPT_PROGRESS, {}, "", "", false},
    {"slash and dash are the same",
     {"/s", "/ab"},
     OPT_RECURSIVE | OPT_ALL_DATS | OPT_REBUILD,
     {},
     "",
     "",
     false},
    {"letters are case-sensitive",
     {"-S"},
     0,
     {"Parsing option S: option not valid, ignoring!"},
     "",
     "",
     false},
    {"the value token is taken whatever it looks like", {"-q", "-s"}, 0, {}, "-s", "", false},
    {"a value with blanks, Windows separators turned",
     {"-q", "C:\\My Files\\in\\"},
     0,
     {},
     "C:/My Files/in/",
     "",
     false},
    {"a missing value stops",
     {"-s", "-q"},
     OPT_RECURSIVE,
     {"Parsing option 'q': string must follow! Stopping."},
     "",
     "",
     true},
    {"a later bare word replaces an earlier one",
     {"Atari Lynx", "-c", "Nintendo NES"},
     OPT_CLEAR_HAVE,
     {},
     "",
     "Nintendo NES",
     false},
    {"-n first silences a later faulty option",
     {"-n", "-x", "-qd"},
     OPT_AUTOMATIC,
     {},
     "",
     "",
     true},
    {"-n after a faulty option comes too late",
     {"-x", "-n"},
     OPT_AUTOMATIC,
     {"Parsing option x: option not valid, ignoring!"},
     "",
     "",
     false},
    {"options before a stop stay, later ones are not read",
     {"-el", "-q", "in", "-kd", "-r", "Lynx"},
     OPT_EXT_SUBDIRS | OPT_LANG_SUBDIRS,
     {"Parsing option 'k': use '-k <string>'! Stopping."},
     "in",
     "",
     true},
    {"every bit letter",
     {"-abcelhinprs"},
     OPT_ALL_DATS | OPT_REBUILD | OPT_CLEAR_HAVE | OPT_EXT_SUBDIRS | OPT_LANG_SUBDIRS | OPT_HELP |
         OPT_IN_PLACE | OPT_AUTOMATIC | OPT_PROGRESS | OPT_ROMEO_LENGTHS | OPT_RECURSIVE,
     {},
     "",
     "",
     false},
    {"a lone dash is an empty group", {"-", "Lynx"}, 0, {}, "", "Lynx", false},
    {"--help is -h", {"--help"}, OPT_HELP, {}, "", "", false},
};

TEST_F(CommandLineTest, TableOfCases)
{
    for (const ParseCase& c : kParseCases)
    {
        SCOPED_TRACE(c.title);
        // SetUp runs once for the whole table, so each row has to clear the settings and messages
        // of the row before.
        ResetSettings();
        m_outlets.messages.clear();
        const CommandLineRequest request = ParseTokens(c.tokens);
        const CoreSettings& s = Settings();
        EXPECT_EQ(s.dwGlobalOpts, c.bits);
        EXPECT_EQ(m_outlets.messages, c.boxes);
        EXPECT_STREQ(s.szIncomingDir, c.incoming);
        EXPECT_STREQ(s.szSystemKey, c.systemKey);
        EXPECT_EQ(request.bStopped, c.stopped);
        EXPECT_FALSE(request.bVersion);
    }
}

TEST_F(CommandLineTest, TargetsReceiveTheirValues)
{
    const CommandLineRequest request =
        ParseTokens({"-d", "%t%m\\%s\\", "-k", "/b/%s/", "-t", "/home/me", "-q", "in", "Lynx"});
    const CoreSettings& s = Settings();
    EXPECT_FALSE(request.bStopped);
    // Only the separators are turned; the percent signs and letters of a pattern pass through
    // unchanged.
    EXPECT_STREQ(s.szSystemPattern, "%t%m/%s/");
    EXPECT_STREQ(s.szBackupPattern, "/b/%s/");
    // The home and the incoming folder name folders: "/home/me" is that folder, not a prefix.
    EXPECT_STREQ(s.szHomeDir, "/home/me/");
    EXPECT_STREQ(s.szIncomingDir, "in"); // read as the folder "in/" by the batch
    EXPECT_STREQ(s.szSystemKey, "Lynx");
    // Options that take a value leave the bit field alone.
    EXPECT_EQ(s.dwGlobalOpts, 0u);
}

TEST_F(CommandLineTest, WorkersTakeACountFromOne)
{
    const struct
    {
        const char* value;
        std::uint32_t workers; // afterwards, from 3
        bool refused;
    } cases[] = {{"1", 1, false}, {"8", 8, false}, {"100000", kMaxWorkers, false},
                 {"0", 3, true},  {"-2", 3, true}, {"x", 3, true},
                 {"4x", 3, true}, {"", 3, true}};
    // Starting from 3 shows whether a value was refused: "0", "-2", "x", "4x" and "" leave 3 and
    // give one message, and "4x" is not read as 4. "100000" is accepted and silently lowered to
    // kMaxWorkers.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ResetSettings();
        Settings().dwWorkers = 3;
        m_outlets.messages.clear();
        // The trailing "-s" proves that a refused count still uses up its token and does not stop
        // the parse.
        const CommandLineRequest request = ParseTokens({"-j", c.value, "-s"});
        EXPECT_FALSE(request.bStopped);
        EXPECT_EQ(Settings().dwWorkers, c.workers);
        EXPECT_EQ(Settings().dwGlobalOpts, OPT_RECURSIVE); // the next option is read as before
        EXPECT_EQ(m_outlets.messages.size(), c.refused ? 1u : 0u);
    }
}

TEST_F(CommandLineTest, BitsAddToThoseOfTheSettingsFile)
{
    // These bits stand for ones loaded earlier; parsing must add to them, not assign over them.
    Settings().dwGlobalOpts = OPT_MAKE_LISTS | OPT_SCAN_RENAMES;
    (void)ParseTokens({"-s"});
    EXPECT_EQ(Settings().dwGlobalOpts, OPT_MAKE_LISTS | OPT_SCAN_RENAMES | OPT_RECURSIVE);
}

TEST_F(CommandLineTest, UTurnsTheScanCacheOffForTheRunAndTakesNoValue)
{
    // The u sits in a group and is followed by a bare word: if it took a value, "Lynx" would be
    // missing from the system key.
    const CommandLineRequest request = ParseTokens({"-su", "Lynx"});
    EXPECT_FALSE(request.bStopped);
    EXPECT_EQ(Settings().bNoScanCache, 1);
    EXPECT_EQ(Settings().dwGlobalOpts, OPT_RECURSIVE);
    EXPECT_STREQ(Settings().szSystemKey, "Lynx");
    ResetSettings();
    (void)ParseTokens({"-s"});
    EXPECT_EQ(Settings().bNoScanCache, 0);
}

TEST_F(CommandLineTest, LongValuesAreCutToTheirField)
{
    // Must be longer than the field for the cut to happen at all; the expected text is one short
    // of kSettingsTextSize to leave room for the closing zero.
    const std::string key(400, 'k');
    (void)ParseTokens({key});
    EXPECT_EQ(std::string(Settings().szSystemKey), std::string(kSettingsTextSize - 1, 'k'));
}

TEST_F(CommandLineTest, MessagesAreLogged)
{
    // Even at warning level 0 the text is written to the log, ended by CR and LF.
    Settings().iWarningLevel = 0;
    (void)ParseTokens({"-x"});
    EXPECT_EQ(m_dir.Read("karvo.log"), "Parsing option x: option not valid, ignoring!\r\n");
}

TEST_F(CommandLineTest, VersionIsAWholeToken)
{
    EXPECT_TRUE(ParseTokens({"--version"}).bVersion);
    // Read as a group of letters, the token would have set bits or given a message about an
    // unknown option, so both are checked to be absent.
    EXPECT_EQ(Settings().dwGlobalOpts, 0u);
    EXPECT_TRUE(m_outlets.messages.empty());
}

// A raw line and the tokens expected from it, without the program name.
struct SplitCase
{
    const char* line;
    std::vector<std::string> tokens;
};

// The first word is dropped as the program name, even when quoted with blanks inside. A closing
// quote ends a token, so "a"b gives two; a missing one lets the token run to the end of the line.
// An empty quoted token ends the reading, so "-b Lynx" after it is lost. Backslashes are kept here
// and turned into slashes only when the tokens are parsed.
const SplitCase kSplitCases[] = {
    {"karvo.exe -q \"C:\\My Files\\in\" -s", {"-q", "C:\\My Files\\in", "-s"}},
    {"\"C:\\Program Files\\Karvo\\karvo.exe\" Lynx", {"Lynx"}},
    {"karvo   -a    -b  ", {"-a", "-b"}},
    {"karvo -s \"\" -b Lynx", {"-s"}},
    {"karvo \"unterminated value", {"unterminated value"}},
    {"karvo \"a\"b", {"a", "b"}},
    {"karvo", {}},
    {"", {}},
};

TEST(SplitCommandLine, TableOfCases)
{
    for (const SplitCase& c : kSplitCases)
    {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitCommandLine(c.line), c.tokens);
    }
}

TEST(ArgumentTokens, EmptyArgumentEndsTheLine)
{
    const char* argv[] = {"karvo", "-s", "Atari Lynx", "", "-b", nullptr};
    // The count of 5 leaves out the closing null pointer. The empty fourth argument ends the list
    // just as "" does in a whole line, so "-b" is not returned.
    EXPECT_EQ(ArgumentTokens(5, argv), (std::vector<std::string>{"-s", "Atari Lynx"}));
    const char* alone[] = {"karvo", nullptr};
    EXPECT_TRUE(ArgumentTokens(1, alone).empty());
}

TEST_F(CommandLineTest, WholeLineParse)
{
    // Splitting and parsing together: the "" cuts off "-b", which is why OPT_REBUILD is absent
    // from the expected bits, and the quoted values keep their blanks.
    const CommandLineRequest request =
        ParseCommandLine("karvo -sp -q \"/media/new files\" \"Atari Lynx\" \"\" -b");
    const CoreSettings& s = Settings();
    EXPECT_FALSE(request.bStopped);
    EXPECT_EQ(s.dwGlobalOpts, OPT_RECURSIVE | OPT_PROGRESS);
    EXPECT_STREQ(s.szIncomingDir, "/media/new files");
    EXPECT_STREQ(s.szSystemKey, "Atari Lynx");
}

TEST(OptionTable, EveryLetterOnceAndTheBareWordLast)
{
    const std::vector<CommandLineOption>& rows = CommandLineOptions();
    // Seventeen letters and the bare word. This is an assertion that ends the test, because the
    // checks on the last row need a table that is not empty.
    ASSERT_EQ(rows.size(), 18u);
    std::string letters;
    for (const CommandLineOption& row : rows)
    {
        if (row.cLetter != 0)
        {
            EXPECT_EQ(letters.find(row.cLetter), std::string::npos) << row.cLetter;
            letters += row.cLetter;
            // A letter sets bits or fills a text, never both and never neither.
            EXPECT_NE(row.dwBits == 0, row.target == OptionTarget::None) << row.cLetter;
        }
    }
    // Compares the order of the rows as well as the set, so a new option has to be added here at
    // its place and counted above.
    EXPECT_EQ(letters, "abcelhinprsudkqtj");
    EXPECT_EQ(rows.back().cLetter, 0);
    // The row without a letter receives bare words, which is how "Lynx" becomes the system key.
    EXPECT_EQ(rows.back().target, OptionTarget::SystemKey);
}

} // namespace
