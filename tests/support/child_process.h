#pragma once

// Test helper: work done in a child process that may be killed at a chosen moment, to show what a
// kill leaves behind.

#include <functional>

// Runs `work` in a forked child that exits with its result (0..255). With `killAfterUs` of 0 or
// more, the child is killed (SIGKILL) that many microseconds after the fork. Returns the child's
// exit status, or -1 when it was killed.
int RunInChild(const std::function<int()>& work, long killAfterUs);
