#pragma once

// Identification of a run's files ahead of its order, on worker threads.
//
// A rename, rebuild or scan run matches, moves and logs its files one after another in the
// walk's order, on its own thread. The reading and checksumming before that (opening the file,
// listing its members, reading and normalising their contents, CRC32 and MD5) depends on
// nothing but the file, so a pool of workers does it for the files after the one in hand while
// that one is matched and moved. What the run sees is what a run on one thread sees:
//   - every result is taken in the walk's order, and what identification reported on its way
//     (numbered messages, log lines, the content buffer's replacements) is told then, in the
//     order a run on one thread tells it (Replay);
//   - a file whose stamp (platform/file_stamp.h) changed between the worker's reading and its
//     turn, or changed while the worker read it, or could not be looked at, is read again in
//     its turn on the run's thread: an earlier step may have replaced it (a set archive written
//     by a rebuild, a link whose target was moved);
//   - memory stays bounded: each worker has one content buffer per way of reading, under the
//     run's memory limit; a waiting result holds identification lists, not contents, and at
//     most 32 results per worker, of kWaitingRecords records in all, wait for their turn (room
//     enough that the workers go on while the run's thread waits for a processor of a busy
//     machine);
//   - a stop request ends the reading ahead; the files not yet read are read by nobody;
//   - the pool reads only the files it is given: those whose every reading the scan cache
//     answers are left out, and cost the workers nothing.

#include "fileaccess/file_content.h"
#include "fileaccess/identify.h"
#include "platform/current_run.h"
#include "platform/file_stamp.h"
#include "platform/walk.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// One way of reading files: the content format ("Image:" number, "Multi:" mode) and the
// identification options.
struct FileReading
{
    std::int32_t image = 0;
    std::int32_t multi = 0;
    IdentifyOptions options;
};

// Identifies the file at `path` the way `reading` reads it, into `content` (made for
// reading.image). Every identification of a run goes through here, on the run's thread or on a
// worker.
[[nodiscard]] Identification IdentifyForRun(const FileReading& reading, FileContent& content,
                                            const std::string& path);

// What one identification reported, in order, to be told again on the run's thread.
class IdentifyReport final : public MessageSink, public AllocationLog
{
public:
    void Message(const RunMessage& message) override;
    void Log(int level, std::string_view line) override;
    void Status(std::string_view text) override;
    bool Ask(std::string_view question) override; // never asked: answers No
    void Asked(std::size_t n) override;
    void Decoded(std::size_t size) override;

    // Tells everything to the current run of this thread, the buffer replacements as a buffer
    // of `capacity` bytes would have made them (`capacity` follows).
    void Replay(std::size_t& capacity) const;

private:
    enum class Kind
    {
        Message,
        Log,
        Status,
        Asked,
        Decoded,
    };
    struct Event
    {
        Kind kind = Kind::Log;
        int level = 0;
        std::size_t size = 0;
        std::string text;
        RunMessage message;
    };
    Event& Add(Kind kind);

    std::vector<Event> m_events;
};

// The listing of a run's walk (ListWalk of platform/walk.h) made on a thread of its own while
// the run's thread prepares the rest (the match index, the scan cache). What the listing logs is
// told when the run takes it, where the run would have listed the walk itself; the listing is
// made from the run's options and system as they are when it starts.
class ListingAside
{
public:
    // Starts listing `folder` (kept as given), the files matching `pattern` (null: every file),
    // with the walk flags `walkFlags`, for the current run of this thread.
    ListingAside(std::string folder, const char* pattern, std::uint32_t walkFlags);
    ~ListingAside();
    ListingAside(const ListingAside&) = delete;
    ListingAside& operator=(const ListingAside&) = delete;

    // The listing, once it is made; what it logged is told now and the entries it passed over
    // are added to `skipped`. Once only.
    [[nodiscard]] WalkListing Take(unsigned* skipped);

private:
    RunOptions m_options;
    RunSystem m_system;
    std::string m_folder;
    const char* m_pattern;
    std::uint32_t m_walkFlags;
    IdentifyReport m_report;
    unsigned m_skipped = 0;
    WalkListing m_listing;
    std::thread m_thread;
};

// A file's identification in every way of reading, with what each reported.
struct ReadAheadResult
{
    std::vector<Identification> found;  // per way of reading (empty for one left out)
    std::vector<IdentifyReport> report; // per way of reading
    FileStamp stamp;                    // before reading
    bool settled = false;               // the stamp was taken, and held while reading
};

// The pool. Results are taken in increasing item order from one thread, the run's.
class ReadAhead
{
public:
    // Starts `workers` threads (at least 1) over the items `items` of `listing` (item numbers
    // in increasing order: the files the run wants read; those it can do without, such as files
    // the scan cache answers, are left out), reading each in every way of `readings` (an empty
    // one is left out: its results stay empty), for the run `run` (its options, its stop
    // request).
    ReadAhead(const WalkListing& listing, std::vector<std::size_t> items,
              std::vector<std::optional<FileReading>> readings, unsigned workers,
              const RunHandles& run);
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The result of item i, waiting for it while a worker reads it. Items before i that were not
    // taken are dropped. Nothing when i is not one of the pool's items, or when no worker has
    // started on it (the workers are behind, or stopped): the caller reads it itself, and the
    // workers go on after it.
    [[nodiscard]] std::optional<ReadAheadResult> Take(std::size_t i);

    // The number of workers a run's options ask for: `workers`, or one per core when 0.
    [[nodiscard]] static unsigned WorkersFor(std::uint32_t workers);

    // The numbers of the items of `listing` for which `wanted(item number, path of the item)`
    // holds, in increasing order, asked on up to `workers` threads at once (`wanted` must be safe
    // to call from several threads, each item once).
    [[nodiscard]] static std::vector<std::size_t>
    Select(const WalkListing& listing, unsigned workers,
           const std::function<bool(std::size_t item, const std::string& path)>& wanted);

private:
    void Work();

    const WalkListing& m_listing;
    const std::vector<std::size_t> m_items; // what the workers read, in order
    const std::vector<std::optional<FileReading>> m_readings;
    RunOptions m_options; // the workers' own copy
    RunSystem m_system;
    StopRequest* m_stop;
    std::size_t m_window; // items read ahead of the one in hand, at most
    // The records of the identification lists waiting, at most (about 48 bytes each, names
    // apart): the bound for archives of many members.
    static constexpr std::size_t kWaitingRecords = std::size_t(1) << 18;

    // Positions below are indices into m_items.
    std::mutex m_mutex;
    std::condition_variable m_done; // a result arrived
    std::condition_variable m_room; // the run took a result, or the pool ends
    std::size_t m_next = 0;         // the next position no worker has started
    std::size_t m_turn = 0;         // the position the run waits for or takes next
    bool m_ending = false;
    std::map<std::size_t, ReadAheadResult> m_results; // by position
    std::size_t m_records = 0;                        // the records of m_results
    std::vector<std::thread> m_threads;
};
