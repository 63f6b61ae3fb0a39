#include "core/have_lists.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <type_traits>
#include <unistd.h>

#include "core/database.h"
#include "core/db_tables.h"
#include "core/name_builder.h"
#include "core/pod_array.h"
#include "core/string_pool.h"
#include "core/text_encoding.h"
#include "fileaccess/crc32.h"
#include "fileaccess/zip_reader.h"
#include "platform/file_ops.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/settings_record.h"
#include "platform/temp_file.h"

namespace
{
constexpr size_t kReportsFolderLimit = 300;
constexpr size_t kNameChars = 300;
constexpr char kMd5Header[4] = {'M', 'D', '5', '\0'};
constexpr char kCrcHeader[4] = {'C', 'R', 'C', '\0'};

// The text of message `code`, formatted with the values.
std::string MessageFormat(int code, ...)
{
    std::va_list args;
    va_start(args, code);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::string text = FormatTextV(MessageText(code), args);
#pragma GCC diagnostic pop
    va_end(args);
    return text;
}

// A file written under no name (or a hidden temporary name) in the folder of its path and put
// in place of the path on Commit, so that a kill at any moment leaves the old file or the new
// one, complete. Dropped without Commit, the temporary is removed and the path is untouched.
class ListFile
{
public:
    bool Create(const std::string& folder, const std::string& path)
    {
        m_path = path;
        m_buffer.clear();
        m_error = m_file.Create(folder, "list");
        return m_error == 0;
    }

    void Put(const void* data, size_t length)
    {
        if (m_error != 0 || length == 0)
            return;
        m_buffer.append(static_cast<const char*>(data), length);
        if (m_buffer.size() >= kBufferSize)
            Flush();
    }
    void Put(std::string_view text) { Put(text.data(), text.size()); }

    // Writes what is buffered and flushes the content to the disk; false (errno set) when any
    // write failed.
    bool Finish()
    {
        Flush();
        if (m_error == 0)
            m_error = m_file.Sync();
        errno = m_error;
        return m_error == 0;
    }

    // Puts the finished file in place of the path.
    bool Commit()
    {
        m_error = m_file.Replace(m_path);
        m_file.Close();
        errno = m_error;
        return m_error == 0;
    }

    [[nodiscard]] const std::string& Path() const { return m_path; }

private:
    static constexpr size_t kBufferSize = 1 << 16;

    void Flush()
    {
        if (m_error == 0 && !m_buffer.empty())
            m_error = m_file.Write(m_buffer.data(), m_buffer.size());
        m_buffer.clear();
    }

    TempFile m_file;
    std::string m_path;
    std::string m_buffer;
    int m_error = 0;
};

enum ListKind
{
    kCache = 0,
    kHave = 1,
    kMiss = 2,
};
constexpr std::string_view s_suffixes[3] = {".db", "_have.txt", "_miss.txt"};

// The three files of one system, created together; false (after the level-0 line for the file
// that failed) when one cannot be created.
bool CreateAll(ListFile (&files)[3], const std::string& folder, std::string_view systemKey)
{
    for (int k = 0; k < 3; ++k)
    {
        const std::string path = ListPath(folder, systemKey, s_suffixes[k]);
        if (!files[k].Create(folder, path))
        {
            LogLine(kLogMessage, "%s", MessageFormat(14, path.c_str()).c_str());
            return false;
        }
    }
    return true;
}

// Finishes the three files and puts them in place only when all three were written whole. They
// are flushed to the disk at once, each on a thread of its own.
bool CommitAll(ListFile (&files)[3])
{
    int errors[3] = {};
    {
        std::thread others[2];
        for (int k = 1; k < 3; ++k)
            others[k - 1] =
                std::thread([&files, &errors, k] { errors[k] = files[k].Finish() ? 0 : errno; });
        errors[0] = files[0].Finish() ? 0 : errno;
        for (std::thread& t : others)
            t.join();
    }
    for (int k = 0; k < 3; ++k)
    {
        if (errors[k] != 0)
        {
            LogLine(kLogMessage, "Err: Cannot write file [%s]: %s", files[k].Path().c_str(),
                    std::strerror(errors[k]));
            return false;
        }
    }
    bool all = true;
    for (ListFile& f : files)
    {
        if (!f.Commit())
        {
            LogLine(kLogMessage, "Err: Cannot write file [%s]: %s", f.Path().c_str(),
                    std::strerror(errno));
            all = false;
        }
    }
    return all;
}

void WriteHeaders(ListFile (&files)[3], std::string_view systemKey, bool md5, unsigned present,
                  unsigned missing)
{
    // Names from the database are shown as the log shows them: no control character in them
    // can end a line of the list or start another.
    const std::string key = PrintableText(systemKey);
    files[kCache].Put(md5 ? kMd5Header : kCrcHeader, 4);
    files[kHave].Put(MessageFormat(2, key.c_str(), present, present + missing));
    files[kMiss].Put(MessageFormat(3, key.c_str(), missing, present + missing));
}

// Number of file records of `e` that can be read (none when the index pass could not place
// them).
uint32_t FileCount(const DbEntry& e)
{
    return e.pFiles != nullptr ? e.nFiles : 0;
}

bool HasBadDump(const DbEntry& e)
{
    return GetFlag(e.dwFlags, Flag::BadDump) != 0 || GetFlag(e.dwFlags2, Flag::BadDump) != 0;
}

// The checksum of one present file to the cache.
void PutChecksum(ListFile& cache, const DbFile& file, bool md5)
{
    if (md5)
    {
        cache.Put(file.md5, sizeof file.md5);
        return;
    }
    const uint8_t crc[4] = {static_cast<uint8_t>(file.crc), static_cast<uint8_t>(file.crc >> 8),
                            static_cast<uint8_t>(file.crc >> 16),
                            static_cast<uint8_t>(file.crc >> 24)};
    cache.Put(crc, sizeof crc);
}

// The entries at positions [first, last): the checksums of every present file to the cache
// (of a complete entry every file, of a partial one the files found so far, so that the parts
// of a set found over several runs add up), the names of complete entries to the have list,
// and incomplete entries that are shown to the miss list.
void WriteEntries(ListFile (&files)[3], size_t first, size_t last, bool md5)
{
    for (size_t i = first; i < last; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        // The lists always name entries in the standard form, whatever the run's naming.
        const std::string built = BuildName(e, NameForm{});
        const std::string_view whole(built);
        const std::string name =
            PrintableText(whole.substr(0, CutUtf8(whole, kNameChars, whole.size())));
        const bool complete = IsComplete(e);
        for (uint32_t f = 0; f < FileCount(e); ++f)
            if (complete || e.pFiles[f].bHave != 0)
                PutChecksum(files[kCache], e.pFiles[f], md5);
        if (complete)
        {
            files[kHave].Put(name);
            files[kHave].Put("\r\n");
            continue;
        }
        if (IsHidden(e.dwInfo) || HasBadDump(e))
            continue;
        files[kMiss].Put(name);
        if (!IsPartial(e))
        {
            files[kMiss].Put("\r\n");
            continue;
        }
        files[kMiss].Put(" [Partial]\r\n");
        for (uint32_t f = 0; f < FileCount(e); ++f)
        {
            const DbFile& file = e.pFiles[f];
            if (file.bHave != 0)
                continue;
            files[kMiss].Put("\t");
            files[kMiss].Put(PrintableText(file.pszName != nullptr ? file.pszName : ""));
            files[kMiss].Put("\r\n");
        }
    }
}

struct CloseFile
{
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The placement journal. Header: "KRVJ", the format number, the system key (length and bytes)
// and the number of entries of the database, then the CRC32 of what precedes it. Record: the
// length of its body, the body (entry and file position, the record's CRC32 and MD5, the size,
// the member's CRC32, the path and the member name, each text after its length) and the CRC32
// of the body. Numbers in the machine's own order: the journal never leaves the machine.
constexpr char kJournalMagic[4] = {'K', 'R', 'V', 'J'};
constexpr uint32_t kJournalVersion = 1;
constexpr std::string_view kJournalSuffix = ".jnl";
constexpr uint32_t kJournalRecordLimit = 1 << 16;
constexpr uint64_t kWithdrawn = ~uint64_t(0); // the size of a record that takes one back

template <typename T> void PutValue(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void PutText(std::string& out, std::string_view text)
{
    PutValue(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Reads what the journal holds from `at`, moving past it; false when it runs past the end.
class JournalReader
{
public:
    JournalReader(std::string_view data, size_t at) : m_data(data), m_at(at) {}

    template <typename T> bool Value(T& value)
    {
        if (m_data.size() - m_at < sizeof value)
            return false;
        std::memcpy(&value, m_data.data() + m_at, sizeof value);
        m_at += sizeof value;
        return true;
    }
    bool Bytes(void* out, size_t length)
    {
        if (m_data.size() - m_at < length)
            return false;
        std::memcpy(out, m_data.data() + m_at, length);
        m_at += length;
        return true;
    }
    bool Text(std::string& text, uint32_t limit)
    {
        uint32_t length = 0;
        if (!Value(length) || length > limit || m_data.size() - m_at < length)
            return false;
        text.assign(m_data.data() + m_at, length);
        m_at += length;
        return true;
    }
    [[nodiscard]] size_t At() const { return m_at; }
    [[nodiscard]] bool AtEnd() const { return m_at == m_data.size(); }

private:
    std::string_view m_data;
    size_t m_at;
};

std::string JournalHeader(std::string_view systemKey, uint32_t entries)
{
    std::string header(kJournalMagic, sizeof kJournalMagic);
    PutValue(header, kJournalVersion);
    PutText(header, systemKey);
    PutValue(header, entries);
    PutValue(header, Crc32Update(header.data(), header.size(), 0));
    return header;
}

// The length of a whole header naming `systemKey` and `entries` at the start of `data`, else 0.
size_t JournalHeaderLength(std::string_view data, std::string_view systemKey, uint32_t entries)
{
    const std::string expected = JournalHeader(systemKey, entries);
    return data.substr(0, expected.size()) == expected ? expected.size() : 0;
}

struct JournalRecord
{
    uint32_t entry = 0; // from the database's first entry
    uint32_t file = 0;
    uint32_t crc = 0;
    uint8_t md5[16] = {};
    uint64_t size = 0;
    uint32_t memberCrc = 0;
    std::string path;
    std::string member;
};

void PutRecord(std::string& out, const JournalRecord& r)
{
    std::string body;
    PutValue(body, r.entry);
    PutValue(body, r.file);
    PutValue(body, r.crc);
    body.append(reinterpret_cast<const char*>(r.md5), sizeof r.md5);
    PutValue(body, r.size);
    PutValue(body, r.memberCrc);
    PutText(body, r.path);
    PutText(body, r.member);
    PutValue(out, static_cast<uint32_t>(body.size()));
    out += body;
    PutValue(out, Crc32Update(body.data(), body.size(), 0));
}

// The next record; false at the end or at a record that is cut short or damaged.
bool NextRecord(JournalReader& in, std::string_view data, JournalRecord& r)
{
    uint32_t length = 0;
    if (!in.Value(length) || length > kJournalRecordLimit || data.size() - in.At() < length + 4)
        return false;
    const std::string_view body = data.substr(in.At(), length);
    JournalReader fields(body, 0);
    if (!fields.Value(r.entry) || !fields.Value(r.file) || !fields.Value(r.crc) ||
        !fields.Bytes(r.md5, sizeof r.md5) || !fields.Value(r.size) || !fields.Value(r.memberCrc) ||
        !fields.Text(r.path, length) || !fields.Text(r.member, length) || !fields.AtEnd())
        return false;
    JournalReader rest(data, in.At() + length);
    uint32_t crc = 0;
    if (!rest.Value(crc) || crc != Crc32Update(body.data(), body.size(), 0))
        return false;
    in = rest;
    return true;
}

// The journals this process appends to, open for appending, by path.
class JournalFiles
{
public:
    // Appends `records` (a whole header first when the journal is new or not this
    // database's); false when that cannot be done.
    bool Append(const std::string& folder, const std::string& path, std::string_view systemKey,
                uint32_t entries, const std::string& records)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto at = m_open.find(path);
        struct stat st = {};
        if (at != m_open.end() && (::fstat(at->second, &st) != 0 || st.st_nlink == 0))
        {
            // Removed since (by another process): started again under the path.
            ::close(at->second);
            m_open.erase(at);
            at = m_open.end();
        }
        if (at == m_open.end())
        {
            std::string made;
            (void)JoinFolder(made, folder, "", kReportsFolderLimit, true);
            const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd < 0)
                return false;
            // Another process appending to the same journal sees the header it finds or
            // writes: the check and the first write are made under a lock of the file.
            (void)::flock(fd, LOCK_EX);
            std::string head(JournalHeader(systemKey, entries).size(), '\0');
            const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
            head.resize(got > 0 ? static_cast<size_t>(got) : 0);
            bool written = true;
            if (JournalHeaderLength(head, systemKey, entries) == 0)
            {
                // New, or another's: started afresh.
                const std::string fresh = JournalHeader(systemKey, entries) + records;
                written = ::ftruncate(fd, 0) == 0 && ::write(fd, fresh.data(), fresh.size()) ==
                                                         static_cast<ssize_t>(fresh.size());
            }
            else
            {
                written = ::write(fd, records.data(), records.size()) ==
                          static_cast<ssize_t>(records.size());
            }
            (void)::flock(fd, LOCK_UN);
            m_open.emplace(path, fd);
            return written;
        }
        return ::write(at->second, records.data(), records.size()) ==
               static_cast<ssize_t>(records.size());
    }

    void Remove(const std::string& path)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const auto at = m_open.find(path);
        if (at != m_open.end())
        {
            ::close(at->second);
            m_open.erase(at);
        }
        (void)::unlink(path.c_str());
    }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, int> m_open;
};

JournalFiles& Journals()
{
    static JournalFiles s_journals;
    return s_journals;
}

// The database loaded now that holds entry position `index`: its first entry and its end.
std::pair<size_t, size_t> DatabaseOf(size_t index)
{
    for (const LoadedDatabase& d : LoadedDatabases())
        if (index >= d.first && index < d.end)
            return {d.first, std::min(d.end, EntryCount())};
    return {0, EntryCount()};
}

// The system key whose cache holds entry `e`: its own in the per-database form, else the run's.
std::string CacheKeyOf(const DbEntry& e)
{
    if (CurrentRun().options->Has(OPT_ALL_DATS))
        return std::string(Pool().Text(e.iSystemKey));
    return CurrentRun().system->key;
}

// Whether the file a record names is still where it was put, as it was.
class PlacementCheck
{
public:
    bool Holds(const JournalRecord& r)
    {
        if (r.member.empty())
        {
            struct stat st = {};
            return ::stat(r.path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                   static_cast<uint64_t>(st.st_size) == r.size;
        }
        auto at = m_archives.find(r.path);
        if (at == m_archives.end())
            at = m_archives.emplace(r.path, Members(r.path)).first;
        const auto member = at->second.find(r.member);
        return member != at->second.end() && member->second.first == r.size &&
               member->second.second == r.memberCrc;
    }

private:
    using MemberMap = std::unordered_map<std::string, std::pair<uint64_t, uint32_t>>;

    static MemberMap Members(const std::string& path)
    {
        MemberMap members;
        struct stat st = {};
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return members; // a journal names set archives, never devices or folders
        ZipReaderPtr reader = OpenZip(path.c_str());
        if (!reader)
            return members;
        while (const ZipEntry* entry = NextZipEntry(*reader))
            members[entry->name] = {entry->uncompressedSize, entry->crc};
        return members;
    }

    std::unordered_map<std::string, MemberMap> m_archives;
};

// Marks as present the files of entries [first, end) that the journal of `systemKey` names and
// that are still in place. A damaged journal gives the records before the damage and is
// written afresh with those; one of another system or database is removed.
void FoldJournal(const std::string& folder, std::string_view systemKey, size_t first, size_t end)
{
    const std::string path = ListPath(folder, systemKey, kJournalSuffix);
    std::string data;
    {
        std::unique_ptr<std::FILE, CloseFile> file(OpenRegularFileStream(path.c_str()));
        if (!file)
            return;
        char chunk[1 << 16];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file.get())) != 0;)
            data.append(chunk, got);
    }
    const auto entries = static_cast<uint32_t>(end - first);
    const size_t headerLength = JournalHeaderLength(data, systemKey, entries);
    if (headerLength == 0)
    {
        LogLine(kLogNote, "%s: not this database's placement journal; removed", path.c_str());
        Journals().Remove(path);
        return;
    }
    JournalReader in(data, headerLength);
    JournalRecord r;
    PlacementCheck check;
    std::vector<JournalRecord> accepted;
    unsigned dropped = 0;
    while (NextRecord(in, data, r))
    {
        if (r.size == kWithdrawn)
        {
            std::erase_if(accepted,
                          [&r](const JournalRecord& a) {
                              return a.entry == r.entry && a.file == r.file && a.path == r.path &&
                                     a.member == r.member;
                          });
            continue;
        }
        DbEntry* e = r.entry < entries ? &krv_GetEntry(first + r.entry) : nullptr;
        DbFile* record = e != nullptr && r.file < FileCount(*e) ? &e->pFiles[r.file] : nullptr;
        if (record == nullptr || record->crc != r.crc ||
            std::memcmp(record->md5, r.md5, sizeof r.md5) != 0 || !check.Holds(r))
        {
            ++dropped;
            continue;
        }
        accepted.push_back(r);
    }
    std::string kept;
    for (const JournalRecord& a : accepted)
    {
        krv_GetEntry(first + a.entry).pFiles[a.file].bHave = 1;
        PutRecord(kept, a);
    }
    const auto folded = static_cast<unsigned>(accepted.size());
    LogLine(kLogNote, "%s: %u placements recorded, %u no longer in place", path.c_str(), folded,
            dropped);
    if (in.AtEnd())
        return;
    LogLine(kLogNote, "%s: damaged after %u records; written again with what was in place",
            path.c_str(), folded + dropped);
    Journals().Remove(path);
    if (!kept.empty())
        (void)Journals().Append(folder, path, systemKey, entries, kept);
}

// Joins and creates the reports folder; message 10 and false when that fails.
bool MakeReportsFolder(std::string& folder)
{
    if (JoinFolder(folder, CurrentRun().options->homeFolder, MessageText(5), kReportsFolderLimit,
                   true) == 0)
    {
        ReportMessage(kMsgCannotCreateFolder, MessageText(5));
        return false;
    }
    LogLine(kLogNote, "%s: %s", MessageText(5), folder.c_str());
    // What a killed earlier run left there under a temporary name goes.
    RemoveStaleTemporaries(folder, ProcessStartTime());
    return true;
}

bool AllFilesHaveMd5(size_t first, size_t last)
{
    static constexpr uint8_t s_none[16] = {};
    for (size_t i = first; i < last; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        for (uint32_t f = 0; f < FileCount(e); ++f)
            if (std::memcmp(e.pFiles[f].md5, s_none, sizeof s_none) == 0)
                return false;
    }
    return true;
}

// The per-database form: one set of files for each run of entries with the same system key.
int WriteListsPerDatabase()
{
    std::string folder;
    if (!MakeReportsFolder(folder))
        return 0;
    const size_t count = EntryCount();
    int written = 0;
    for (size_t first = 0; first < count;)
    {
        const TextIndex key = krv_GetEntry(first).iSystemKey;
        size_t last = first;
        unsigned present = 0;
        unsigned missing = 0;
        for (; last < count && krv_GetEntry(last).iSystemKey == key; ++last)
        {
            const DbEntry& e = krv_GetEntry(last);
            for (uint32_t f = 0; f < FileCount(e); ++f)
                ++(e.pFiles[f].bHave != 0 ? present : missing);
        }
        const std::string_view systemKey = Pool().Text(key);
        ListFile files[3];
        if (!CreateAll(files, folder, systemKey))
            return 0;
        // A database written in "MD5" form is read back only when the database carries MD5.
        const bool md5 = HeaderAt(first).bHasMd5 != 0 && AllFilesHaveMd5(first, last);
        WriteHeaders(files, systemKey, md5, present, missing);
        WriteEntries(files, first, last, md5);
        if (!CommitAll(files))
            return 0;
        Journals().Remove(ListPath(folder, systemKey, kJournalSuffix));
        written = 1;
        first = last;
    }
    return written;
}

int WriteListsSingle()
{
    const size_t count = EntryCount();
    unsigned long present = 0;
    unsigned long missing = 0;
    for (size_t i = 0; i < count; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        present += e.nHave;
        missing += e.nFiles > e.nHave ? e.nFiles - e.nHave : 0;
        if (present > kListFileLimit || missing > kListFileLimit)
        {
            ReportMessage(kMsgListBoundsOverflow);
            return 0;
        }
    }
    std::string folder;
    if (!MakeReportsFolder(folder))
        return 0;
    if (present == 0)
        return 0;
    const std::string systemKey = CurrentRun().system->key;
    ListFile files[3];
    if (!CreateAll(files, folder, systemKey))
        return 0;
    const bool md5 = LoadedHeader().bHasMd5 != 0;
    WriteHeaders(files, systemKey, md5, static_cast<unsigned>(present),
                 static_cast<unsigned>(missing));
    WriteEntries(files, 0, count, md5);
    if (!CommitAll(files))
        return 0;
    Journals().Remove(ListPath(folder, systemKey, kJournalSuffix));
    return 1;
}

// A file's MD5 digest as the cache's records are looked up: two 64-bit words.
struct Md5Key
{
    uint64_t first = 0;
    uint64_t second = 0;

    friend bool operator==(const Md5Key&, const Md5Key&) = default;
};

// A 64-bit word of a key for the set's hash.
uint64_t KeyWord(const Md5Key& key)
{
    return key.first ^ key.second;
}
uint64_t KeyWord(uint32_t crc)
{
    return crc;
}

Md5Key Md5KeyOf(const uint8_t* md5)
{
    Md5Key key;
    std::memcpy(&key.first, md5, 8);
    std::memcpy(&key.second, md5 + 8, 8);
    return key;
}

// A CRC32 as the cache stores it: 4 bytes, least significant first.
uint32_t CrcOf(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
           (uint32_t(bytes[3]) << 24);
}

// Reads the 4-byte (CRC32) or 16-byte (MD5) records of the cache from the current position to
// its end, as keys; a shorter piece at the end is left out. False when the memory for them is
// not available.
template <typename Key> bool ReadRecords(std::FILE* file, PodArray<Key>& records)
{
    constexpr size_t N = std::is_same_v<Key, Md5Key> ? 16 : 4;
    uint8_t chunk[N * 4096];
    size_t held = 0;
    for (;;)
    {
        const size_t got = std::fread(chunk + held, 1, sizeof chunk - held, file);
        held += got;
        size_t at = 0;
        for (; at + N <= held; at += N)
        {
            Key key;
            if constexpr (N == 16)
                key = Md5KeyOf(chunk + at);
            else
                key = CrcOf(chunk + at);
            if (!records.Append(key))
            {
                ReportMessage(kMsgOutOfMemory, static_cast<unsigned>((records.Size() + 1) * N));
                return false;
            }
        }
        std::memmove(chunk, chunk + at, held - at);
        held -= at;
        if (got == 0)
            return true;
    }
}

// The records of the cache as a set: open addressing over at least twice as many slots as
// records (a power of two), each key placed by a multiplicative hash of its bits.
template <typename Key> class KeySet
{
public:
    // False when the memory for the slots is not available.
    bool Build(const PodArray<Key>& records)
    {
        size_t slots = 16;
        m_shift = 60;
        while (slots < 2 * records.Size())
        {
            slots *= 2;
            --m_shift;
        }
        Key* keys = m_keys.Grow(slots);
        uint8_t* used = m_used.Grow(slots);
        if (keys == nullptr || used == nullptr)
            return false;
        std::memset(used, 0, slots);
        m_mask = slots - 1;
        for (const Key& key : records)
        {
            size_t at = Slot(key);
            while (used[at] != 0 && !(keys[at] == key))
                at = (at + 1) & m_mask;
            keys[at] = key;
            used[at] = 1;
        }
        return true;
    }

    [[nodiscard]] bool Holds(const Key& key) const
    {
        if (m_used.Size() == 0)
            return false;
        for (size_t at = Slot(key); m_used[at] != 0; at = (at + 1) & m_mask)
            if (m_keys[at] == key)
                return true;
        return false;
    }

private:
    [[nodiscard]] size_t Slot(const Key& key) const
    {
        return static_cast<size_t>((KeyWord(key) * 0x9E3779B97F4A7C15ull) >> m_shift) & m_mask;
    }

    PodArray<Key> m_keys;
    PodArray<uint8_t> m_used;
    size_t m_mask = 0;
    unsigned m_shift = 60;
};

struct Registration
{
    Registration() { InstallHaveListOperations(); }
};
const Registration s_registration;
} // namespace

std::string ReportsFolder()
{
    std::string folder;
    (void)JoinFolder(folder, CurrentRun().options->homeFolder, MessageText(5), kReportsFolderLimit,
                     false);
    return folder;
}

std::string ListPath(const std::string& reportsFolder, std::string_view systemKey,
                     std::string_view suffix)
{
    // Room for the suffix and the temporary file's ending within one name.
    const std::string safe = SanitiseName(systemKey);
    const size_t room = kMaxNameBytes - 16;
    std::string path = reportsFolder;
    path += safe.substr(0, CutUtf8(safe, safe.size(), room));
    path += suffix;
    return path;
}

int krv_WriteLists()
{
    LogLine(kLogResult, "Writing .db file");
    if (CurrentRun().options->Has(OPT_ALL_DATS))
        return WriteListsPerDatabase();
    return WriteListsSingle();
}

namespace
{
// Marks the files of entries [first, end) whose checksum the cache at `path` holds as present.
// False when no cache was read.
bool MarkFromCache(const std::string& path, size_t first, size_t end)
{
    std::unique_ptr<std::FILE, CloseFile> file(OpenRegularFileStream(path.c_str()));
    if (!file)
    {
        LogLine(kLogDetail, "%s", MessageFormat(82, path.c_str()).c_str());
        return false;
    }
    char header[4] = {};
    const size_t got = std::fread(header, 1, sizeof header, file.get());
    const bool md5 = got == 4 && std::memcmp(header, kMd5Header, 4) == 0;
    const bool crcHeader = got == 4 && std::memcmp(header, kCrcHeader, 4) == 0;
    if (md5 && LoadedHeader().bHasMd5 == 0)
    {
        ReportMessage(kMsgMd5NotSupported, path.c_str());
        return false;
    }
    if (!md5 && !crcHeader && std::fseek(file.get(), 0, SEEK_SET) != 0)
        return false;

    PodArray<Md5Key> digests;
    PodArray<uint32_t> crcs;
    if (!(md5 ? ReadRecords(file.get(), digests) : ReadRecords(file.get(), crcs)))
        return false;
    file.reset();
    KeySet<Md5Key> digestSet;
    KeySet<uint32_t> crcSet;
    if (!(md5 ? digestSet.Build(digests) : crcSet.Build(crcs)))
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(md5 ? digests.Size() * 2 * 17 : crcs.Size() * 2 * 5));
        return false;
    }
    for (size_t i = first; i < end; ++i)
    {
        DbEntry& e = krv_GetEntry(i);
        for (uint32_t f = 0; f < FileCount(e); ++f)
        {
            DbFile& record = e.pFiles[f];
            if (md5 ? digestSet.Holds(Md5KeyOf(record.md5)) : crcSet.Holds(record.crc))
                record.bHave = 1;
        }
    }
    return true;
}
} // namespace

namespace
{
// Sets the presence count of every entry of [first, end) from its files.
void CountPresence(size_t first, size_t end)
{
    for (size_t i = first; i < end; ++i)
    {
        DbEntry& e = krv_GetEntry(i);
        uint32_t have = 0;
        for (uint32_t f = 0; f < FileCount(e); ++f)
            have += e.pFiles[f].bHave != 0 ? 1 : 0;
        e.nHave = have;
    }
}

// The database loaded last (all entries when none was recorded): its first entry and its end.
std::pair<size_t, size_t> LastLoaded()
{
    const std::vector<LoadedDatabase>& loaded = LoadedDatabases();
    if (loaded.empty())
        return {0, EntryCount()};
    return {loaded.back().first, std::min(loaded.back().end, EntryCount())};
}
} // namespace

int krv_ReadHaveList()
{
    const std::string folder = ReportsFolder();
    const std::string& key = CurrentRun().system->key;
    // The cache is the database's own: it marks the files of the database loaded last, never
    // those of databases loaded with it before.
    const auto [first, end] = LastLoaded();
    // A fresh have list leaves the cache out, never what a run placed after the cache was
    // written last and was killed before it wrote it: those files are where it put them.
    const bool read = !CurrentRun().options->Has(OPT_CLEAR_HAVE) &&
                      MarkFromCache(ListPath(folder, key, ".db"), first, end);
    FoldJournal(folder, key, first, end);
    CountPresence(first, end);
    return read ? 1 : 0;
}

void RestoreJournalledPresence()
{
    const std::string folder = ReportsFolder();
    if (!CurrentRun().options->Has(OPT_ALL_DATS) || LoadedDatabases().empty())
    {
        const auto [first, end] = LastLoaded();
        FoldJournal(folder, CurrentRun().system->key, first, end);
        CountPresence(first, end);
        return;
    }
    for (const LoadedDatabase& d : LoadedDatabases())
    {
        const size_t end = std::min(d.end, EntryCount());
        if (d.first >= end)
            continue;
        FoldJournal(folder, CacheKeyOf(krv_GetEntry(d.first)), d.first, end);
        CountPresence(d.first, end);
    }
}

void JournalPlacement(const DbEntry& e, const std::string& path,
                      const std::vector<JournalFile>& files, bool withdrawn)
{
    if (files.empty() || e.nIndex < 0)
        return;
    const auto [first, end] = DatabaseOf(static_cast<size_t>(e.nIndex));
    std::string records;
    for (const JournalFile& f : files)
    {
        if (f.file >= FileCount(e))
            continue;
        JournalRecord r;
        r.entry = static_cast<uint32_t>(static_cast<size_t>(e.nIndex) - first);
        r.file = f.file;
        r.crc = e.pFiles[f.file].crc;
        std::memcpy(r.md5, e.pFiles[f.file].md5, sizeof r.md5);
        r.size = withdrawn ? kWithdrawn : f.size;
        r.memberCrc = f.memberCrc;
        r.path = path;
        r.member = f.member;
        PutRecord(records, r);
    }
    const std::string folder = ReportsFolder();
    const std::string key = CacheKeyOf(e);
    const std::string journal = ListPath(folder, key, kJournalSuffix);
    if (!Journals().Append(folder, journal, key, static_cast<uint32_t>(end - first), records))
        LogLine(kLogFailure, "Wrn: Cannot write file [%s]: %s", journal.c_str(),
                std::strerror(errno));
}

void InstallHaveListOperations()
{
    SetHaveListOperations(krv_WriteLists, krv_ReadHaveList);
}
