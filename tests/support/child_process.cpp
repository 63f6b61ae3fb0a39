/*
 * Forks and runs the work in the child while the parent optionally sleeps, sends SIGKILL and then
 * collects the exit status; a failed fork returns -2.
 */
#include "tests/support/child_process.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

int RunInChild(const std::function<int()>& work, long killAfterUs)
{
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::_exit(work() & 0xFF);
    }
    if (pid < 0)
    {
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
