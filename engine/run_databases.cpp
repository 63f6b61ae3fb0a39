#include "engine/run_databases.h"

#include "core/database.h"
#include "fileaccess/file_content.h"
#include "platform/current_run.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/settings_record.h"
#include "platform/walk.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Two databases share a reading, and so one identification per file, when all these fields agree.
// The matching mode (nMulti) is not compared: a shared reading carries that of the first database
// that needed it.
bool SameReading(const FileReading& x, std::int32_t image, const IdentifyOptions& b)
{
    const IdentifyOptions& a = x.options;
    return x.image == image && a.compatibility == b.compatibility &&
           a.normalisationType == b.normalisationType && a.readContents == b.readContents &&
           a.md5 == b.md5;
}

std::int64_t NowNs()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// `path` without empty and "." components ("a//./b" is "a/b"), so that one file has one key.
std::string Tidy(std::string_view path)
{
    // An empty first component is kept because it stands for the leading "/": "//a" becomes "/a".
    // A ".." is copied as it is, and a trailing "/" survives, so "a/" stays "a/".
    std::string out;
    out.reserve(path.size());
    std::size_t at = 0;
    while (at <= path.size())
    {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(at, end - at);
        if (!(part.empty() || part == ".") || (at == 0 && part.empty()))
        {
            out.append(part);
            if (end < path.size())
                out += '/';
        }
        else if (end == path.size() && !out.empty() && out.back() != '/')
        {
            out += '/';
        }
        at = end + 1;
    }
    return out;
}
} // namespace

// Defined here because the header only declares FileContent, and destroying the unique_ptr in a
// Reading needs the complete type.
RunDatabases::~RunDatabases() = default;

// Three databases with image formats 0, 0 and 1 and equal options get readings 0, 0 and 1, so two
// buffers are made. On false both lists may be partly filled and the run must not go on.
bool RunDatabases::Prepare(const char* caller)
{
    m_databases.clear();
    m_readings.clear();
    const std::vector<MatchScope> scopes = LoadedScopes();
    const std::vector<LoadedDatabase>& loaded = LoadedDatabases();
    for (std::size_t d = 0; d < scopes.size(); ++d)
    {
        const MatchScope& scope = scopes[d];
        const DbHeader& header = loaded.empty() ? LoadedHeader() : HeaderAt(scope.first);
        const IdentifyOptions options = IdentifyOptionsFor(header);
        std::size_t r = 0;
        while (r < m_readings.size() && !SameReading(m_readings[r].how, header.nImage, options))
            ++r;
        // The search ran off the end, so no earlier database reads files this way; r is then the
        // index the new reading gets from push_back.
        if (r == m_readings.size())
        {
            Reading reading;
            reading.how.image = header.nImage;
            reading.how.multi = header.nMulti;
            reading.how.options = options;
            reading.content = FileContent::Create(header.nImage);
            if (!reading.content)
                return false;
            reading.content->SetMultiMode(header.nMulti);
            m_readings.push_back(std::move(reading));
        }
        const bool accepted = m_readings[r].content->Accepts(header.szTypes);
        if (!accepted)
            ReportMessage(kMsgInternalFault, caller);
        // A refused database is still added, so that index d keeps matching the order of
        // LoadedScopes; only its active flag keeps it out.
        m_databases.push_back(Database{scope, r, accepted});
    }
    return true;
}

bool RunDatabases::AnyActive() const
{
    for (const Database& d : m_databases)
        if (d.active)
            return true;
    return false;
}

void RunDatabases::ReadAheadOf(const WalkListing& listing, unsigned workers)
{
    EndReadAhead();
    if (workers < 2 || listing.items.size() < 2 || !AnyActive())
        return;
    std::vector<std::optional<FileReading>> readings(m_readings.size());
    for (const Database& d : m_databases)
        if (d.active) // a way of reading no database uses is never asked for
            readings[d.reading] = m_readings[d.reading].how;
    m_listing = &listing;
    // The files the cache answers in every way need no reading: the pool is given the others.
    std::vector<std::size_t> items;
    if (m_cache && m_cache->Answering())
    {
        m_asked.assign(listing.items.size(), Asked());
        m_askedNs = NowNs();
        items = ReadAhead::Select(listing, workers,
                                  [this](std::size_t item, const std::string& path)
                                  { return !AskCache(item, path); });
    }
    else
    {
        items.resize(listing.items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            items[i] = i;
    }
    if (items.size() < 2)
        return; // one file or none to read: the run reads it in its turn
    m_ahead = std::make_unique<ReadAhead>(listing, std::move(items), std::move(readings), workers,
                                          CurrentRun());
}

bool RunDatabases::AskCache(std::size_t item, const std::string& path)
{
    Asked& asked = m_asked[item];
    asked.stamped = StampRegularFile(path.c_str(), asked.stamp);
    if (!asked.stamped)
        return false;
    asked.absolute = Absolute(path);
    asked.known = m_cache->Known(asked.absolute, asked.stamp);
    if (asked.known == ScanCache::kNone)
        return false;
    const ScanRecord& record = m_cache->Record(asked.known);
    for (const Database& d : m_databases)
    {
        const Reading& r = m_readings[d.reading];
        if (d.active &&
            ScanCache::Find(record, ScanReading::Of(r.how.image, r.how.options)) == nullptr)
            return false;
    }
    return true;
}

void RunDatabases::EndReadAhead()
{
    m_ahead.reset();
    m_listing = nullptr;
    m_cursor = 0;
    m_result.reset();
    m_asked.clear();
}

// A relative path is put behind m_workingFolder, which OpenScanCache has to set first: "roms//x"
// under "/home/" gives "/home/roms/x".
std::string RunDatabases::Absolute(std::string_view path) const
{
    return Tidy(!path.empty() && path[0] == '/' ? std::string(path)
                                                : m_workingFolder + std::string(path));
}

void RunDatabases::OpenScanCache(const char* folder, bool recursive, const char* pattern)
{
    const RunOptions& options = *CurrentRun().options;
    // A null m_cache is what tells the other methods that the run has no cache, so each early
    // return below leaves it null.
    m_cache.reset();
    if (!options.scanCache)
        return;
    char here[4096];
    if (::getcwd(here, sizeof here) == nullptr)
        return; // no absolute paths, no cache
    m_workingFolder = here;
    if (m_workingFolder.empty() || m_workingFolder.back() != '/')
        m_workingFolder += '/';
    // The root is built by the same function as each file's m_cachePath, so that the two compare
    // as text.
    m_scope.root = Absolute(folder != nullptr ? folder : "");
    if (m_scope.root.empty() || m_scope.root.back() != '/')
        m_scope.root += '/';
    m_scope.recursive = recursive;
    m_scope.pattern = pattern;
    m_cache = std::make_unique<ScanCache>();
    const std::string path = ProgramFilePath(ProgramFile::ScanCache, options.homeFolder);
    // A failed open does not drop the cache object: the run goes on recording into it and
    // CloseScanCache still saves it.
    const ScanCache::Opened opened = m_cache->Open(path, !options.Has(OPT_CLEAR_HAVE));
    if (opened.error != 0)
        LogLine(kLogFailure, "Scan cache %s cannot be read (%s): every file is read", path.c_str(),
                std::strerror(opened.error));
    else if (opened.fault != ScanFileFault::None)
        LogLine(kLogNote, "Scan cache %s is %s: ignored, every file is read and it is written anew",
                path.c_str(), ScanFileFaultText(opened.fault));
}

void RunDatabases::CloseScanCache(bool walkedAll)
{
    if (!m_cache)
        return;
    // The last file has no NewFile after it, so it is finished here, before saving. Clearing the
    // two flags afterwards keeps it from being counted or stored a second time.
    FinishFile();
    m_keyed = false;
    m_answered = false;
    // Without a complete walk no scope is passed, since a file that was not reached would
    // otherwise look like one that is gone.
    const int err = m_cache->Save(walkedAll ? &m_scope : nullptr);
    if (err != 0)
        LogLine(kLogFailure, "Scan cache %s cannot be written: %s", m_cache->Path().c_str(),
                std::strerror(err));
    m_cache.reset();
}

ScanRecord RunDatabases::FileRecord(const FileStamp& stamp) const
{
    ScanRecord record;
    record.stamp = stamp;
    if (m_known != ScanCache::kNone)
        record.lists = m_cache->Record(m_known).lists;
    for (const ScanList& list : m_read)
    {
        bool replaced = false;
        for (ScanList& old : record.lists)
        {
            if (old.reading == list.reading)
            {
                old = list;
                replaced = true;
            }
        }
        if (!replaced)
            record.lists.push_back(list);
    }
    return record;
}

void RunDatabases::FinishFile()
{
    if (m_answered && !m_readDisk)
        ++m_fromCache;
    if (!m_cache || !m_keyed || m_gone)
        return;
    if (!m_read.empty())
        m_cache->Keep(m_cachePath, FileRecord(m_stamp));
    else if (m_answered)
        m_cache->Seen(m_known);
}

void RunDatabases::Placed(const std::string& path)
{
    if (!m_cache || !m_keyed || (!m_answered && m_read.empty()))
        return;
    // The file keeps its contents and its modification time wherever it goes; as a copy it gets
    // another inode, as a move its change time changes.
    FileStamp there;
    const std::string placed = Absolute(path);
    if (placed != m_cachePath && StampRegularFile(placed.c_str(), there) &&
        there.size == m_stamp.size && there.modifiedNs == m_stamp.modifiedNs)
        m_cache->Keep(placed, FileRecord(there));
    FileStamp still;
    if (!StampRegularFile(m_cachePath.c_str(), still) || !(still == m_stamp))
    {
        m_cache->Forget(m_cachePath);
        m_gone = true;
    }
}

void RunDatabases::NewFile(const char* folder, const char* fileName)
{
    m_path = folder != nullptr ? folder : "";
    m_path += fileName != nullptr ? fileName : "";
    for (Reading& r : m_readings)
    {
        r.identified = false;
        r.found = Identification();
    }
    FinishFile();
    m_stamped = false;
    m_looked = false;
    m_keyed = false;
    m_known = ScanCache::kNone;
    m_answered = false;
    m_readDisk = false;
    m_gone = false;
    m_read.clear();
    m_result.reset();
    // The item of the listing this file is: the run steps through it in order.
    bool listed = false;
    if (m_listing != nullptr)
    {
        const std::string_view name = fileName != nullptr ? fileName : "";
        const std::string_view in = folder != nullptr ? folder : "";
        const auto& items = m_listing->items;
        while (m_cursor < items.size() &&
               !(items[m_cursor].name == name && *items[m_cursor].folder == in))
            ++m_cursor;
        listed = m_cursor < items.size();
    }
    Asked* const asked = listed && !m_asked.empty() && m_askedHold && m_asked[m_cursor].stamped
                             ? &m_asked[m_cursor]
                             : nullptr;
    if (asked != nullptr)
    {
        // Looked at before the run started, and no step of the run has changed a file since.
        m_stamped = true;
        m_stamp = asked->stamp;
        m_settled = ScanStampSettled(m_stamp, m_askedNs);
        m_cachePath.swap(asked->absolute);
        m_keyed = true;
        m_known = asked->known;
    }
    else if (m_cache || m_ahead)
    {
        // Taken before the file is looked at: the cache's key, and what a result read ahead
        // must still be.
        const std::int64_t now = NowNs();
        m_stamped = StampRegularFile(m_path.c_str(), m_stamp);
        m_settled = m_stamped && ScanStampSettled(m_stamp, now);
        if (m_cache)
        {
            m_cachePath = Absolute(m_path);
            m_keyed = m_stamped;
            if (m_keyed)
                m_known = m_cache->Known(m_cachePath, m_stamp);
        }
    }
    if (listed)
    {
        if (m_ahead)
            m_result = m_ahead->Take(m_cursor);
        ++m_cursor;
    }
}

const DbFile* RunDatabases::List(std::size_t d)
{
    const std::size_t index = m_databases[d].reading;
    Reading& r = m_readings[index];
    if (!r.identified && m_looked && (m_cache || m_ahead))
    {
        // Another way of reading after the first: the steps for an earlier database may have
        // rewritten the file since its stamp was taken (a rebuild shrinks its source archive).
        // Changed, it is read as it is now, and nothing of it goes into the cache.
        FileStamp now;
        const bool stamped = StampRegularFile(m_path.c_str(), now);
        if (!stamped || !(now == m_stamp))
        {
            m_stamped = stamped;
            m_stamp = now;
            m_keyed = false;
            m_known = ScanCache::kNone;
            m_read.clear();
        }
    }
    m_looked = true;
    if (!r.identified && m_keyed)
    {
        const ScanReading reading = ScanReading::Of(r.how.image, r.how.options);
        if (const ScanList* known = m_known == ScanCache::kNone
                                        ? nullptr
                                        : ScanCache::Find(m_cache->Record(m_known), reading);
            known != nullptr)
        {
            r.identified = true;
            r.found = ScanMembersToIdentification(known->members, r.how.options.md5);
            m_answered = true;
        }
    }
    if (!r.identified)
    {
        r.identified = true;
        m_readDisk = true;
        // A result read ahead holds for the whole reading: the file kept its stamp from before
        // the worker read it until now.
        const bool ahead =
            m_ahead && m_result && m_result->settled && m_stamped && m_stamp == m_result->stamp;
        if (!m_ahead)
        {
            r.found = IdentifyForRun(r.how, *r.content, m_path);
        }
        else if (ahead)
        {
            // Read ahead, and still the file it was: told now, as if it had been read now.
            r.found = std::move(m_result->found[index]);
            m_result->report[index].Replay(r.capacity);
        }
        else
        {
            // Not read ahead, or changed since (an earlier step of the run may have replaced
            // it): read in its turn.
            Follower follower(r.capacity);
            r.content->SetAllocationLog(&follower);
            r.found = IdentifyForRun(r.how, *r.content, m_path);
            r.content->SetAllocationLog(nullptr);
            (void)r.content->ReAllocate(0); // the workers' buffers are the run's
        }
        // Recorded when the file did not change while it was read (and no member has CRC 0,
        // which the cache's lists keep for their end).
        FileStamp after;
        if (r.found.Count() != 0 && m_keyed && m_settled &&
            (ahead || (StampRegularFile(m_cachePath.c_str(), after) && after == m_stamp)))
        {
            ScanList list{ScanReading::Of(r.how.image, r.how.options),
                          ScanMembersOf(r.found.List())};
            if (list.members.size() == r.found.Count() + 1)
                m_read.push_back(std::move(list));
        }
    }
    return r.found.Count() == 0 ? nullptr : r.found.List();
}

void RunDatabases::PassOver(unsigned& passedOver) const
{
    const std::size_t slash = m_path.rfind('/');
    if (IsProgramFile(m_path.c_str() + (slash == std::string::npos ? 0 : slash + 1)))
        return;
    const std::string& path = m_path;
    std::string reason;
    // The first test that applies gives the reason. stat follows symbolic links, so a link without
    // a target is reported with the error of stat.
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0)
        reason = std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        reason = "not a regular file";
    else if (info.st_size == 0)
        reason = "an empty file (0 bytes)";
    else if (const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd < 0)
        reason = std::strerror(errno);
    else
    {
        ::close(fd);
        reason = "nothing in it could be read (a damaged archive, or members of 0 bytes only)";
    }
    LogSkippedFile(path, reason);
    ++passedOver;
}
