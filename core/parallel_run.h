#pragma once

// Work spread over a few threads: the readers of large database texts run their pieces this way.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Runs `work(i)` once for every i in [0, count) on up to `maxThreads` threads (never more than
// the processor has), the calling one among them, and returns when all have run. Each thread
// takes the next i not yet taken, so a piece that takes longer holds up no other. When no
// thread can be started, the calling one does all.
template <typename Work> void RunInParallel(size_t count, size_t maxThreads, const Work& work)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min({count, maxThreads, static_cast<size_t>(cores)});
    std::atomic<size_t> next{0};
    auto run = [&]()
    {
        for (size_t i; (i = next.fetch_add(1)) < count;)
            work(i);
    };
    std::vector<std::thread> helpers;
    try
    {
        helpers.reserve(threads);
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back(run);
    }
    catch (...)
    {
        // No more threads (or no memory for them): those that run do the rest.
    }
    run();
    for (std::thread& helper : helpers)
        helper.join();
}
