// The run context: options copied at the start, numbered messages with their arguments, the log
// threshold, the status line in All Dats runs and a stop request set from another thread.

#include "core/run_context.h"

#include "ui/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// Keeps what the context sends in the order it arrives, so a test can compare whole lists. Log
// lines and status texts come as views and are copied into owned strings, because a view need not
// outlive the call.
class RecordingSink final : public MessageSink
{
public:
    std::vector<RunMessage> messages;
    std::vector<std::pair<int, std::string>> lines;
    std::vector<std::string> status;

    void Message(const RunMessage& message) override { messages.push_back(message); }
    void Log(int level, std::string_view line) override { lines.emplace_back(level, line); }
    void Status(std::string_view text) override { status.emplace_back(text); }
    bool Ask(std::string_view) override { return true; }
};

} // namespace

TEST(RunContext, OptionsAreACopyTakenAtTheStart)
{
    // The settings are shared beyond this test, so they are reset at both ends to keep values from
    // leaking in or out.
    ResetSettings();
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_MD5;
    Settings().iWarningLevel = 4;
    SetText(Settings().szHomeDir, "/home/me/");
    // Both settings are overwritten after this point; a RunOptions that merely referred to them
    // would show 0 and "/elsewhere/" below.
    const RunOptions options = RunOptions::From(Settings());
    Settings().dwGlobalOpts = 0;
    SetText(Settings().szHomeDir, "/elsewhere/");
    EXPECT_TRUE(options.Has(OPT_SCAN_RENAMES | OPT_MD5));
    EXPECT_EQ(options.warningLevel, 4);
    EXPECT_EQ(options.homeFolder, "/home/me/");
    ResetSettings();
}

TEST(RunContext, ANumberedMessageCarriesItsArgumentsAndItsText)
{
    RecordingSink sink;
    RunContext context;
    context.messages = &sink;
    context.Report(2, "Atari Lynx", 3u, 14u); // "KARVO report for %s\r\nFound %u of %u files..."
    context.Report(9, "a/very/long/name");
    context.options.language = 3; // a language row with the same conversions
    context.Report(9, "x");
    // With this flag the next message never reaches the sink, which is why four Report calls leave
    // three messages.
    context.options.globalOpts = OPT_AUTOMATIC;
    context.Report(9, "dropped");
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0].code, 2);
    // Arguments are kept as text whatever their type: the unsigned 3u and 14u arrive as "3" and
    // "14".
    EXPECT_EQ(sink.messages[0].arguments, (std::vector<std::string>{"Atari Lynx", "3", "14"}));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the report stays unchecked.
    EXPECT_EQ(sink.messages[0].text.rfind("KARVO report for Atari Lynx\r\nFound 3 of 14 files", 0),
              0u);
    EXPECT_EQ(sink.messages[1].text, "Err: Filename is too long: a/very/long/name");
    const std::string german = MessageTextIn(3, 9);
    EXPECT_EQ(sink.messages[2].text, german.substr(0, german.find("%s")) + "x");
    EXPECT_EQ(sink.messages[2].arguments, (std::vector<std::string>{"x"}));
}

TEST(RunContext, LogLinesAboveTheWarningLevelAndStatusInAllDatsRunsAreLeftOut)
{
    RecordingSink sink;
    RunContext context;
    context.messages = &sink;
    // The threshold is inclusive: with level 2, lines of level 1 and 2 pass and level 3 is
    // dropped.
    context.options.warningLevel = 2;
    context.Log(1, "one %d", 1);
    context.Log(2, "two");
    context.Log(3, "three");
    context.Status("%s", "shown");
    context.options.globalOpts = OPT_ALL_DATS;
    context.Status("%s", "not shown");
    EXPECT_EQ(sink.lines, (std::vector<std::pair<int, std::string>>{{1, "one 1"}, {2, "two"}}));
    EXPECT_EQ(sink.status, std::vector<std::string>{"shown"});
}

TEST(RunContext, AStopRequestedOnAnotherThreadIsSeen)
{
    RunContext context;
    EXPECT_FALSE(context.StopRequested()); // no request object: never stops
    StopRequest stop;
    context.stop = &stop;
    EXPECT_FALSE(context.StopRequested());
    // Joining at once means the request has been made before the next check, so the result does
    // not depend on timing.
    std::thread([&stop] { stop.Request(); }).join();
    EXPECT_TRUE(context.StopRequested());
    stop.Clear();
    EXPECT_FALSE(context.StopRequested());
}
