// Rebuilds of many multi-file sets killed (SIGKILL) at moments spread over a whole run: every
// member that existed before is still complete in some archive that unzip tests good, nothing
// under a final name is half written, and the next run completes every set and leaves no
// temporary.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/rebuild.h"
#include "platform/temp_file.h"
#include "tests/engine/rebuild_testkit.h"
#include "tests/support/child_process.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

using namespace rebuildkit;
namespace fs = std::filesystem;

namespace
{

constexpr int kSets = 30;

const std::vector<SetSpec>& Sets()
{
    static const std::vector<SetSpec> sets = ThreeDiskSets(kSets);
    return sets;
}

// The source archives (built once): disk 1 of every set alone, disk 2 with a member of no
// set, disk 3 alone; deflated and stored members mixed.
const std::map<std::string, std::string>& Sources()
{
    static const std::map<std::string, std::string> sources = []
    {
        std::map<std::string, std::string> out;
        for (int s = 0; s < kSets; ++s)
        {
            const std::string n = std::to_string(s);
            out["in/first" + n + ".zip"] =
                zipw::BuildZip({{"x" + n + "a.adf", SetDisk(s, 1), true}});
            out["in/rest" + n + ".zip"] =
                zipw::BuildZip({{"x" + n + "b.adf", SetDisk(s, 2), s % 2 == 0},
                                {"keep" + n + ".txt", "stays " + n}});
            out["in/sub/more" + n + ".zip"] =
                zipw::BuildZip({{"x" + n + "c.adf", SetDisk(s, 3), s % 3 != 0}});
        }
        return out;
    }();
    return sources;
}

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class RebuildKill : public ::testing::Test
{
protected:
    void SetUp() override { ResetDatabaseState(); }
    void TearDown() override { ResetDatabaseState(); }

    // A fresh home folder with the sources and the database loaded (no presence).
    void Prepare(const std::string& root)
    {
        fs::remove_all(root);
        for (const auto& [name, bytes] : Sources())
        {
            fs::create_directories(fs::path(root + name).parent_path());
            zipw::WriteFile(root + name, bytes);
        }
        SetText(Settings().szHomeDir, root);
        ASSERT_EQ(LoadSets(1, Sets()), kSets);
        Settings().dwGlobalOpts = OPT_CLEAR_HAVE | OPT_RECURSIVE;
    }

    // A whole rebuild in a child, killed after `killAfterUs` (-1: never); -1 when killed.
    static int RebuildInChild(const std::string& root, long killAfterUs)
    {
        return RunInChild(
            [&]
            {
                static_cast<void>(krv_Rebuild((root + "in/").c_str()));
                return 0;
            },
            killAfterUs);
    }

    // Every member content in the zip archives below root that unzip and Python's zipfile
    // test good (an archive under a final name that does not is a fault), and, with
    // `complete`, every set archive holding its three disks.
    void Expect(const std::string& root, bool complete)
    {
        const zipw::CheckReport report = zipw::PyCheck({"--tree", root});
        std::multiset<std::string> held;
        for (const auto& [path, verdict] : report.verdict)
        {
            const std::string name = fs::path(path).filename().string();
            if (IsTemporaryName(name) || !name.ends_with(".zip"))
            {
                continue;
            }
            std::string out;
            EXPECT_EQ(verdict, "OK") << path;
            EXPECT_EQ(RunToolCapture({"unzip", "-tqq", path}, out), 0) << path << ": " << out;
            for (const zipw::Checked& m : report.members.at(path))
            {
                held.insert(m.md5);
            }
        }
        for (int s = 0; s < kSets; ++s)
        {
            for (int d = 1; d <= 3; ++d)
            {
                EXPECT_GE(held.count(Md5Hex(SetDisk(s, d))), 1u) << "set " << s << " disk " << d;
            }
            EXPECT_GE(held.count(Md5Hex("stays " + std::to_string(s))), 1u) << "member of no set";
            if (!complete)
            {
                continue;
            }
            const std::string archive = root + kSystemFolder +
                                        StandardName(*FindEntry("Set " + std::to_string(s))) +
                                        ".zip";
            std::multiset<std::string> md5;
            if (report.members.count(archive) != 0)
            {
                for (const zipw::Checked& m : report.members.at(archive))
                {
                    md5.insert(m.md5);
                }
            }
            for (int d = 1; d <= 3; ++d)
            {
                EXPECT_EQ(md5.count(Md5Hex(SetDisk(s, d))), 1u) << archive << " disk " << d;
            }
        }
    }

    static std::vector<std::string> Temporaries(const std::string& root)
    {
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(root))
        {
            if (IsTemporaryName(item.path().filename().string()))
            {
                found.push_back(item.path().string());
            }
        }
        return found;
    }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

} // namespace

TEST_F(RebuildKill, AKilledRebuildLosesNothingAndTheNextRunCompletesEverySet)
{
    const std::string whole = m_dir.Path() + "whole/";
    const long wholeUs =
        ShortestChildRunUs([&] { Prepare(whole); },
                           [&]
                           {
                               static_cast<void>(krv_Rebuild((whole + "in/").c_str()));
                               return 0;
                           },
                           3);
    ASSERT_GT(wholeUs, 0);
    Expect(whole, true);
    EXPECT_EQ(Temporaries(whole), std::vector<std::string>{});

    constexpr int kKills = 20;
    int landed = 0;
    const std::string root = m_dir.Path() + "run/";
    for (int i = 0; i < kKills; ++i)
    {
        SCOPED_TRACE(testing::Message() << "kill " << i << " of a run of " << wholeUs << " us");
        Prepare(root);
        const long after = wholeUs * i / (kKills - 3); // the last few land after the end
        landed += RebuildInChild(root, after) == -1 ? 1 : 0;
        Expect(root, false);

        // The next run, in a later process: what the kill left under temporary names goes
        // (the forked run shares this process's start time, so the test removes them as a
        // later process does), and every set is completed.
        const std::int64_t nextRun = NowNs();
        ASSERT_EQ(RebuildInChild(root, -1), 0);
        for (const std::string& folder :
             {root + "in/", root + "in/sub/", root + kSystemFolder, root + "Reports/"})
        {
            RemoveStaleTemporaries(folder, nextRun);
        }
        Expect(root, true);
        EXPECT_EQ(Temporaries(root), std::vector<std::string>{});
        if (HasFailure())
        {
            break;
        }
    }
    EXPECT_GE(landed, kKills / 3) << "too few kills landed inside a rebuild";
}
