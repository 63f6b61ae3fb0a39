#pragma once

// How far the file or archive member in hand has been read, told to the run's progress sink
// while it is read, so that the progress of a large member moves before the file is done.
//
// A reader makes one ReadProgress for the member it produces (a plain file read, a zip or gzip
// member inflated, a RAR member decoded) and tells it how many bytes of content are there so
// far. The run's sink (ProgressSink::Reading) hears of it at the start, after every
// kReadProgressStep bytes and at the end; members smaller than one step are not reported, and
// nothing is when the run shows no progress (OPT_PROGRESS off). The calls come on the reading
// thread; nothing is locked.

#include <cstddef>
#include <cstdint>

class ProgressSink;

// The distance between two reports, in bytes of content.
inline constexpr std::uint64_t kReadProgressStep = std::uint64_t(1) << 20;

class ReadProgress
{
public:
    // A member of `total` bytes of content, reported to the current run's progress sink.
    explicit ReadProgress(std::uint64_t total);
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;

    // `done` bytes of the content are there (a count that only grows).
    void Reached(std::uint64_t done)
    {
        m_done = done < m_total ? done : m_total;
        if (m_done >= m_next)
        {
            Report();
        }
    }
    // `bytes` more bytes of the content are there.
    void Add(std::uint64_t bytes) { Reached(m_done + bytes); }

    // True when the run hears of this member's progress (a reader that can only produce the
    // whole content at once then takes a way that moves the progress as it goes).
    [[nodiscard]] bool Reported() const { return m_sink != nullptr; }

    // The largest piece a reader should produce between two calls, so that a report is never
    // more than one step late.
    [[nodiscard]] static constexpr std::size_t Piece() { return kReadProgressStep; }

private:
    void Report();

    ProgressSink* m_sink = nullptr;
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
    std::uint64_t m_next = UINT64_MAX;
};
