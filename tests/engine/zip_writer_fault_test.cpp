// Interrupts merges and database updates at every step that writes, renames or deletes: once by
// stopping a child process right before step k (a crash or kill), once by making step k fail
// (a full disk, a refused rename). After each, Python's zipfile checks that every member that
// existed before is still complete in some finished archive, that no file under a final name
// is half written, and that the database container is never missing.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/db_update.h"
#include "engine/zip_writer.h"
#include "engine/zip_writer_io.h"
#include "tests/engine/zip_writer_testkit.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

using namespace zipw;
namespace fs = std::filesystem;

namespace
{
// Files whose names start like this may be found unreadable after an interruption; Verify holds
// files under other names to a stricter rule.
constexpr const char* kTempPrefix = ".karvo-zip-";

// One operation to interrupt. setUp lays out the files under a fresh root before the hook is
// installed, and run performs the operation, whose steps are the ones counted. Both get the root
// as an argument because they are repeated in many folders.
struct Scenario
{
    const char* name;
    std::function<void(const std::string& root)> setUp;
    std::function<void(const std::string& root)> run;
    const char* container = nullptr; // a file that must exist at every moment
    // Member data (crc32) that may vanish once the container holds the replacement (its crc32).
    std::vector<std::pair<std::string, std::string>> superseded;
};

// What the hook should do and how far it has got. As seen is raised before it is compared, step
// numbers start at 1 and a 0 never matches; a default object therefore just counts.
struct StepHook
{
    int stopAt = 0; // 1-based step; 0: never
    int failAt = 0;
    bool crash = false; // stop the process instead of failing
    int seen = 0;
};

// Called with each step about to happen. Returning 0 lets it go ahead, another value is the error
// it fails with. Just the one chosen step fails: later ones succeed, so the code's own clean-up
// after the error gets to run as well.
int Hook(ZipEffect, const std::string&, void* context)
{
    auto* h = static_cast<StepHook*>(context);
    ++h->seen;
    if (h->crash && h->seen == h->stopAt)
    {
        // Ends the process without destructors or flushing of stdio buffers, so nothing is tidied
        // up, as after a kill.
        _exit(0);
    }
    // The error alternates with the step number, so that both kinds occur in a scenario: step 4
    // fails with ENOSPC, step 5 with EIO.
    return h->seen == h->failAt ? (h->seen % 2 == 0 ? ENOSPC : EIO) : 0;
}

// The CRC in the text form that the checker's results are compared with: eight lower-case digits
// with leading zeros, so 0x1A2B becomes 00001a2b. The ninth byte holds the terminator.
std::string HexCrc(const std::string& data)
{
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", Crc(data));
    return hex;
}

// Exercise drives the fixture: it counts the steps of a scenario, records what exists beforehand,
// repeats the scenario once per interruption in a folder of its own, and hands each folder to
// Verify.
class ZipFaultTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetSettings(); }
    // Removes the hook even if a test left early; its context is a local object of the run and
    // must not be called through afterwards.
    void TearDown() override { SetZipEffectHook(nullptr, nullptr); }

    // The closing slash matters to Verify, which picks out a root's files by prefix: without it,
    // the files of stop10 would also count as those of stop1.
    std::string Root(const std::string& tag) const { return dir.Path() + tag + "/"; }

    void Prepare(const Scenario& s, const std::string& root)
    {
        fs::remove_all(root);
        fs::create_directories(root + "in");
        fs::create_directories(root + "sets");
        // Backups go inside the root, so that the check of the tree finds what was moved there.
        std::snprintf(Settings().szBackupDir, sizeof Settings().szBackupDir, "%sbackup/",
                      root.c_str());
        s.setUp(root);
    }

    // Runs the scenario in a child process that stops right before step stopAt.
    void RunStopped(const Scenario& s, const std::string& root, int stopAt)
    {
        Prepare(s, root);
        // The child works on its own copy of the memory, so its hook and counter never reach the
        // test process; just the files it leaves behind do.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            StepHook hook{stopAt, 0, true};
            SetZipEffectHook(Hook, &hook);
            s.run(root);
            // Reached when the run has fewer steps than stopAt. The child must end here, or it
            // would return into the test, run the remaining cases a second time and destroy the
            // fixture.
            _exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Both ways out of the child are normal exits. This catches one that died of a signal,
        // such as a crash in the tested code itself.
        ASSERT_TRUE(WIFEXITED(status));
    }

    // Runs in the test process, unlike the stopped run, because the operation is expected to
    // return after the failed step. The hook is taken out before the local object it points to
    // goes away.
    void RunFailing(const Scenario& s, const std::string& root, int failAt)
    {
        Prepare(s, root);
        StepHook hook{0, failAt, false};
        SetZipEffectHook(Hook, &hook);
        s.run(root);
        SetZipEffectHook(nullptr, nullptr);
    }

    // A dry run with a hook that never interferes. The interruptions rely on the operation taking
    // the same steps in the same order each time it starts from the same files.
    int CountSteps(const Scenario& s)
    {
        const std::string root = Root("count");
        Prepare(s, root);
        StepHook hook;
        SetZipEffectHook(Hook, &hook);
        s.run(root);
        SetZipEffectHook(nullptr, nullptr);
        return hook.seen;
    }

    // Checks one interrupted run against the members found before it.
    void Verify(const Scenario& s, const std::string& root, const CheckReport& report,
                const std::set<std::pair<std::string, std::string>>& before,
                const std::map<std::string, std::string>& originalBytes,
                const std::set<std::string>& notArchives)
    {
        // A file that was no archive (a damaged target) survives somewhere, byte for byte.
        for (const std::string& relative : notArchives)
        {
            // The whole tree is searched and contents are compared, not paths, because the file
            // may by now be a backup under another name.
            bool kept = false;
            for (const auto& e : fs::recursive_directory_iterator(root))
            {
                kept = kept ||
                       (e.is_regular_file() && ReadFile(e.path()) == originalBytes.at(relative));
            }
            EXPECT_TRUE(kept) << relative << " lost";
        }
        // Names are left out of the pair, so a member that was renamed by the merge still counts
        // as kept.
        std::set<std::pair<std::string, std::string>> now; // (crc, md5) in finished archives
        std::set<std::string> containerCrcs;
        for (const auto& [path, verdict] : report.verdict)
        {
            // The report covers the roots of all runs together; only this run's files may count,
            // or a member lost here would be found in another folder.
            if (!path.starts_with(root))
            {
                continue;
            }
            const std::string name = fs::path(path).filename().string();
            // A readable archive adds its members, an unreadable temporary file is passed over,
            // and an unreadable file under another name has to match an original.
            if (verdict == "OK")
            {
                for (const Checked& m : report.members.at(path))
                {
                    now.insert({m.crc, m.md5});
                    if (s.container != nullptr && path == root + s.container)
                    {
                        // Kept apart from the other archives: the update file in the in folder
                        // holds the new member from the start, so finding it just anywhere would
                        // not prove that the database has it.
                        containerCrcs.insert(m.crc);
                    }
                }
            }
            else if (!name.starts_with(kTempPrefix))
            {
                // A file under a final name that is not a readable archive must hold the
                // bytes of a file that was there before (the damaged target or its backup).
                const auto bytes = ReadFile(path);
                bool original = false;
                for (const auto& [relative, content] : originalBytes)
                {
                    original = original || bytes == content;
                }
                EXPECT_TRUE(original) << path << " is half written: " << verdict;
            }
        }
        for (const auto& member : before)
        {
            if (now.count(member) != 0)
            {
                continue;
            }
            bool replaced = false;
            for (const auto& [oldCrc, newCrc] : s.superseded)
            {
                // The old data is excused only once its replacement is in the container. If
                // karvo.kdb has neither the old nor the new member, and no other archive holds the
                // old one, the member is reported as lost.
                replaced = replaced || (member.first == oldCrc && containerCrcs.count(newCrc));
            }
            EXPECT_TRUE(replaced) << "member with crc " << member.first << " lost";
        }
        if (s.container != nullptr)
        {
            // Only presence is tested here; an unreadable container has already been compared with
            // the originals above.
            EXPECT_TRUE(Exists(root + s.container)) << "container missing";
        }
    }

    void Exercise(const Scenario& s)
    {
        SCOPED_TRACE(s.name);
        const int steps = CountSteps(s);
        // Fails the test if the hook is hardly called, in which case the loops below would
        // interrupt next to nothing.
        ASSERT_GT(steps, 3);

        // What exists before: every member of every readable archive, and every file's bytes.
        const std::string first = Root("before");
        // A prepared root on which the operation is never run, as the reference for the others.
        Prepare(s, first);
        std::map<std::string, std::string> originalBytes;
        for (const auto& e : fs::recursive_directory_iterator(first))
        {
            if (e.is_regular_file())
            {
                // Keyed by the path below the root, such as in/src.zip, since each run has another
                // root.
                originalBytes[e.path().string().substr(first.size())] = *ReadFile(e.path());
            }
        }
        std::set<std::pair<std::string, std::string>> before;
        const CheckReport firstReport = PyCheck({"--tree", first});
        std::set<std::string> notArchives;
        for (const auto& [path, verdict] : firstReport.verdict)
        {
            if (verdict != "OK")
            {
                notArchives.insert(path.substr(first.size()));
            }
        }
        for (const auto& [path, members] : firstReport.members)
        {
            for (const Checked& m : members)
            {
                before.insert({m.crc, m.md5});
            }
        }
        // With no members recorded, the search for lost ones would have nothing to look for and
        // would pass.
        ASSERT_FALSE(before.empty());

        // Every stop and every failure, plus the run that completes, checked in one go.
        std::vector<std::string> roots;
        // Stopping at step steps + 1 never happens, so that run completes and is checked as well.
        // With 10 steps this gives 11 stopped and 10 failing runs, 21 roots in all.
        for (int k = 1; k <= steps + 1; ++k)
        {
            roots.push_back(Root("stop" + std::to_string(k)));
            RunStopped(s, roots.back(), k);
            if (k <= steps)
            {
                roots.push_back(Root("fail" + std::to_string(k)));
                RunFailing(s, roots.back(), k);
            }
        }
        std::vector<std::string> args = {"--tree"};
        args.insert(args.end(), roots.begin(), roots.end());
        const CheckReport report = PyCheck(args);
        for (const std::string& root : roots)
        {
            SCOPED_TRACE(root);
            Verify(s, root, report, before, originalBytes, notArchives);
        }
        for (const std::string& root : roots)
        {
            fs::remove_all(root);
        }
    }

    TempCurrentDir dir;
    OutletRecorder outlets;
};

// Three members with distinct contents, so that each has its own checksum and the loss of one
// cannot be hidden by another.
std::vector<MemberSpec> Three()
{
    return {{"a", std::string(3000, 'a'), true}, {"bb", "second member"}, {"c", "third", true}};
}
} // namespace

TEST_F(ZipFaultTest, MergeIntoNewTargetShrinkingTheSource)
{
    Exercise({"new target, source shrinks",
              [](const std::string& root) { WriteFile(root + "in/src.zip", BuildZip(Three())); },
              [](const std::string& root)
              {
                  // Only bb is listed, so a and c must remain in the source while bb moves. The
                  // empty item ends the list, as no count is passed.
                  const ZipItem items[] = {{"bb", nullptr, 0}, {}};
                  (void)MergeZip(root + "in/src.zip", root + "sets/", "set.zip", items,
                                 MERGE_TARGET, MERGE_ONLY_LISTED);
              },
              nullptr,
              {}});
}

TEST_F(ZipFaultTest, MergeIntoExistingTargetDeletingTheSource)
{
    Exercise(
        {"existing target, source emptied",
         [](const std::string& root)
         {
             // The member that is already in the target has to survive too, although the merge
             // does not name it.
             WriteFile(root + "sets/set.zip", BuildZip({{"x", "already there", true}}));
             WriteFile(root + "in/src.zip", BuildZip(Three()));
         },
         [](const std::string& root)
         {
             // All three members are listed, which leaves the source with nothing to keep. The
             // first also gets a new name, which the check by content does not mind.
             const ZipItem items[] = {{"a", "A.bin", 0}, {"bb", nullptr, 0}, {"c", nullptr, 0}, {}};
             (void)MergeZip(root + "in/src.zip", root + "sets/", "set.zip", items,
                            MERGE_TARGET | MERGE_RENAME_LISTED,
                            MERGE_ONLY_LISTED | MERGE_RENAME_LISTED);
         },
         nullptr,
         {}});
}

TEST_F(ZipFaultTest, MergeOverDamagedTarget)
{
    Exercise({"damaged target backed up, source shrinks",
              [](const std::string& root)
              {
                  // Plain text that the checker cannot read as an archive. It is therefore
                  // recorded by its bytes, and an identical file must exist after each
                  // interruption, in place or as a backup.
                  WriteFile(root + "sets/set.zip", "damaged: no end record here");
                  WriteFile(root + "in/src.zip", BuildZip(Three()));
              },
              [](const std::string& root)
              {
                  const ZipItem items[] = {{"a", nullptr, 0}, {}};
                  (void)MergeZip(root + "in/src.zip", root + "sets/", "set.zip", items,
                                 MERGE_TARGET, MERGE_ONLY_LISTED);
              },
              nullptr,
              {}});
}

TEST_F(ZipFaultTest, DatabaseUpdate)
{
    // The two texts differ, so their checksums tell whether the container holds the old or the new
    // member.
    const std::string oldSt = "old database of the Atari ST";
    const std::string newSt = "new database of the Atari ST, longer";
    Exercise({"database update",
              [=](const std::string& root)
              {
                  WriteFile(root + "karvo.kdb",
                            BuildZip({{"Atari ST", oldSt, true}, {"Amiga", "amiga"}}));
                  // One update replaces a member and the other adds one, while Amiga is touched by
                  // neither and must stay. The update files belong to the state before as well, so
                  // their members may not get lost either.
                  WriteFile(root + "in/st.udb", BuildZip({{"Atari ST", newSt}}));
                  WriteFile(root + "in/lynx.udb", BuildZip({{"Lynx", "lynx", true}}));
              },
              [](const std::string& root)
              {
                  const std::vector<std::string> files = {root + "in/st.udb", root + "in/lynx.udb"};
                  (void)UpdateDatabase(files, root + "karvo.kdb");
              },
              "karvo.kdb",
              {{HexCrc(oldSt), HexCrc(newSt)}}});
}

TEST_F(ZipFaultTest, DatabaseUpdateOfTheOnlyMember)
{
    const std::string oldLynx = "old lynx";
    const std::string newLynx = "new lynx";
    Exercise({"database update replacing the only member",
              [=](const std::string& root)
              {
                  WriteFile(root + "karvo.kdb", BuildZip({{"Lynx", oldLynx}}));
                  WriteFile(root + "in/lynx.udb", BuildZip({{"Lynx", newLynx, true}}));
              },
              [](const std::string& root)
              {
                  // The single update replaces everything the container holds, so no old member is
                  // left to be carried over into the new one.
                  const std::vector<std::string> files = {root + "in/lynx.udb"};
                  (void)UpdateDatabase(files, root + "karvo.kdb");
              },
              "karvo.kdb",
              {}}); // the old container goes to the backup folder: nothing may vanish
}
