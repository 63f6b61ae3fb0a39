#pragma once

// The context of one long run (load, rename, rebuild, database update, identification): the
// options copied when the run starts, the system it works for and its folders, the database it
// works on, and where it reports (progress, messages, stop). A run reads nothing else: no
// process-wide settings, no outlets. Its counts come back as the operation's return value.
//
// How a frontend runs an operation:
//   1. On its own thread it fills a context: `options = RunOptions::From(Settings())`, the
//      system (`RunSystem::From(Settings())` after a load, which sets the system's folders), the
//      database, the catalogue (a load finds its database by number there) and its sinks.
//   2. It starts a worker thread that calls the operation, e.g. `RenameFolder(context, folder)`
//      (engine/), and keeps the counts it returns.
//   3. The run calls the sinks on the worker thread. A window's sinks queue every call to the
//      window's thread (Qt: QMetaObject::invokeMethod with Qt::QueuedConnection) and return at
//      once; MessageSink::Ask waits for the answer (Qt::BlockingQueuedConnection).
//   4. To stop, the window calls `context.stop->Request()` (any thread). The run ends after the
//      file (or zip member) in hand, leaves nothing half moved, writes the presence cache and
//      the lists of what it did, and its counts say it was stopped.
//   5. Until the worker has returned, nobody else touches the context, its database or its
//      catalogue; the options are the run's own copy, so the user may change the settings
//      meanwhile.
// The batch does the same on its one thread (ui/session.h keeps the program's entry points,
// krv_Rename, krv_Rebuild, krv_LoadData, as wrappers over a current session).

#include "core/catalogue.h"
#include "core/database.h"
#include "platform/current_run.h"

#include <optional>

// Everything a long run works with. The operation makes it the current run of its thread
// (RunScope below) for as long as it runs.
struct RunContext
{
    RunOptions options;
    RunSystem system;
    Database* database = nullptr;   // null: the current database of the calling thread
    Catalogue* catalogue = nullptr; // null: the current catalogue of the calling thread
    ProgressSink* progress = &OutletProgress();
    MessageSink* messages = &OutletMessages();
    StopRequest* stop = nullptr;

    [[nodiscard]] bool StopRequested() const { return stop != nullptr && stop->Requested(); }

    // The context as the current run of a thread sees it (valid while the context lives).
    [[nodiscard]] RunHandles Handles() { return {&options, &system, messages, progress, stop}; }

    // A context with the options, the system, the sinks and the stop request of the current run
    // of this thread (outside every run: the settings as they are now and the default sinks).
    [[nodiscard]] static RunContext FromCurrent();
};

// What an operation opens for the time it runs: the context as the current run of the thread,
// and its database and its catalogue (when it names them) as the thread's current ones.
class RunScope
{
public:
    explicit RunScope(RunContext& context) : m_run(context.Handles())
    {
        if (context.database != nullptr)
            m_database.emplace(*context.database);
        if (context.catalogue != nullptr)
            m_catalogue.emplace(*context.catalogue);
    }

private:
    CurrentRunScope m_run;
    std::optional<DatabaseScope> m_database;
    std::optional<CatalogueScope> m_catalogue;
};

// How a run ended.
enum class RunEnd
{
    Completed, // every file was looked at
    Stopped,   // the stop request ended it early; what was done is complete and recorded
    Failed,    // it could not run (a folder that cannot be opened, no memory ...)
};
