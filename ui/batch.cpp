#include "ui/batch.h"

#include "core/catalogue.h"
#include "core/loader.h"
#include "engine/messages.h"
#include "engine/rebuild.h"
#include "engine/rename.h"
#include "platform/ini.h"
#include "ui/settings.h"

#include <string>
#include <unistd.h>

namespace
{

} // namespace

int FindCatalogueSystem(const char* key)
{
    // The walk runs to the end so that the read cursor is back at the start afterwards.
    int found = 0;
    for (const CatalogueEntry* entry = krv_Catalogue(false, false, true, nullptr); entry != nullptr;
         entry = krv_Catalogue(false, false, true, nullptr))
    {
        if (found == 0 && entry->pszName != nullptr && EqualNamesNoCase(entry->pszName, key))
        {
            found = entry->nIndex;
        }
    }
    return found;
}

namespace
{

// The folder a batch works on, as a folder text (ending in "/").
std::string BatchFolder()
{
    const CoreSettings& s = Settings();
    std::string folder = s.szIncomingDir[0] != '\0' ? s.szIncomingDir : s.szHomeDir;
    if (!folder.empty() && folder.back() != '/')
    {
        folder += '/';
    }
    return folder;
}

class BatchQuestion final : public QuestionOutlet
{
public:
    bool Ask(std::string_view text) override
    {
        if (isatty(STDIN_FILENO) == 1)
        {
            return TerminalQuestionOutlet().Ask(text);
        }
        LogLine(kLogMessage, "%.*s No (asked without a terminal to answer on)",
                static_cast<int>(text.size()), text.data());
        return false;
    }
};

// The rebuild's own question hook, answered by the question outlet in use.
class RebuildQuestion final : public YesNoOutlet
{
public:
    bool Ask(std::string_view text) override { return CurrentQuestionOutlet().Ask(text); }
};

} // namespace

int BatchRun(int first, bool rebuild)
{
    CoreSettings& s = Settings();
    int number = first;
    if (number == 0)
    {
        if (s.szSystemKey[0] == '\0')
        {
            return 0;
        }
        number = FindCatalogueSystem(s.szSystemKey);
        if (number == 0)
        {
            return 0;
        }
    }
    if (krv_LoadData(number, true) == 0)
    {
        ReportMessage(23, static_cast<unsigned>(number));
        return 0;
    }
    while ((s.dwGlobalOpts & OPT_ALL_DATS) != 0)
    {
        ++number;
        if (krv_LoadData(number, true) == 0)
        {
            // Past the end of the catalogue is the normal end; a system that is there but does
            // not load is said, since the systems after it are left out.
            if (CatalogueAt(number) != nullptr)
            {
                ReportMessage(23, static_cast<unsigned>(number));
            }
            break;
        }
    }
    const std::string folder = BatchFolder();
    if (rebuild)
    {
        (void)krv_Rebuild(folder.c_str());
    }
    else
    {
        (void)krv_Rename(folder.c_str());
    }
    return number;
}

BatchOutcome BatchCheck()
{
    const CoreSettings& s = Settings();
    if ((s.dwGlobalOpts & OPT_HELP) != 0)
    {
        return BatchOutcome::Help;
    }
    const bool all = (s.dwGlobalOpts & OPT_ALL_DATS) != 0;
    if (all || s.szSystemKey[0] != '\0')
    {
        if (BatchRun(all ? 1 : 0, (s.dwGlobalOpts & OPT_REBUILD) != 0) != 0)
        {
            return BatchOutcome::Ran;
        }
    }
    return BatchOutcome::Continue;
}

QuestionOutlet& BatchQuestionOutlet()
{
    static BatchQuestion s_outlet;
    return s_outlet;
}

void ConnectRebuildQuestion()
{
    static RebuildQuestion s_outlet;
    SetYesNoOutlet(&s_outlet);
}
