#pragma once

// The scan cache: what identification found for each file a run has read, kept per home folder
// in the file "karvo.scan" (ProgramFilePath(ProgramFile::ScanCache)), so that the next run over
// an unchanged collection need not read it again.
//
// A record is keyed by the file's path (absolute) and its stamp (platform/file_stamp.h: device,
// inode, size, modification and change time in nanoseconds; only a regular file has one). It holds
// the identification list of each way the file was read: content format, compatibility setting,
// normalisation type, whether members were read in full and whether MD5 was computed. A list read
// without MD5 or from archive directories answers only a run that reads the same way; a list with
// MD5 also answers the same reading without MD5. The cache never changes what a run decides: a file
// whose keys or way of reading differ is read as if there were no cache, and its record replaced.
//
// The file: a header of 32 bytes (the magic "KRVSCAN" 0x1A, the format version, the number of
// records, the body's length and CRC32, the length of the program text), the program text (the
// program version and kIdentificationRevision of fileaccess/identify.h: a cache written by
// another version or revision is not used, identification may have changed), then the records
// sorted by path. Numbers are little-endian. A file that is
// truncated, foreign, of another version or whose body does not have its CRC32 is ignored as a
// whole and written anew at the end of the run; nothing of it is trusted.

#include "fileaccess/file_record.h"
#include "fileaccess/identify.h"
#include "platform/file_stamp.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A file whose last modification lies this close to the moment it is looked at is read but not
// recorded: a change within the same tick of the file system's clock (two seconds on FAT) would
// keep its modification time.
inline constexpr std::int64_t kScanSettleNs = 2'000'000'000;

// Whether a file of `stamp` looked at `nowNs` (nanoseconds since 1970) may be recorded.
[[nodiscard]] inline bool ScanStampSettled(const FileStamp& stamp, std::int64_t nowNs)
{
    return stamp.modifiedNs <= nowNs - kScanSettleNs;
}

// One way of reading files.
struct ScanReading
{
    std::int32_t image = 0; // content format ("Image:" number)
    std::int32_t compatibility = 0;
    std::int32_t normalisationType = 0;
    bool readContents = false;
    bool md5 = false;

    [[nodiscard]] static ScanReading Of(std::int32_t image, const IdentifyOptions& options);

    // Whether a list read this way can stand for one read the way `wanted` says: every field
    // the same, except that a list with MD5 also answers a reading without.
    [[nodiscard]] bool Answers(const ScanReading& wanted) const;

    friend bool operator==(const ScanReading&, const ScanReading&) = default;
};

// One record of an identification list as the cache keeps it.
struct ScanMember
{
    std::string name;
    bool named = false; // the record has a name (else pszName is null)
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::uint64_t nRange = 0;
    std::uint8_t attr = 0;
    std::uint8_t have = 0;
    std::uint8_t md5[16] = {};

    friend bool operator==(const ScanMember&, const ScanMember&) = default;
};

// The identification list of one way of reading: the records in member order and the ending
// record (the first of CRC 0), as the run keeps them.
struct ScanList
{
    ScanReading reading;
    std::vector<ScanMember> members;

    friend bool operator==(const ScanList&, const ScanList&) = default;
};

// What the cache knows of one file.
struct ScanRecord
{
    FileStamp stamp;
    std::vector<ScanList> lists; // at most one per way of reading

    friend bool operator==(const ScanRecord&, const ScanRecord&) = default;
};

// Records by absolute path.
using ScanRecords = std::unordered_map<std::string, ScanRecord>;

// Why a cache file was not used.
enum class ScanFileFault
{
    None,
    Truncated, // shorter than its header or than the body the header announces
    Foreign,   // not a scan cache (magic)
    Version,   // another format version
    Program,   // written by another version of the program
    Checksum,  // the body does not have its CRC32
    Body,      // the body does not read as records (lengths, counts, order, values)
};

// The text for a fault, for the log ("damaged (checksum)" and so on).
[[nodiscard]] const char* ScanFileFaultText(ScanFileFault fault);

// Reads a whole cache file. On None `records` holds its records; otherwise `records` is empty.
[[nodiscard]] ScanFileFault ParseScanCache(std::string_view bytes, ScanRecords& records);

// The bytes of a cache file holding `records` (sorted by path, so the same records always give
// the same bytes).
[[nodiscard]] std::string SerialiseScanCache(const ScanRecords& records);

// The records of an identification list up to and with its ending record (the first of CRC 0).
[[nodiscard]] std::vector<ScanMember> ScanMembersOf(const DbFile* list);

// The identification `members` stand for, as IdentifyFile gives it. Without `md5` the digests
// are left zero.
[[nodiscard]] Identification ScanMembersToIdentification(const std::vector<ScanMember>& members,
                                                         bool md5);

// Which files a run's walk passes: those in `root` (absolute, ending in "/"), in its subfolders
// too when `recursive`, whose names match `pattern` (MatchesPattern; null: every file). A record
// of such a file that the run did not see belongs to a file that is gone.
struct ScanWalkScope
{
    std::string root;
    bool recursive = false;
    const char* pattern = nullptr;

    [[nodiscard]] bool Covers(std::string_view path) const;
};

// The scan cache of one run: the records read from the file at the start (only read during the
// run, so lookups are safe from several threads at once) and what the run learns, merged and
// written at the end.
//
// The file's bytes are kept for the run. Open checks every record and indexes them by path (a
// hash of the path in a table of their numbers); a record's lists are decoded when it is first
// asked for, and a record the run leaves as it was is written back as the bytes it was read as.
class ScanCache
{
public:
    // The number of a record read at Open; kNone for none.
    using Id = std::uint32_t;
    static constexpr Id kNone = ~Id(0);

    // How opening went, for the log.
    struct Opened
    {
        bool existed = false;
        ScanFileFault fault = ScanFileFault::None;
        int error = 0; // errno of a file that exists but cannot be read
    };

    ScanCache() = default;
    ScanCache(const ScanCache&) = delete;
    ScanCache& operator=(const ScanCache&) = delete;
    ~ScanCache();

    // Reads the cache file `path`. With `answer` false (runs that start from nothing,
    // OPT_CLEAR_HAVE) lookups find nothing, but records of files the run does not see are kept.
    Opened Open(const std::string& path, bool answer);

    // The record read at Open for `path` when its stamp is `stamp`, else kNone. Safe from several
    // threads at once, as are Record and Find.
    [[nodiscard]] Id Known(std::string_view path, const FileStamp& stamp) const;
    // What record `id` (one Known gave) holds, decoded on its first use.
    [[nodiscard]] const ScanRecord& Record(Id id) const;
    // The list of `record` read a way that answers `reading` (its own way first, else one with
    // MD5 that also answers it); null when it has none.
    [[nodiscard]] static const ScanList* Find(const ScanRecord& record, const ScanReading& reading);
    // Find in the record read at Open for `path` when its stamp is `stamp`.
    [[nodiscard]] const ScanList* Find(std::string_view path, const FileStamp& stamp,
                                       const ScanReading& reading) const;
    // Whether Find can answer anything: records were read at Open and the run may use them.
    [[nodiscard]] bool Answering() const { return m_answer && !m_loaded.empty(); }

    // The run has seen the file of record `id` and the record still holds. Thread-safe.
    void Seen(Id id);
    // The run learnt the record of `path` (replacing what was known). Thread-safe.
    void Keep(const std::string& path, ScanRecord record);
    // `path` is gone (moved by the run): its record is dropped. Thread-safe.
    void Forget(const std::string& path);

    // Writes the file at the end of the run: the records kept, the records of Open the run saw,
    // and those of files outside `scope` (every one when `scope` is null, for a run that
    // stopped early). Nothing is written when that is what the file already holds. Returns 0 or
    // an errno value.
    [[nodiscard]] int Save(const ScanWalkScope* scope);

    // What the run did with the cache: files answered from it, lists read and kept.
    [[nodiscard]] unsigned Answered() const;
    void CountAnswered();
    [[nodiscard]] std::size_t KeptCount() const;
    [[nodiscard]] const std::string& Path() const { return m_path; }

    // One record of the file as Open found it: its path and stamp, where its bytes lie in the
    // body and where its lists start.
    struct Loaded
    {
        std::string_view path;
        FileStamp stamp;
        std::size_t begin = 0; // the record's bytes in the body
        std::size_t end = 0;
        std::size_t lists = 0; // the count of lists
        std::size_t hash = 0;  // of the path
    };

private:
    // The record read at Open for `path` (whatever the run may answer), else kNone.
    [[nodiscard]] Id Lookup(std::string_view path, std::size_t hash) const;
    // The bytes of the file Save writes; `asLoaded` when they are those the file holds now
    // (nothing to write).
    [[nodiscard]] std::string Merged(const ScanWalkScope* scope, bool& asLoaded) const;

    // What the run did with a record read at Open.
    enum : std::uint8_t
    {
        kSeen = 1,      // the file was seen and the record holds
        kKept = 2,      // a record of m_kept replaces it
        kForgotten = 4, // the file is gone
    };

    std::string m_path;
    bool m_answer = true;
    bool m_fileValid = false; // the file read at Open was a valid cache
    std::string m_bytes;      // the file read at Open
    std::string_view m_body;  // its records
    std::vector<Loaded> m_loaded;
    std::vector<Id> m_slots; // the index: record number + 1 by hash of the path, 0 for none
    // Records decoded on first use (Record), once each: per record 0 before, 1 while one thread
    // decodes it, 2 after.
    std::unique_ptr<ScanRecord[]> m_decoded;
    std::unique_ptr<std::atomic<std::uint8_t>[]> m_decodedState;

    mutable std::mutex m_lock;         // guards what follows
    std::vector<std::uint8_t> m_state; // per record read at Open
    ScanRecords m_kept;
    unsigned m_answered = 0;
};
