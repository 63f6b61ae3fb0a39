#pragma once

// The low-level file operations of the engine, behind a table of function pointers so that tests
// can put failures in (a cross-volume move, a full disk) without touching real devices.
//
// Every operation returns 0 on success and an errno value on failure. None of them ever replaces
// an existing file: a move or a copy onto an existing name fails with EEXIST.

#include <cstdio>
#include <string>
#include <string_view>

struct FileOpsTable
{
    // Moves `from` to `to` on the same volume; EEXIST when `to` exists, EXDEV when the two lie on
    // different volumes.
    int (*moveNoReplace)(const char* from, const char* to);
    // Copies the file `from` to the new file `to`, with the permission bits and modification
    // time of `from`. The copy is written under no name (or a hidden temporary name) in the
    // folder of `to`, flushed to disk, and only then given the name `to`, never replacing a file
    // of that name (EEXIST): a copy that fails or is killed leaves nothing under `to`.
    int (*copyNoReplace)(const char* from, const char* to);
    // Deletes the file `path`.
    int (*removeFile)(const char* path);
    // Creates the folder `path` (one level).
    int (*makeFolder)(const char* path);
    // 0 when anything of that name exists (a dangling symbolic link counts), else an errno value.
    int (*exists)(const char* path);
};

// The table in use. Tests may change its entries and must put them back (see DefaultFileOps()).
FileOpsTable& FileOps();

// The real operations of the platform.
const FileOpsTable& DefaultFileOps();

// The real operations, usable by replacement functions that want to fall through.
int PlatformMoveNoReplace(const char* from, const char* to);
// The move used where the file system cannot rename without replacing: a hard link under the new
// name (which fails when the name exists), then the old name removed.
int PlatformMoveByLink(const char* from, const char* to);
int PlatformCopyNoReplace(const char* from, const char* to);
int PlatformRemoveFile(const char* path);
int PlatformMakeFolder(const char* path);
int PlatformExists(const char* path);

// A file descriptor that is closed when it goes (or is replaced); moves hand it on.
class UniqueFd
{
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other)
        {
            Adopt(other.Release());
        }
        return *this;
    }
    ~UniqueFd() { Reset(); }

    [[nodiscard]] int Get() const { return m_fd; }
    [[nodiscard]] bool Valid() const { return m_fd >= 0; }
    // Closes the present descriptor and takes `fd`.
    void Adopt(int fd)
    {
        Reset();
        m_fd = fd;
    }
    // Gives the descriptor up without closing it.
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    // Closes now; returns 0 or the errno value of close().
    int Reset();

private:
    int m_fd;
};

// Writes all `size` bytes of `data` to the descriptor `fd` (again after EINTR and short
// writes). Returns 0 or an errno value (ENOSPC when a write takes nothing).
int WriteAll(int fd, const void* data, std::size_t size);

// Appends `text` to the file `path` (created when missing; what it held stays) while holding an
// exclusive lock on it. Returns 0 or an errno value; a failure writes nothing.
int AppendToFileLocked(const char* path, std::string_view text);

// Writes `content` to `path` through a temporary file in the same folder that is flushed and then
// renamed over `path`, so that a crash leaves either the old or the new file complete. An
// existing file's permission bits are kept; when `path` is a symbolic link, the file it points to
// is replaced and the link stays. Returns 0 or an errno value; on failure `path` is
// unchanged.
int WriteFileAtomic(const std::string& path, std::string_view content);

// Reads the whole regular file `path` into `content`. Returns 0, ENOENT when it does not exist,
// EFBIG when it is larger than `limit` bytes, EISDIR or EINVAL when it is a folder or not a
// regular file (a named pipe is never waited on), or another errno value.
int ReadWholeFile(const std::string& path, std::string& content, std::size_t limit);

// Opens the regular file `path` for reading as a stdio stream (the caller closes it). Never waits:
// a named pipe, a folder or a device under the name gives null, as does a file that cannot be
// opened, with errno set.
[[nodiscard]] std::FILE* OpenRegularFileStream(const char* path);

// An exclusive advisory lock (flock) on a file or a folder. The kernel releases it when the
// object goes or the process ends, however it ends: a killed run never blocks the next one.
class AdvisoryLock
{
public:
    AdvisoryLock() = default;
    ~AdvisoryLock() { Unlock(); }
    AdvisoryLock(const AdvisoryLock&) = delete;
    AdvisoryLock& operator=(const AdvisoryLock&) = delete;

    // Locks `path` (a folder text may end with "/"). With `wait` false, a lock held elsewhere
    // gives EWOULDBLOCK at once. Returns 0 or an errno value.
    [[nodiscard]] int Lock(const std::string& path, bool wait);
    // Locks the file open as `fd` (the descriptor stays the caller's). Returns 0 or an errno.
    [[nodiscard]] static int LockDescriptor(int fd, bool wait);
    void Unlock();
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};
