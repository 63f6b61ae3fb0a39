/*
 * Forks a child to run a piece of work and reports how it ended; the timing function repeats
 * whole, unkilled runs and keeps the shortest.
 */
#include "tests/support/child_process.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

int RunInChild(const std::function<int()>& work, long killAfterUs)
{
    const pid_t pid = ::fork();
    // The child leaves through _exit, so exit handlers and stdio buffers inherited from the parent
    // do not run or get flushed a second time.
    if (pid == 0)
    {
        ::_exit(work() & 0xFF);
    }
    if (pid < 0)
    {
        // A failed fork gets its own value, apart from the -1 of a killed child.
        return -2;
    }
    if (killAfterUs >= 0)
    {
        ::usleep(static_cast<useconds_t>(killAfterUs));
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

long ShortestChildRunUs(const std::function<void()>& prepare, const std::function<int()>& work,
                        int times)
{
    long shortest = -1;
    for (int i = 0; i < times; ++i)
    {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        if (RunInChild(work, -1) != 0)
        {
            return -1;
        }
        const long us = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
        // A negative value means no run has been timed yet, so the first one is taken.
        shortest = shortest < 0 || us < shortest ? us : shortest;
    }
    return shortest;
}
