#include "platform/current_run.h"

#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/outlets.h"
#include "platform/paths.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{

// Keeps no state: the outlet is looked up at each call, so one instance can serve all threads.
class OutletProgressSink final : public ProgressSink
{
public:
    void Start(std::uint64_t position, std::uint64_t total) override
    {
        CurrentProgressOutlet().Start(position, total);
    }
    void Advance(std::uint64_t steps) override { CurrentProgressOutlet().Advance(steps); }
    void Finish() override { CurrentProgressOutlet().Finish(); }
    void Reading(std::uint64_t done, std::uint64_t total) override
    {
        CurrentProgressOutlet().Reading(done, total);
    }
};

class OutletMessageSink final : public MessageSink
{
public:
    void Message(const RunMessage& message) override
    {
        Append(kLogMessage, message.text, false);
        CurrentMessageOutlet().Show(message.text);
    }
    void Log(int level, std::string_view line) override { Append(level, line, true); }
    void Status(std::string_view text) override { CurrentStatusOutlet().Show(text); }
    bool Ask(std::string_view question) override { return CurrentQuestionOutlet().Ask(question); }

private:
    // Appends the line to karvo.log. When the log cannot be written (a full disk, a read-only
    // home folder) its lines would be lost without a word: the first failure is said on standard
    // error, and the lines of level 0 (the errors of a run, such as lists that could not be
    // written) go there too, unless `showIfLost` is false (a numbered message, shown anyway).
    // Standard error, not the message outlet: lines are logged on any thread.
    static void Append(int level, std::string_view line, bool showIfLost)
    {
        std::string text(line);
        text += "\r\n";
        const std::string path = ProgramFilePath(ProgramFile::Log);
        const int err = AppendToFileLocked(path.c_str(), text);
        if (err == 0)
        {
            return;
        }
        static std::atomic<bool> s_said{false};
        if (!s_said.exchange(true))
        {
            std::fprintf(stderr, "Err: Cannot write the log %s: %s\n", path.c_str(),
                         std::strerror(err));
        }
        if (showIfLost && level == kLogMessage)
        {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        }
    }
};

std::atomic<DefaultRunSource> s_defaultSource{nullptr};

// Null while no scope is open on this thread, else the m_handles of the innermost scope.
thread_local const RunHandles* t_current = nullptr;

} // namespace

RunOptions RunOptions::From(const CoreSettings& settings)
{
    RunOptions o;
    o.globalOpts = settings.dwGlobalOpts;
    o.flagMask[0] = settings.dwFlagMask[0];
    o.flagMask[1] = settings.dwFlagMask[1];
    o.compatibility = settings.iCompatibility;
    o.warningLevel = settings.iWarningLevel;
    o.language = settings.iLanguage;
    o.nameLimit = settings.iNameLimit;
    o.memoryLimit = settings.dwMemoryLimit;
    o.workers = settings.dwWorkers;
    o.nameFormat = settings.szNameFmt;
    o.homeFolder = settings.szHomeDir;
    o.incomingFolder = settings.szIncomingDir;
    o.defaultPattern = settings.szDefaultPattern;
    o.backupPattern = settings.szBackupPattern;
    // The setting is negated: bNoScanCache 1 gives scanCache false.
    o.scanCache = settings.bNoScanCache == 0;
    return o;
}

RunSystem RunSystem::From(const CoreSettings& settings)
{
    RunSystem s;
    s.key = settings.szSystemKey;
    s.folder = settings.szSystemDir;
    s.backupFolder = settings.szBackupDir;
    return s;
}

ProgressSink& OutletProgress()
{
    static OutletProgressSink sink;
    return sink;
}

MessageSink& OutletMessages()
{
    static OutletMessageSink sink;
    return sink;
}

const RunHandles& CurrentRun()
{
    if (t_current != nullptr)
    {
        return *t_current;
    }
    // Outside every run: this thread's copy of the process defaults, refreshed at every call so
    // that it follows the settings as they change.
    thread_local RunOptions options;
    thread_local RunSystem system;
    thread_local RunHandles handles;
    // The acquire pairs with the release in SetDefaultRunSource, so what the installing thread
    // wrote before is visible when `fill` runs.
    const DefaultRunSource fill = s_defaultSource.load(std::memory_order_acquire);
    if (fill != nullptr)
    {
        fill(options, system);
    }
    handles.options = &options;
    handles.system = &system;
    handles.messages = &OutletMessages();
    handles.progress = &OutletProgress();
    handles.stop = nullptr;
    return handles;
}

// The handles are copied but not what they point at, so options, system and sinks must outlive the
// scope. A null `stop` is not filled from the outer run, since null is a valid value there.
CurrentRunScope::CurrentRunScope(const RunHandles& handles) : m_handles(handles), m_outer(t_current)
{
    // The outer run fills what the scope leaves open; a scope that names everything never reads
    // the process defaults (a worker thread of a run must not read the settings record).
    if (m_handles.options == nullptr || m_handles.system == nullptr ||
        m_handles.messages == nullptr || m_handles.progress == nullptr)
    {
        // Outside every scope these are the thread's defaults, which are not refilled while this
        // scope is open because CurrentRun then returns early.
        const RunHandles& outer = CurrentRun();
        if (m_handles.options == nullptr)
            m_handles.options = outer.options;
        if (m_handles.system == nullptr)
            m_handles.system = outer.system;
        if (m_handles.messages == nullptr)
            m_handles.messages = outer.messages;
        if (m_handles.progress == nullptr)
            m_handles.progress = outer.progress;
    }
    // Set last, so that the CurrentRun call above still sees the outer run.
    t_current = &m_handles;
}

CurrentRunScope::~CurrentRunScope()
{
    // Scopes must close in reverse order on the thread that opened them, or the pointer would name
    // a closed scope.
    t_current = m_outer;
}

void SetDefaultRunSource(DefaultRunSource fill)
{
    s_defaultSource.store(fill, std::memory_order_release);
}
