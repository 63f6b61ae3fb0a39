#pragma once

// A file opened for reading raw bytes at explicit 64-bit offsets. Move-only; the descriptor is
// closed by the destructor, so no path can leak it.

#include <cstddef>
#include <cstdint>

class ReadProgress;

class InputFile
{
public:
    InputFile() = default;
    ~InputFile() { Close(); }
    InputFile(InputFile&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens `path` for reading; closes what was open before. False when it cannot be opened or
    // is not a regular file (a folder, a named pipe, a device); opening never waits.
    [[nodiscard]] bool Open(const char* path);
    void Close() noexcept;
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }

    // Length of the file in bytes, or -1 when it cannot be determined.
    [[nodiscard]] std::int64_t Length() const;

    // Reads up to `count` bytes at `offset` into `buffer` and returns how many were read: fewer
    // than asked only at the end of the file or on a read error. Negative offsets read nothing.
    [[nodiscard]] std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count) const;
    // Likewise in pieces, telling `progress` of each piece as it arrives.
    [[nodiscard]] std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t count,
                                     ReadProgress& progress) const;

private:
    int m_fd = -1;
};
