/*
 * Holds the worker once its step count equals the pause, until the test thread has requested the
 * stop under the same mutex, so no wake-up is lost.
 */
#include "tests/support/test_sinks.h"

void GateProgress::Advance(std::uint64_t steps)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_done += steps;
    if (m_done == m_pause)
    {
        m_reached = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_stop.Requested(); });
    }
}

void GateProgress::StopAtThePause()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_reached; });
    m_stop.Request();
    m_changed.notify_all();
}
