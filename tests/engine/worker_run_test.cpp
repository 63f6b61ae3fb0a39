// A rename and a rebuild run on a worker thread, as a window runs them, and stopped from the
// test thread after a few files: every file is where it was or where it belongs, every archive
// passes unzip -t, and the have and miss lists say exactly what was done. Each run reads its
// files on its own thread alone, and with eight threads reading ahead (which have read every
// file by the time the stop comes: the files after the stop stay as they were all the same).

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/database.h"
#include "core/have_lists.h"
#include "core/name_builder.h"
#include "core/run_context.h"
#include "engine/rebuild.h"
#include "engine/rename.h"
#include "tests/engine/rebuild_testkit.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/test_sinks.h"
#include "ui/session.h"
#include "ui/settings.h"

using namespace rebuildkit;
using zipw::MemberSpec;
namespace fs = std::filesystem;

namespace
{

// The names listed after the head of a have or miss list.
std::set<std::string> Listed(const std::string& list)
{
    std::set<std::string> names;
    const std::size_t start = list.find("\r\n\r\n");
    if (start == std::string::npos)
    {
        return names;
    }
    std::size_t at = start + 4;
    while (at < list.size())
    {
        const std::size_t end = list.find("\r\n", at);
        names.insert(list.substr(at, end - at));
        at = end == std::string::npos ? list.size() : end + 2;
    }
    return names;
}

std::string EntryName(int position)
{
    return BuildName(krv_GetEntry(static_cast<std::size_t>(position)), NameForm{});
}

class WorkerRun : public ::testing::TestWithParam<std::uint32_t>
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_home.Path());
        Settings().iWarningLevel = 3;
        fs::create_directories(m_home.Path() + "in");
    }
    void TearDown() override { ResetDatabaseState(); }

    // The context a window would fill after loading, with the gate and the kept messages.
    RunContext Context(std::uint32_t opts)
    {
        Settings().dwGlobalOpts = opts;
        RunContext context = RunContext::FromCurrent();
        context.progress = &m_gate;
        context.messages = &m_messages;
        context.stop = &m_stop;
        context.options.workers = GetParam();
        return context;
    }

    std::string Reports() const { return m_home.Path() + "Reports/"; }

    TempCurrentDir m_home;
    StopRequest m_stop;
    GateProgress m_gate{3, m_stop};
    KeptMessages m_messages;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Threads, WorkerRun, ::testing::Values(1u, 8u));

TEST_P(WorkerRun, ARenameStoppedAfterThreeFilesMovedThoseThreeAndListsThem)
{
    constexpr int kGames = 8;
    std::vector<std::string> contents;
    std::vector<std::string> text{"Mnftr: Test", "Media: 0", "Multi: 0", "Versn: 1"};
    std::string kdb = KdbHeader("96", text);
    for (int i = 0; i < kGames; ++i)
    {
        contents.push_back(Content(100 + i, 700 + static_cast<std::size_t>(i)));
        std::vector<std::string> f(18);
        f[0] = "Game " + std::to_string(i);
        f.insert(f.end(), {"0", "0", ""});
        f.insert(f.end(), {CrcHex(contents[static_cast<std::size_t>(i)]),
                           std::to_string(contents[static_cast<std::size_t>(i)].size()), "0",
                           "game.bin", "-"});
        kdb += RecordLine(f) + "\r\n";
        m_home.Write("in/" + std::to_string(i) + ".bin", contents[static_cast<std::size_t>(i)]);
    }
    WriteStoredZip("karvo.kdb", {{"Test Sys", kdb}});
    Settings().dwGlobalOpts = OPT_MAKE_LISTS;
    ASSERT_EQ(krv_LoadData(1, true), kGames);
    const std::string system = Settings().szSystemDir;

    RunContext context = Context(OPT_SCAN_RENAMES | OPT_PROGRESS | OPT_MAKE_LISTS);
    const std::string in = m_home.Path() + "in/";
    RenameCounts counts;
    std::thread worker([&] { counts = RenameFolder(context, in.c_str()); });
    m_gate.StopAtThePause();
    worker.join();

    EXPECT_EQ(counts.end, RunEnd::Stopped);
    EXPECT_EQ(counts.files, 3u);
    EXPECT_EQ(counts.renamed, 3u);
    EXPECT_EQ(counts.skipped, 5u);
    EXPECT_EQ(m_gate.Total(), static_cast<std::uint64_t>(kGames));
    std::set<std::string> have;
    std::set<std::string> missing;
    for (int i = 0; i < kGames; ++i)
    {
        SCOPED_TRACE(i);
        const std::string source = "in/" + std::to_string(i) + ".bin";
        const std::string placed = system + EntryName(i) + ".bin";
        const bool moved = !m_home.Exists(source);
        EXPECT_NE(moved, !fs::exists(placed))
            << "exactly one copy, where it was or where it belongs";
        EXPECT_EQ(m_home.Read(moved ? placed : source), contents[static_cast<std::size_t>(i)]);
        EXPECT_EQ(moved, i < 3) << "the walk's order: the first three files";
        (moved ? have : missing).insert(EntryName(i));
    }
    EXPECT_EQ(Listed(m_home.Read(ListPath(Reports(), "Test Sys", "_have.txt"))), have);
    EXPECT_EQ(Listed(m_home.Read(ListPath(Reports(), "Test Sys", "_miss.txt"))), missing);
    EXPECT_TRUE(m_messages.messages.empty());
    // The run read its own copy of the options: the settings may change meanwhile.
    EXPECT_EQ(Settings().dwGlobalOpts, OPT_SCAN_RENAMES | OPT_PROGRESS | OPT_MAKE_LISTS);
}

TEST_P(WorkerRun, ARebuildStoppedAfterThreeArchivesBuiltThoseSetsAndListsThem)
{
    std::vector<SetSpec> sets;
    for (int i = 0; i < 6; ++i)
    {
        const std::string n = std::to_string(i);
        sets.push_back({"Set " + n,
                        {{"s" + n + "a.adf", Content(200 + i, 3000)},
                         {"s" + n + "b.adf", Content(300 + i, 2000)}}});
    }
    Settings().dwGlobalOpts = OPT_MAKE_LISTS;
    ASSERT_EQ(LoadSets(1, sets), 6);
    // One archive per set, members in the other order, each a complete set.
    std::vector<std::string> archives;
    for (int i = 0; i < 6; ++i)
    {
        const SetSpec& set = sets[static_cast<std::size_t>(i)];
        archives.push_back(m_home.Path() + "in/" + std::to_string(i) + ".zip");
        zipw::WriteFile(archives.back(),
                        zipw::BuildZip({MemberSpec{set.files[1].name, set.files[1].data, true},
                                        MemberSpec{set.files[0].name, set.files[0].data, false}}));
    }
    std::vector<std::string> bytes;
    for (const std::string& path : archives)
    {
        bytes.push_back(*zipw::ReadFile(path));
    }

    RunContext context = Context(OPT_PROGRESS | OPT_MAKE_LISTS);
    const std::string in = m_home.Path() + "in/";
    RebuildCounts counts;
    std::thread worker([&] { counts = RebuildFolder(context, in.c_str()); });
    m_gate.StopAtThePause();
    worker.join();

    EXPECT_EQ(counts.end, RunEnd::Stopped);
    EXPECT_EQ(counts.archives, 3u);
    EXPECT_EQ(counts.moved, 6u);
    EXPECT_EQ(counts.completed, 3u);
    EXPECT_EQ(counts.skipped, 3u);
    std::set<std::string> have;
    std::set<std::string> missing;
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE(i);
        const DbEntry* e = FindEntry("Set " + std::to_string(i));
        ASSERT_NE(e, nullptr);
        const std::string name = StandardName(*e);
        const std::string target = m_home.Path() + kSystemFolder + name + ".zip";
        if (i < 3)
        {
            EXPECT_FALSE(fs::exists(archives[static_cast<std::size_t>(i)]))
                << "emptied and removed";
            ASSERT_TRUE(fs::exists(target));
            EXPECT_TRUE(UnzipAccepts(target));
            EXPECT_EQ(Members(target).size(), 2u);
            have.insert(name);
        }
        else
        {
            EXPECT_FALSE(fs::exists(target));
            EXPECT_EQ(zipw::ReadFile(archives[static_cast<std::size_t>(i)]),
                      bytes[static_cast<std::size_t>(i)])
                << "an archive the run did not reach is as it was";
            EXPECT_TRUE(UnzipAccepts(archives[static_cast<std::size_t>(i)]));
            missing.insert(name);
        }
    }
    EXPECT_EQ(Listed(m_home.Read(ListPath(Reports(), kMember, "_have.txt"))), have);
    EXPECT_EQ(Listed(m_home.Read(ListPath(Reports(), kMember, "_miss.txt"))), missing);
    EXPECT_TRUE(m_messages.messages.empty());
}

namespace
{
// Progress of the worker that holds the run halfway through the first large file it reads until
// the test thread has asked the run to stop, and keeps every call after that.
class HalfwayGate final : public ProgressSink
{
public:
    explicit HalfwayGate(StopRequest& stop) : m_stop(stop) {}

    void Advance(std::uint64_t steps) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_files += steps;
        calls.push_back("advance " + std::to_string(m_files));
    }
    void Reading(std::uint64_t done, std::uint64_t total) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++readings;
        if (m_reached)
        {
            if (done == total)
                calls.push_back("read whole");
            return;
        }
        if (done >= total / 2)
        {
            calls.push_back("halfway");
            m_reached = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_stop.Requested(); });
        }
    }

    // On the test thread: waits until the run is halfway through the file, asks it to stop.
    void StopHalfway()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_reached; });
        m_stop.Request();
        m_changed.notify_all();
    }

    std::vector<std::string> calls;
    int readings = 0;

private:
    StopRequest& m_stop;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_files = 0;
    bool m_reached = false;
};
} // namespace

// A stop asked while a large file is read ends the run after that file, never inside it: the file
// is read to its end, identified and moved whole, the files after it stay.
TEST_P(WorkerRun, AStopWhileALargeFileIsReadEndsTheRunAfterThatFile)
{
    if (GetParam() != 1)
        GTEST_SKIP() << "files read ahead on worker threads report no progress of their own";
    const std::vector<std::string> contents = {Content(1, 900), Content(2, std::size_t(64) << 20),
                                               Content(3, 800), Content(4, 700)};
    std::string kdb = KdbHeader("96", {"Mnftr: Test", "Media: 0", "Multi: 0", "Versn: 1"});
    for (std::size_t i = 0; i < contents.size(); ++i)
    {
        std::vector<std::string> f(18);
        f[0] = "Game " + std::to_string(i);
        f.insert(f.end(), {"0", "0", "", CrcHex(contents[i]), std::to_string(contents[i].size()),
                           "0", "game.bin", "-"});
        kdb += RecordLine(f) + "\r\n";
        m_home.Write("in/" + std::to_string(i) + ".bin", contents[i]);
    }
    WriteStoredZip("karvo.kdb", {{"Test Sys", kdb}});
    Settings().dwGlobalOpts = OPT_MAKE_LISTS;
    ASSERT_EQ(krv_LoadData(1, true), 4);
    const std::string system = Settings().szSystemDir;

    HalfwayGate gate(m_stop);
    RunContext context = Context(OPT_SCAN_RENAMES | OPT_PROGRESS | OPT_MAKE_LISTS);
    context.progress = &gate;
    const std::string in = m_home.Path() + "in/";
    RenameCounts counts;
    std::thread worker([&] { counts = RenameFolder(context, in.c_str()); });
    gate.StopHalfway();
    worker.join();

    // The progress moved inside the large file; after the stop the file was read to its end.
    EXPECT_GE(gate.readings, 32);
    ASSERT_GE(gate.calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(gate.calls.begin(), gate.calls.begin() + 4),
              (std::vector<std::string>{"advance 1", "halfway", "read whole", "advance 2"}));
    EXPECT_EQ(counts.end, RunEnd::Stopped);
    EXPECT_EQ(counts.files, 2u);
    EXPECT_EQ(counts.renamed, 2u);
    EXPECT_EQ(counts.skipped, 2u);
    for (std::size_t i = 0; i < contents.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::string source = "in/" + std::to_string(i) + ".bin";
        const std::string placed = system + EntryName(static_cast<int>(i)) + ".bin";
        EXPECT_EQ(m_home.Read(i < 2 ? placed : source), contents[i]);
        EXPECT_EQ(m_home.Exists(source), i >= 2);
        EXPECT_EQ(fs::exists(placed), i < 2);
    }
    const std::set<std::string> have = {EntryName(0), EntryName(1)};
    EXPECT_EQ(Listed(m_home.Read(ListPath(Reports(), "Test Sys", "_have.txt"))), have);
}
