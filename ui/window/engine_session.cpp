#include "ui/window/engine_session.h"

#include "core/catalogue.h"
#include "core/database.h"
#include "core/loader.h"
#include "core/matching.h"
#include "core/name_builder.h"
#include "core/run_context.h"
#include "engine/db_update.h"
#include "engine/rebuild.h"
#include "engine/rename.h"
#include "platform/file_ops.h"
#include "platform/ini.h"
#include "platform/messages.h"
#include "platform/outlets.h"
#include "ui/batch.h"
#include "ui/session.h"
#include "ui/settings.h"

#include <cstring>

struct EngineSession::AllRun
{
    BatchSettings settings;
    ::Catalogue catalogue;
    Database database;
    std::vector<BatchSystem> systems; // what the run left (written by its worker)
};

EngineSession::EngineSession() = default;

EngineSession::~EngineSession()
{
    // The window's database goes with the window: a window opened after it starts with nothing
    // loaded.
    Unload();
}

void EngineSession::InstallOutlets(MessageOutlet* message, QuestionOutlet* question,
                                   StatusOutlet* status, ProgressOutlet* progress)
{
    SetMessageOutlet(message);
    SetQuestionOutlet(question);
    SetStatusOutlet(status);
    SetProgressOutlet(progress);
}

RunContext EngineSession::WindowContext() const
{
    RunContext context;
    context.options = RunOptions::From(Settings());
    context.system = RunSystem::From(Settings());
    if (m_messages != nullptr)
    {
        context.messages = m_messages;
    }
    if (m_progress != nullptr)
    {
        context.progress = m_progress;
    }
    return context;
}

std::vector<SystemInfo> EngineSession::Catalogue()
{
    std::vector<SystemInfo> systems;
    RunContext context = WindowContext();
    const RunScope scope(context);
    krv_FreeCatalogue();
    for (const CatalogueEntry* e = krv_Catalogue(true, true, true, nullptr); e != nullptr;
         e = krv_Catalogue(false, true, true, nullptr))
    {
        SystemInfo info;
        info.number = e->nIndex;
        info.name = e->pszName != nullptr ? e->pszName : "";
        info.group = e->pszGroup != nullptr ? e->pszGroup : "";
        info.version = e->pszVersion != nullptr ? e->pszVersion : "";
        info.media = e->nMedia;
        info.inContainer = e->bInContainer != 0;
        systems.push_back(std::move(info));
    }
    return systems;
}

bool EngineSession::LoadSystem(int number)
{
    (void)krv_FreeData(false);
    m_loaded = number;
    // On the window's thread, which owns the settings: the system's own settings are read into
    // them as it loads.
    RunContext context = WindowContext();
    if (LoadDatabase(context, number, true, SetUpSystemFromSettings) <= 0)
    {
        return false;
    }
    NotePresence();
    return true;
}

void EngineSession::Unload()
{
    (void)krv_FreeData(false);
    m_loaded = 0;
    // Marking the kind as none is what makes IsLoaded answer false from here on.
    LoadedHeader().nDatKind = static_cast<int32_t>(DatKind::None);
}

bool EngineSession::IsLoaded() const
{
    return LoadedHeader().nDatKind != static_cast<int32_t>(DatKind::None);
}

bool EngineSession::IsKdb() const
{
    return LoadedHeader().nDatKind == static_cast<int32_t>(DatKind::Kdb);
}

std::size_t EngineSession::EntryCount() const
{
    // The "::" is needed: without it the method would call itself without end.
    return ::EntryCount();
}

const DbEntry& EngineSession::Entry(std::size_t position) const
{
    return krv_GetEntry(position);
}

const char* EngineSession::Field(std::size_t position, int column) const
{
    const char* text = krv_GetField(krv_GetEntry(position), column);
    return text != nullptr ? text : "";
}

// Returns an empty text when the name cannot be built, so callers must be ready for an entry
// without a name.
std::string EngineSession::EntryName(std::size_t position) const
{
    char buffer[1024];
    if (!krv_BuildName(buffer, sizeof buffer, krv_GetEntry(position)))
    {
        return std::string();
    }
    return buffer;
}

const char* EngineSession::ColumnTitle(int column)
{
    const char* title = FieldTitle(column);
    return title != nullptr ? title : "";
}

std::string EngineSession::Manufacturer() const
{
    return LoadedHeader().szMnftr;
}

std::string EngineSession::SystemName() const
{
    return LoadedHeader().szSystem;
}

std::string EngineSession::Author() const
{
    return LoadedHeader().szAuthor;
}

std::string EngineSession::Version() const
{
    return LoadedHeader().szVersion;
}

int EngineSession::Media() const
{
    return LoadedHeader().nMedia;
}

// Adds up files, not entries: two entries with 3 of 4 and 2 of 2 files give 5 of 6.
Completeness EngineSession::Presence() const
{
    Completeness c;
    const std::size_t count = ::EntryCount();
    for (std::size_t i = 0; i < count; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        c.have += e.nHave;
        c.total += e.nFiles;
    }
    return c;
}

void EngineSession::NotePresence()
{
    // Both checks matter: number 0 stands for no system and must not become a key, and a number
    // without a loaded database would record 0 of 0 files.
    if (m_loaded != 0 && IsLoaded())
    {
        m_known[m_loaded] = Presence();
    }
}

void EngineSession::ResetHave()
{
    krv_ResetHave();
}

void EngineSession::PrepareRun(RunKind kind, const std::string& label, MessageSink& messages,
                               ProgressSink& progress)
{
    m_stop.Clear();
    m_run.reset();
    m_all.reset();
    m_label = label;
    auto run = std::make_unique<RunContext>();
    run->options = RunOptions::From(Settings());
    run->system = RunSystem::From(Settings());
    run->database = &CurrentDatabase();
    run->messages = &messages;
    run->progress = &progress;
    run->stop = &m_stop;
    const RunScope scope(*run);
    if (RefuseRunForSettings())
    {
        return; // a folder or pattern too long for its field: said, and Run runs nothing
    }
    if (kind == RunKind::RenameAll || kind == RunKind::RebuildAll)
    {
        // The batch run loads every system itself, from its own copy of the settings, into a
        // database of its own, from a catalogue it builds for itself: the worker never reads or
        // writes the settings record, the catalogue or the database of the window.
        m_all = std::make_unique<AllRun>();
        m_all->settings = BatchSettings::FromSettings();
        m_all->settings.options.globalOpts |= OPT_ALL_DATS;
        run->database = &m_all->database;
        run->catalogue = &m_all->catalogue;
    }
    m_run = std::move(run);
}

RunResult EngineSession::Run(RunKind kind, const std::string& folder)
{
    RunResult result;
    if (m_run == nullptr)
    {
        return result;
    }
    RunContext& context = *m_run;
    AdvisoryLock homeLock;
    if (kind == RunKind::Rename || kind == RunKind::Rebuild)
    {
        // Runs take turns on a home folder, with the batch and with other windows (the "All"
        // runs lock it in the batch run).
        const RunScope scope(context);
        if (!LockHomeFolder(homeLock, context.stop, m_label))
        {
            result.stopped = true;
            return result;
        }
    }
    switch (kind)
    {
    case RunKind::Rename:
    {
        const RenameCounts c = RenameFolder(context, folder.c_str());
        result.ran = c.end != RunEnd::Failed;
        result.stopped = c.end == RunEnd::Stopped;
        result.handled = c.files;
        result.skipped = c.skipped;
        break;
    }
    case RunKind::Rebuild:
    {
        const RebuildCounts c = RebuildFolder(context, folder.c_str());
        result.ran = c.end != RunEnd::Failed;
        result.stopped = c.end == RunEnd::Stopped;
        result.handled = c.archives;
        result.skipped = c.skipped;
        break;
    }
    case RunKind::RenameAll:
    case RunKind::RebuildAll:
    {
        // The batch run loads every system and makes its own contexts from its settings, with
        // the run's catalogue and database, the window's sinks and stop request; it works on the
        // incoming folder.
        const BatchResources with{context.database, context.catalogue, context.messages,
                                  context.progress, context.stop,      m_label};
        const BatchResult all = BatchRunWith(m_all->settings, 1, kind == RunKind::RebuildAll, with);
        result.ran = all.last != 0;
        m_all->systems = all.systems;
        if (!result.ran && context.StopRequested())
        {
            result.stopped = true; // stopped while waiting for another run
            break;
        }
        if (kind == RunKind::RenameAll)
        {
            result.handled = all.renamed.files;
            result.skipped = all.renamed.skipped;
            result.stopped = all.renamed.end == RunEnd::Stopped;
        }
        else
        {
            result.handled = all.rebuilt.archives;
            result.skipped = all.rebuilt.skipped;
            result.stopped = all.rebuilt.end == RunEnd::Stopped;
        }
        break;
    }
    }
    return result;
}

void EngineSession::FinishRun()
{
    // Nothing of the run goes back into the settings: OPT_ALL_DATS was set in the run's copy
    // only, and the systems it loaded go with its database.
    if (m_all != nullptr && !m_all->systems.empty())
    {
        // Every system's presence may have changed: what the run left of each one is known now,
        // of a system the window's catalogue has under the same number and name; nothing else
        // is.
        m_known.clear();
        for (const BatchSystem& system : m_all->systems)
        {
            const CatalogueEntry* entry = CatalogueAt(system.number);
            if (entry != nullptr && entry->pszName != nullptr && system.name == entry->pszName)
            {
                m_known[system.number] = Completeness{system.present, system.listed};
            }
        }
    }
    m_run.reset();
    m_all.reset();
    m_stop.Clear();
}

int EngineSession::UpdateDatabase(const std::vector<std::string>& files)
{
    krv_FreeCatalogue();
    RunContext context = WindowContext();
    return static_cast<int>(::UpdateDatabase(context, files, HomeFolder() + "karvo.kdb").merged);
}

long EngineSession::SaveAsText(const std::string& path, std::string& error) const
{
    const std::size_t count = ::EntryCount();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::string text = FormatText(MessageText(1), PrintableText(LoadedHeader().szSystem).c_str(),
                                  static_cast<unsigned>(count));
#pragma GCC diagnostic pop
    long written = 0;
    char buffer[300];
    for (std::size_t i = 0; i < count; ++i)
    {
        // Entries whose name cannot be built are left out of the listing and of the returned
        // count, while the heading gives the number of all entries. With an empty database the
        // file holds just the heading and the result is 0.
        if (krv_BuildName(buffer, sizeof buffer, krv_GetEntry(i)))
        {
            text += PrintableText(buffer);
            text += "\r\n";
            ++written;
        }
    }
    const int status = WriteFileAtomic(path, text);
    if (status != 0)
    {
        // The status is an error number of the system, which strerror turns into the text for the
        // user.
        error = std::strerror(status);
        return -1;
    }
    return written;
}

std::string EngineSession::IncomingFolder()
{
    return BatchFolder();
}

std::string EngineSession::HomeFolder()
{
    return Settings().szHomeDir;
}

std::string EngineSession::MailFallback()
{
    return OptionText("MailTo", kProjectContact);
}

std::string EngineSession::WebAddress()
{
    return kProjectWebAddress;
}
