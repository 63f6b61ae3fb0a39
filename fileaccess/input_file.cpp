/*
 * Wraps one POSIX descriptor, with -1 for closed, and reads through pread, so calls share no file
 * position. Length and ReadAt give -1 and 0 until Open has succeeded. The ReadAt with progress
 * cuts a request into pieces and passes them to the plain one, which handles interrupted and
 * partial reads.
 */
#include "fileaccess/input_file.h"

#include "platform/read_progress.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

InputFile& InputFile::operator=(InputFile&& other) noexcept
{
    // Without this test a move onto itself would close the descriptor and lose it.
    if (this != &other)
    {
        Close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

bool InputFile::Open(const char* path)
{
    Close();
    int fd;
    // Non-blocking, so that a named pipe under the name is refused at once instead of waiting
    // for a writer; for a regular file the flag changes nothing.
    do
    {
        fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        return false;
    }
    struct stat st;
    // Asking the open descriptor rather than the path checks the very file that will be read, even
    // if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

void InputFile::Close() noexcept
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::int64_t InputFile::Length() const
{
    struct stat st;
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
    {
        return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
}

std::size_t InputFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count) const
{
    if (m_fd < 0 || offset < 0)
    {
        return 0;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count)
    {
        // The kernel moves at most about 2 GiB per call; larger reads take several.
        std::size_t chunk = count - done;
        if (chunk > (std::size_t(1) << 30))
        {
            chunk = std::size_t(1) << 30;
        }
        // A result shorter than the chunk does not end the loop; only 0 (end of file) or an error
        // does.
        const ssize_t got =
            ::pread(m_fd, out + done, chunk, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            break;
        }
        if (got == 0)
        {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::size_t InputFile::ReadAt(std::int64_t offset, void* buffer, std::size_t count,
                              ReadProgress& progress) const
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count)
    {
        const std::size_t want =
            count - done < ReadProgress::Piece() ? count - done : ReadProgress::Piece();
        const std::size_t got = ReadAt(offset + static_cast<std::int64_t>(done), out + done, want);
        done += got;
        progress.Add(got);
        // A short piece means end of file or an error, so no further piece is tried; the bytes
        // that did arrive still count.
        if (got != want)
        {
            break;
        }
    }
    return done;
}
