#include "core/have_lists.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <type_traits>

#include "core/database.h"
#include "core/db_tables.h"
#include "core/name_builder.h"
#include "core/pod_array.h"
#include "core/string_pool.h"
#include "core/text_encoding.h"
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
    return CommitAll(files) ? 1 : 0;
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

struct CloseFile
{
    void operator()(std::FILE* f) const { std::fclose(f); }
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

int krv_ReadHaveList()
{
    if (CurrentRun().options->Has(OPT_CLEAR_HAVE))
        return 0;
    const std::string path = ListPath(ReportsFolder(), CurrentRun().system->key, ".db");
    std::unique_ptr<std::FILE, CloseFile> file(OpenRegularFileStream(path.c_str()));
    if (!file)
    {
        LogLine(kLogDetail, "%s", MessageFormat(82, path.c_str()).c_str());
        return 0;
    }
    char header[4] = {};
    const size_t got = std::fread(header, 1, sizeof header, file.get());
    const bool md5 = got == 4 && std::memcmp(header, kMd5Header, 4) == 0;
    const bool crcHeader = got == 4 && std::memcmp(header, kCrcHeader, 4) == 0;
    if (md5 && LoadedHeader().bHasMd5 == 0)
    {
        ReportMessage(kMsgMd5NotSupported, path.c_str());
        return 0;
    }
    if (!md5 && !crcHeader && std::fseek(file.get(), 0, SEEK_SET) != 0)
        return 0;

    PodArray<Md5Key> digests;
    PodArray<uint32_t> crcs;
    if (!(md5 ? ReadRecords(file.get(), digests) : ReadRecords(file.get(), crcs)))
        return 0;
    file.reset();
    KeySet<Md5Key> digestSet;
    KeySet<uint32_t> crcSet;
    if (!(md5 ? digestSet.Build(digests) : crcSet.Build(crcs)))
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(md5 ? digests.Size() * 2 * 17 : crcs.Size() * 2 * 5));
        return 0;
    }
    // The cache is the database's own: it marks the files of the database loaded last (all
    // entries when none was recorded), never those of databases loaded with it before.
    const std::vector<LoadedDatabase>& loaded = LoadedDatabases();
    const size_t first = loaded.empty() ? 0 : loaded.back().first;
    const size_t end = loaded.empty() ? EntryCount() : std::min(loaded.back().end, EntryCount());
    for (size_t i = first; i < end; ++i)
    {
        DbEntry& e = krv_GetEntry(i);
        uint32_t have = 0;
        for (uint32_t f = 0; f < FileCount(e); ++f)
        {
            DbFile& record = e.pFiles[f];
            if (md5 ? digestSet.Holds(Md5KeyOf(record.md5)) : crcSet.Holds(record.crc))
                record.bHave = 1;
            have += record.bHave != 0 ? 1 : 0;
        }
        e.nHave = have;
    }
    return 1;
}

void InstallHaveListOperations()
{
    SetHaveListOperations(krv_WriteLists, krv_ReadHaveList);
}
