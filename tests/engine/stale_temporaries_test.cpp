// The temporaries an earlier, killed run left behind are removed once per folder and process,
// also when two runs on two threads place files into the same folders at once.

#include "engine/file_ops.h"

#include "core/run_context.h"
#include "tests/support/test_sinks.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// A temporary of ours as a killed run leaves it: older than this process.
void MakeStale(const std::string& path)
{
    ASSERT_TRUE(WriteFileBytes(path, {1, 2, 3}));
    const std::time_t before = std::time(nullptr) - 3600;
    const struct timespec times[2] = {{before, 0}, {before, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool Exists(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
}

size_t RemovalLines(const KeptMessages& messages)
{
    return static_cast<size_t>(std::count_if(
        messages.lines.begin(), messages.lines.end(),
        [](const std::string& line)
        { return line.find("temporary files left by an earlier run") != std::string::npos; }));
}

TEST(StaleTemporaries, TwoRunsAtOnceCleanEachFolderOnce)
{
    TempFolder dir;
    constexpr int kFolders = 48;
    std::vector<std::string> folders;
    for (int i = 0; i < kFolders; ++i)
    {
        folders.push_back(dir.File("f" + std::to_string(i)) + "/");
        ASSERT_EQ(::mkdir(folders.back().c_str(), 0777), 0);
        MakeStale(folders.back() + ".karvo-zip-old" + std::to_string(100 + i));
    }

    KeptMessages messages[2];
    std::atomic<int> ready{0};
    auto run = [&](int which)
    {
        RunContext context = RunContext::FromCurrent();
        context.options.warningLevel = 5;
        context.messages = &messages[which];
        const RunScope scope(context);
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        // One thread walks the folders forwards, the other backwards: they meet in the middle,
        // and each asks for every folder twice.
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int i = 0; i < kFolders; ++i)
                RemoveOurStaleTemporaries(folders[which == 0 ? i : kFolders - 1 - i]);
        }
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();

    for (int i = 0; i < kFolders; ++i)
        EXPECT_FALSE(Exists(folders[i] + ".karvo-zip-old" + std::to_string(100 + i))) << i;
    EXPECT_EQ(RemovalLines(messages[0]) + RemovalLines(messages[1]), size_t{kFolders})
        << "each folder is cleaned, and said so, by one of the runs only";

    // Once per process: a folder looked at before is not looked at again.
    const std::string later = folders[0] + ".karvo-copy-late01";
    MakeStale(later);
    RemoveOurStaleTemporaries(folders[0]);
    EXPECT_TRUE(Exists(later));
}

} // namespace
