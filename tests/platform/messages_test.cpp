/*
 * Exercises the message table and the ways a text leaves the program: the log file, the message
 * box and the status line. ReportMessage takes the text of a code in the current language, fills
 * in the values, logs the line at level 0 and shows it in the message outlet. LogLine writes only
 * to the log, subject to iWarningLevel, and ShowStatus only to the status outlet. These paths read
 * the global settings when called, so a test sets language, level and options first. The log lands
 * in a temporary current folder, and a recorder takes the place of the outlets.
 */
#include "platform/messages.h"
#include "platform/paths.h"

#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Gives each test its own current folder, recorded outlets and fresh settings. Members are
// destroyed in reverse order, so the recorder is gone before the folder is.
class MessagesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSettings();
        // At level 5 the lines of levels 0 to 5 reach the log, so a test that needs a lower
        // threshold has to set it.
        Settings().iWarningLevel = 5;
    }
    void TearDown() override { ResetSettings(); }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

// The printf conversions of a text, in order ("%s", "%u" ...; "%%" is not one).
std::vector<std::string> Conversions(const char* text)
{
    std::vector<std::string> found;
    for (const char* p = text; *p != '\0'; ++p)
    {
        if (*p != '%')
        {
            continue;
        }
        ++p;
        if (*p == '%')
        {
            continue;
        }
        std::string conversion = "%";
        // Flags, width, precision and length letters are collected up to the conversion letter, so
        // "%-4s" and "%s" count as different.
        while (*p != '\0' && std::strchr("diouxXcspfeEgG", *p) == nullptr)
        {
            conversion += *p++;
        }
        // A text that ends inside a conversion, such as "50%", must leave the loop here: the
        // loop's own step would go past the terminator.
        if (*p == '\0')
        {
            break;
        }
        conversion += *p;
        found.push_back(conversion);
    }
    return found;
}

// The codes each language translates; every other slot holds the English text.
std::vector<int> Range(int from, int to)
{
    // Both ends belong to the range: Range(0, 3) gives 0, 1, 2 and 3.
    std::vector<int> codes;
    for (int c = from; c <= to; ++c)
    {
        codes.push_back(c);
    }
    return codes;
}

// Gives the codes from 0 up to kMessageCodes that are not in the list, in rising order. A code
// listed twice does no harm, as the list is only searched.
std::vector<int> AllExcept(const std::vector<int>& excluded)
{
    std::vector<int> codes;
    for (int c = 0; c < kMessageCodes; ++c)
    {
        bool skip = false;
        for (int e : excluded)
        {
            skip = skip || e == c;
        }
        if (!skip)
        {
            codes.push_back(c);
        }
    }
    return codes;
}

// Puts the lists one after another without sorting them or dropping duplicates, which is enough
// for callers that only ask whether a code is present.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> codes;
    for (const auto& part : parts)
    {
        codes.insert(codes.end(), part.begin(), part.end());
    }
    return codes;
}

} // namespace

TEST_F(MessagesTest, LookupPerLanguage)
{
    struct Case
    {
        int language;
        int code;
        const char* text;
    };
    // UTF-8 letters are written as hex escapes. Such an escape takes in as many hex digits as
    // follow it, so the next character must not be one: in "f\xC3\xBCr" the r ends it. The German
    // row for code 4 reads "Dupes" because that slot holds the English text.
    const Case cases[] = {
        {0, 0, "English"},
        {1, 0, "Nederlands"},
        {2, 0, "Espa\xC3\xB1ol"},
        {3, 0, "Deutsch"},
        {4, 0, "Francais"},
        {0, 4, "Dupes"},
        {1, 4, "Duplicaten"},
        {2, 4, "Duplicados"},
        {3, 4, "Dupes"},
        {4, 4, "Doublons"},
        {0, 5, "Reports"},
        {1, 5, "Rapporten"},
        {2, 5, "Resultados"},
        {3, 5, "Berichte"},
        {4, 5, "Rapports"},
        {0, 16, "Wrn: File %s is already renamed\r\n"},
        {0, 15, "Err  CRC32 Failed: %s"},
        {2, 2, "Resultado KARVO para%s\r\nEncontrados %u de %u ficheros\r\n\r\n"},
        {3, 2, "KARVO Bericht f\xC3\xBCr %s\r\nDu hast %u von %u Dateien\r\n\r\n"},
        {1, 3, "KARVO rapport voor %s\r\nMissing %u of %u files\r\n\r\n"},
        {4, 2, "KARVO rapport pour %s\r\nTrouv\xC3\xA9 %u sur %u fichiers\r\n\r\n"},
        {0, 98, "_Dat"},
        {3, 98, "_Dat"},
        {1, 21, "Err: Data corrupted at record %u"},
        {4, 25, "Err: KDB version %s incompatible!"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "language " << c.language << " code " << c.code);
        Settings().iLanguage = c.language;
        ASSERT_NE(MessageText(c.code), nullptr);
        EXPECT_STREQ(MessageText(c.code), c.text);
    }
}

TEST_F(MessagesTest, CodesOutsideTheTableGiveNothing)
{
    for (int language = 0; language < kMessageLanguages; ++language)
    {
        Settings().iLanguage = language;
        // The highest code listed in these tests is 98. Codes past the table and negative ones
        // give null instead of falling back to English, unlike an unknown language below.
        EXPECT_EQ(MessageText(99), nullptr);
        EXPECT_EQ(MessageText(100), nullptr);
        EXPECT_EQ(MessageText(-1), nullptr);
    }
    // An index the settings file may hold but no row has reads English instead of past the table.
    Settings().iLanguage = 7;
    EXPECT_STREQ(MessageText(5), "Reports");
    // A negative index must fall back too, so checking only the upper end would not do.
    Settings().iLanguage = -2;
    EXPECT_STREQ(MessageText(5), "Reports");
}

TEST_F(MessagesTest, ListingHeaderEndsWithTheWebAddressAndTheRowsLineEnds)
{
    const std::string address = kProjectWebAddress;
    for (int language = 0; language < kMessageLanguages; ++language)
    {
        SCOPED_TRACE(language);
        const std::string text = MessageTextIn(language, 1);
        const std::string ending = address + (language == 3 ? "\n\n" : "\r\n\r\n");
        // The sizes are unsigned: with a text shorter than the ending, the subtraction below would
        // wrap round and substr would throw.
        ASSERT_GE(text.size(), ending.size());
        EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
        // Language 3 uses bare LFs throughout, so its header may hold no CR at all, while the
        // others must hold one.
        EXPECT_EQ(text.find('\r') == std::string::npos, language == 3);
    }
}

TEST_F(MessagesTest, TranslatedSlotsAreExactlyTheListedOnes)
{
    // A braced pair such as {21, 24} is a list of two codes, not a range and not a repeat count.
    // Row 0 is empty because English is what the others are compared with, and the loop starts at
    // 1. A new translation needs its code added here, or the check for equal texts fails.
    const std::vector<int> translated[kMessageLanguages] = {
        {},
        AllExcept(Join({{21, 24}, Range(48, 56), {58, 65, 69, 71}, Range(73, 89), Range(91, 98)})),
        AllExcept(Join({{50}, Range(57, 59), Range(74, 89), {92}, Range(95, 98)})),
        Join({Range(0, 3), Range(5, 47), {76, 90}}),
        Join({Range(0, 24), Range(26, 28), Range(30, 47), Range(90, 94)}),
    };
    for (int language = 1; language < kMessageLanguages; ++language)
    {
        for (int code = 0; code < kMessageCodes; ++code)
        {
            SCOPED_TRACE(testing::Message() << "language " << language << " code " << code);
            bool listed = false;
            for (int t : translated[language])
            {
                listed = listed || t == code;
            }
            const char* own = MessageTextIn(language, code);
            const char* english = MessageTextIn(0, code);
            ASSERT_NE(own, nullptr);
            if (listed)
            {
                EXPECT_STRNE(own, english);
            }
            else
            {
                EXPECT_STREQ(own, english);
            }
        }
    }
}

TEST_F(MessagesTest, TranslationsKeepThePlaceholdersOfTheEnglishText)
{
    for (int language = 1; language < kMessageLanguages; ++language)
    {
        for (int code = 0; code < kMessageCodes; ++code)
        {
            SCOPED_TRACE(testing::Message() << "language " << language << " code " << code);
            // Values are handed over by position, so order matters as much as number: with "%s"
            // and "%u" swapped, a translation would read a pointer as a number.
            EXPECT_EQ(Conversions(MessageTextIn(language, code)),
                      Conversions(MessageTextIn(0, code)));
        }
    }
}

TEST_F(MessagesTest, LanguageNamesMatchTheLanguageTable)
{
    for (int language = 0; language < kMessageLanguages; ++language)
    {
        EXPECT_STREQ(MessageTextIn(language, 0), LanguageAt(language).name);
    }
}

TEST_F(MessagesTest, LogThreshold)
{
    for (int threshold = 0; threshold <= 5; ++threshold)
    {
        SCOPED_TRACE(threshold);
        // LogLine appends, so the lines of the previous round have to go first. In the first round
        // there is no file yet and the failed removal does not matter.
        std::remove(kLogFileName);
        Settings().iWarningLevel = threshold;
        for (int level = 0; level <= 5; ++level)
        {
            LogLine(level, "level %d", level);
        }
        std::string expected;
        // A line is written when its level is not above the threshold: threshold 2 keeps levels 0,
        // 1 and 2, and threshold 0 still keeps level 0.
        for (int level = 0; level <= threshold; ++level)
        {
            expected += "level " + std::to_string(level) + "\r\n";
        }
        EXPECT_EQ(m_dir.Read(kLogFileName), expected);
    }
}

TEST_F(MessagesTest, LogAppendsAfterEarlierRunsWithCrLfEndings)
{
    m_dir.Write(kLogFileName, "earlier run\r\n");
    // Only the end of the whole line gets CRLF; the bare LFs inside the format stay as they are.
    LogLine(1, "rename(): %s\nold: %s\nnew: %s", "File exists", "a", "b");
    LogLine(3, "DUPE: %s\r\n -> %s", "x.adf", "y.adf");
    EXPECT_EQ(m_dir.Read(kLogFileName), "earlier run\r\n"
                                        "rename(): File exists\nold: a\nnew: b\r\n"
                                        "DUPE: x.adf\r\n -> y.adf\r\n");
}

TEST_F(MessagesTest, LogLineThatCannotOpenTheFileDoesNothing)
{
    // A folder in the way of the log file: the line is dropped and the caller goes on.
    ASSERT_EQ(::mkdir(kLogFileName, 0755), 0);
    LogLine(0, "lost %d", 1);
    // The box must still appear when the log line is lost.
    ReportMessage(14, "x");
    EXPECT_EQ(m_outlets.messages, std::vector<std::string>{"Err: Cannot open file [x]"});
}

TEST_F(MessagesTest, ReportMessageLogsAtLevelZeroAndShowsTheBox)
{
    // This is the lowest threshold used here, and the messages still reach the log because they
    // are written at level 0.
    Settings().iWarningLevel = 0;
    ReportMessage(13, 4096u);
    ReportMessage(8, "a.zip", "b.zip");
    const std::vector<std::string> shown = {"Err: Failed to allocate 4096 bytes",
                                            "Err: Failed to rename a.zip to b.zip"};
    EXPECT_EQ(m_outlets.messages, shown);
    EXPECT_EQ(m_dir.Read(kLogFileName),
              "Err: Failed to allocate 4096 bytes\r\nErr: Failed to rename a.zip to b.zip\r\n");
}

TEST_F(MessagesTest, ReportMessageFollowsTheLanguage)
{
    Settings().iLanguage = 3;
    ReportMessage(9, "x");
    EXPECT_EQ(m_outlets.messages, std::vector<std::string>{"Err: Dateiname ist zu lang: x"});
}

TEST_F(MessagesTest, ControlCharactersOfValuesNeverStartALineOfTheLog)
{
    // A game name from a dat (XML "&#10;") or a member name holding a line end would otherwise
    // forge a line of its own; the format's own line ends stay.
    Settings().iWarningLevel = 5;
    const char hostile[] = "Game\r\nUNK: forged\tline\x7F\x1B[2J";
    LogLine(3, "%s\r\n -> %s", hostile, "Title.bin");
    ReportMessage(14, hostile);
    ShowStatus("%s", hostile);
    // Each control byte becomes a backslash, an x and two upper-case hex digits, four visible
    // characters in all: CR turns into \x0D and the tab into \x09. The backslashes are doubled
    // here because this is a C++ literal.
    const std::string shown = "Game\\x0D\\x0AUNK: forged\\x09line\\x7F\\x1B[2J";
    EXPECT_EQ(m_dir.Read(kLogFileName),
              shown + "\r\n -> Title.bin\r\n" + "Err: Cannot open file [" + shown + "]\r\n");
    EXPECT_EQ(m_outlets.messages,
              std::vector<std::string>{"Err: Cannot open file [" + shown + "]"});
    // Calling back() on an empty vector is undefined, so the test has to stop here if no status
    // came.
    ASSERT_FALSE(m_outlets.statuses.empty());
    EXPECT_EQ(m_outlets.statuses.back(), shown);
    // Texts without control characters, and UTF-8, keep every byte.
    EXPECT_EQ(PrintableText("Spiel (\xC3\x84rger) [!].adf"), "Spiel (\xC3\x84rger) [!].adf");
}

TEST_F(MessagesTest, LogLinesFormatValuesAsPrintfDoes)
{
    // The log formats every value itself (to make its texts printable): widths, precisions and
    // lengths give what printf gives.
    Settings().iWarningLevel = 5;
    // Without a terminator, a formatter that measured the text first would run past the array. The
    // precision of 2 passed for "%.*s" allows only "ab" to be read.
    const char unterminated[3] = {'a', 'b', 'c'};
    LogLine(0, "[%08X|%x|%u|%d|%llu|%lu|%zu|%-4s|%5s|%.*s|%c|%%|%.2s]", 0xBEEFu, 255u, 7u, -3,
            18446744073709551615ull, 4294967296ul, std::size_t{12}, "ab", "cd", 2, unterminated,
            'Z', "xyz");
    // The same format and values go through FormatText as the reference. For example, 0xBEEF gives
    // "0000BEEF", "%-4s" pads "ab" on the right, "%5s" pads "cd" on the left, and "%.2s" cuts
    // "xyz" to "xy".
    const std::string expected =
        FormatText("[%08X|%x|%u|%d|%llu|%lu|%zu|%-4s|%5s|%.*s|%c|%%|%.2s]", 0xBEEFu, 255u, 7u, -3,
                   18446744073709551615ull, 4294967296ul, std::size_t{12}, "ab", "cd", 2,
                   unterminated, 'Z', "xyz");
    EXPECT_EQ(m_dir.Read(kLogFileName), expected + "\r\n");
}

TEST_F(MessagesTest, PercentSignsInValuesAreNotFormattedAgain)
{
    // If the finished message were used as a format again, "%s" would read an argument that was
    // not passed and "%n" would try to write through one.
    ReportMessage(14, "100%s done %n");
    EXPECT_EQ(m_outlets.messages,
              std::vector<std::string>{"Err: Cannot open file [100%s done %n]"});
    EXPECT_EQ(m_dir.Read(kLogFileName), "Err: Cannot open file [100%s done %n]\r\n");
}

TEST_F(MessagesTest, AutomaticModeDropsNumberedMessagesEntirely)
{
    Settings().dwGlobalOpts = OPT_AUTOMATIC;
    ReportMessage(13, 10u);
    EXPECT_TRUE(m_outlets.messages.empty());
    EXPECT_FALSE(m_dir.Exists(kLogFileName));
    // Plain log lines are not numbered messages and still go to the log.
    LogLine(0, "still logged");
    EXPECT_EQ(m_dir.Read(kLogFileName), "still logged\r\n");
}

TEST_F(MessagesTest, StatusIsShownUnlessAllDatsRuns)
{
    ShowStatus("%d files in Database", 12);
    // Assigning the whole option word leaves only this option on. The second status must then be
    // dropped, and neither call may create a log.
    Settings().dwGlobalOpts = OPT_ALL_DATS;
    ShowStatus("hidden");
    EXPECT_EQ(m_outlets.statuses, std::vector<std::string>{"12 files in Database"});
    EXPECT_FALSE(m_dir.Exists(kLogFileName));
}

TEST_F(MessagesTest, LongTextsAreNotCut)
{
    const std::string name(100000, 'n');
    ReportMessage(14, name.c_str());
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    // The fixed part adds 24 characters, so the message is 100024 long, and both box and log must
    // carry it whole.
    EXPECT_EQ(m_outlets.messages[0], "Err: Cannot open file [" + name + "]");
    EXPECT_EQ(m_dir.Read(kLogFileName), m_outlets.messages[0] + "\r\n");
}

TEST_F(MessagesTest, ProgramFilesLiveInTheFoldersNamedForThem)
{
    EXPECT_EQ(ProgramFilePath(ProgramFile::Log), "karvo.log");
    EXPECT_EQ(ProgramFilePath(ProgramFile::Container), "karvo.kdb");
    // The folder is put in front as it stands, so it has to bring its own slash. For the settings
    // file it comes from the argument, not from the working folder.
    EXPECT_EQ(ProgramFilePath(ProgramFile::Settings, "home/"), "home/Karvo.ini");
    EXPECT_EQ(ProgramFilePath(ProgramFile::Settings), "Karvo.ini");

    // A working folder named for the log and the container: the log is written there, not in
    // the current folder.
    const std::string elsewhere = m_dir.Path() + "elsewhere/";
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0755), 0);
    SetWorkingFolder(elsewhere);
    EXPECT_EQ(ProgramFilePath(ProgramFile::Log), elsewhere + "karvo.log");
    EXPECT_EQ(ProgramFilePath(ProgramFile::Container), elsewhere + "karvo.kdb");
    EXPECT_EQ(ProgramFilePath(ProgramFile::Settings, "home/"), "home/Karvo.ini");
    Settings().iWarningLevel = 5;
    LogLine(1, "logged %s", "elsewhere");
    // The working folder outlasts this test's objects, so it is set back to the current folder,
    // where the other tests look for their log.
    SetWorkingFolder("");
    EXPECT_FALSE(m_dir.Exists(kLogFileName));
    EXPECT_EQ(m_dir.Read("elsewhere/karvo.log"), "logged elsewhere\r\n");
}
