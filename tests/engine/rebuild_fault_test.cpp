// Interrupts a whole rebuild at every step that creates, writes, renames or deletes a file or
// makes a folder: once by stopping a child process right before step k (a crash or a kill),
// once by making step k fail (a full disk, a refused rename, a folder that cannot be made) and
// letting the run go on. After each, Python's zipfile checks that every member that existed
// before is complete in some finished archive and that nothing under a final name is half
// written; after a failed step, every file the presence state claims is in its set archive.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/database.h"
#include "engine/rebuild.h"
#include "engine/zip_writer_io.h"
#include "platform/file_ops.h"
#include "tests/engine/rebuild_testkit.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

using namespace rebuildkit;
namespace fs = std::filesystem;

namespace
{
const std::string A1 = Content(31, 6000);
const std::string A2 = Content(32, 5000);
const std::string B1 = Content(33, 4000);
const std::string B2 = Content(34, 3000);
const std::string G = Content(35, 2000);
const std::string U = Content(36, 1000);

const std::vector<SetSpec> s_sets = {
    {"Alpha", {{"alpha1.adf", A1}, {"alpha2.adf", A2}}},
    {"Beta", {{"beta1.adf", B1}, {".adf", B2}}},
    {"Gamma", {{"gamma.adf", G}}},
};

const std::string s_damaged = "this set archive is damaged: no end record anywhere";

struct StepHook
{
    int stopAt = 0; // 1-based step that stops the process; 0: none
    int failAt = 0; // 1-based step that fails; 0: none
    int seen = 0;

    int Step()
    {
        ++seen;
        if (seen == stopAt)
        {
            _exit(0);
        }
        return seen == failAt ? (seen % 2 == 0 ? ENOSPC : EIO) : 0;
    }
};

StepHook* s_hook = nullptr;

int ZipStep(ZipEffect, const std::string&, void*)
{
    return s_hook->Step();
}

int MakeFolderStep(const char* path)
{
    const int err = s_hook->Step();
    return err != 0 ? err : PlatformMakeFolder(path);
}

void Install(StepHook* hook)
{
    s_hook = hook;
    SetZipEffectHook(hook != nullptr ? ZipStep : nullptr, nullptr);
    FileOps().makeFolder = hook != nullptr ? MakeFolderStep : DefaultFileOps().makeFolder;
}

// A member found by Python's zipfile: CRC32 and MD5 of its data.
using Found = std::pair<std::string, std::string>;

// A file the presence state claimed after a run: the set archive must hold its CRC32.
struct Claim
{
    std::string archive;
    std::string crc;
    std::string what;
};

class RebuildFault : public ::testing::TestWithParam<std::uint32_t>
{
protected:
    void SetUp() override { ResetDatabaseState(); }
    void TearDown() override
    {
        Install(nullptr);
        ResetDatabaseState();
    }

    // Every run has its own home folder below the test's folder (the set folder, the backup
    // folder and the reports follow it), so that one Python run checks them all at the end.
    std::string Root(const std::string& tag) const { return m_dir.Path() + tag + "/"; }

    // Fresh folders and a freshly loaded database (no presence) for a run in root.
    void Prepare(const std::string& root)
    {
        Install(nullptr);
        fs::remove_all(root);
        SetText(Settings().szHomeDir, root);
        ASSERT_EQ(LoadSets(1, s_sets), 3);
        ASSERT_EQ(std::string(Settings().szSystemDir), root + kSystemFolder);
        Settings().dwGlobalOpts = OPT_CLEAR_HAVE | GetParam();
        auto zip = [&root](const std::string& relative, const std::vector<zipw::MemberSpec>& m)
        {
            fs::create_directories(fs::path(root + relative).parent_path());
            zipw::WriteFile(root + relative, zipw::BuildZip(m));
        };
        // a.zip gives one member to each of two new sets and keeps its unknown member;
        // b.zip completes both sets and goes; c.zip replaces a damaged set archive.
        zip("in/a.zip", {{"a1.adf", A1, true}, {"u.txt", U}, {"b1.adf", B1, false, true}});
        zip("in/b.zip", {{"a2.adf", A2, true, true}, {"b2.adf", B2, true}});
        zip("in/c.zip", {{"g.adf", G}});
        fs::create_directories(root + kSystemFolder);
        zipw::WriteFile(root + kSystemFolder + StandardName(*FindEntry("Gamma")) + ".zip",
                        s_damaged);
    }

    static void RunRebuild(const std::string& root)
    {
        static_cast<void>(krv_Rebuild((root + "in/").c_str()));
    }

    // Notes what the presence state claims now; nHave must count the files marked present.
    void NoteClaims(const std::string& root, const std::string& run)
    {
        for (const SetSpec& set : s_sets)
        {
            const DbEntry* e = FindEntry(set.title);
            ASSERT_NE(e, nullptr);
            unsigned have = 0;
            for (std::uint32_t j = 0; j < e->nFiles; ++j)
            {
                if (e->pFiles[j].bHave != 0)
                {
                    ++have;
                    m_claims.push_back({root + kSystemFolder + StandardName(*e) + ".zip",
                                        CrcHex(set.files[j].data),
                                        run + ": " + set.title + " file " + std::to_string(j)});
                }
            }
            EXPECT_EQ(e->nHave, have) << run << ": " << set.title;
        }
    }

    // Every member that existed before is in some finished archive below root; every file under
    // a final name is a finished archive or the damaged set archive that was there before.
    void VerifyNothingLost(const std::string& root, const zipw::CheckReport& report,
                           const std::set<Found>& before)
    {
        std::set<Found> now;
        bool damagedKept = false;
        for (const auto& [path, verdict] : report.verdict)
        {
            if (!path.starts_with(root))
            {
                continue;
            }
            if (verdict == "OK")
            {
                for (const zipw::Checked& m : report.members.at(path))
                {
                    now.insert({m.crc, m.md5});
                }
                continue;
            }
            const std::string name = fs::path(path).filename().string();
            const bool temporary = name.starts_with(".karvo-zip-");
            const bool damaged = zipw::ReadFile(path) == s_damaged;
            const bool report_or_log = !name.ends_with(".zip");
            damagedKept = damagedKept || damaged;
            EXPECT_TRUE(temporary || damaged || report_or_log)
                << path << " is half written: " << verdict;
        }
        for (const Found& member : before)
        {
            EXPECT_EQ(now.count(member), 1u)
                << root << ": member with crc " << member.first << " lost";
        }
        EXPECT_TRUE(damagedKept) << root << ": the damaged set archive is gone";
    }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
    std::vector<Claim> m_claims;
};
} // namespace

TEST_P(RebuildFault, EveryMemberSurvivesEveryInterruption)
{
    // The full run: its steps are counted, and it rebuilds every set.
    Prepare(Root("full"));
    StepHook counter;
    Install(&counter);
    RunRebuild(Root("full"));
    Install(nullptr);
    const int steps = counter.seen;
    ASSERT_GT(steps, 10);
    for (const SetSpec& set : s_sets)
    {
        EXPECT_EQ(FindEntry(set.title)->nHave, set.files.size()) << set.title << " not rebuilt";
    }
    NoteClaims(Root("full"), "full run");
    Prepare(Root("before"));

    std::vector<std::string> roots = {Root("full")};
    for (int k = 1; k <= steps; ++k)
    {
        SCOPED_TRACE(testing::Message() << "step " << k << " of " << steps);
        const std::string stopped = Root("stop" + std::to_string(k));
        Prepare(stopped);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
        {
            StepHook hook;
            hook.stopAt = k;
            Install(&hook);
            RunRebuild(stopped);
            _exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));

        const std::string failed = Root("fail" + std::to_string(k));
        Prepare(failed);
        StepHook hook;
        hook.failAt = k;
        Install(&hook);
        RunRebuild(failed);
        Install(nullptr);
        NoteClaims(failed, "step " + std::to_string(k) + " failed");
        roots.push_back(stopped);
        roots.push_back(failed);
    }

    const zipw::CheckReport report = zipw::PyCheck({"--tree", m_dir.Path()});
    std::set<Found> before;
    for (const auto& [path, members] : report.members)
    {
        if (path.starts_with(Root("before")) && report.Ok(path))
        {
            for (const zipw::Checked& m : members)
            {
                before.insert({m.crc, m.md5});
            }
        }
    }
    ASSERT_EQ(before.size(), 6u);
    for (const std::string& root : roots)
    {
        SCOPED_TRACE(root);
        VerifyNothingLost(root, report, before);
    }
    for (const Claim& claim : m_claims)
    {
        bool there = false;
        if (report.Ok(claim.archive))
        {
            for (const zipw::Checked& m : report.members.at(claim.archive))
            {
                there = there || m.crc == claim.crc;
            }
        }
        EXPECT_TRUE(there) << claim.what << " claimed present but not in " << claim.archive;
    }
}

std::string NamingName(const ::testing::TestParamInfo<std::uint32_t>& param)
{
    return param.param == 0 ? "Kept" : param.param == OPT_ZIPNAME_FULL ? "Full" : "Short";
}

INSTANTIATE_TEST_SUITE_P(Naming, RebuildFault,
                         ::testing::Values(0u, OPT_ZIPNAME_FULL, OPT_ZIPNAME_SHORT), NamingName);
