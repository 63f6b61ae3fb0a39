#pragma once

// The window's one door into the engine: the catalogue, loading a system, the entries and their
// texts, presence, and the long runs (rename, rebuild, the "All" commands, the database update)
// with their stop request. Nothing else in ui/window calls core/, engine/ or fileaccess/; when
// the engine's interface changes, this file pair is what follows it.
//
// The window's catalogue and loaded database are the process-wide ones. The reading calls are
// made on the window's thread; a run is prepared there (PrepareRun: its context with the options
// as they are, the loaded system and database, the window's sinks and the session's stop
// request), runs on a worker thread (Run, see RunController) while the window reads nothing from
// the database (the entry list answers from the rows it froze, the window is blocked by the run's
// modal progress dialog), and is finished on the window's thread again (FinishRun). The "All"
// commands copy what their batch run reads of the settings and give it a catalogue and a database
// of its own: their worker never touches the window's, which stay as they were. The worker never
// touches the settings record. What the window does on its own thread (loading a system, building
// the catalogue, the database update) reports to the window's sinks as well (SetSinks).

#include "core/db_model.h"
#include "platform/run_sinks.h"
#include "ui/emulator_launch.h"
#include "ui/info_text.h"

#include <array>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class MessageOutlet;
class QuestionOutlet;
class StatusOutlet;
class ProgressOutlet;
struct RunContext;

// One system of the catalogue, with its texts copied.
struct SystemInfo
{
    int number = 0;      // 1-based catalogue number
    std::string name;    // member name or dat file name without ".dat"
    std::string group;   // manufacturer ("_Dat" for dat files); empty when none
    std::string version; // database version, or empty
    int media = 0;       // media type
    bool inContainer = false;
};

// Have and total files of a loaded system.
struct Completeness
{
    unsigned long have = 0;
    unsigned long total = 0;
};

// The long operations of the Tools menu.
enum class RunKind : int
{
    Rename = 0,
    Rebuild = 1,
    RenameAll = 2,
    RebuildAll = 3,
};

// What a run did, for the status bar.
struct RunResult
{
    bool ran = false;     // the engine ran (a folder that cannot be opened: false)
    bool stopped = false; // the stop request ended it early
    unsigned handled = 0; // files handled
    unsigned skipped = 0; // files not looked at because of the stop request
};

class EngineSession
{
public:
    EngineSession();
    ~EngineSession();
    EngineSession(const EngineSession&) = delete;
    EngineSession& operator=(const EngineSession&) = delete;

    // Installs the window's outlets (message box, question, status pane 0, progress dialog) for
    // what reports outside the engine's operations (the emulator launch, a screenshot that does
    // not show); null puts the default back.
    static void InstallOutlets(MessageOutlet* message, QuestionOutlet* question,
                               StatusOutlet* status, ProgressOutlet* progress);
    // The window's sinks for the operations it runs on its own thread (loads, the catalogue, the
    // database update); null gives the outlets' sinks. They must outlive the session or be
    // replaced first.
    void SetSinks(MessageSink* messages, ProgressSink* progress)
    {
        m_messages = messages;
        m_progress = progress;
    }

    // Builds the catalogue again (container members with their headers, then the dat files of
    // "_Dat") and returns its systems in catalogue order.
    std::vector<SystemInfo> Catalogue();

    // Unloads what is loaded and loads system `number` with its body. Returns false when the
    // load failed (the engine has reported why); the database is then empty.
    bool LoadSystem(int number);
    // Unloads the database without writing lists.
    void Unload();
    // The catalogue number of the loaded system, or 0.
    [[nodiscard]] int LoadedNumber() const { return m_loaded; }
    // A database is loaded (its kind is not "none").
    [[nodiscard]] bool IsLoaded() const;
    // The loaded database is a KDB database (all columns have texts).
    [[nodiscard]] bool IsKdb() const;

    [[nodiscard]] std::size_t EntryCount() const;
    [[nodiscard]] const DbEntry& Entry(std::size_t position) const;
    // The text of column `column` (0..19) of entry `position`; columns 7 and 8 are built into a
    // buffer that the next call overwrites, every other one lives until the next unload.
    [[nodiscard]] const char* Field(std::size_t position, int column) const;
    // The name of entry `position` in the form the options choose.
    [[nodiscard]] std::string EntryName(std::size_t position) const;
    // The title of column `column`.
    [[nodiscard]] static const char* ColumnTitle(int column);

    // Texts of the loaded database's header.
    [[nodiscard]] std::string Manufacturer() const;
    [[nodiscard]] std::string SystemName() const;
    [[nodiscard]] std::string Author() const;
    [[nodiscard]] std::string Version() const;
    [[nodiscard]] int Media() const;

    // Have and total files of the loaded database; remembered per system after every load and
    // run (Known).
    [[nodiscard]] Completeness Presence() const;
    [[nodiscard]] const std::map<int, Completeness>& Known() const { return m_known; }
    // Takes the loaded database's presence into Known().
    void NotePresence();

    // Clears the loaded database's presence (every entry missing).
    void ResetHave();

    // Prepares a run of `kind` on the window's thread: its context takes the options and the
    // loaded system as they are now, the loaded database, `messages` and `progress` (which
    // must live until FinishRun) and the session's stop request, cleared. The "All" commands
    // get a catalogue and a database of their own instead (they build the one and load every
    // system into the other themselves); the loaded database stays as it is. `label` is the
    // run's status text: a run that has waited for another run's lock says it again.
    void PrepareRun(RunKind kind, const std::string& label, MessageSink& messages,
                    ProgressSink& progress);
    // Runs the prepared run on the run's worker thread. `folder` is a folder text (ends in "/").
    RunResult Run(RunKind kind, const std::string& folder);
    // Back on the window's thread once Run has returned: drops the run's context, and an "All"
    // run's catalogue and database (nothing of the run is written into the settings). An "All"
    // run that ran leaves in Known() the presence of every system it ran against, and of no
    // other.
    void FinishRun();
    // Asks the run in progress to stop after the file in hand; safe from any thread.
    void RequestStop() { m_stop.Request(); }

    // Merges the update files into "karvo.kdb" of the home folder and builds the catalogue
    // again. Returns the number of files merged.
    int UpdateDatabase(const std::vector<std::string>& files);

    // Writes the listing of every entry's standard name (headed by message 1) to `path`, with
    // CR LF line ends, through a temporary file. Returns the number of names written, or -1 with
    // `error` set.
    long SaveAsText(const std::string& path, std::string& error) const;

    // The incoming folder of the settings, or the home folder, as a folder text.
    [[nodiscard]] static std::string IncomingFolder();
    // The home folder.
    [[nodiscard]] static std::string HomeFolder();
    // The address an e-mail to a database's author goes to when the author text names none:
    // [Options] MailTo of Karvo.ini, else the project's contact address.
    [[nodiscard]] static std::string MailFallback();
    // The project's web address.
    [[nodiscard]] static std::string WebAddress();

    // The information pane and the emulator (engine_session_info.cpp).
    // The pane's texts for entry `position`.
    [[nodiscard]] InfoTexts EntryInfo(std::size_t position) const;
    // The files of the entry's two screenshots (title screen, in game); both empty when the
    // entry's standard name cannot be built.
    [[nodiscard]] std::array<std::string, 2> ScreenshotFiles(std::size_t position) const;
    // The option that turns the screenshots on.
    [[nodiscard]] static bool ScreenshotsShown();
    // Logs that a screenshot file did not decode (level 5).
    static void NoteMissingScreenshot(const std::string& path);
    // The emulator program of the loaded system (its own keys, else [Default]).
    [[nodiscard]] static std::string EmulatorPath();
    // Every file of entry `position` is present.
    [[nodiscard]] bool EntryComplete(std::size_t position) const;
    // What starting the emulator on entry `position` needs.
    [[nodiscard]] EmulatorRequest EmulatorRequestFor(std::size_t position) const;
    // Reports what a launch did: the command line in the log (level 3), message 14 when the file
    // was not found, 91 when the emulator did not start, the unpack folder's fault.
    static void ReportLaunch(const EmulatorRequest& request, const LaunchResult& result);
    // The version server: [Options] VersionHost of Karvo.ini, else the built-in host.
    [[nodiscard]] static std::string VersionHost();
    // The value of `key` in [Options] of Karvo.ini, or `fallback` when it is absent or empty.
    [[nodiscard]] static std::string OptionText(const char* key, const std::string& fallback);

private:
    // A context on the window's thread: the settings as they are now, the window's sinks.
    [[nodiscard]] RunContext WindowContext() const;

    int m_loaded = 0;
    std::map<int, Completeness> m_known;
    StopRequest m_stop;
    // What an "All" run works on: its copy of the settings, and a catalogue and a database of its
    // own, so that the window's (the process-wide ones) stay as they are while it runs.
    struct AllRun;
    std::unique_ptr<RunContext> m_run; // the prepared run's context
    std::unique_ptr<AllRun> m_all;     // the prepared "All" run's
    std::string m_label;               // the prepared run's status text
    MessageSink* m_messages = nullptr;
    ProgressSink* m_progress = nullptr;
};
