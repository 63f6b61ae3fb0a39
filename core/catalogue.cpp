#include "core/catalogue.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/container.h"
#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/pod_array.h"
#include "core/text_arena.h"
#include "core/text_encoding.h"
#include "platform/current_run.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/walk.h"

namespace
{
PodArray<CatalogueEntry> s_catalogue; // ends with the terminator once built
TextArena s_texts;
size_t s_cursor = 0;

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
    const std::string container = ProgramFilePath(ProgramFile::Container);
    ForEachContainerMember(
        containerPath != nullptr ? containerPath : container.c_str(), readHeaders,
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
    if (scanDats)
    {
        std::string folder = CurrentRun().options->homeFolder;
        folder += kDatFolder;
        folder += '/';
        (void)WalkFolder(folder.c_str(), AddDatFile, "*.dat", 0, 0, &counter);
    }
    CatalogueEntry end{};
    end.nIndex = counter;
    if (!s_catalogue.Append(end))
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(sizeof(CatalogueEntry) * (s_catalogue.Size() + 1)));
    s_cursor = 0;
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
