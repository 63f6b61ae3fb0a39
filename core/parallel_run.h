#pragma once

// Work spread over a few threads: the readers of large database texts run their pieces this way.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

// Runs `work(i)` once for every i in [0, count) on up to `maxThreads` threads (never more than
// the processor has), the calling one among them, and `finish(i)` on the calling thread in the
// order of i, each as soon as its work has run. No work starts more than `ahead` (at least 1)
// places past the next finish, which bounds what is held between the two. Each thread takes
// the next i not yet taken, so a piece that takes longer holds up no other; the calling thread
// works too while the next finish waits. When `finish` returns false no further work starts,
// the work running ends, and no finish follows. When no thread can be started, the calling one
// does all.
template <typename Work, typename Finish>
void RunInParallelInOrder(size_t count, size_t maxThreads, size_t ahead, const Work& work,
                          const Finish& finish)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min({count, maxThreads, static_cast<size_t>(cores)});
    ahead = std::max<size_t>(ahead, 1);
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<char> done(count, 0);
    size_t next = 0;     // the next i to work on
    size_t finished = 0; // finishes run so far
    bool stop = false;
    auto claimable = [&] { return !stop && next < count && next < finished + ahead; };
    // Works on `i` with `lock` released, and marks it done.
    auto runWork = [&](std::unique_lock<std::mutex>& lock, size_t i)
    {
        lock.unlock();
        work(i);
        lock.lock();
        done[i] = 1;
        changed.notify_all();
    };
    auto help = [&]
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            changed.wait(lock, [&] { return claimable() || stop || next >= count; });
            if (!claimable())
                return;
            runWork(lock, next++);
        }
    };
    std::vector<std::thread> helpers;
    try
    {
        helpers.reserve(threads);
        for (size_t t = 1; t < threads; ++t)
            helpers.emplace_back(help);
    }
    catch (...)
    {
        // No more threads (or no memory for them): those that run do the rest.
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (finished < count)
        {
            if (done[finished] != 0)
            {
                lock.unlock();
                const bool goOn = finish(finished);
                lock.lock();
                if (!goOn)
                {
                    stop = true;
                    changed.notify_all();
                    break;
                }
                ++finished;
                changed.notify_all();
            }
            else if (claimable())
                runWork(lock, next++);
            else
                changed.wait(lock);
        }
    }
    for (std::thread& helper : helpers)
        helper.join();
}

// Runs `work(i)` once for every i in [0, count) on up to `maxThreads` threads as above, and
// returns when all have run.
template <typename Work> void RunInParallel(size_t count, size_t maxThreads, const Work& work)
{
    RunInParallelInOrder(count, maxThreads, count, work, [](size_t) { return true; });
}
