#include "core/catalogue.h"

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "core/container.h"
#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/loader.h"
#include "core/pod_array.h"
#include "core/text_arena.h"
#include "core/text_encoding.h"
#include "platform/current_run.h"
#include "platform/ini.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/run_sinks.h"
#include "platform/walk.h"

namespace
{
Catalogue s_processCatalogue;
thread_local Catalogue* t_current = nullptr;

// How much of a dat is read for the system name of its header: a header is a few lines; while
// the start read names no system, a start four times as long is read, up to the last size.
constexpr size_t kHeaderBytes = 64 * 1024;
constexpr size_t kHeaderBytesMost = 1024 * 1024;

// What the walk of the "_Dat" folder hands to each step.
struct DatWalk
{
    Catalogue* catalogue;
    int* counter;
};

// Reads the other dats' headers without a word: their own loads say what there is to say.
class QuietMessages final : public MessageSink
{
public:
    void Message(const RunMessage&) override {}
    void Log(int, std::string_view) override {}
    void Status(std::string_view) override {}
    bool Ask(std::string_view) override { return false; }
};

// The manufacturer and system name that the loose dat at `path` loads under by its header, read
// as the loader reads them (`fileStem`, its file name without ".dat", when the header names no
// system).
struct HeaderNames
{
    std::string manufacturer;
    std::string system;
};

HeaderNames DatHeaderNames(const std::string& path, const char* fileStem)
{
    Database scratch; // the loaded database and its header stay as they are
    QuietMessages quiet;
    RunContext context = RunContext::FromCurrent();
    context.messages = &quiet;
    context.database = &scratch;
    const RunScope scope(context);
    DbHeader& h = LoadedHeader();
    for (size_t limit = kHeaderBytes;; limit *= 4)
    {
        ClearHeader();
        DatabaseText text;
        bool whole = true;
        if (!ReadFileStart(path.c_str(), limit, text, whole))
            break;
        (void)ReadDatabaseHeader(text.data.get(), text.length);
        if (h.szSystem[0] != '\0' || whole || limit >= kHeaderBytesMost)
            break;
    }
    if (h.szSystem[0] == '\0')
    {
        // Named as its file, as the loader names it.
        if (h.szMnftr[0] == '\0')
            SetHeaderText(h.szMnftr, kMnftrChars, MessageText(98));
        SetHeaderText(h.szSystem, kSystemChars, fileStem);
        StripManufacturer(h.szSystem, h.szMnftr);
    }
    return {h.szMnftr, h.szSystem};
}

// How two system keys compare: as the file names made from them, and as the settings sections
// named by them (without regard to ASCII case).
std::string Folded(std::string_view key)
{
    std::string folded = SanitiseName(key);
    for (char& c : folded)
    {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return folded;
}

// `name` cut so that `suffix` still fits into a system name, then `suffix`.
std::string Fitted(std::string_view name, std::string_view suffix)
{
    char field[TextBytes(kSystemChars)];
    SetHeaderText(field, sizeof field, kSystemChars - suffix.size(), name);
    return std::string(field) + std::string(suffix);
}

} // namespace

const char* Catalogue::CopyText(std::string_view text)
{
    const char* copy = m_texts.Copy(text);
    if (copy == nullptr)
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(text.size() + 1));
    return copy;
}

bool Catalogue::AppendEntry(const CatalogueEntry& entry)
{
    if (m_entries.Append(entry))
        return true;
    ReportMessage(kMsgOutOfMemory,
                  static_cast<unsigned>(sizeof(CatalogueEntry) * (m_entries.Size() + 1)));
    return false;
}

// Adds one loose dat file; the walk hands over the name.
int Catalogue::AddDatFile(const char* fileName, const char*, uint32_t, intptr_t, void* context)
{
    const auto& walk = *static_cast<DatWalk*>(context);
    Catalogue& self = *walk.catalogue;
    std::string_view name(fileName);
    if (name.size() >= 4 && (name[name.size() - 4] == '.') &&
        (name[name.size() - 3] | 0x20) == 'd' && (name[name.size() - 2] | 0x20) == 'a' &&
        (name[name.size() - 1] | 0x20) == 't')
        name.remove_suffix(4);
    CatalogueEntry entry{};
    entry.pszName = self.CopyText(ToUtf8(name));
    if (entry.pszName == nullptr)
        return 0;
    // The shown name is UTF-8 and has lost its extension; the file is opened by its own name.
    entry.pszFile = self.CopyText(fileName);
    if (entry.pszFile == nullptr)
        return 0;
    entry.pszGroup = MessageText(98);
    entry.bInContainer = 0;
    entry.nIndex = *walk.counter;
    if (!self.AppendEntry(entry))
        return 0;
    ++*walk.counter;
    return 1;
}

void Catalogue::Build(bool readHeaders, bool scanDats, const char* containerPath,
                      DbHeader* lastHeader)
{
    int counter = 1;
    m_container =
        containerPath != nullptr ? containerPath : ProgramFilePath(ProgramFile::Container);
    m_datFolder = CurrentRun().options->homeFolder + kDatFolder + "/";
    // The members' headers are read into a database of the build's own, so that cataloguing
    // changes no loaded database (the caller may ask for the last header read).
    Database scratch;
    bool headerRead = false;
    const bool opened =
        ForEachContainerMember(m_container.c_str(), readHeaders,
                               [&](const char* name, DatabaseText* text)
                               {
                                   CatalogueEntry entry{};
                                   entry.pszName = CopyText(ToUtf8(name != nullptr ? name : ""));
                                   if (entry.pszName == nullptr)
                                       return;
                                   entry.bInContainer = 1;
                                   entry.nIndex = counter;
                                   if (readHeaders && text != nullptr)
                                   {
                                       const DatabaseScope reading(scratch);
                                       ClearHeader();
                                       (void)krv_ReadHeader(text->data.get(), text->length);
                                       const DbHeader& h = scratch.header;
                                       if (h.szMnftr[0] != '\0')
                                           entry.pszGroup = CopyText(h.szMnftr);
                                       if (h.szVersion[0] != '\0')
                                           entry.pszVersion = CopyText(h.szVersion);
                                       entry.nMedia = h.nMedia;
                                       headerRead = true;
                                   }
                                   if (AppendEntry(entry))
                                       ++counter;
                               });
    struct stat info = {};
    if (!opened && ::stat(m_container.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        LogSkippedFile(m_container, "not a regular file");
    if (scanDats)
    {
        DatWalk walk{this, &counter};
        unsigned skipped = 0; // said in the log, one line each
        (void)WalkFolder(m_datFolder.c_str(), AddDatFile, "*.dat", 0, 0, &walk, &skipped);
    }
    CatalogueEntry end{};
    end.nIndex = counter;
    (void)AppendEntry(end);
    m_cursor = 0;
    if (headerRead && lastHeader != nullptr)
        *lastHeader = scratch.header;
}

std::string Catalogue::DatPath(const CatalogueEntry& entry) const
{
    if (entry.pszFile != nullptr)
        return m_datFolder + entry.pszFile;
    return m_datFolder + (entry.pszName != nullptr ? entry.pszName : "") + ".dat";
}

void Catalogue::MakeOwnNames()
{
    struct Dat
    {
        size_t at;
        HeaderNames names;
        std::string key; // folded
    };
    std::vector<Dat> dats;
    const size_t count = Count();
    m_ownNames.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        const CatalogueEntry& entry = m_entries[i];
        if (entry.bInContainer != 0 || entry.pszFile == nullptr)
            continue;
        Dat dat{i, DatHeaderNames(DatPath(entry), entry.pszName), {}};
        dat.key = Folded(dat.names.manufacturer + " " + dat.names.system);
        dats.push_back(std::move(dat));
    }
    // The keeper of each key: the dat named as its header's system, else the first.
    std::set<std::string> taken;
    std::vector<bool> keeps(dats.size(), false);
    for (size_t k = 0; k < dats.size(); ++k)
    {
        if (!taken.insert(dats[k].key).second)
            continue;
        size_t keeper = k;
        for (size_t j = k; j < dats.size(); ++j)
        {
            if (dats[j].key == dats[k].key &&
                EqualNamesNoCase(m_entries[dats[j].at].pszName, dats[j].names.system))
            {
                keeper = j;
                break;
            }
        }
        keeps[keeper] = true;
    }
    for (size_t k = 0; k < dats.size(); ++k)
    {
        if (keeps[k])
            continue;
        const Dat& dat = dats[k];
        char stem[TextBytes(kSystemChars)];
        SetHeaderText(stem, kSystemChars, m_entries[dat.at].pszName);
        StripManufacturer(stem, dat.names.manufacturer.c_str());
        std::string name = Fitted(stem, "");
        for (int n = 2; !taken.insert(Folded(dat.names.manufacturer + " " + name)).second; ++n)
            name = Fitted(stem, " (" + std::to_string(n) + ")");
        m_ownNames[dat.at] = CopyText(name);
    }
}

const CatalogueEntry* Catalogue::AtCursor()
{
    if (m_cursor >= m_entries.Size() || m_entries[m_cursor].pszName == nullptr)
    {
        m_cursor = 0;
        return nullptr;
    }
    return &m_entries[m_cursor++];
}

const CatalogueEntry* Catalogue::Next(bool reset, bool readHeaders, bool scanDats,
                                      const char* containerPath, DbHeader* lastHeader)
{
    if (reset)
        Free();
    if (m_entries.Empty())
        Build(readHeaders, scanDats, containerPath, lastHeader);
    return AtCursor();
}

void Catalogue::Free()
{
    {
        const std::lock_guard<std::mutex> hold(m_ownNamesLock);
        m_ownNames.clear();
        m_ownNamesMade = false;
    }
    m_entries.Clear();
    m_texts.Clear();
    m_cursor = 0;
}

size_t Catalogue::Count() const
{
    const size_t n = m_entries.Size();
    return n > 0 && m_entries[n - 1].pszName == nullptr ? n - 1 : n;
}

const CatalogueEntry* Catalogue::At(int number) const
{
    if (number < 1 || static_cast<size_t>(number) > Count())
        return nullptr;
    return &m_entries[static_cast<size_t>(number) - 1];
}

const char* Catalogue::OwnSystemName(int number)
{
    const CatalogueEntry* entry = At(number);
    if (entry == nullptr || entry->bInContainer != 0)
        return nullptr;
    const std::lock_guard<std::mutex> hold(m_ownNamesLock);
    if (!m_ownNamesMade)
    {
        MakeOwnNames();
        m_ownNamesMade = true;
    }
    const size_t at = static_cast<size_t>(number) - 1;
    return at < m_ownNames.size() ? m_ownNames[at] : nullptr;
}

Catalogue& CurrentCatalogue()
{
    return t_current != nullptr ? *t_current : s_processCatalogue;
}

CatalogueScope::CatalogueScope(Catalogue& catalogue) : m_outer(t_current)
{
    t_current = &catalogue;
}

CatalogueScope::~CatalogueScope()
{
    t_current = m_outer;
}

const CatalogueEntry* krv_Catalogue(bool reset, bool readHeaders, bool scanDats,
                                    const char* containerPath)
{
    return CurrentCatalogue().Next(reset, readHeaders, scanDats, containerPath, &LoadedHeader());
}

void krv_FreeCatalogue()
{
    CurrentCatalogue().Free();
}

size_t CatalogueCount()
{
    return CurrentCatalogue().Count();
}

const CatalogueEntry* CatalogueAt(int number)
{
    return CurrentCatalogue().At(number);
}

const char* CatalogueOwnSystemName(int number)
{
    return CurrentCatalogue().OwnSystemName(number);
}
