/*
 * Finds and runs outside programs for tests, and offers a temporary folder and whole-file byte
 * access for their input and results. RunTool and RunToolCapture differ in where the output goes:
 * each prepares the descriptor set-up, and SpawnAndWait starts the program, destroys that set-up
 * and turns the wait result into one status.
 */
#include "tests/support/tool_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

std::string FindTool(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        // An empty element of PATH means the current directory: "/bin::/usr/bin" gives "/bin", "."
        // and "/usr/bin".
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
        {
            return candidate;
        }
    }
    return {};
}

namespace
{
// Starts argv with the given descriptor set-up and waits for it; the status as RunTool returns
// it. whileRunning (when given) runs after the start, before the wait.
template <typename WhileRunning>
int SpawnAndWait(const std::vector<std::string>& argv, posix_spawn_file_actions_t& actions,
                 WhileRunning whileRunning)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
    {
        // The spawn interface wants non-const pointers. They point into argv, which outlives the
        // call.
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This runs even when the start failed, because the capturing caller closes its pipe ends
    // here. With no child holding the write end, its read loop then ends at once.
    whileRunning();
    if (started != 0)
    {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    {
        return -1;
    }
    // 127 is the customary status for a program that could not be executed, so a tool that really
    // exits with 127 is reported as -1 too.
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}
} // namespace

int RunTool(const std::vector<std::string>& argv, const std::string& outputFile)
{
    if (argv.empty())
    {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outputFile.empty())
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    else
    {
        // An existing output file is emptied first, so nothing from an earlier run stays behind a
        // shorter result.
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    return SpawnAndWait(argv, actions, [] {});
}

int RunToolCapture(const std::vector<std::string>& argv, std::string& output)
{
    output.clear();
    int pipeFds[2];
    // The empty check comes first, so no pipe is opened for a call that cannot run anything.
    if (argv.empty() || ::pipe2(pipeFds, O_CLOEXEC) != 0)
    {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Both streams share one pipe, which keeps their pieces in the order in which they were
    // written.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    // The parent closes its write end before reading, or the loop would wait forever for an end of
    // the data.
    return SpawnAndWait(argv, actions,
                        [&]
                        {
                            ::close(pipeFds[1]);
                            char buffer[4096];
                            ssize_t n = 0;
                            // The pipe is drained before the wait. A tool that writes more than
                            // the pipe can hold would otherwise block, and waitpid would never
                            // return.
                            while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
                            {
                                output.append(buffer, static_cast<std::size_t>(n));
                            }
                            ::close(pipeFds[0]);
                        });
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "karvo-test-XXXXXX").string();
    // When the folder cannot be made the path stays empty, and the destructor uses that to remove
    // nothing.
    if (mkdtemp(pattern.data()) != nullptr)
    {
        m_path = pattern;
    }
}

TempFolder::~TempFolder()
{
    if (!m_path.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
}

bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>());
}
