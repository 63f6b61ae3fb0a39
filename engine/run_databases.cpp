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
bool SameReading(std::int32_t image, const IdentifyOptions& a, std::int32_t otherImage,
                 const IdentifyOptions& b)
{
    return image == otherImage && a.compatibility == b.compatibility &&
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
        while (r < m_readings.size() &&
               !SameReading(m_readings[r].image, m_readings[r].options, header.nImage, options))
            ++r;
        if (r == m_readings.size())
        {
            Reading reading;
            reading.image = header.nImage;
            reading.options = options;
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

void RunDatabases::NewFile(const char* folder, const char* fileName)
{
    m_folder = folder != nullptr ? folder : "";
    m_fileName = fileName != nullptr ? fileName : "";
    for (Reading& r : m_readings)
    {
        r.identified = false;
        r.records.clear();
        r.names.clear();
    }
}

const DbFile* RunDatabases::List(std::size_t d)
{
    Reading& r = m_readings[m_databases[d].reading];
    if (!r.identified)
    {
        r.identified = true;
        const DbFile* list =
            IdentifyFile(*r.content, m_folder.c_str(), m_fileName.c_str(), r.options);
        if (list != nullptr && !(list[0].crc == 0 && list[0].size == 0))
        {
            std::size_t n = 0;
            while (list[n].crc != 0)
                ++n;
            r.names.reserve(n);
            for (std::size_t i = 0; i < n; ++i)
                r.names.emplace_back(list[i].pszName != nullptr ? list[i].pszName : "");
            // The records and the ending one as they are (a first record of CRC 0 with a size
            // is a member that matches nothing, not an empty list).
            r.records.assign(list, list + n + 1);
            for (std::size_t i = 0; i < n; ++i)
                r.records[i].pszName = list[i].pszName != nullptr ? r.names[i].c_str() : nullptr;
            r.records[n].pszName = nullptr;
        }
        ClearIdentification();
    }
    return r.records.empty() ? nullptr : r.records.data();
}

void RunDatabases::PassOver(unsigned& passedOver) const
{
    if (IsProgramFile(m_fileName.c_str()))
        return;
    const std::string path = m_folder + m_fileName;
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
