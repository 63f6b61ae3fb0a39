#pragma once

// Work spread over a few threads: the readers of large database texts run their pieces this way.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/current_run.h"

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

// What a join tells the pipeline of OrderedPipeline: place the item and go on, place it as the
// last one, or drop it (not placed) as the last one.
enum class PipelineJoin
{
    Go,
    Last,
    Drop,
};

// Items handed over one after another by the calling thread go through three steps: `read` on
// any of up to `workers` threads, `join` on one thread of its own in the order the items were
// handed over, then `place` on any worker again, after which the item is destroyed. At most
// `ahead` items are between their hand-over and their end, which bounds what is held. Every
// thread the pipeline starts runs as `run` (the caller's current run: its sinks, options and
// system). After a join that says Last or Drop, no more items are taken and those handed over
// already are read and then given to `dropped` in their order (on the joining thread) instead of
// being joined. With no worker, or when the threads cannot be
// started, the calling thread does every step as it hands an item over.
template <typename Item> class OrderedPipeline
{
public:
    using Step = std::function<void(Item&)>;
    using Join = std::function<PipelineJoin(Item&)>;

    OrderedPipeline(size_t workers, size_t ahead, Step read, Join join, Step place, Step dropped,
                    const RunHandles& run)
        : m_read(std::move(read)), m_join(std::move(join)), m_place(std::move(place)),
          m_dropped(std::move(dropped)), m_run(run), m_ahead(std::max<size_t>(ahead, 1))
    {
        if (workers == 0)
            return;
        try
        {
            m_threads.reserve(workers + 1);
            m_threads.emplace_back([this] { Joiner(); });
            for (size_t t = 0; t < workers; ++t)
                m_threads.emplace_back([this] { Worker(); });
        }
        catch (...)
        {
        }
        if (m_threads.size() < 2)
            Finish(); // no worker beside the joiner: the calling thread does all
        else
            m_threaded = true;
    }
    ~OrderedPipeline() { Finish(); }
    OrderedPipeline(const OrderedPipeline&) = delete;
    OrderedPipeline& operator=(const OrderedPipeline&) = delete;

    // Hands over the next item (taking it); waits while `ahead` items are under way. False (the
    // item is left to the caller) once a join has said Last or Drop.
    bool Push(std::unique_ptr<Item>& item)
    {
        if (!m_threaded)
        {
            if (m_stopped)
                return false;
            m_read(*item);
            const PipelineJoin next = m_join(*item);
            if (next != PipelineJoin::Drop)
                m_place(*item);
            m_stopped = next != PipelineJoin::Go;
            return true;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [&] { return m_stopped || m_slots.size() < m_ahead; });
        if (m_stopped)
            return false;
        m_slots.push_back(Slot{std::move(item), State::Waiting});
        m_work.notify_one();
        return true;
    }

    // For a join: waits until every item joined before the one in hand has been placed.
    void WaitPlaced()
    {
        if (!m_threaded)
            return;
        std::unique_lock<std::mutex> lock(m_mutex);
        m_placed.wait(lock, [&] { return m_placing == 0 && !HasState(State::Joined); });
    }

    // True once a join has said Last or Drop.
    [[nodiscard]] bool Stopped()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stopped;
    }

    // Waits until every item handed over has ended, and ends the threads.
    void Finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
            m_work.notify_all();
            m_joinable.notify_all();
        }
        for (std::thread& thread : m_threads)
            if (thread.joinable())
                thread.join();
        m_threads.clear();
        m_threaded = false;
    }

private:
    enum class State
    {
        Waiting, // to be read
        Reading,
        Read,   // to be joined
        Joined, // to be placed
        Placing,
        Done,
    };
    struct Slot
    {
        std::unique_ptr<Item> item;
        State state;
    };

    bool HasState(State state) const
    {
        for (const Slot& slot : m_slots)
            if (slot.state == state)
                return true;
        return false;
    }

    // Drops the ended items at the front (their memory goes with them, outside the lock).
    void DropEnded(std::unique_lock<std::mutex>& lock)
    {
        std::vector<std::unique_ptr<Item>> ended;
        while (!m_slots.empty() && m_slots.front().state == State::Done)
        {
            ended.push_back(std::move(m_slots.front().item));
            m_slots.pop_front();
            ++m_base;
        }
        if (ended.empty())
            return;
        m_room.notify_one();
        if (m_slots.empty() && m_closing)
            m_work.notify_all(); // the workers may end
        lock.unlock();
        ended.clear();
        lock.lock();
    }

    void Worker()
    {
        CurrentRunScope scope(m_run);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            Slot* take = nullptr;
            for (Slot& slot : m_slots)
                if (slot.state == State::Joined)
                {
                    take = &slot;
                    break;
                }
            if (take != nullptr)
            {
                take->state = State::Placing;
                ++m_placing;
                Item& item = *take->item;
                lock.unlock();
                m_place(item);
                lock.lock();
                --m_placing;
                // The slot may have moved in the deque: find it by its item.
                for (Slot& slot : m_slots)
                    if (slot.item.get() == &item)
                        slot.state = State::Done;
                m_placed.notify_all();
                DropEnded(lock);
                continue;
            }
            for (Slot& slot : m_slots)
                if (slot.state == State::Waiting)
                {
                    take = &slot;
                    break;
                }
            if (take != nullptr)
            {
                take->state = State::Reading;
                Item& item = *take->item;
                lock.unlock();
                m_read(item);
                lock.lock();
                for (Slot& slot : m_slots)
                    if (slot.item.get() == &item)
                        slot.state = State::Read;
                m_joinable.notify_one();
                continue;
            }
            if (m_closing && m_slots.empty() && m_joinerDone)
                return;
            m_work.wait(lock);
        }
    }

    void Joiner()
    {
        CurrentRunScope scope(m_run);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            const size_t at = m_joined - m_base;
            if (at < m_slots.size() && m_slots[at].state == State::Read)
            {
                Item& item = *m_slots[at].item;
                // Only this thread sets m_stopped while the threads run (under the lock, for
                // the others' reads), so it reads it here without the lock.
                const bool stopped = m_stopped;
                PipelineJoin next = PipelineJoin::Drop;
                lock.unlock();
                if (!stopped)
                    next = m_join(item);
                else if (m_dropped)
                    m_dropped(item);
                lock.lock();
                const bool keep = !stopped && next != PipelineJoin::Drop;
                if (!stopped && next != PipelineJoin::Go)
                {
                    m_stopped = true;
                    m_room.notify_all();
                }
                m_slots[m_joined - m_base].state = keep ? State::Joined : State::Done;
                ++m_joined;
                if (keep)
                    m_work.notify_one();
                DropEnded(lock);
                continue;
            }
            if (m_closing && at >= m_slots.size())
            {
                m_joinerDone = true;
                m_work.notify_all();
                return;
            }
            m_joinable.wait(lock);
        }
    }

    Step m_read;
    Join m_join;
    Step m_place;
    Step m_dropped;
    RunHandles m_run;
    size_t m_ahead;
    std::mutex m_mutex;
    std::condition_variable m_work;     // workers: an item to read or to place, or the end
    std::condition_variable m_joinable; // the joiner: the next item read, or the end
    std::condition_variable m_room;     // the hand-over: room for an item, or a stop
    std::condition_variable m_placed;   // WaitPlaced: the items joined are placed
    std::deque<Slot> m_slots;           // the items under way, in the order handed over
    size_t m_base = 0;                  // sequence number of m_slots.front()
    size_t m_joined = 0;                // items joined (or dropped) so far
    size_t m_placing = 0;
    bool m_stopped = false;
    bool m_closing = false;
    bool m_joinerDone = false;
    bool m_threaded = false;
    std::vector<std::thread> m_threads;
};
