// Writes that run out of room part of the way. A file size limit (RLIMIT_FSIZE, in a child
// process) stands in for a full disk: a write past it fails with EFBIG after the bytes that
// fit, just as a full disk fails with ENOSPC.

#include "platform/file_ops.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "tests/support/child_process.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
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

// A run whose log cannot take another line: the first failure is said on standard error, and
// the error lines the log would have held go there too (numbered messages are shown anyway,
// once).
TEST(OutOfSpace, ARunWhoseLogIsFullSaysSoAndShowsItsErrorLines)
{
    TempFolder dir;
    const std::string log = dir.File("karvo.log");
    {
        std::ofstream(log, std::ios::binary) << "Begin rename\r\n";
    }
    // The log is at the limit; standard error goes to a pipe (which no file size limit bounds).
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const int status =
        WithSizeLimit(ReadText(log).size(),
                      [&]
                      {
                          if (::dup2(pipeFds[1], 2) < 0 || ::chdir(dir.Path().c_str()) != 0)
                          {
                              return 253;
                          }
                          LogLine(kLogMessage, "Err: Cannot write file [%s]: %s", "Reports/Acme.db",
                                  "No space left on device");
                          ReportMessage(kMsgCannotOpenFile, "in/a.zip");
                          LogLine(kLogMessage, "Err: a second line");
                          return 0;
                      });
    ::close(pipeFds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    {
        said.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(ReadText(log), "Begin rename\r\n");
    auto count = [&said](const std::string& text)
    {
        std::size_t n = 0;
        for (std::size_t at = said.find(text); at != std::string::npos;
             at = said.find(text, at + 1))
        {
            ++n;
        }
        return n;
    };
    EXPECT_EQ(count("Cannot write the log"), 1u) << said;
    EXPECT_EQ(count("Err: Cannot write file [Reports/Acme.db]: No space left on device\n"), 1u)
        << said;
    EXPECT_EQ(count("in/a.zip"), 1u) << said;
    EXPECT_EQ(count("Err: a second line\n"), 1u) << said;
}

} // namespace
