/*
 * Starts programs with posix_spawn under a small environment of their own and, in the Run
 * functions, gathers their output and exit status. Start connects the standard streams to pipes or
 * a pseudo-terminal and passes the file actions to Spawn, which launches the program and destroys
 * them. Collect then polls both streams into a ProgramRun and reaps the child; on a terminal, its
 * callback watches the error text for a prompt and types the answer. StartProgram leaves Collect
 * out and gives back only the process id.
 */
#include "tests/support/program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace
{

// Starts from PATH, HOME and a fixed LC_ALL, so other variables of the test process do not reach
// the program. Each extra item, written as NAME=value, replaces an earlier one of that name;
// "LC_ALL=" with nothing after it just removes the variable.
std::vector<std::string> Environment(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
    const char* home = std::getenv("HOME");
    env.push_back(std::string("HOME=") + (home != nullptr ? home : "/"));
    env.emplace_back("LC_ALL=C");
    for (const std::string& item : extra)
    {
        const std::size_t eq = item.find('=');
        // The name keeps its "=", so that "HOME=" does not match a variable such as HOMEDIR.
        const std::string name = item.substr(0, eq + 1);
        for (auto it = env.begin(); it != env.end();)
        {
            it = it->compare(0, name.size(), name) == 0 ? env.erase(it) : it + 1;
        }
        if (eq + 1 < item.size())
        {
            env.push_back(item);
        }
    }
    return env;
}

// Builds the null-terminated array that posix_spawn expects. The pointers lead into the strings
// themselves, so `texts` must outlive the result and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
    {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

// Owns both ends of a pipe; -1 marks an end that is closed, so closing twice does nothing. With
// O_CLOEXEC the program inherits only the copies made by dup2, which do not carry that flag.
struct Pipe
{
    int fd[2] = {-1, -1};
    Pipe() { (void)::pipe2(fd, O_CLOEXEC); }
    ~Pipe()
    {
        CloseRead();
        CloseWrite();
    }
    void CloseRead()
    {
        if (fd[0] >= 0)
        {
            ::close(fd[0]);
            fd[0] = -1;
        }
    }
    void CloseWrite()
    {
        if (fd[1] >= 0)
        {
            ::close(fd[1]);
            fd[1] = -1;
        }
    }
};

// Starts `program` in `folder` with the file actions set up by `actions`, which are destroyed.
// Returns the process id or -1.
int Spawn(const std::string& program, const std::vector<std::string>& args,
          const std::string& folder, const std::vector<std::string>& environment,
          posix_spawn_file_actions_t& actions)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = Environment(environment);
    std::vector<char*> argp = Pointers(argv);
    std::vector<char*> envp = Pointers(env);
    // File actions run in the order they were added, so the change of folder comes after the
    // opens: relative stream paths count from the caller's folder, but a relative program path
    // counts from `folder`.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int started =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

// Starts the program; stdin from `stdinPath`, standard error to `stderrPath` when that is not
// empty, else into `err`. Returns the process id or -1.
int Start(const std::string& program, const std::vector<std::string>& args,
          const std::string& folder, const std::vector<std::string>& environment,
          const std::string& stdinPath, const std::string& stderrPath, Pipe& out, Pipe& err)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    if (stderrPath.empty())
    {
        posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    }
    else
    {
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_RDWR, 0);
    }
    const int pid = Spawn(program, args, folder, environment, actions);
    // The parent has to give up its write ends, or the pipes would never report end of file and
    // Collect would wait until its deadline.
    out.CloseWrite();
    err.CloseWrite();
    return pid;
}

// Collects both outputs until the program closes them; calls `onErr` after every piece of
// standard error. Kills the program after 30 seconds.
void Collect(int pid, Pipe& out, int errFd, ProgramRun& run, const std::function<void()>& onErr)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            ::kill(pid, SIGKILL);
            break;
        }
        // poll ignores a negative descriptor, so a stream that has ended drops out while the other
        // is still read.
        pollfd fds[2] = {{outOpen ? out.fd[0] : -1, POLLIN, 0}, {errOpen ? errFd : -1, POLLIN, 0}};
        // After a timeout or an interrupted call the loop goes round again and works out the time
        // left afresh.
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0)
        {
            continue;
        }
        char buffer[4096];
        // A hang-up can come without POLLIN; the read then returns 0 and ends the stream. Output
        // still waiting is read first, one buffer a round.
        if (outOpen && (fds[0].revents & (POLLIN | POLLHUP)) != 0)
        {
            const ssize_t n = ::read(out.fd[0], buffer, sizeof buffer);
            if (n <= 0)
            {
                outOpen = false;
            }
            else
            {
                run.out.append(buffer, static_cast<std::size_t>(n));
            }
        }
        if (errOpen && (fds[1].revents & (POLLIN | POLLHUP)) != 0)
        {
            const ssize_t n = ::read(errFd, buffer, sizeof buffer);
            // An error counts as the end too: on Linux, reading a terminal's master side fails
            // with EIO once the other side is closed.
            if (n <= 0)
            {
                errOpen = false;
            }
            else
            {
                run.err.append(buffer, static_cast<std::size_t>(n));
                if (onErr)
                {
                    onErr();
                }
            }
        }
    }
    int status = 0;
    // The child is reaped here in every case, also after the kill above. Only a normal exit sets
    // the status; a program ended by a signal leaves it as it was.
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    {
        run.status = WEXITSTATUS(status);
    }
}

} // namespace

std::string KarvoProgram()
{
    return std::string(KARVO_BINARY_DIR) + "/karvo";
}

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::vector<std::string>& environment)
{
    ProgramRun run;
    Pipe out;
    Pipe err;
    const int pid = Start(program, args, folder, environment, "/dev/null", "", out, err);
    if (pid < 0)
    {
        return run;
    }
    Collect(pid, out, err.fd[0], run, {});
    return run;
}

int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::string& folder, const std::string& errorsPath,
                 const std::vector<std::string>& environment)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // Nothing here waits for the program, so reaping the returned process is left to the caller.
    return Spawn(program, args, folder, environment, actions);
}

ProgramRun RunProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder, const std::string& prompt,
                                const std::string& answer,
                                const std::function<void(int pid)>& beforeAnswer,
                                const std::vector<std::string>& environment, bool errorsOnTerminal)
{
    ProgramRun run;
    // The slave side can be opened only after grantpt and unlockpt have succeeded on the master.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
    {
        if (master >= 0)
        {
            ::close(master);
        }
        return run;
    }
    // ptsname returns a static buffer that a later call may overwrite, hence the copy.
    const std::string slave = ::ptsname(master);
    Pipe out;
    Pipe err;
    const int pid = Start(program, args, folder, environment, slave,
                          errorsOnTerminal ? slave : std::string(), out, err);
    if (pid < 0)
    {
        ::close(master);
        return run;
    }
    bool answered = false;
    if (errorsOnTerminal)
    {
        err.CloseRead();
    }
    Collect(pid, out, errorsOnTerminal ? master : err.fd[0], run,
            [&]()
            {
                // The whole error text is searched, so a prompt split over two reads is still
                // found. It also stays in that text for later calls, and the flag keeps the answer
                // from being sent twice. The answer goes out as given, with no newline added.
                if (!answered && run.err.find(prompt) != std::string::npos)
                {
                    answered = true;
                    if (beforeAnswer)
                    {
                        beforeAnswer(pid);
                    }
                    (void)::write(master, answer.data(), answer.size());
                }
            });
    ::close(master);
    return run;
}

int NiceValueOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold blanks: count fields after the last ")".
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos)
    {
        // Lies outside the range of nice values (-20 to 19), so it cannot be taken for one. A
        // process that does not exist ends here, since its text is empty.
        return -100;
    }
    // Skips the parenthesis and the blank after it: "12 (a b) S 1" leaves "S 1".
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Field 3 (state) comes first; the nice value is field 19.
    for (int i = 3; i <= 19; ++i)
    {
        if (!(fields >> field))
        {
            return -100;
        }
    }
    return std::atoi(field.c_str());
}
