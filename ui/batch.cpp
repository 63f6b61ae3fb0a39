#include "ui/batch.h"

#include "core/catalogue.h"
#include "core/database.h"
#include "core/loader.h"
#include "engine/rebuild.h"
#include "engine/rename.h"
#include "engine/zip_writer.h"
#include "platform/file_ops.h"
#include "platform/ini.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "ui/settings.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

bool s_folderFailed = false; // the last batch run stopped at its folder
volatile std::sig_atomic_t s_stopSignal = 0;
StopRequest s_signalStop; // what the signals set for a batch rename

// A first interruption lets the rename run end after the file at hand (the lists are then
// written for what it did); the handler resets itself, so a second one ends the program at once.
void StopRename(int signal)
{
    s_stopSignal = signal;
    s_signalStop.Request();
}

// Catches SIGINT, SIGTERM and SIGHUP for the lifetime of the object; a signal the program was
// started with ignored (nohup, a background job) stays ignored.
class StopOnSignals
{
public:
    StopOnSignals()
    {
        struct sigaction action = {};
        action.sa_handler = StopRename;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
        {
            if (::sigaction(kSignals[i], nullptr, &m_before[i]) == 0 &&
                m_before[i].sa_handler != SIG_IGN)
            {
                (void)::sigaction(kSignals[i], &action, nullptr);
            }
        }
    }
    ~StopOnSignals()
    {
        for (std::size_t i = 0; i < std::size(kSignals); ++i)
        {
            (void)::sigaction(kSignals[i], &m_before[i], nullptr);
        }
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    static constexpr int kSignals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction m_before[3] = {};
};

// Says `text` (a message without a number) through the current run's message sink, also in
// automatic mode.
void Say(std::string text)
{
    RunMessage message;
    message.text = std::move(text);
    CurrentRun().messages->Message(message);
}

// The catalogue number of the first system named `key`, in the catalogue as it is.
int CatalogueSystemNamed(const char* key)
{
    for (int number = 1; const CatalogueEntry* entry = CatalogueAt(number); ++number)
    {
        if (entry->pszName != nullptr && EqualNamesNoCase(entry->pszName, key))
        {
            return entry->nIndex;
        }
    }
    return 0;
}

} // namespace

void EnsureCatalogue()
{
    if (CatalogueCount() == 0)
    {
        RunContext quiet = RunContext::FromCurrent();
        quiet.options.globalOpts &= ~OPT_PROGRESS;
        const RunScope scope(quiet);
        // Walked to its end, so that the read cursor is back at the start.
        for (const CatalogueEntry* entry = krv_Catalogue(false, false, true, nullptr);
             entry != nullptr; entry = krv_Catalogue(false, false, true, nullptr))
        {
        }
    }
}

int FindCatalogueSystem(const char* key)
{
    EnsureCatalogue();
    return CatalogueSystemNamed(key);
}

BatchSettings BatchSettings::FromSettings()
{
    BatchSettings settings;
    settings.options = RunOptions::From(Settings());
    settings.systemKey = Settings().szSystemKey;
    for (const RefusedSetting& refused : RefusedSettings(SettingKind::Folder))
    {
        settings.refused.push_back(RefusalText(refused));
    }
    return settings;
}

std::string BatchFolder()
{
    return BatchFolder(RunOptions::From(Settings()));
}

std::string BatchFolder(const RunOptions& options)
{
    std::string folder =
        !options.incomingFolder.empty() ? options.incomingFolder : options.homeFolder;
    if (!folder.empty() && folder.back() != '/')
    {
        folder += '/';
    }
    return folder;
}

bool BatchFolderReady(const std::string& folder)
{
    struct stat info = {};
    int err = 0;
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0)
    {
        err = errno;
    }
    else if (!S_ISDIR(info.st_mode))
    {
        err = ENOTDIR;
    }
    else if (::access(folder.empty() ? "." : folder.c_str(), R_OK | X_OK) != 0)
    {
        err = errno;
    }
    if (err == 0)
    {
        return true;
    }
    Say(FormatText("Err: Cannot open folder [%s]: %s", PrintableText(folder).c_str(),
                   std::strerror(err)));
    return false;
}

namespace
{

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

class BatchStatus final : public StatusOutlet
{
public:
    void Show(std::string_view text) override
    {
        if (text.find_first_not_of("\r\n") != std::string_view::npos)
        {
            StderrStatusOutlet().Show(text);
        }
    }
};

// The files present and the files listed, over the loaded entries at positions [first, end).
void CountPresence(std::size_t first, std::size_t end, unsigned long& present,
                   unsigned long& listed)
{
    present = 0;
    listed = 0;
    for (std::size_t i = first; i < end; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        present += e.nHave;
        listed += e.nFiles;
    }
}

// A run context of the batch: the options of `settings`, with the database, the catalogue, the
// sinks and the stop request of `reports`.
RunContext BatchContext(const BatchSettings& settings, const BatchResources& reports)
{
    RunContext context;
    context.options = settings.options;
    context.database = reports.database;
    context.catalogue = reports.catalogue;
    if (reports.messages != nullptr)
    {
        context.messages = reports.messages;
    }
    if (reports.progress != nullptr)
    {
        context.progress = reports.progress;
    }
    context.stop = reports.stop;
    return context;
}

// The systems a batch run loads: each one's folders are set up from the run's options and
// Karvo.ini, never from the settings record; `system` is the last one set up, and `refused`
// holds its folders that do not fit their fields.
class BatchLoads
{
public:
    BatchLoads(const BatchSettings& settings, const BatchResources& reports)
        : m_settings(settings), m_reports(reports)
    {
    }

    // Loads catalogue entry `number` with its body, as krv_LoadData does, reporting to the
    // run's sinks.
    int Load(int number)
    {
        RunContext context = BatchContext(m_settings, m_reports);
        m_refused.clear();
        const std::size_t first = EntryCount();
        const int read = LoadDatabase(context, number, true,
                                      [this](const DbHeader& header, RunSystem& system)
                                      {
                                          system = SystemFoldersFor(m_settings.options, system.key,
                                                                    header.szMnftr, header.szSystem,
                                                                    header.szVersion, m_refused);
                                          m_system = system;
                                      });
        if (read > 0)
        {
            m_loaded.push_back({number, first, EntryCount()});
        }
        return read;
    }

    // Every system loaded, with the files of its entries present now.
    [[nodiscard]] std::vector<BatchSystem> Systems() const
    {
        std::vector<BatchSystem> systems;
        for (const Loaded& loaded : m_loaded)
        {
            BatchSystem system;
            system.number = loaded.number;
            const CatalogueEntry* entry = CatalogueAt(loaded.number);
            system.name = entry != nullptr && entry->pszName != nullptr ? entry->pszName : "";
            CountPresence(loaded.first, loaded.end, system.present, system.listed);
            systems.push_back(std::move(system));
        }
        return systems;
    }

    // Says why the system just loaded may not run (as RefuseRunForSettings says it); true when
    // one of its folders does not fit.
    [[nodiscard]] bool Refused() const
    {
        for (const RefusedSetting& refused : m_refused)
        {
            Say(RefusalText(refused));
        }
        return !m_refused.empty();
    }

    [[nodiscard]] const RunSystem& System() const { return m_system; }

private:
    const BatchSettings& m_settings;
    const BatchResources& m_reports;
    RunSystem m_system;
    std::vector<RefusedSetting> m_refused;
    // A system loaded: its catalogue number and its entries' positions [first, end).
    struct Loaded
    {
        int number;
        std::size_t first;
        std::size_t end;
    };
    std::vector<Loaded> m_loaded;
};

// Sums the run up in the log and in the status line (on a terminal without a window).
void SumUp(const BatchResult& result, bool rebuild, const std::string& folder,
           const std::string& against, const RunOptions& options, const RunSystem& system)
{
    std::string text;
    if (rebuild)
    {
        const RebuildCounts& c = result.rebuilt;
        text = FormatText("Rebuild of %s against %s: %u archives, %u members, %u moved into set "
                          "archives, %u sets completed, %u left in their archives",
                          folder.c_str(), against.c_str(), c.archives, c.members, c.moved,
                          c.completed, c.members - c.moved);
        if (c.unknown != 0)
        {
            text += FormatText(" (%u of no entry)", c.unknown);
        }
        if (c.failed != 0)
        {
            text += FormatText("; %u could not be moved", c.failed);
        }
        if (const unsigned failures = ZipWriteFailures(); failures != 0)
        {
            text += FormatText("; %u archives could not be written (karvo.log says why)", failures);
        }
        if (c.passedOver != 0)
        {
            text += FormatText("; %u skipped", c.passedOver);
        }
        text += '.';
        if (c.end == RunEnd::Stopped)
        {
            text += FormatText(" Stopped: %u archives not looked at.", c.skipped);
        }
        if (c.passedOver != 0 && options.warningLevel < kLogFailure)
        {
            text += " Warnings=1 or more in Karvo.ini logs why.";
        }
    }
    else
    {
        const RenameCounts& c = result.renamed;
        const bool scan = !options.Has(OPT_SCAN_RENAMES);
        if (scan)
        {
            text = FormatText("Scan of %s against %s (no file moved: GlobalOpts in Karvo.ini "
                              "lacks 200, \"scan renames games\"): %u files, %u new",
                              folder.c_str(), against.c_str(), c.files, c.renamed);
        }
        else
        {
            text = FormatText("Rename of %s against %s: %u files, %u renamed", folder.c_str(),
                              against.c_str(), c.files, c.renamed);
        }
        text += FormatText(", %u duplicates, %u unknown", c.duplicates, c.unknown);
        if (c.already != 0)
        {
            text += FormatText(", %u already in place", c.already);
        }
        if (c.packed != 0)
        {
            text += FormatText(", %u archives of known single files kept as they are", c.packed);
        }
        if (!scan)
        {
            text += FormatText(", %u not moved", c.left);
        }
        if (c.passedOver != 0)
        {
            text += FormatText(", %u skipped", c.passedOver);
        }
        text += '.';
        if (s_stopSignal != 0)
        {
            text += FormatText(" Stopped by signal %d: %u files not looked at.",
                               static_cast<int>(s_stopSignal), c.skipped);
        }
        else if (c.end == RunEnd::Stopped)
        {
            text += FormatText(" Stopped: %u files not looked at.", c.skipped);
        }
        if ((c.left != 0 || c.passedOver != 0) && options.warningLevel < kLogFailure)
        {
            text += " Warnings=1 or more in Karvo.ini logs why.";
        }
    }
    unsigned long present = 0;
    unsigned long listed = 0;
    CountPresence(0, EntryCount(), present, listed);
    std::string have = FormatText("Have %lu of %lu files", present, listed);
    if (!options.Has(OPT_ALL_DATS))
    {
        // Where the system's files go and the settings section that can change it.
        have += FormatText("; system folder %s (Karvo.ini section [%s])", system.folder.c_str(),
                           system.key.c_str());
    }
    have += '.';
    LogLine(kLogFailure, "%s\r\n%s", text.c_str(), have.c_str());
    CurrentRun().messages->Status(text + "\n" + have);
}

} // namespace

bool LockHomeFolder(AdvisoryLock& lock, const StopRequest* stop, std::string_view label)
{
    const RunOptions& options = *CurrentRun().options;
    const std::string home = !options.homeFolder.empty() ? options.homeFolder : "./";
    int err = lock.Lock(home, false);
    if (err == EWOULDBLOCK && stop != nullptr)
    {
        // A window's run waits in steps, so that its Cancel ends the wait.
        CurrentRun().messages->Status(FormatText(
            "Another Karvo run is working in %s; waiting for it to end...", home.c_str()));
        while (err == EWOULDBLOCK && !stop->Requested())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            err = lock.Lock(home, false);
        }
        if (err == EWOULDBLOCK)
        {
            return false;
        }
        // The wait is over: the status says what the run does again.
        CurrentRun().messages->Status(label);
    }
    else if (err == EWOULDBLOCK)
    {
        if (options.Has(OPT_AUTOMATIC))
        {
            const std::string text = FormatText(
                "Another Karvo run is working in %s; this run stops (run it again later).",
                home.c_str());
            std::fprintf(stderr, "%s\n", text.c_str());
            LogLine(kLogMessage, "%s", text.c_str());
            return false;
        }
        std::fprintf(stderr, "Another Karvo run is working in %s; waiting for it to end...\n",
                     home.c_str());
        err = lock.Lock(home, true);
    }
    if (err != 0)
    {
        // A home folder that cannot be locked (a file system without locks) does not stop
        // the run.
        LogLine(kLogFailure, "Cannot lock %s against other runs: %s", home.c_str(),
                std::strerror(err));
    }
    return true;
}

namespace
{

// A system of an All Dats run that does not load: message 23 with its number, and a line that
// names it and says the run goes on without it.
void SayNotLoaded(int number)
{
    ReportMessage(kMsgDataIndexFailed, static_cast<unsigned>(number));
    const CatalogueEntry* entry = CatalogueAt(number);
    LogLine(kLogFailure, "Skipped the system \"%s\": it does not load; the other systems are run",
            entry != nullptr && entry->pszName != nullptr ? entry->pszName : "");
}

} // namespace

int BatchRun(int first, bool rebuild)
{
    return BatchRunWith(BatchSettings::FromSettings(), first, rebuild, BatchResources()).last;
}

BatchResult BatchRunWith(const BatchSettings& settings, int first, bool rebuild,
                         const BatchResources& reports)
{
    BatchResult result;
    s_folderFailed = false;
    s_stopSignal = 0;
    // The run's own lines (the summary, a system that does not load) go to its sinks too,
    // everything below reads the run's options, never the settings record, and works on the
    // run's catalogue and database.
    RunContext own = BatchContext(settings, reports);
    const RunScope ownScope(own);
    // A folder or pattern too long for its field is refused before anything loads or moves.
    if (!settings.refused.empty())
    {
        for (const std::string& text : settings.refused)
        {
            Say(text);
        }
        s_folderFailed = true;
        return result;
    }
    int number = first;
    if (number == 0)
    {
        if (settings.systemKey.empty())
        {
            return result;
        }
        number = FindCatalogueSystem(settings.systemKey.c_str());
        if (number == 0)
        {
            return result;
        }
    }
    const bool all = settings.options.Has(OPT_ALL_DATS);
    const std::string folder = BatchFolder(settings.options);
    if (!BatchFolderReady(folder))
    {
        s_folderFailed = true;
        return result;
    }
    AdvisoryLock runLock;
    if (!LockHomeFolder(runLock, reports.stop, reports.label))
    {
        s_folderFailed = true;
        return result;
    }
    EnsureCatalogue();
    const CatalogueEntry* named = CatalogueAt(number);
    const std::string against =
        all ? std::string("every system")
            : "\"" + std::string(named != nullptr && named->pszName ? named->pszName : "") + "\"";
    BatchLoads loads(settings, reports);
    if (!all)
    {
        if (loads.Load(number) == 0)
        {
            ReportMessage(kMsgDataIndexFailed, static_cast<unsigned>(number));
            return result;
        }
        if (loads.Refused())
        {
            // The system's own folder (its Dir, expanded) does not fit.
            s_folderFailed = true;
            return result;
        }
    }
    else
    {
        // Every system of the catalogue from `first` on. A system that does not load (a damaged
        // or an empty database) is said and left out; the others still run. One whose folder
        // does not fit its field stops the run before anything moves.
        bool loaded = false;
        for (;; ++number)
        {
            if (loads.Load(number) != 0)
            {
                if (loads.Refused())
                {
                    s_folderFailed = true;
                    return result;
                }
                loaded = true;
                continue;
            }
            // Past the end of the catalogue is the normal end, unless nothing is there at all.
            const bool past = CatalogueAt(number) == nullptr;
            if (!past)
            {
                SayNotLoaded(number);
            }
            else if (number == first)
            {
                ReportMessage(kMsgDataIndexFailed, static_cast<unsigned>(number));
            }
            if (past)
            {
                break;
            }
        }
        if (!loaded)
        {
            return result;
        }
    }
    const char* head = MessageText(rebuild ? 26 : 28);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    LogLine(kLogFailure, head, settings.options.globalOpts);
#pragma GCC diagnostic pop
    RunContext context = BatchContext(settings, reports);
    context.system = loads.System();
    if (rebuild)
    {
        result.rebuilt = RebuildFolder(context, folder.c_str());
    }
    else if (reports.stop != nullptr)
    {
        result.renamed = RenameFolder(context, folder.c_str());
    }
    else
    {
        s_signalStop.Clear();
        context.stop = &s_signalStop;
        const StopOnSignals stop;
        result.renamed = RenameFolder(context, folder.c_str());
    }
    SumUp(result, rebuild, folder, against, settings.options, loads.System());
    result.systems = loads.Systems();
    result.last = number;
    return result;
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
        // A folder that cannot be opened has been said; a system that is not there or does not
        // load lets the window open.
        if (s_folderFailed)
        {
            return BatchOutcome::Failed;
        }
    }
    return BatchOutcome::Continue;
}

int BatchStopSignal()
{
    return s_stopSignal;
}

QuestionOutlet& BatchQuestionOutlet()
{
    static BatchQuestion s_outlet;
    return s_outlet;
}

StatusOutlet& BatchStatusOutlet()
{
    static BatchStatus s_outlet;
    return s_outlet;
}
