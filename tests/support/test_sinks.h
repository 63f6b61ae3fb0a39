#pragma once

// Test helpers: the sinks of a run driven from a test thread, as a window would drive it from
// its own thread: a progress sink that holds the run at a chosen file until the test has asked
// it to stop, and a message sink that keeps what the run reports.

#include "platform/run_sinks.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Progress of the worker: after `pause` steps it tells the test thread and waits until the test
// thread has asked the run to stop, so that the stop comes after exactly that many files.
class GateProgress final : public ProgressSink
{
public:
    GateProgress(std::uint64_t pause, StopRequest& stop) : m_pause(pause), m_stop(stop) {}

    void Start(std::uint64_t, std::uint64_t total) override { m_total = total; }
    void Advance(std::uint64_t steps) override;
    void Finish() override { ++m_finished; }

    // On the test thread: waits for the pause, asks the run to stop, lets the worker go on.
    void StopAtThePause();

    std::uint64_t Total() const { return m_total; }
    std::uint64_t Done() const { return m_done; }
    int Finished() const { return m_finished; }

private:
    std::uint64_t m_pause;
    StopRequest& m_stop;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_done = 0;
    std::uint64_t m_total = 0;
    int m_finished = 0;
    bool m_reached = false;
};

// Messages of the worker, kept; the question is answered No.
class KeptMessages final : public MessageSink
{
public:
    void Message(const RunMessage& message) override { messages.push_back(message.text); }
    void Log(int, std::string_view line) override { lines.emplace_back(line); }
    void Status(std::string_view) override {}
    bool Ask(std::string_view) override { return false; }

    std::vector<std::string> messages;
    std::vector<std::string> lines;
};
