/*
 * Identifies files on worker threads ahead of the run while keeping results and messages in the
 * run's order. Select picks the listing items, workers claim them by position and store each
 * result with its collected reports, and Take hands them over in ascending order. A worker's
 * messages are recorded as events and told later by Replay on the thread that calls it. One mutex
 * guards the turn, the next unclaimed position, the waiting results and their record count.
 * ListingAside does the same recording for a folder walk on one thread of its own.
 */
#include "engine/read_ahead.h"

#include "platform/messages.h"

#include <algorithm>

Identification IdentifyForRun(const FileReading& reading, FileContent& content,
                              const std::string& path)
{
    return IdentifyFile(content, path, reading.options);
}

IdentifyReport::Event& IdentifyReport::Add(Kind kind)
{
    Event& e = m_events.emplace_back();
    e.kind = kind;
    return e;
}

void IdentifyReport::Message(const RunMessage& message)
{
    Add(Kind::Message).message = message;
}

void IdentifyReport::Log(int level, std::string_view line)
{
    Event& e = Add(Kind::Log);
    e.level = level;
    e.text = line;
}

void IdentifyReport::Status(std::string_view text)
{
    Add(Kind::Status).text = text;
}

// Nobody can answer while events are only being recorded, so every question is declined and leaves
// no event.
bool IdentifyReport::Ask(std::string_view /*question*/)
{
    return false;
}

void IdentifyReport::Asked(std::size_t n)
{
    Add(Kind::Asked).size = n;
}

void IdentifyReport::Decoded(std::size_t size)
{
    Add(Kind::Decoded).size = size;
}

// Tells the events in recorded order to the sink of the calling thread's current run, so it must
// run on the thread whose run should report them. `capacity` passes through the size events in
// turn, and the caller keeps what they leave in it.
void IdentifyReport::Replay(std::size_t& capacity) const
{
    MessageSink& sink = *CurrentRun().messages;
    for (const Event& e : m_events)
    {
        switch (e.kind)
        {
        case Kind::Message:
            sink.Message(e.message);
            break;
        case Kind::Log:
            sink.Log(e.level, e.text);
            break;
        case Kind::Status:
            sink.Status(e.text);
            break;
        case Kind::Asked:
            FileContent::Follow(capacity, e.size);
            break;
        case Kind::Decoded:
            FileContent::FollowDecoded(capacity, e.size);
            break;
        }
    }
}

// Options and system are taken from the current run here, on the creating thread, because the new
// thread has no such run until its own scope is set up. The thread starts in the body, once the
// members it uses are initialised.
ListingAside::ListingAside(std::string folder, const char* pattern, std::uint32_t walkFlags)
    : m_options(*CurrentRun().options), m_system(*CurrentRun().system), m_folder(std::move(folder)),
      m_pattern(pattern), m_walkFlags(walkFlags)
{
    m_thread = std::thread(
        [this]
        {
            ProgressSink noProgress;
            const CurrentRunScope scope(
                RunHandles{&m_options, &m_system, &m_report, &noProgress, nullptr});
            m_listing = ListWalk(m_folder.c_str(), m_pattern, m_walkFlags, &m_skipped);
        });
}

ListingAside::~ListingAside()
{
    if (m_thread.joinable())
    {
        m_thread.join();
    }
}

// Call it once: it joins the thread, and the listing is moved out. The join must come first, as
// the thread writes the report, the listing and the skipped count without a lock.
WalkListing ListingAside::Take(unsigned* skipped)
{
    m_thread.join();
    std::size_t capacity = 0;
    m_report.Replay(capacity);
    if (skipped != nullptr)
    {
        *skipped += m_skipped;
    }
    return std::move(m_listing);
}

unsigned ReadAhead::WorkersFor(std::uint32_t workers)
{
    if (workers != 0)
    {
        return workers;
    }
    // The library may return 0 when it cannot tell the number of cores.
    const unsigned cores = std::thread::hardware_concurrency();
    return cores != 0 ? cores : 1;
}

// Calls `wanted` from several threads at once, so it must allow that. The result is in ascending
// order, which Take's binary search relies on.
std::vector<std::size_t>
ReadAhead::Select(const WalkListing& listing, unsigned workers,
                  const std::function<bool(std::size_t, const std::string&)>& wanted)
{
    const std::size_t count = listing.items.size();
    // One char per item, not vector<bool>, whose packed bits could not be written by different
    // threads without a race.
    std::vector<char> keep(count, 0);
    // Slices of a few thousand items (some milliseconds each): a thread costs more than asking
    // for a few, and on a busy machine every thread waits for a processor.
    constexpr std::size_t kSlice = 1024;
    // Rounds up to whole slices: 2500 items with 8 workers give 3 threads, with the ranges 0 to
    // 832, 833 to 1665 and 1666 to 2499. An empty listing gives 0 threads, and then no slice is
    // asked.
    const std::size_t threads =
        std::min<std::size_t>(std::max(1u, workers), (count + kSlice - 1) / kSlice);
    const auto ask = [&](std::size_t slice)
    {
        const std::size_t first = count * slice / threads;
        const std::size_t end = count * (slice + 1) / threads;
        for (std::size_t i = first; i < end; ++i)
        {
            keep[i] = wanted(i, listing.Path(i)) ? 1 : 0;
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads > 0 ? threads - 1 : 0);
    for (std::size_t slice = 1; slice < threads; ++slice)
    {
        helpers.emplace_back(ask, slice);
    }
    if (threads > 0)
    {
        ask(0);
    }
    for (std::thread& t : helpers)
    {
        t.join();
    }
    std::vector<std::size_t> items;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (keep[i] != 0)
        {
            items.push_back(i);
        }
    }
    return items;
}

namespace
{
// The records a result holds, ending records included.
std::size_t Records(const ReadAheadResult& result)
{
    std::size_t records = 0;
    for (const Identification& found : result.found)
    {
        // The extra one gives even an empty identification some weight: two readings with 3 and 0
        // records count as 5.
        records += found.Count() + 1;
    }
    return records;
}
} // namespace

ReadAhead::ReadAhead(const WalkListing& listing, std::vector<std::size_t> items,
                     std::vector<std::optional<FileReading>> readings, unsigned workers,
                     const RunHandles& run)
    : m_listing(listing), m_items(std::move(items)), m_readings(std::move(readings)),
      m_options(*run.options), m_system(*run.system), m_stop(run.stop)
{
    workers = std::max(1u, workers);
    // Enough results waiting that no worker idles while the run moves a file or waits for a
    // processor, few enough that their lists stay small.
    m_window = std::size_t(32) * workers;
    // Threads start last, because Work reads the window, the items and the readings at once.
    m_threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w)
    {
        m_threads.emplace_back([this] { Work(); });
    }
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that a worker about to wait cannot miss it. A worker in the
        // middle of a file finishes that file before the join returns.
        m_ending = true;
    }
    m_room.notify_all();
    for (std::thread& t : m_threads)
    {
        t.join();
    }
}

// Takes the result for listing item i, or nullopt when the caller must read the file itself. Ask
// in ascending order and once per item: results behind the turn are dropped, so asking again for a
// claimed item would wait forever.
std::optional<ReadAheadResult> ReadAhead::Take(std::size_t i)
{
    // The position of item i among the pool's items, or of the first pooled item after it.
    const std::size_t at = static_cast<std::size_t>(
        std::lower_bound(m_items.begin(), m_items.end(), i) - m_items.begin());
    // With pooled items 2, 5 and 9, item 5 is position 1; item 6 gives position 2 but is not
    // pooled.
    const bool pooled = at < m_items.size() && m_items[at] == i;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (at > m_turn)
    {
        // The run skipped items: their results go.
        const auto end = m_results.lower_bound(at);
        for (auto skipped = m_results.begin(); skipped != end; ++skipped)
        {
            m_records -= Records(skipped->second);
        }
        m_results.erase(m_results.begin(), end);
    }
    const std::size_t was = m_turn;
    m_turn = std::max(m_turn, at);
    if (!pooled || at >= m_next)
    {
        if (pooled)
        {
            // No worker has it: the run reads it itself, the workers go on after it.
            m_next = at + 1;
            m_turn = at + 1;
        }
        if (m_turn != was)
        {
            m_room.notify_all();
        }
        return std::nullopt;
    }
    if (m_turn != was)
    {
        m_room.notify_all();
    }
    // A claimed position is sure to arrive: the turn stays at `at` during the wait, so the worker
    // does not discard its result.
    m_done.wait(lock, [&] { return m_results.count(at) != 0; });
    auto found = m_results.find(at);
    std::optional<ReadAheadResult> result(std::move(found->second));
    m_records -= Records(*result);
    m_results.erase(found);
    m_turn = at + 1;
    lock.unlock();
    // One more item may be started.
    m_room.notify_one();
    return result;
}

void ReadAhead::Work()
{
    // The worker's run: the run's options and system as copies, its reports collected per file
    // and told by the run in its turn, no progress of its own.
    IdentifyReport* report = nullptr;
    // Refers to the pointer itself, so changing `report` redirects the worker's messages to
    // another file's report while the run scope stays the same.
    class Forward final : public MessageSink
    {
    public:
        explicit Forward(IdentifyReport*& to) : m_to(to) {}
        void Message(const RunMessage& message) override { m_to->Message(message); }
        void Log(int level, std::string_view line) override { m_to->Log(level, line); }
        void Status(std::string_view text) override { m_to->Status(text); }
        bool Ask(std::string_view question) override { return m_to->Ask(question); }

    private:
        IdentifyReport*& m_to;
    } forward(report);
    ProgressSink noProgress;
    RunSystem system = m_system;
    const CurrentRunScope scope(RunHandles{&m_options, &system, &forward, &noProgress, m_stop});

    // One buffer per reading, reused for all files of this worker; the indexes match m_readings,
    // with null where there is no reading or no buffer.
    std::vector<std::unique_ptr<FileContent>> contents;
    for (const std::optional<FileReading>& reading : m_readings)
    {
        contents.push_back(reading ? FileContent::Create(reading->image) : nullptr);
        if (contents.back())
        {
            contents.back()->SetMultiMode(reading->multi);
        }
    }

    for (;;)
    {
        std::size_t at = 0; // a position in m_items
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // With 4 workers the window is 128, so at turn 10 positions up to 137 may be started.
            // The record limit also holds workers back when few files have long lists.
            m_room.wait(lock,
                        [&]
                        {
                            return m_ending || m_next >= m_items.size() ||
                                   (m_next < m_turn + m_window && m_records < kWaitingRecords);
                        });
            // The stop is checked before claiming, never after, so a stop leaves no claimed
            // position for Take to wait on in vain.
            if (m_ending || m_next >= m_items.size() || (m_stop != nullptr && m_stop->Requested()))
            {
                return;
            }
            at = m_next++;
        }
        const std::string path = m_listing.Path(m_items[at]);
        ReadAheadResult result;
        FileStamp after;
        const bool before = StampRegularFile(path.c_str(), result.stamp);
        result.found.resize(m_readings.size());
        result.report.resize(m_readings.size());
        bool complete = true;
        for (std::size_t r = 0; r < m_readings.size(); ++r)
        {
            if (!m_readings[r])
            {
                continue;
            }
            if (!contents[r])
            {
                complete = false; // no buffer: the run reads it in its turn
                continue;
            }
            report = &result.report[r];
            contents[r]->SetAllocationLog(report);
            result.found[r] = IdentifyForRun(*m_readings[r], *contents[r], path);
            // Detached before the result is moved away, so the buffer keeps no pointer to a report
            // it no longer owns.
            contents[r]->SetAllocationLog(nullptr);
            report = nullptr;
        }
        // Settled means every reading had its buffer and the file's stamp was the same before and
        // after, so a file changed meanwhile is marked. An unsettled result is still stored.
        result.settled =
            complete && before && StampRegularFile(path.c_str(), after) && after == result.stamp;
        bool awaited = false; // the run waits for this one (or is about to)
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            // A position behind the turn was skipped by the run; its result is dropped uncounted,
            // since Take would never subtract its records.
            if (at >= m_turn)
            {
                m_records += Records(result);
                m_results.emplace(at, std::move(result));
                awaited = at == m_turn;
            }
        }
        if (awaited)
        {
            m_done.notify_one();
        }
    }
}
