#pragma once

// Test helper: work done in a child process that may be killed at a chosen moment, to show what a
// kill leaves behind.

#include <functional>

// Runs `work` in a forked child that exits with its result (0..255). With `killAfterUs` of 0 or
// more, the child is killed (SIGKILL) that many microseconds after the fork. Returns the child's
// exit status, or -1 when it was killed.
int RunInChild(const std::function<int()>& work, long killAfterUs);

// The shortest of `times` whole runs of `work` in a child, each after `prepare` (in this
// process), in microseconds; -1 when a run did not end with status 0. Kills spread over this
// length land inside a run even when the machine was busier while one run was timed.
long ShortestChildRunUs(const std::function<void()>& prepare, const std::function<int()>& work,
                        int times);
