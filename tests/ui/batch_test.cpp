/*
 * Runs the batch against a small catalogue of two systems and two files that match their records,
 * then looks at what was loaded, moved and reported. Each test prepares the global settings, calls
 * BatchRun or BatchCheck, and compares the returned value with the files in a temporary current
 * folder and the messages in the recorder. Settings, database and file operations are shared by
 * the whole process, so the fixture resets the database state around each test and the signal test
 * puts back what it replaces.
 */
#include "ui/batch.h"

#include "core/database.h"
#include "engine/rebuild.h"
#include "fileaccess/crc32.h"
#include "platform/file_ops.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Builds one catalogue line whose size and CRC are computed from `data`, so a file holding the
// same bytes matches the record. The name fills the first of 24 leading fields; checksum, size and
// file name follow them.
std::string Record(const std::string& name, const std::string& data)
{
    std::vector<std::string> fields = EmptyFields(24);
    fields[0] = name;
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", Crc32Update(data.data(), data.size(), 0));
    fields.insert(fields.end(), {crc, std::to_string(data.size()), "00", name + ".bin", ""});
    return RecordLine(fields) + "\r\n";
}

// The two contents differ in length as well as in bytes, so neither file can match the other's
// record.
const std::string kFirst(300, 'f');
const std::string kSecond(400, 's');

class BatchTest : public ::testing::Test
{
protected:
    // Also called by the signal test for each of its cases, so it must be able to rebuild the
    // starting state more than once.
    void SetUp() override
    {
        ResetDatabaseState();
        CoreSettings& s = Settings();
        SetText(s.szHomeDir, m_dir.Path());
        s.dwGlobalOpts = OPT_SCAN_RENAMES;
        s.iWarningLevel = 3;
        // The name is joined on directly, so Path() has to end with a separator.
        WriteStoredZip(
            m_dir.Path() + "karvo.kdb",
            {{"Acme One", KdbHeader("98", {"Mnftr: Acme"}) + Record("First", kFirst)},
             {"Acme Two", KdbHeader("98", {"Mnftr: Acme"}) + Record("Second", kSecond)}});
        m_dir.Write("first.bin", kFirst);
        m_dir.Write("second.bin", kSecond);
    }
    void TearDown() override { ResetDatabaseState(); }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

TEST_F(BatchTest, NothingRunsWithoutASystem)
{
    EXPECT_EQ(BatchRun(0, false), 0);
    SetText(Settings().szSystemKey, "Acme Three");
    EXPECT_EQ(BatchRun(0, false), 0);
    EXPECT_EQ(EntryCount(), 0u);
    EXPECT_TRUE(m_outlets.messages.empty()); // an unknown name is no error
    EXPECT_TRUE(m_dir.Exists("first.bin"));
}

TEST_F(BatchTest, NamedSystemRunsOnTheHomeFolderWhenNoIncomingFolderIsSet)
{
    // The key is in lower case while the catalogue says "Acme Two": the match ignores case. The
    // result is that system's number, 2, and first.bin stays because its system was not loaded.
    SetText(Settings().szSystemKey, "acme two");
    EXPECT_EQ(BatchRun(0, false), 2);
    EXPECT_EQ(EntryCount(), 1u);
    EXPECT_TRUE(m_dir.Exists("Acme/Two/Second.bin"));
    EXPECT_TRUE(m_dir.Exists("first.bin"));
}

TEST_F(BatchTest, AllSystemsAccumulateAndTheLastNumberTriedIsReturned)
{
    Settings().dwGlobalOpts |= OPT_ALL_DATS;
    m_dir.Write("in/first.bin", kFirst);
    SetText(Settings().szIncomingDir, "in"); // a folder text without its final "/"
    // Systems 1 and 2 load, 3 is past the end and stops the loop, so 3 is returned with both
    // entries still in the database.
    EXPECT_EQ(BatchRun(1, false), 3);
    EXPECT_EQ(EntryCount(), 2u);
    EXPECT_TRUE(m_dir.Exists("Acme/One/First.bin"));
    EXPECT_TRUE(m_dir.Exists("second.bin")); // not in the incoming folder
    EXPECT_TRUE(m_outlets.messages.empty()); // the end of the catalogue is no failure
}

TEST_F(BatchTest, FirstLoadFailureIsMessage23)
{
    Settings().dwGlobalOpts |= OPT_ALL_DATS;
    // The catalogue has two systems, so the very first load fails. That is reported and gives 0,
    // unlike running off the end after a success, which is silent.
    EXPECT_EQ(BatchRun(5, false), 0);
    EXPECT_EQ(m_outlets.messages, std::vector<std::string>{"Err: Failed to load data index 5"});
}

TEST_F(BatchTest, CheckEndsForHelpWithoutLoading)
{
    CoreSettings& s = Settings();
    // Both bits are set to show that help wins; once it is cleared, the same settings run the
    // batch and first.bin is moved away.
    s.dwGlobalOpts |= OPT_HELP | OPT_ALL_DATS;
    EXPECT_EQ(BatchCheck(), BatchOutcome::Help);
    EXPECT_EQ(EntryCount(), 0u);
    s.dwGlobalOpts &= ~OPT_HELP;
    EXPECT_EQ(BatchCheck(), BatchOutcome::Ran);
    EXPECT_FALSE(m_dir.Exists("first.bin"));
}

TEST_F(BatchTest, CheckContinuesWhenNothingRan)
{
    Settings().dwGlobalOpts |= OPT_REBUILD;
    EXPECT_EQ(BatchCheck(), BatchOutcome::Continue);
    SetText(Settings().szSystemKey, "Nobody");
    EXPECT_EQ(BatchCheck(), BatchOutcome::Continue);
}

// Standard input of the test is not a terminal when it runs under ctest; the outlet must then
// answer at once.
TEST_F(BatchTest, QuestionWithoutATerminalIsNoAndLogged)
{
    if (isatty(0) == 1)
    {
        GTEST_SKIP() << "standard input is a terminal";
    }
    EXPECT_FALSE(BatchQuestionOutlet().Ask("Full rebuild?"));
    EXPECT_EQ(m_dir.Read("karvo.log"),
              "Full rebuild? No (asked without a terminal to answer on)\r\n");
}

int s_signal = 0; // raised by RaisingMove before it moves
// raise returns only after a handler has run in this thread, so the stop is already requested when
// the move is made. The move in progress therefore completes, and only later files can be skipped.
int RaisingMove(const char* from, const char* to)
{
    (void)std::raise(s_signal);
    return PlatformMoveNoReplace(from, to);
}

struct SignalCase
{
    const char* title;
    int signal;
    bool ignoredBefore; // the process was started with the signal ignored
    bool stops;
};

TEST_F(BatchTest, ASignalStopsTheRenameUnlessItWasIgnored)
{
    const SignalCase cases[] = {
        {"SIGINT", SIGINT, false, true},
        {"SIGTERM", SIGTERM, false, true},
        {"SIGHUP under nohup", SIGHUP, true, false},
    };
    for (const SignalCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        // The previous case moved files and cleared the database, so each case starts by laying
        // out the catalogue and both files again.
        SetUp();
        Settings().dwGlobalOpts |= OPT_ALL_DATS;
        struct sigaction before = {};
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        // A null new action only reads the current disposition; in the nohup case the signal is
        // set to ignored and the earlier disposition is saved for later.
        ASSERT_EQ(::sigaction(c.signal, c.ignoredBefore ? &ignore : nullptr, &before), 0);
        s_signal = c.signal;
        FileOps().moveNoReplace = RaisingMove;
        EXPECT_EQ(BatchRun(1, false), 3);
        FileOps() = DefaultFileOps();
        // The first move happened either way; the second file was skipped after a stop.
        EXPECT_TRUE(m_dir.Exists("Acme/One/First.bin"));
        EXPECT_EQ(m_dir.Exists("second.bin"), c.stops);
        EXPECT_EQ(BatchStopSignal(), c.stops ? c.signal : 0);
        // The disposition the process had is back.
        struct sigaction after = {};
        // One call does both jobs: it reads the disposition BatchRun left behind and puts back the
        // one from before the case.
        ASSERT_EQ(::sigaction(c.signal, &before, &after), 0);
        EXPECT_EQ(after.sa_handler, c.ignoredBefore ? SIG_IGN : before.sa_handler);
        ResetDatabaseState();
        // Without this, a First.bin left by one case would satisfy the check of the next.
        std::filesystem::remove_all(m_dir.Path() + "Acme");
    }
}

} // namespace
