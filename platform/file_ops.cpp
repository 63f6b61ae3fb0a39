#include "platform/file_ops.h"

#include "platform/temp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Copies the rest of `in` to `out` through a buffer.
int CopyData(int in, int out)
{
    constexpr std::size_t kChunk = 1 << 20;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
    if (!buffer)
    {
        return ENOMEM;
    }
    for (;;)
    {
        const ssize_t got = ::read(in, buffer.get(), kChunk);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        if (got == 0)
        {
            return 0;
        }
        const int err = WriteAll(out, buffer.get(), static_cast<std::size_t>(got));
        if (err != 0)
        {
            return err;
        }
    }
}

// Opens `path` for reading when it is a regular file. Non-blocking, so that a named pipe under
// the name cannot stall the program. Returns 0, EISDIR, EINVAL (not a regular file) or errno.
int OpenRegularFile(const char* path, UniqueFd& fd, struct stat& info)
{
    fd.Reset();
    const int opened = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (opened < 0)
    {
        return errno;
    }
    fd.Adopt(opened);
    if (::fstat(fd.Get(), &info) != 0)
    {
        return errno;
    }
    if (!S_ISREG(info.st_mode))
    {
        return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    }
    return 0;
}

FileOpsTable s_ops = {PlatformMoveNoReplace, PlatformCopyNoReplace, PlatformRemoveFile,
                      PlatformMakeFolder, PlatformExists};

const FileOpsTable s_defaultOps = s_ops;

} // namespace

int UniqueFd::Reset()
{
    int err = 0;
    if (m_fd >= 0 && ::close(m_fd) != 0)
    {
        err = errno;
    }
    m_fd = -1;
    return err;
}

int WriteAll(int fd, const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    while (size > 0)
    {
        const ssize_t done = ::write(fd, bytes, size);
        if (done < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            return errno;
        }
        if (done == 0)
        {
            return ENOSPC; // nothing taken: the loop would never end
        }
        bytes += done;
        size -= static_cast<std::size_t>(done);
    }
    return 0;
}

FileOpsTable& FileOps()
{
    return s_ops;
}

const FileOpsTable& DefaultFileOps()
{
    return s_defaultOps;
}

int PlatformMoveNoReplace(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
    {
        return 0;
    }
    const int err = errno;
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP && err != EOPNOTSUPP)
    {
        return err;
    }
    return PlatformMoveByLink(from, to);
}

int PlatformMoveByLink(const char* from, const char* to)
{
    if (::link(from, to) == 0)
    {
        if (::unlink(from) != 0)
        {
            const int unlinkErr = errno;
            ::unlink(to);
            return unlinkErr;
        }
        return 0;
    }
    return errno;
}

int PlatformCopyNoReplace(const char* from, const char* to)
{
    UniqueFd in;
    struct stat info = {};
    if (const int err = OpenRegularFile(from, in, info); err != 0)
    {
        return err;
    }
    // The copy is written under no name (or a hidden temporary one) in the target's folder and
    // takes its name only when it is complete and on disk: a kill never leaves part of it
    // under the name, and an existing file of that name is never replaced.
    const std::string_view target(to);
    const std::size_t slash = target.rfind('/');
    const std::string folder(slash == std::string_view::npos ? std::string_view()
                                                             : target.substr(0, slash + 1));
    TempFile out;
    int err = out.Create(folder, "copy", info.st_mode & 0777);
    if (err == 0)
    {
        err = CopyData(in.Get(), out.Descriptor());
    }
    if (err == 0)
    {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(out.Descriptor(), times) != 0)
        {
            err = errno;
        }
    }
    if (err == 0)
    {
        err = out.Sync();
    }
    if (err == 0)
    {
        err = out.LinkNoReplace(to);
    }
    // Once named, the copy is complete on disk: a failing close changes nothing of that.
    out.Close();
    return err;
}

int PlatformRemoveFile(const char* path)
{
    return ::unlink(path) == 0 ? 0 : errno;
}

int PlatformMakeFolder(const char* path)
{
    return ::mkdir(path, 0777) == 0 ? 0 : errno;
}

int PlatformExists(const char* path)
{
    struct stat info = {};
    return ::lstat(path, &info) == 0 ? 0 : errno;
}

int AppendToFileLocked(const char* path, std::string_view text)
{
    UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666));
    if (!fd.Valid())
    {
        return errno;
    }
    while (::flock(fd.Get(), LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            return errno;
        }
    }
    // A write that fails part of the way (a full disk) is taken back, so that the file never
    // ends in half a text; the lock keeps other appenders out meanwhile.
    struct stat before = {};
    const bool sized = ::fstat(fd.Get(), &before) == 0;
    const int err = WriteAll(fd.Get(), text.data(), text.size());
    if (err != 0 && sized)
    {
        (void)::ftruncate(fd.Get(), before.st_size);
    }
    const int closeErr = fd.Reset();
    return err != 0 ? err : closeErr;
}

int WriteFileAtomic(const std::string& linkOrPath, std::string_view content)
{
    // A symbolic link keeps pointing at the file: the file it names is the one replaced.
    std::string path = linkOrPath;
    struct stat link = {};
    if (::lstat(linkOrPath.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
    {
        std::unique_ptr<char, decltype(&std::free)> target(::realpath(linkOrPath.c_str(), nullptr),
                                                           &std::free);
        if (!target)
        {
            return errno;
        }
        path = target.get();
    }
    const std::size_t slash = path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    RemoveStaleTemporaries(folder, ProcessStartTime());
    // A file that is there keeps its permission bits; a new one gets those of any new file.
    TempFile out;
    struct stat old = {};
    int err = ::stat(path.c_str(), &old) == 0 ? out.Create(folder, "write", old.st_mode & 07777)
                                              : out.Create(folder, "write");
    if (err == 0)
    {
        err = out.Write(content.data(), content.size());
    }
    if (err == 0)
    {
        err = out.Sync();
    }
    // Replacing is what is wanted here: the new file is complete on disk before it takes the name.
    if (err == 0)
    {
        err = out.Replace(path);
    }
    out.Close();
    return err;
}

std::FILE* OpenRegularFileStream(const char* path)
{
    UniqueFd fd;
    struct stat info = {};
    const int err = OpenRegularFile(path, fd, info);
    if (err != 0)
    {
        errno = err;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd.Get(), "rb");
    if (file != nullptr)
    {
        (void)fd.Release();
    }
    return file;
}

int ReadWholeFile(const std::string& path, std::string& content, std::size_t limit)
{
    content.clear();
    UniqueFd fd;
    struct stat info = {};
    if (const int err = OpenRegularFile(path.c_str(), fd, info); err != 0)
    {
        return err;
    }
    char buffer[65536];
    for (;;)
    {
        const ssize_t got = ::read(fd.Get(), buffer, sizeof buffer);
        if (got < 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            content.clear();
            return errno;
        }
        if (got == 0)
        {
            return 0;
        }
        if (content.size() + static_cast<std::size_t>(got) > limit)
        {
            content.clear();
            return EFBIG;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

int AdvisoryLock::LockDescriptor(int fd, bool wait)
{
    while (::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) != 0)
    {
        if (errno != EINTR)
        {
            return errno;
        }
    }
    return 0;
}

int AdvisoryLock::Lock(const std::string& path, bool wait)
{
    Unlock();
    const int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        return errno;
    }
    if (const int err = LockDescriptor(fd, wait); err != 0)
    {
        ::close(fd);
        return err;
    }
    m_fd = fd;
    return 0;
}

void AdvisoryLock::Unlock()
{
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
}
