// Database updates killed (SIGKILL) at many moments: the container is always there and whole,
// every member holds its old or its new content, an update file goes only once its member is
// in the container, and a later update run merges what is left and leaves no temporary.

#include "engine/db_update.h"

#include "fileaccess/md5.h"
#include "platform/temp_file.h"
#include "tests/engine/zip_writer_testkit.h"
#include "tests/support/child_process.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/tool_runner.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;
using namespace zipw;

namespace
{

// Member content that deflates a little: `size` bytes from a seed.
std::string Payload(int seed, std::size_t size)
{
    std::string out(size, '\0');
    std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(seed + 7);
    for (std::size_t i = 0; i < size; ++i)
    {
        x = x * 1103515245u + 12345u;
        out[i] = static_cast<char>(i % 5 == 0 ? x >> 24 : 'a' + (x >> 29));
    }
    return out;
}

constexpr int kSystems = 6;
constexpr std::size_t kMemberSize = 1u << 20;

std::string SystemName(int k)
{
    return "System " + std::to_string(k);
}

struct UpdateFile
{
    std::string file;   // name in the folder
    std::string member; // the member it brings
    std::string data;
};

const std::vector<UpdateFile>& Updates()
{
    static const std::vector<UpdateFile> updates = {
        {"one.udb", SystemName(1), Payload(101, kMemberSize)},
        {"four.udb", SystemName(4), Payload(104, kMemberSize / 2)},
        {"new.udb", "System New", Payload(199, kMemberSize)},
    };
    return updates;
}

std::string OldData(int k)
{
    return Payload(k, kMemberSize);
}

std::string Md5Of(const std::string& data)
{
    std::uint8_t digest[Md5::kDigestSize];
    Md5Digest(data.data(), data.size(), digest);
    std::string hex;
    for (const std::uint8_t b : digest)
    {
        hex += "0123456789abcdef"[b >> 4];
        hex += "0123456789abcdef"[b & 15];
    }
    return hex;
}

// The container and the update files as the user has them (built once).
const std::map<std::string, std::string>& Files()
{
    static const std::map<std::string, std::string> files = []
    {
        std::map<std::string, std::string> out;
        std::vector<MemberSpec> members;
        for (int k = 0; k < kSystems; ++k)
        {
            members.emplace_back(SystemName(k), OldData(k), k % 2 == 0);
        }
        out["karvo.kdb"] = BuildZip(members);
        for (const UpdateFile& u : Updates())
        {
            out[u.file] = BuildZip({{u.member, u.data, true}, {"ignored", "not taken"}});
        }
        return out;
    }();
    return files;
}

// The folder of one run.
void Prepare(const std::string& folder)
{
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const auto& [name, bytes] : Files())
    {
        WriteFile(folder + name, bytes);
    }
}

// The update of whatever update files are in the folder: 0 when every one was merged.
int UpdateHere(const std::string& folder, bool anonymous)
{
    AllowAnonymousTemporaries(anonymous);
    std::vector<std::string> files;
    for (const UpdateFile& u : Updates())
    {
        if (fs::exists(folder + u.file))
        {
            files.push_back(folder + u.file);
        }
    }
    RunContext context = RunContext::FromCurrent();
    const UpdateCounts counts = UpdateDatabase(context, files, folder + "karvo.kdb");
    return counts.failed == 0 && counts.merged == files.size() ? 0 : 1;
}

// The same in a child, killed after `killAfterUs` (-1: never); -1 when it was killed.
int UpdateInChild(const std::string& folder, long killAfterUs, bool anonymous)
{
    return RunInChild([&] { return UpdateHere(folder, anonymous); }, killAfterUs);
}

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

class UpdateKill : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ResetSettings();
        std::snprintf(Settings().szBackupDir, sizeof Settings().szBackupDir, "%sbackup/",
                      m_dir.Path().c_str());
        for (int k = 0; k < kSystems; ++k)
        {
            m_md5[SystemName(k)].insert(Md5Of(OldData(k)));
        }
        for (const UpdateFile& u : Updates())
        {
            m_md5[u.member].insert(Md5Of(u.data));
            m_updateMd5[u.file] = Md5Of(u.data);
        }
    }
    void TearDown() override
    {
        AllowAnonymousTemporaries(true);
        ResetSettings();
    }

    // What a kill left in `folder`, checked against Python's reading of the container.
    void CheckKilled(const std::string& folder, const CheckReport& report)
    {
        SCOPED_TRACE(folder);
        const std::string kdb = folder + "karvo.kdb";
        ASSERT_TRUE(report.Ok(kdb)) << "the container is not whole: " << report.verdict.at(kdb);
        std::map<std::string, std::string> held; // member -> md5
        for (const Checked& m : report.members.at(kdb))
        {
            EXPECT_TRUE(held.emplace(m.name, m.md5).second) << "two members " << m.name;
            ASSERT_TRUE(m_md5.count(m.name)) << "a member nobody gave: " << m.name;
            EXPECT_TRUE(m_md5[m.name].count(m.md5)) << m.name << " holds neither old nor new data";
        }
        for (int k = 0; k < kSystems; ++k)
        {
            EXPECT_TRUE(held.count(SystemName(k))) << SystemName(k) << " went from the container";
        }
        for (const UpdateFile& u : Updates())
        {
            const bool merged = held.count(u.member) && held[u.member] == m_updateMd5[u.file];
            if (Exists(folder + u.file))
            {
                EXPECT_TRUE(report.Ok(folder + u.file)) << u.file << " is damaged";
            }
            else
            {
                EXPECT_TRUE(merged) << u.file << " went before its member was in the container";
            }
        }
        for (const auto& item : fs::directory_iterator(folder))
        {
            const std::string name = item.path().filename().string();
            const bool known = name == "karvo.kdb" || name == "backup" || IsTemporaryName(name) ||
                               name == "one.udb" || name == "four.udb" || name == "new.udb";
            EXPECT_TRUE(known) << "a file of no run: " << name;
        }
    }

    // After the next whole run: every update in, nothing else left.
    void CheckFinished(const std::string& folder, const CheckReport& report)
    {
        SCOPED_TRACE(folder);
        const std::string kdb = folder + "karvo.kdb";
        ASSERT_TRUE(report.Ok(kdb)) << report.verdict.at(kdb);
        std::map<std::string, std::string> held;
        for (const Checked& m : report.members.at(kdb))
        {
            held[m.name] = m.md5;
        }
        EXPECT_EQ(held.size(), kSystems + 1u);
        for (const UpdateFile& u : Updates())
        {
            EXPECT_EQ(held[u.member], m_updateMd5[u.file]) << u.member;
        }
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(folder))
        {
            names.push_back(item.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"karvo.kdb"});
    }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
    std::map<std::string, std::set<std::string>> m_md5; // member -> md5 of each allowed content
    std::map<std::string, std::string> m_updateMd5;     // update file -> md5 of its member
};

TEST_P(UpdateKill, AKilledUpdateLosesNothingAndTheNextRunMergesTheRest)
{
    const bool anonymous = GetParam();
    const std::string root = m_dir.Path();

    // One whole run, to spread the kills over its length.
    const std::string whole = root + "whole/";
    const long wholeUs = ShortestChildRunUs([&] { Prepare(whole); },
                                            [&] { return UpdateHere(whole, anonymous); }, 3);
    ASSERT_GT(wholeUs, 0);

    constexpr int kKills = 30;
    int landed = 0;
    std::vector<std::string> killed;
    std::vector<std::string> finished = {whole};
    for (int i = 0; i < kKills; ++i)
    {
        SCOPED_TRACE(i);
        const std::string folder = root + "k" + std::to_string(i) + "/";
        Prepare(folder);
        const long after = wholeUs * i / (kKills - 4); // the last few land after the end
        if (UpdateInChild(folder, after, anonymous) == -1)
        {
            ++landed;
        }
        // What the kill left, kept for the check; then the next run in the same folder.
        const std::string copy = root + "k" + std::to_string(i) + "-killed/";
        fs::copy(folder, copy, fs::copy_options::recursive);
        killed.push_back(copy);
        const std::int64_t nextRun = NowNs();
        ASSERT_EQ(UpdateInChild(folder, -1, anonymous), 0) << "the next run did not finish";
        // A later process removes what the killed one left under a temporary name (the forked
        // run above shares this process's start time, so it counts them as its own).
        RemoveStaleTemporaries(folder, nextRun);
        finished.push_back(folder);
    }
    EXPECT_GE(landed, kKills / 3) << "too few kills landed inside an update";

    const CheckReport report = PyCheck({"--tree", root});
    for (const std::string& folder : killed)
    {
        CheckKilled(folder, report);
    }
    for (const std::string& folder : finished)
    {
        CheckFinished(folder, report);
    }
}

INSTANTIATE_TEST_SUITE_P(Temporaries, UpdateKill, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param)
                         { return param.param ? "Anonymous" : "Named"; });

} // namespace

namespace
{

// An update on a disk with too little room (a file size limit below the new container's size
// stands in for it, in a child): the merge fails with its message, the container and the
// update file stay as they were, no temporary is left, and with room again it is merged.
TEST(UpdateOutOfSpace, TheContainerAndTheUpdateStayAsTheyWere)
{
    TempCurrentDir dir;
    OutletRecorder outlets;
    ResetSettings();
    const std::string folder = dir.Path();
    Prepare(folder);
    const std::vector<std::string> files = {folder + "new.udb"};
    const rlim_t limit = Files().at("karvo.kdb").size(); // the new container is larger
    const int status = RunInChild(
        [&]
        {
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit size = {limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            {
                return 254;
            }
            RunContext context = RunContext::FromCurrent();
            const UpdateCounts counts = UpdateDatabase(context, files, folder + "karvo.kdb");
            return counts.merged == 0 && counts.failed == 1 ? 0 : 1;
        },
        -1);
    EXPECT_EQ(status, 0) << "the update was not counted as failed";
    for (const auto& [name, bytes] : Files())
    {
        EXPECT_EQ(ReadFile(folder + name), bytes) << name << " changed";
    }
    for (const auto& item : fs::directory_iterator(folder))
    {
        EXPECT_FALSE(IsTemporaryName(item.path().filename().string())) << item.path();
    }
    RunContext context = RunContext::FromCurrent();
    EXPECT_EQ(UpdateDatabase(context, files, folder + "karvo.kdb").merged, 1u);
    EXPECT_FALSE(Exists(folder + "new.udb"));
    ResetSettings();
}

} // namespace
