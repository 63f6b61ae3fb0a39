/*
 * Turns byte counts into spaced reports: a member of 2.5 steps is reported at 0, 1, 2 and 2.5
 * steps.
 */
#include "platform/read_progress.h"

#include "platform/current_run.h"

ReadProgress::ReadProgress(std::uint64_t total) : m_total(total)
{
    if (total < kReadProgressStep)
    {
        return;
    }
    const RunHandles& run = CurrentRun();
    if (!run.options->Has(OPT_PROGRESS))
    {
        return;
    }
    m_sink = run.progress;
    // Until this is set, m_next stays at UINT64_MAX, which keeps Reached from calling Report
    // without a sink.
    m_next = kReadProgressStep;
    m_sink->Reading(0, total);
}

void ReadProgress::Report()
{
    m_sink->Reading(m_done, m_total);
    if (m_done == m_total)
    {
        m_next = UINT64_MAX; // told once
        return;
    }
    m_next = (m_done / kReadProgressStep + 1) * kReadProgressStep;
    if (m_next > m_total)
    {
        m_next = m_total;
    }
}
