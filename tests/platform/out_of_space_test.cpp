// Writes that run out of room part of the way. A file size limit (RLIMIT_FSIZE, in a child
// process) stands in for a full disk: a write past it fails with EFBIG after the bytes that
// fit, just as a full disk fails with ENOSPC.

#include "platform/file_ops.h"
#include "tests/support/child_process.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs `work` in a child whose files cannot grow past `limit` bytes.
int WithSizeLimit(rlim_t limit, const std::function<int()>& work)
{
    return RunInChild(
        [&]
        {
            std::signal(SIGXFSZ, SIG_IGN);
            const struct rlimit size = {limit, limit};
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
            {
                return 254;
            }
            return work();
        },
        -1);
}

TEST(OutOfSpace, AnAppendThatDoesNotFitWritesNothing)
{
    TempFolder dir;
    const std::string log = dir.File("karvo.log");
    const std::string before = "Begin rename\r\nREN: a.bin\r\n";
    {
        std::ofstream(log, std::ios::binary) << before;
    }
    // Room for a few more bytes, not for the line: the line must not end half written.
    const rlim_t limit = before.size() + 10;
    const std::string line = "Err: Cannot write file [Reports/Acme_have.txt]\r\n";
    EXPECT_EQ(WithSizeLimit(limit, [&] { return AppendToFileLocked(log.c_str(), line); }), EFBIG);
    EXPECT_EQ(ReadText(log), before);
    // A line that fits is appended whole.
    EXPECT_EQ(WithSizeLimit(limit, [&] { return AppendToFileLocked(log.c_str(), "ok\r\n"); }), 0);
    EXPECT_EQ(ReadText(log), before + "ok\r\n");
}

TEST(OutOfSpace, AnAtomicWriteThatDoesNotFitKeepsTheOldFile)
{
    TempFolder dir;
    const std::string path = dir.File("Karvo.ini");
    const std::string old = "[Options]\r\nGlobalOpts=C0283\r\n";
    {
        std::ofstream(path, std::ios::binary) << old;
    }
    const std::string bigger = old + std::string(4000, ';') + "\r\n";
    EXPECT_NE(WithSizeLimit(1000, [&] { return WriteFileAtomic(path, bigger); }), 0);
    EXPECT_EQ(ReadText(path), old);
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(dir.Path()))
    {
        names.push_back(item.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Karvo.ini"}) << "a temporary was left";
}

} // namespace
