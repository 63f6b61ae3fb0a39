#pragma once

// The context of one long run (load, rename, rebuild, database update, identification): the
// options copied when the run starts, the system it works for and its folders, the database it
// works on, and where it reports (progress, messages, stop). A run reads nothing else: no
// process-wide settings, no outlets. Its counts come back as the operation's return value.
//
// How a frontend runs an operation:
//   1. On its own thread it fills a context: `options = RunOptions::From(Settings())`, the
//      database (a loaded Database object the run may change) and its sinks. The system and its
//      folders are set by the load (or copied from the database's own system).
//   2. It starts a worker thread that calls the operation, e.g. `RenameFolder(context, folder)`
//      (engine/), and keeps the counts it returns.
//   3. The run calls the sinks on the worker thread. A window's sinks queue every call to the
//      window's thread (Qt: QMetaObject::invokeMethod with Qt::QueuedConnection) and return at
//      once; MessageSink::Ask waits for the answer (Qt::BlockingQueuedConnection).
//   4. To stop, the window calls `context.stop->Request()` (any thread). The run ends after the
//      file (or zip member) in hand, leaves nothing half moved, writes the presence cache and
//      the lists of what it did, and its counts say it was stopped.
//   5. Until the worker has returned, nobody else touches the context or its database; the
//      options are the run's own copy, so the user may change the settings meanwhile.
// The batch does the same on its one thread (ui/session.h keeps the program's entry points,
// krv_Rename, krv_Rebuild, krv_LoadData, as wrappers over a current session).

#include "platform/messages.h"
#include "platform/run_sinks.h"
#include "platform/settings_record.h"

#include <cstdarg>
#include <cstdint>
#include <string>

class Database;

// The options of a run, copied from the settings record when it starts.
struct RunOptions
{
    std::uint32_t globalOpts = 0;       // OPT_* bits
    std::uint32_t flagMask[2] = {0, 0}; // entry flag filter, low word first
    std::int32_t compatibility = 0;     // a Compatibility value as a number
    std::int32_t warningLevel = 0;      // log threshold 0..5
    std::int32_t language = 0;          // language index 0..4 of the numbered messages
    std::int32_t nameLimit = 128;       // the cut of long names under OPT_ROMEO_LENGTHS
    std::uint32_t memoryLimit = 0;      // content buffer reuse bound in bytes
    std::string nameFormat;             // the name builder's custom format
    std::string homeFolder;             // the home folder, ending in "/" (%t)
    std::string incomingFolder;         // the batch's incoming folder
    std::string defaultPattern;         // folder pattern of a system without its own
    std::string backupPattern;          // backup folder pattern

    [[nodiscard]] bool Has(std::uint32_t bits) const { return (globalOpts & bits) == bits; }

    // The values of `settings` as they are now.
    [[nodiscard]] static RunOptions From(const CoreSettings& settings);
};

// The system a run works for: its key ("<manufacturer> <system>"), the texts of its database
// header, its folder pattern and the folders expanded from the patterns (ending in "/").
struct RunSystem
{
    std::string key;
    std::string manufacturer;
    std::string name;
    std::string version;
    std::string pattern;
    std::string folder;
    std::string backupFolder;
};

// The sinks a context uses when it is given none: no progress; messages, status and questions
// through the process-wide outlets of platform/outlets.h and log lines appended to "karvo.log"
// of the current folder, as the batch does.
ProgressSink& SilentProgress();
MessageSink& OutletMessages();

struct RunContext
{
    RunOptions options;
    RunSystem system;
    Database* database = nullptr;
    ProgressSink* progress = &SilentProgress();
    MessageSink* messages = &OutletMessages();
    StopRequest* stop = nullptr;

    [[nodiscard]] bool StopRequested() const { return stop != nullptr && stop->Requested(); }

    // Numbered message `code` with its arguments (as ReportMessage takes them), formatted in the
    // run's language; nothing under OPT_AUTOMATIC.
    void Report(int code, ...) const;
    // A log line at `level`, formatted; nothing when level is above the run's warning level.
    [[gnu::format(printf, 3, 4)]] void Log(int level, const char* format, ...) const;
    // The status line's text, formatted; nothing in an All Dats run.
    [[gnu::format(printf, 2, 3)]] void Status(const char* format, ...) const;
    [[nodiscard]] bool Ask(std::string_view question) const { return messages->Ask(question); }
};

// How a run ended.
enum class RunEnd
{
    Completed, // every file was looked at
    Stopped,   // the stop request ended it early; what was done is complete and recorded
    Failed,    // it could not run (a folder that cannot be opened, no memory ...)
};
