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
PodArray<CatalogueEntry> s_catalogue; // ends with the terminator once built
TextArena s_texts;
size_t s_cursor = 0;

// Per catalogue entry: the system name a dat loads under instead of its header's, or null;
// made on first use (CatalogueOwnSystemName).
std::mutex s_ownNamesLock;
std::vector<const char*> s_ownNames;
bool s_ownNamesMade = false;

// How much of a dat is read for the system name of its header: a header is a few lines; while
// the start read names no system, a start four times as long is read, up to the last size.
constexpr size_t kHeaderBytes = 64 * 1024;
constexpr size_t kHeaderBytesMost = 1024 * 1024;

const char* CopyText(std::string_view text)
{
    const char* copy = s_texts.Copy(text);
    if (copy == nullptr)
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(text.size() + 1));
    return copy;
}

// Adds one loose dat file; the walk hands over the name.
int AddDatFile(const char* fileName, const char*, uint32_t, intptr_t, void* context)
{
    auto* counter = static_cast<int*>(context);
    std::string_view name(fileName);
    if (name.size() >= 4 && (name[name.size() - 4] == '.') &&
        (name[name.size() - 3] | 0x20) == 'd' && (name[name.size() - 2] | 0x20) == 'a' &&
        (name[name.size() - 1] | 0x20) == 't')
        name.remove_suffix(4);
    CatalogueEntry entry{};
    entry.pszName = CopyText(ToUtf8(name));
    if (entry.pszName == nullptr)
        return 0;
    // The shown name is UTF-8 and has lost its extension; the file is opened by its own name.
    entry.pszFile = CopyText(fileName);
    if (entry.pszFile == nullptr)
        return 0;
    entry.pszGroup = MessageText(98);
    entry.bInContainer = 0;
    entry.nIndex = *counter;
    if (!s_catalogue.Append(entry))
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(sizeof(CatalogueEntry) * (s_catalogue.Size() + 1)));
        return 0;
    }
    ++*counter;
    return 1;
}

void Build(bool readHeaders, bool scanDats, const char* containerPath)
{
    int counter = 1;
    const std::string container =
        containerPath != nullptr ? containerPath : ProgramFilePath(ProgramFile::Container);
    const bool opened = ForEachContainerMember(
        container.c_str(), readHeaders,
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
                ClearHeader();
                (void)krv_ReadHeader(text->data.get(), text->length);
                const DbHeader& h = LoadedHeader();
                if (h.szMnftr[0] != '\0')
                    entry.pszGroup = CopyText(h.szMnftr);
                if (h.szVersion[0] != '\0')
                    entry.pszVersion = CopyText(h.szVersion);
                entry.nMedia = h.nMedia;
            }
            if (!s_catalogue.Append(entry))
            {
                ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(sizeof(CatalogueEntry) *
                                                                     (s_catalogue.Size() + 1)));
                return;
            }
            ++counter;
        });
    struct stat info = {};
    if (!opened && ::stat(container.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        LogSkippedFile(container, "not a regular file");
    if (scanDats)
    {
        std::string folder = CurrentRun().options->homeFolder;
        folder += kDatFolder;
        folder += '/';
        unsigned skipped = 0; // said in the log, one line each
        (void)WalkFolder(folder.c_str(), AddDatFile, "*.dat", 0, 0, &counter, &skipped);
    }
    CatalogueEntry end{};
    end.nIndex = counter;
    if (!s_catalogue.Append(end))
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(sizeof(CatalogueEntry) * (s_catalogue.Size() + 1)));
    s_cursor = 0;
}

// Reads the other dats' headers without a word: their own loads say what there is to say.
class QuietMessages final : public MessageSink
{
public:
    void Message(const RunMessage&) override {}
    void Log(int, std::string_view) override {}
    void Status(std::string_view) override {}
    bool Ask(std::string_view) override { return false; }
};

// The manufacturer and system name that loose dat `entry` loads under by its header, read as
// the loader reads them (the file name when the header names no system).
struct HeaderNames
{
    std::string manufacturer;
    std::string system;
};

HeaderNames DatHeaderNames(const CatalogueEntry& entry)
{
    const std::string path =
        CurrentRun().options->homeFolder + kDatFolder + "/" + std::string(entry.pszFile);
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
        SetHeaderText(h.szSystem, kSystemChars, entry.pszName);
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

void MakeOwnNames()
{
    struct Dat
    {
        size_t at;
        HeaderNames names;
        std::string key; // folded
    };
    std::vector<Dat> dats;
    const size_t count = CatalogueCount();
    s_ownNames.assign(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        const CatalogueEntry& entry = s_catalogue[i];
        if (entry.bInContainer != 0 || entry.pszFile == nullptr)
            continue;
        Dat dat{i, DatHeaderNames(entry), {}};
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
                EqualNamesNoCase(s_catalogue[dats[j].at].pszName, dats[j].names.system))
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
        SetHeaderText(stem, kSystemChars, s_catalogue[dat.at].pszName);
        StripManufacturer(stem, dat.names.manufacturer.c_str());
        std::string name = Fitted(stem, "");
        for (int n = 2; !taken.insert(Folded(dat.names.manufacturer + " " + name)).second; ++n)
            name = Fitted(stem, " (" + std::to_string(n) + ")");
        s_ownNames[dat.at] = CopyText(name);
    }
}

const CatalogueEntry* AtCursor()
{
    if (s_cursor >= s_catalogue.Size() || s_catalogue[s_cursor].pszName == nullptr)
    {
        s_cursor = 0;
        return nullptr;
    }
    return &s_catalogue[s_cursor++];
}
} // namespace

const CatalogueEntry* krv_Catalogue(bool reset, bool readHeaders, bool scanDats,
                                    const char* containerPath)
{
    if (reset)
        krv_FreeCatalogue();
    if (s_catalogue.Empty())
        Build(readHeaders, scanDats, containerPath);
    return AtCursor();
}

void krv_FreeCatalogue()
{
    {
        const std::lock_guard<std::mutex> hold(s_ownNamesLock);
        s_ownNames.clear();
        s_ownNamesMade = false;
    }
    s_catalogue.Clear();
    s_texts.Clear();
    s_cursor = 0;
}

size_t CatalogueCount()
{
    const size_t n = s_catalogue.Size();
    return n > 0 && s_catalogue[n - 1].pszName == nullptr ? n - 1 : n;
}

const CatalogueEntry* CatalogueAt(int number)
{
    if (number < 1 || static_cast<size_t>(number) > CatalogueCount())
        return nullptr;
    return &s_catalogue[static_cast<size_t>(number) - 1];
}

const char* CatalogueOwnSystemName(int number)
{
    const CatalogueEntry* entry = CatalogueAt(number);
    if (entry == nullptr || entry->bInContainer != 0)
        return nullptr;
    const std::lock_guard<std::mutex> hold(s_ownNamesLock);
    if (!s_ownNamesMade)
    {
        MakeOwnNames();
        s_ownNamesMade = true;
    }
    const size_t at = static_cast<size_t>(number) - 1;
    return at < s_ownNames.size() ? s_ownNames[at] : nullptr;
}
