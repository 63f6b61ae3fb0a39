#pragma once

// The databases a rename or rebuild run matches against, each with its own header state, and
// the identification of one file for them.
//
// One database is loaded for a single-system run; an All Dats run loads every database of the
// catalogue one after another. Each is matched as its own header says (matching mode, MD5
// comparison) over its own entries, in load order, and each file is read the way each database
// needs it: its content format and its normalisation applied, MD5 computed where it compares
// MD5. A file is identified once per distinct way of reading it, not once per database, and
// only when a database needs it.
//
// With the scan cache (engine/scan_cache.h) a file whose path and stamp (device, inode, size and
// times) are those of its record is not read again for a way of reading the record knows, and
// is not handed to the workers reading ahead; what is read is recorded, and the cache is written
// when the run ends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/identify_options.h"
#include "core/matching.h"
#include "engine/read_ahead.h"
#include "engine/scan_cache.h"
#include "fileaccess/identify.h"

#include <optional>

class FileContent;
struct WalkListing;

class RunDatabases
{
public:
    RunDatabases() = default;
    RunDatabases(const RunDatabases&) = delete;
    RunDatabases& operator=(const RunDatabases&) = delete;
    ~RunDatabases();

    // Takes the loaded databases and makes a content buffer for each content format among them.
    // False when a buffer cannot be made (message 13: the run does not take place). A database
    // whose type list its content does not accept gets message 89 with `caller` and takes no
    // part in the run.
    [[nodiscard]] bool Prepare(const char* caller);

    // Number of databases (taking part or not).
    [[nodiscard]] std::size_t Count() const { return m_databases.size(); }
    // Whether database d takes part in the run.
    [[nodiscard]] bool Active(std::size_t d) const { return m_databases[d].active; }
    // Whether some database takes part.
    [[nodiscard]] bool AnyActive() const;
    // The entries, mode and comparison of database d.
    [[nodiscard]] const MatchScope& Scope(std::size_t d) const { return m_databases[d].scope; }

    // Has `workers` threads (when more than one) read the files of `listing` ahead of the run
    // (engine/read_ahead.h), every file in every way of reading of the databases taking part.
    // The run then steps through `listing` in its order, calling NewFile with the folder and
    // name of each item it looks at, and calls EndReadAhead before the listing goes.
    void ReadAheadOf(const WalkListing& listing, unsigned workers);
    // Ends the reading ahead: the workers stop and are joined.
    void EndReadAhead();
    // The run's steps are about to change files of the walk (move, copy or rewrite them): from
    // now on each file is looked at in its turn, not as it was found before the run started.
    void FilesChanging() { m_askedHold = false; }
    // Opens the scan cache of the run's home folder, unless the run's options turn it off; with
    // OPT_CLEAR_HAVE nothing is answered from it. The run walks `folder` (in its subfolders too
    // when `recursive`) for the files whose names match `pattern` (null: every file).
    void OpenScanCache(const char* folder, bool recursive, const char* pattern);
    // Writes the scan cache at the end of the run; `walkedAll` when the walk passed every file
    // (records of the walked folders that it did not pass are then dropped).
    void CloseScanCache(bool walkedAll);
    // Files of the run whose identification came wholly from the scan cache.
    [[nodiscard]] unsigned FromScanCache() const { return m_fromCache; }

    // Starts a new file: forgets the identification lists of the last one.
    void NewFile(const char* folder, const char* fileName);
    // The current file was placed at `path` (moved or copied there) by the run: the cache then
    // knows it there, and forgets its old path when it left that.
    void Placed(const std::string& path);

    // The identification list of the current file as database d reads it, identified on its
    // first use for that way of reading. Valid until the next NewFile. Null when the file gives
    // no list (it cannot be opened, or it is one of the program's own files).
    [[nodiscard]] const DbFile* List(std::size_t d);

    // When the current file gave no list: logs why it is passed over (LogSkippedFile: it cannot
    // be opened, it is not a regular file, it is empty, or nothing in it could be read) and adds
    // one to `passedOver`. The program's own files are never looked at and pass unsaid.
    void PassOver(unsigned& passedOver) const;

private:
    // One way of reading files: the content format and the identification options.
    struct Reading
    {
        FileReading how;
        std::unique_ptr<FileContent> content;
        bool identified = false;
        Identification found;     // what the current file gave
        std::size_t capacity = 0; // with read-ahead: the capacity one buffer would have now
    };
    // With read-ahead: tells the capacity of one buffer the sizes asked of a buffer in the run's
    // turn.
    class Follower final : public AllocationLog
    {
    public:
        explicit Follower(std::size_t& capacity) : m_capacity(capacity) {}
        void Asked(std::size_t n) override { FileContent::Follow(m_capacity, n); }
        void Decoded(std::size_t size) override { FileContent::FollowDecoded(m_capacity, size); }

    private:
        std::size_t& m_capacity;
    };
    struct Database
    {
        MatchScope scope;
        std::size_t reading;
        bool active;
    };

    // Puts what the run learnt of the current file into the scan cache.
    void FinishFile();
    // The record of the current file: the lists the cache knew for its key and those read.
    [[nodiscard]] ScanRecord FileRecord(const FileStamp& stamp) const;
    [[nodiscard]] std::string Absolute(std::string_view path) const;
    // Looks at item `item` of the listing (at `path`) before the run starts: its stamp, its
    // absolute path and its record in the scan cache, kept for its turn. Whether the cache
    // answers every way of reading of the databases taking part. Thread-safe, each item once.
    [[nodiscard]] bool AskCache(std::size_t item, const std::string& path);

    // What was found of one item of the listing before the run started.
    struct Asked
    {
        bool stamped = false; // a regular file, `stamp` holds
        FileStamp stamp;
        std::string absolute;
        ScanCache::Id known = ScanCache::kNone;
    };

    std::vector<Database> m_databases;
    std::vector<Reading> m_readings;
    std::string m_path;
    // Read-ahead: the pool, the listing it reads, the next item to look for, and the result of
    // the current file.
    std::unique_ptr<ReadAhead> m_ahead;
    const WalkListing* m_listing = nullptr;
    std::size_t m_cursor = 0;
    std::optional<ReadAheadResult> m_result;
    // What was asked of each item before the run (empty when nothing was), the clock then, and
    // whether it still stands: no step of the run has changed files since.
    std::vector<Asked> m_asked;
    std::int64_t m_askedNs = 0;
    bool m_askedHold = true;

    // The scan cache of the run (null without one) and the current file's part in it.
    std::unique_ptr<ScanCache> m_cache;
    ScanWalkScope m_scope;
    std::string m_workingFolder; // the current folder, ending in "/", for relative paths
    std::string m_cachePath;     // the current file's absolute path
    // The current file's stamp, taken in its turn when the cache or the read-ahead needs it.
    FileStamp m_stamp;
    ScanCache::Id m_known = ScanCache::kNone; // its record read at Open (m_keyed)
    bool m_stamped = false;                   // m_stamp holds and the file is a regular one
    bool m_looked = false;                    // some way of reading was asked for the current file
    bool m_keyed = false;                     // m_stamp holds and the run has a cache
    bool m_settled = false;                   // what is read of it may be recorded
    bool m_answered = false;                  // some list came from the cache
    bool m_readDisk = false;                  // some list was read from the file
    bool m_gone = false;                      // the run moved it away
    std::vector<ScanList> m_read;             // lists read from the file that may be recorded
    unsigned m_fromCache = 0;
};
