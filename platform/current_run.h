#pragma once

// The run a thread is working on: its options (copied when it started), its system and
// folders, and where it reports. An operation that takes a run context (core/run_context.h)
// opens a CurrentRunScope for it, so that the code below it (readers, the walk, file
// operations, the log) reads the run's own values and reports to the run's own sinks; two runs
// on two threads never see each other's. Outside every scope, CurrentRun() gives the process
// defaults, filled by the source the user-interface layer installs (its settings record);
// without one, the built-in values (language 0, warning level 0, no options) and the outlets.

#include "platform/run_sinks.h"
#include "platform/settings_record.h"

#include <cstdint>
#include <string>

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
    std::uint32_t workers = 0;          // threads reading files ahead: 0 one per core, 1 none
    std::string nameFormat;             // the name builder's custom format
    std::string homeFolder;     // the home folder, ending in "/" (%t); "" is the current one
    std::string incomingFolder; // the batch's incoming folder
    std::string defaultPattern; // folder pattern of a system without its own
    std::string backupPattern;  // backup folder pattern
    bool scanCache = true;      // runs answer unchanged files from the home folder's scan cache

    [[nodiscard]] bool Has(std::uint32_t bits) const { return (globalOpts & bits) != 0; }

    // The values of `settings` as they are now.
    [[nodiscard]] static RunOptions From(const CoreSettings& settings);
};

// The system a run works for: its key ("<manufacturer> <system>") and the folders expanded from
// its patterns (ending in "/"). An All Dats run points them at each file's own system.
struct RunSystem
{
    std::string key;
    std::string folder;
    std::string backupFolder;

    // The values of `settings` as they are now (szSystemKey, szSystemDir, szBackupDir).
    [[nodiscard]] static RunSystem From(const CoreSettings& settings);
};

// What a thread's code reads while a run is going. The pointers are never null in the value
// CurrentRun() gives.
struct RunHandles
{
    const RunOptions* options = nullptr;
    RunSystem* system = nullptr;
    MessageSink* messages = nullptr;
    ProgressSink* progress = nullptr;
    StopRequest* stop = nullptr; // may be null: nothing stops the run

    [[nodiscard]] bool StopRequested() const { return stop != nullptr && stop->Requested(); }
};

// The run of this thread: the innermost open scope, else the process defaults.
[[nodiscard]] const RunHandles& CurrentRun();

// Makes `handles` the run of this thread until the scope closes (scopes nest).
class CurrentRunScope
{
public:
    explicit CurrentRunScope(const RunHandles& handles);
    ~CurrentRunScope();
    CurrentRunScope(const CurrentRunScope&) = delete;
    CurrentRunScope& operator=(const CurrentRunScope&) = delete;

private:
    RunHandles m_handles;
    const RunHandles* m_outer;
};

// The process defaults: `fill` is called by CurrentRun() outside every scope, on the calling
// thread, to fill that thread's default options and system from the caller's settings.
using DefaultRunSource = void (*)(RunOptions& options, RunSystem& system);
void SetDefaultRunSource(DefaultRunSource fill);

// The sinks used when a run is given none, as the batch uses them: progress, messages, status
// and questions through the process-wide outlets of platform/outlets.h, log lines appended to
// "karvo.log" in the current folder.
ProgressSink& OutletProgress();
MessageSink& OutletMessages();
