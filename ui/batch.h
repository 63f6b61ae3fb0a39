#pragma once

// Batch mode: renaming or rebuilding the incoming folder against one named catalogue system or
// against all of them, without a window. The start-up check decides from the command line
// whether the program ends (help, or a batch that ran) or goes on to its window; the window's
// "All" commands use the same batch run.

#include "engine/rebuild.h"
#include "engine/rename.h"
#include "platform/current_run.h"
#include "platform/file_ops.h"
#include "platform/outlets.h"
#include "platform/run_sinks.h"

#include <string>
#include <string_view>
#include <vector>

class Catalogue;
class Database;

// Takes the run's lock on its home folder (the current run's), so that two runs never work on
// one collection at once. Another run holding it is waited for: with `stop` (a window's run) in
// steps that the stop request ends, with a status text that gives way to `label` (the run's own
// status text, empty to clear it) once the lock is taken; else with a line on standard error,
// or, in automatic mode (-n), this run stops instead, with a line there and in the log. False
// when the run must stop. A home folder that cannot be locked at all does not stop the run (the
// log says so).
bool LockHomeFolder(AdvisoryLock& lock, const StopRequest* stop, std::string_view label = {});

// Builds the catalogue when there is none yet (without the progress of the current run: that
// belongs to the run, not to the listing of the dat folder); leaves its read cursor at the start.
void EnsureCatalogue();

// The 1-based catalogue number of the first system named `key` without regard to case, or 0.
// Builds the catalogue when there is none yet; leaves its read cursor at the start.
[[nodiscard]] int FindCatalogueSystem(const char* key);

// What a batch run reads of the settings record, copied on the record's thread when the run is
// asked for. The run reads nothing else of the record and writes nothing to it, so a window may
// run it on a worker thread while it reads and changes the settings; each system's own folders
// come from Karvo.ini as it loads (SystemFoldersFor).
struct BatchSettings
{
    RunOptions options;               // the run's options (a window's "All" adds OPT_ALL_DATS)
    std::string systemKey;            // the system a run from number 0 looks up
    std::vector<std::string> refused; // why no run may start now (RefusalText of each refusal)

    // The record as it is now.
    [[nodiscard]] static BatchSettings FromSettings();
};

// Loads system number `first` (from 1), or, for 0, the catalogue system whose name equals the
// system key without regard to case; with OPT_ALL_DATS every following system is loaded too
// (without unloading in between) up to the end of the catalogue: one that does not load is said
// (message 23 with its number, and a level-1 line naming it) and left out. Then rebuilds
// (`rebuild`) or renames the incoming folder, or the home folder when no incoming folder is set.
// The run is headed in the log by message 28 (rename) or 26 (rebuild) and summed up at its end,
// in the log (level 1) and through the status outlet: the files looked at, renamed, duplicates,
// unknown and not moved, the files passed over ("N skipped", when there are any), and the files
// present. Nothing runs while a folder or pattern setting is refused as too long for its field
// (RefuseRunForSettings: said, and checked again after each system loads, before anything
// moves). Returns the number where loading stopped (with OPT_ALL_DATS one past the end of the
// catalogue), or 0 when nothing ran (empty system key, no such system, a refused setting, a
// folder that cannot be opened, the one system, or with OPT_ALL_DATS every system, failing to
// load).
int BatchRun(int first, bool rebuild);

// What a batch run that a window starts works on, where it reports and what stops it. A null
// database or catalogue is the calling thread's current one (the batch's: the process-wide ones);
// a null sink is the outlets' (as for the batch); a null stop request leaves a rename to the
// signals and a rebuild to nothing.
struct BatchResources
{
    Database* database = nullptr;
    Catalogue* catalogue = nullptr;
    MessageSink* messages = nullptr;
    ProgressSink* progress = nullptr;
    StopRequest* stop = nullptr;
    std::string label; // the run's status text, shown again when it has waited for another run
};

// One system a batch run loaded, with the files of its entries present at the run's end.
struct BatchSystem
{
    int number = 0;   // its catalogue number (from 1)
    std::string name; // its catalogue name
    unsigned long present = 0;
    unsigned long listed = 0;
};

// What a batch run did: the last system number tried (as BatchRun returns it), the counts of its
// rename or rebuild and the systems it ran against, in load order (zero and none when nothing
// ran).
struct BatchResult
{
    int last = 0;
    RenameCounts renamed;
    RebuildCounts rebuilt;
    std::vector<BatchSystem> systems;
};

// BatchRun on `settings`, building the catalogue of `with` when it has none yet and loading every
// system into the database of `with` (both are the thread's current ones for the whole run), with
// the loads, the run, the summary and its own messages reporting to its sinks and stopped by its
// stop request (after the file in hand; the lists are written and the summary says how far it
// got). It reads and writes no settings record: with a database and a catalogue of its own it may
// run on any thread while other threads use theirs (or the process-wide ones).
BatchResult BatchRunWith(const BatchSettings& settings, int first, bool rebuild,
                         const BatchResources& with);

// The signal that interrupted the last batch rename (SIGINT, SIGTERM or SIGHUP), or 0. Such a
// run skips the files it has not reached and ends as usual, lists included; a second signal
// ends the program at once.
[[nodiscard]] int BatchStopSignal();

// The folder a batch works on, as a folder text: the incoming folder, or the home folder when
// none is set (of the settings record, or of `options`).
[[nodiscard]] std::string BatchFolder();
[[nodiscard]] std::string BatchFolder(const RunOptions& options);

// Whether `folder` can be listed. When not, says so ("Err: Cannot open folder [...]" with the
// reason) through the current run's message sink (the batch's logs it at level 0 and prints it,
// a window's shows it), also in automatic mode: it is the reason the program ends with an error.
[[nodiscard]] bool BatchFolderReady(const std::string& folder);

// What the start-up check found.
enum class BatchOutcome : int
{
    Continue = 0, // no batch ran: the window opens
    Help = 1,     // OPT_HELP: the program ends at once
    Ran = 2,      // a batch ran: the program ends
    Failed = 3,   // a batch was asked for, but its folder cannot be opened: the program ends
                  // with an error
};

// OPT_HELP ends the program; OPT_ALL_DATS (from system 1) or a non-empty system key (looked up)
// runs a batch, rebuilding with OPT_REBUILD; a batch that ran ends the program, and so does one
// whose folder cannot be opened.
BatchOutcome BatchCheck();

// The question outlet of a run without a window: asked on the terminal when standard input is
// one; otherwise answered No, and the log says so (level 0), so that a run nobody watches never
// waits for an answer.
QuestionOutlet& BatchQuestionOutlet();

// The status outlet of a run without a window: texts go to the default outlet (standard error
// when it is a terminal), except empty ones, which only clear a status bar.
StatusOutlet& BatchStatusOutlet();
