#include "engine/run_databases.h"

#include "core/database.h"
#include "fileaccess/file_content.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/walk.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
bool SameReading(const FileReading& x, std::int32_t image, const IdentifyOptions& b)
{
    const IdentifyOptions& a = x.options;
    return x.image == image && a.compatibility == b.compatibility &&
           a.normalisationType == b.normalisationType && a.readContents == b.readContents &&
           a.md5 == b.md5;
}
} // namespace

RunDatabases::~RunDatabases() = default;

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
    m_ahead = std::make_unique<ReadAhead>(listing, std::move(readings), workers, CurrentRun());
}

void RunDatabases::EndReadAhead()
{
    m_ahead.reset();
    m_listing = nullptr;
    m_cursor = 0;
    m_result.reset();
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
    m_result.reset();
    if (m_ahead)
    {
        // The item of the listing this file is: the run steps through it in order.
        const std::string_view name = fileName != nullptr ? fileName : "";
        const std::string_view in = folder != nullptr ? folder : "";
        const auto& items = m_listing->items;
        while (m_cursor < items.size() &&
               !(items[m_cursor].name == name && *items[m_cursor].folder == in))
            ++m_cursor;
        if (m_cursor < items.size())
            m_result = m_ahead->Take(m_cursor++);
    }
}

const DbFile* RunDatabases::List(std::size_t d)
{
    const std::size_t index = m_databases[d].reading;
    Reading& r = m_readings[index];
    if (!r.identified)
    {
        r.identified = true;
        if (!m_ahead)
        {
            r.found = IdentifyForRun(r.how, *r.content, m_path);
        }
        else if (FileStamp now; m_result && m_result->settled && StampFile(m_path.c_str(), now) &&
                                now == m_result->stamp)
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
