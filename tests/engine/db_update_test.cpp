/*
 * Checks the merging of update archives into a zip container. The first member of an update
 * replaces the container's member of the same name or is added to the others, and the update file
 * is deleted once merged. Files that cannot be used stay on disk and do not hold up the ones after
 * them. The tests build small archives in a temporary folder, run UpdateDatabase, then compare the
 * container's members, the files left over and the messages.
 */
#include "engine/db_update.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/zip_writer_testkit.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/test_sinks.h"
#include "ui/settings.h"

using namespace zipw;

namespace
{
// Gives each test its own current folder and a recorder for the program's messages. The container
// path and the backup folder both lie inside that folder, so a test can check for them by name.
class DbUpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset has to come first, or it would wipe the backup folder set next.
        ResetSettings();
        std::snprintf(Settings().szBackupDir, sizeof Settings().szBackupDir, "%sbackup/",
                      dir.Path().c_str());
    }
    std::string Kdb() const { return dir.Path() + "karvo.kdb"; }
    std::string P(const std::string& name) const { return dir.Path() + name; }

    TempCurrentDir dir;
    OutletRecorder outlets;
};
} // namespace

TEST_F(DbUpdateTest, FirstMemberOfTheUpdateReplacesItsNamesake)
{
    WriteFile(Kdb(), BuildZip({{"Atari ST", "old st data", true}, {"Amiga", "amiga data"}}));
    WriteFile(P("new.udb"), BuildZip({{"Atari ST", "new st data", true}, {"Other", "ignored"}}));
    const std::vector<std::string> files = {P("new.udb")};
    EXPECT_EQ(UpdateDatabase(files, Kdb()), 1);
    EXPECT_TRUE(outlets.messages.empty());
    EXPECT_FALSE(Exists(P("new.udb")));
    CheckReport r = PyCheck({Kdb()});
    ASSERT_TRUE(r.Ok(Kdb())) << r.verdict[Kdb()];
    // The replaced member is dropped and the new one goes to the end, so Amiga now comes first.
    // "Other" is missing because only the update's first member is taken.
    EXPECT_EQ(r.Names(Kdb()), (std::vector<std::string>{"Amiga", "Atari ST"}));
    EXPECT_EQ(r.members[Kdb()][1].size, std::string("new st data").size());
    // Amiga remained in the container, so nothing was moved to a backup; the folder was not even
    // created.
    EXPECT_FALSE(Exists(P("backup")));
}

TEST_F(DbUpdateTest, ContainerWhoseOnlyMemberIsReplacedGoesToTheBackupFolder)
{
    // Kept so that the backup can be compared byte for byte.
    const std::string old = BuildZip({{"Lynx", "old lynx"}});
    WriteFile(Kdb(), old);
    WriteFile(P("lynx.udb"), BuildZip({{"Lynx", "new lynx"}}));
    const std::vector<std::string> files = {P("lynx.udb")};
    EXPECT_EQ(UpdateDatabase(files, Kdb()), 1);
    // Replacing the only member leaves nothing of the old container to keep, so the old file as a
    // whole ends up in the backup folder under its own name.
    EXPECT_EQ(ReadFile(P("backup/karvo.kdb")), old);
    CheckReport r = PyCheck({Kdb()});
    ASSERT_EQ(r.members[Kdb()].size(), 1u);
    EXPECT_EQ(r.members[Kdb()][0].size, std::string("new lynx").size());
}

TEST_F(DbUpdateTest, UnusableUpdatesAreSkippedAndTheRestMerged)
{
    const std::string old = BuildZip({{"A", "a"}});
    WriteFile(Kdb(), old);
    WriteFile(P("junk.udb"), "not an archive at all");
    WriteFile(P("empty.udb"), BuildZip({}));
    WriteFile(P("b.udb"), BuildZip({{"B", "b"}}));
    WriteFile(P("c.udb"), BuildZip({{"C", "c"}}));
    const std::vector<std::string> files = {P("missing.udb"), P("junk.udb"), P("empty.udb"),
                                            P("b.udb"), P("c.udb")};
    // The result counts merged files only: b.udb and c.udb out of five.
    EXPECT_EQ(UpdateDatabase(files, Kdb()), 2);
    // Three files are unusable but only two are reported; the archive without members is skipped
    // silently.
    ASSERT_EQ(outlets.messages.size(), 2u);
    EXPECT_EQ(outlets.messages[0], "Err: Cannot open file [" + P("missing.udb") + "]");
    EXPECT_EQ(outlets.messages[1], "Err: End of Central dir not found");
    // Skipped files stay; merged ones are gone; members were added in the order of the files.
    EXPECT_TRUE(Exists(P("junk.udb")));
    EXPECT_TRUE(Exists(P("empty.udb")));
    EXPECT_FALSE(Exists(P("b.udb")));
    EXPECT_FALSE(Exists(P("c.udb")));
    EXPECT_EQ(PyCheck({Kdb()}).Names(Kdb()), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(DbUpdateTest, MissingContainerIsCreated)
{
    WriteFile(P("first.udb"), BuildZip({{"Vectrex", "data"}}));
    const std::vector<std::string> files = {P("first.udb")};
    // With no container to open, the update still counts as merged and its member becomes the
    // first one.
    EXPECT_EQ(UpdateDatabase(files, Kdb()), 1);
    EXPECT_EQ(PyCheck({Kdb()}).Names(Kdb()), std::vector<std::string>{"Vectrex"});
    EXPECT_FALSE(Exists(P("first.udb")));
}

TEST_F(DbUpdateTest, AnUpdateOnAWorkerThreadReportsToItsSinksAndStopsBetweenFiles)
{
    WriteFile(Kdb(), BuildZip({{"A", "a"}}));
    WriteFile(P("junk.udb"), "not an archive at all");
    WriteFile(P("b.udb"), BuildZip({{"B", "b"}}));
    WriteFile(P("c.udb"), BuildZip({{"C", "c"}}));
    const std::vector<std::string> files = {P("junk.udb"), P("b.udb"), P("c.udb")};

    StopRequest stop;
    // The gate makes the stop arrive at a known point, with one file done and two to come; the
    // counts below rely on that.
    GateProgress progress(1, stop);
    KeptMessages messages;
    RunContext context = RunContext::FromCurrent();
    context.options.globalOpts |= OPT_PROGRESS;
    context.progress = &progress;
    context.messages = &messages;
    context.stop = &stop;
    UpdateCounts counts;
    std::thread worker([&] { counts = UpdateDatabase(context, files, Kdb()); });
    progress.StopAtThePause();
    // The worker writes counts through a reference, so they may be read only after this join.
    worker.join();

    EXPECT_EQ(counts.end, RunEnd::Stopped);
    EXPECT_EQ(counts.merged, 0u);
    // The damaged file was handled and failed, while skipped counts the two files the stop kept
    // from being tried: 0 + 1 + 2 makes the total of 3.
    EXPECT_EQ(counts.failed, 1u);
    EXPECT_EQ(counts.skipped, 2u);
    EXPECT_EQ(progress.Total(), 3u);
    EXPECT_EQ(progress.Done(), 1u);
    // The end of the run is reported once even when it was stopped.
    EXPECT_EQ(progress.Finished(), 1);
    // The damaged file's message went to the run's sink, not to the program's message box.
    EXPECT_EQ(messages.messages, std::vector<std::string>{"Err: End of Central dir not found"});
    EXPECT_TRUE(outlets.messages.empty());
    // The files after the stop are untouched; the container is as it was.
    EXPECT_TRUE(Exists(P("b.udb")));
    EXPECT_TRUE(Exists(P("c.udb")));
    EXPECT_EQ(PyCheck({Kdb()}).Names(Kdb()), std::vector<std::string>{"A"});

    // Run again without a stop: the rest is merged, counted as such.
    stop.Clear();
    // The context still points to the gate, and nothing answers its pause this time, so progress
    // reporting is switched off.
    context.options.globalOpts &= ~OPT_PROGRESS;
    const std::vector<std::string> rest = {P("b.udb"), P("c.udb")};
    counts = UpdateDatabase(context, rest, Kdb());
    EXPECT_EQ(counts.end, RunEnd::Completed);
    EXPECT_EQ(counts.merged, 2u);
    EXPECT_EQ(counts.skipped, 0u);
    // The new members follow the existing one in the order of the file list.
    EXPECT_EQ(PyCheck({Kdb()}).Names(Kdb()), (std::vector<std::string>{"A", "B", "C"}));
}
