// The current run of a thread: options copied at the start, numbered messages with their
// arguments to the run's sink, the log threshold, the status line in All Dats runs, a stop
// request set from another thread, and two runs on two threads that never see each other.

#include "platform/current_run.h"
#include "platform/messages.h"

#include "ui/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{

// Keeps everything it is given, so a test can check it afterwards. Lines and status texts arrive
// as views and are copied into strings, because a view does not keep its text alive.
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

// Owns all the parts of a run, while Handles passes out pointers to them. It must therefore
// outlive the scope made from those handles, which the tests ensure by declaring it first. A
// change to its options while the scope is open takes effect for the next message.
struct TestRun
{
    RunOptions options;
    RunSystem system;
    RecordingSink sink;
    StopRequest stop;
    RunHandles Handles() { return {&options, &system, &sink, nullptr, &stop}; }
};

} // namespace

TEST(CurrentRun, OptionsAreACopyTakenAtTheStart)
{
    // The settings are shared by the whole process, so the test starts from a reset state and
    // resets them again at the end for the tests that follow.
    ResetSettings();
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_MD5;
    Settings().iWarningLevel = 4;
    SetText(Settings().szHomeDir, "/home/me/");
    const RunOptions options = RunOptions::From(Settings());
    Settings().dwGlobalOpts = 0;
    SetText(Settings().szHomeDir, "/elsewhere/");
    EXPECT_TRUE(options.Has(OPT_SCAN_RENAMES));
    EXPECT_TRUE(options.Has(OPT_MD5));
    EXPECT_FALSE(options.Has(OPT_COPY_FILES));
    EXPECT_EQ(options.warningLevel, 4);
    EXPECT_EQ(options.homeFolder, "/home/me/");
    // Outside every run the defaults follow the settings as they are now.
    EXPECT_EQ(CurrentRun().options->homeFolder, "/elsewhere/");
    ResetSettings();
}

TEST(CurrentRun, ANumberedMessageCarriesItsArgumentsAndItsText)
{
    TestRun run;
    CurrentRunScope scope(run.Handles());
    ReportMessage(2, "Atari Lynx", 3u, 14u); // "KARVO report for %s\r\nFound %u of %u files..."
    ReportMessage(9, "a/very/long/name");
    // Changes the language in the middle of the run, so the message below uses the new row while
    // the earlier ones keep the text they were built with.
    run.options.language = 3; // a language row with the same conversions
    ReportMessage(9, "x");
    run.options.globalOpts = OPT_AUTOMATIC;
    ReportMessage(9, "dropped");
    // Four messages were reported after the one with three arguments is counted in, and the last
    // was dropped because of OPT_AUTOMATIC.
    ASSERT_EQ(run.sink.messages.size(), 3u);
    EXPECT_EQ(run.sink.messages[0].code, 2);
    EXPECT_EQ(run.sink.messages[0].arguments, (std::vector<std::string>{"Atari Lynx", "3", "14"}));
    // Searching backwards from position 0 can match at the start alone, so this compares the
    // beginning and leaves the rest of the report text open.
    EXPECT_EQ(
        run.sink.messages[0].text.rfind("KARVO report for Atari Lynx\r\nFound 3 of 14 files", 0),
        0u);
    EXPECT_EQ(run.sink.messages[1].text, "Err: Filename is too long: a/very/long/name");
    const std::string german = MessageTextIn(3, 9);
    // Builds the expected text from the table itself: all that stands before "%s", then the
    // argument.
    EXPECT_EQ(run.sink.messages[2].text, german.substr(0, german.find("%s")) + "x");
    EXPECT_EQ(run.sink.messages[2].arguments, std::vector<std::string>{"x"});
    EXPECT_TRUE(run.sink.lines.empty()) << "the sink logs messages itself";
}

TEST(CurrentRun, LogLinesAboveTheWarningLevelAndStatusInAllDatsRunsAreLeftOut)
{
    TestRun run;
    CurrentRunScope scope(run.Handles());
    // The level itself still passes: with 2, lines of level 1 and 2 reach the sink and level 3 is
    // left out.
    run.options.warningLevel = 2;
    LogLine(1, "one %d", 1);
    LogLine(2, "two");
    LogLine(3, "three");
    ShowStatus("%s", "shown");
    run.options.globalOpts = OPT_ALL_DATS;
    ShowStatus("%s", "not shown");
    EXPECT_EQ(run.sink.lines, (std::vector<std::pair<int, std::string>>{{1, "one 1"}, {2, "two"}}));
    EXPECT_EQ(run.sink.status, std::vector<std::string>{"shown"});
}

TEST(CurrentRun, ScopesNestAndEachThreadHasItsOwnRun)
{
    TestRun outer;
    TestRun inner;
    outer.options.warningLevel = 5;
    inner.options.warningLevel = 5;
    {
        CurrentRunScope a(outer.Handles());
        LogLine(0, "outer");
        {
            CurrentRunScope b(inner.Handles());
            LogLine(0, "inner");
            // The new thread has opened no scope, so it sees the defaults with a null stop
            // pointer, although two scopes are open on the thread that started it.
            std::thread([] { EXPECT_EQ(CurrentRun().stop, nullptr); }).join();
        }
        // Closing the inner scope makes the outer run current again, so this line counts as the
        // second one of the outer sink.
        LogLine(0, "outer again");
    }
    EXPECT_EQ(outer.sink.lines.size(), 2u);
    EXPECT_EQ(inner.sink.lines.size(), 1u);

    // Two runs at once on two threads, each with its own language and sink.
    TestRun first;
    TestRun second;
    second.options.language = 1;
    auto work = [](TestRun& run)
    {
        CurrentRunScope scope(run.Handles());
        for (int i = 0; i < 200; ++i)
        {
            ReportMessage(9, "n");
        }
    };
    // std::thread copies its arguments, so std::ref is needed to let each thread work on the real
    // TestRun.
    std::thread t1(work, std::ref(first));
    std::thread t2(work, std::ref(second));
    // The sinks have no lock. Each is written by one thread and read here after the join, which
    // makes its messages visible to this thread.
    t1.join();
    t2.join();
    ASSERT_EQ(first.sink.messages.size(), 200u);
    ASSERT_EQ(second.sink.messages.size(), 200u);
    EXPECT_EQ(first.sink.messages.back().text, "Err: Filename is too long: n");
    const std::string dutch = MessageTextIn(1, 9);
    EXPECT_EQ(second.sink.messages.back().text, dutch.substr(0, dutch.find("%s")) + "n");
}

TEST(CurrentRun, AStopRequestedOnAnotherThreadIsSeen)
{
    TestRun run;
    CurrentRunScope scope(run.Handles());
    EXPECT_FALSE(CurrentRun().StopRequested());
    // Sets the flag through the run object, because the current run belongs to a thread and the
    // new one has not entered this run. The join makes sure the request is made before the check.
    std::thread([&run] { run.stop.Request(); }).join();
    EXPECT_TRUE(CurrentRun().StopRequested());
    run.stop.Clear();
    EXPECT_FALSE(CurrentRun().StopRequested());
}
