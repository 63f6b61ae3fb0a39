#pragma once

// What a long run reports to and what stops it: a progress sink, a message sink and a stop
// request. Every layer may use them; the run context of core/run_context.h carries them into
// every long operation.
//
// Threads: a run calls its sinks on the thread it runs on (a window's worker thread). A sink
// that drives a window queues each call to the window's thread and returns at once; only Ask
// waits for its answer. StopRequest may be set from any thread (and from a signal handler).

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The progress of a run. Start opens it with a position and a total (64 bits wide, so a walk of
// any size shows every step), Advance moves it forward, Finish closes it; a run may start it
// again for a new phase. Reading tells how far the file or member in hand has been read, in
// bytes of its content, while a large one is read (platform/read_progress.h): from (0, total)
// to (total, total), in steps, between the Advance calls of the files. The defaults do nothing.
class ProgressSink
{
public:
    virtual ~ProgressSink() = default;
    virtual void Start(std::uint64_t position, std::uint64_t total) { (void)position, (void)total; }
    virtual void Advance(std::uint64_t steps) { (void)steps; }
    virtual void Finish() {}
    virtual void Reading(std::uint64_t done, std::uint64_t total) { (void)done, (void)total; }
};

// A numbered message as a run reports it: its number (platform/messages.h names them), the
// values of its placeholders as text, in order, and the text formatted in the run's language.
struct RunMessage
{
    int code = 0;
    std::vector<std::string> arguments;
    std::string text;
};

// Where a run's messages go.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    // A numbered message (an error or a warning the user should see). The batch prints it on
    // standard error and logs it at level 0; a window shows it without stopping the run.
    virtual void Message(const RunMessage& message) = 0;
    // One line for the log at `level` (0 most important .. 5 most detailed); the run has already
    // left out the lines above its warning level. The text has no line end.
    virtual void Log(int level, std::string_view line) = 0;
    // The status line's text.
    virtual void Status(std::string_view text) = 0;
    // A yes/no question ("Full rebuild?"); returns true for Yes. Called on the run's thread,
    // which waits for the answer.
    virtual bool Ask(std::string_view question) = 0;
};

// A request to stop a run, settable from any thread. The run looks at it between files (and
// between the members of an archive) and ends after the one in hand: nothing is left half moved,
// the lists of what was done are written and the counts say that the run was stopped. The
// request stays until Clear.
class StopRequest
{
public:
    void Request() noexcept { m_requested.store(true, std::memory_order_relaxed); }
    void Clear() noexcept { m_requested.store(false, std::memory_order_relaxed); }
    [[nodiscard]] bool Requested() const noexcept
    {
        return m_requested.load(std::memory_order_relaxed);
    }

private:
    std::atomic<bool> m_requested{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
};
