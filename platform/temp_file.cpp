/*
 * Writes a file in its destination folder and publishes it under its final name in one step.
 * Create opens either a nameless O_TMPFILE file or a hidden named one; Write and Sync fill it;
 * then LinkNoReplace, Replace or KeepUnderTemporaryName names it and marks it kept. m_anonymous
 * and m_path tell which form is in use, and m_kept decides whether the destructor or the next
 * Create removes a named file. An anonymous file must be named before Close, since it is reached
 * through its descriptor. The free functions recognise and clear named leftovers of earlier runs.
 */
#include "platform/temp_file.h"

#include "platform/file_ops.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

std::int64_t NowNs()
{
    struct timespec now = {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Taken during static initialisation, so that it precedes the temporaries this process makes; real
// time, because it is compared with file modification times.
const std::int64_t s_processStart = NowNs();
// A plain bool without synchronisation: it must not change while another thread is creating a
// file.
bool s_allowAnonymous = true;

constexpr char kPrefix[] = ".karvo-";
constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
constexpr std::size_t kRandomLength = 6;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Six letters or digits, as mkstemp makes them.
std::string RandomSuffix()
{
    unsigned char bytes[kRandomLength] = {};
    // GRND_NONBLOCK fails early in boot instead of waiting for the entropy pool. The fallback
    // mixes clock and process id; a clash of names is caught by O_EXCL or linkat, and the caller
    // draws again.
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes))
    {
        struct timespec now = {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                                  (static_cast<unsigned long long>(::getpid()) << 20);
        for (unsigned char& b : bytes)
        {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The top byte is taken because the low bits of such a linear generator repeat in
            // short cycles.
            b = static_cast<unsigned char>(seed >> 56);
        }
    }
    std::string suffix;
    for (unsigned char b : bytes)
    {
        suffix.push_back(kAlphabet[b % (sizeof kAlphabet - 1)]);
    }
    return suffix;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// An anonymous file can only be given a name through /proc (linkat with AT_EMPTY_PATH needs a
// privilege); without /proc the named form is used from the start.
bool CanNameAnonymousFiles()
{
    static const bool s_can = ::access("/proc/self/fd", X_OK) == 0;
    return s_can;
}

} // namespace

// An anonymous file needs no unlink: closing its last descriptor frees it unless a link was made.
TempFile::~TempFile()
{
    Close();
    if (!m_kept && !m_anonymous && !m_path.empty())
    {
        ::unlink(m_path.c_str());
    }
}

int TempFile::Create(const std::string& folder, const char* kind)
{
    // Created with 0666, the kernel applies the umask (or the folder's default ACL) itself, as
    // for any new file: nothing needs to read or change the process umask.
    return Open(folder, kind, 0666, false);
}

int TempFile::Create(const std::string& folder, const char* kind, mode_t mode)
{
    return Open(folder, kind, mode & 0777, true);
}

int TempFile::Open(const std::string& folder, const char* kind, mode_t mode, bool exactMode)
{
    // A reused object first drops its previous file by the destructor's rule. The flags are reset
    // afterwards, since an m_kept left true would leave the new file behind.
    Close();
    if (!m_kept && !m_anonymous && !m_path.empty())
    {
        ::unlink(m_path.c_str());
    }
    m_folder = folder;
    // The number of X's must equal kRandomLength: real names are this text less its last six
    // characters, plus a random suffix.
    m_pattern = folder + kPrefix + kind + "-XXXXXX";
    m_path.clear();
    m_anonymous = false;
    m_kept = false;
    if (s_allowAnonymous && CanNameAnonymousFiles())
    {
        const std::string dir = folder.empty() ? std::string(".") : folder;
        // O_TMPFILE takes the folder, not a file name. The four error codes tested below can mean
        // that the kernel or file system lacks it, so they lead on to the named form.
        const int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0)
        {
            m_fd = fd;
            m_anonymous = true;
        }
        else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOSYS)
        {
            return errno; // the folder itself is the trouble (missing, not writable, full)
        }
    }
    if (m_fd < 0)
    {
        // A hidden name of our own, created as any new file is (mkstemp would give 0600).
        const std::string stem = m_pattern.substr(0, m_pattern.size() - kRandomLength);
        // O_EXCL makes a taken name fail with EEXIST, which draws a new suffix; attempts 0 to 100
        // give at most 101 tries before the error is returned.
        for (int attempt = 0; m_fd < 0; ++attempt)
        {
            std::string path = stem + RandomSuffix();
            const int fd =
                ::open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC | O_NOFOLLOW, mode);
            if (fd >= 0)
            {
                m_fd = fd;
                m_path = std::move(path);
            }
            else if (errno != EEXIST || attempt >= 100)
            {
                return errno;
            }
        }
    }
    // The permission bits asked for, whatever the umask.
    if (exactMode && ::fchmod(m_fd, mode) != 0)
    {
        // Saved at once, because Close and unlink may overwrite errno.
        const int err = errno;
        Close();
        if (!m_path.empty())
        {
            ::unlink(m_path.c_str());
            m_path.clear();
        }
        return err;
    }
    return 0;
}

int TempFile::Write(const void* data, std::size_t size)
{
    return m_fd < 0 ? EBADF : WriteAll(m_fd, data, size);
}

int TempFile::Sync()
{
    if (m_fd < 0)
    {
        return EBADF;
    }
    return ::fsync(m_fd) == 0 ? 0 : errno;
}

int TempFile::Close()
{
    if (m_fd < 0)
    {
        return 0;
    }
    const int err = ::close(m_fd) == 0 ? 0 : errno;
    // The descriptor is given up even when close reports an error: Linux has already released the
    // number, and a second close could hit a file opened since.
    m_fd = -1;
    return err;
}

// Turns the anonymous form into the named one. A file that already has a name is left as it is,
// and EBADF means that there is nothing to name.
int TempFile::NameIt()
{
    if (!m_anonymous)
    {
        return m_path.empty() ? EBADF : 0;
    }
    if (m_fd < 0)
    {
        return EBADF;
    }
    const std::string source = ProcPath(m_fd);
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        std::string path = m_pattern.substr(0, m_pattern.size() - kRandomLength) + RandomSuffix();
        // AT_SYMLINK_FOLLOW makes linkat follow the /proc link to the open file; without it the
        // link itself would be the source.
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        {
            m_anonymous = false;
            m_path = path;
            return 0;
        }
        if (errno != EEXIST)
        {
            return errno;
        }
    }
    return EEXIST;
}

int TempFile::LinkNoReplace(const std::string& path)
{
    // An anonymous file is linked straight to its final name, with no hidden name in between;
    // linkat fails with EEXIST on a taken one. m_path stays empty on this branch, while the named
    // branch records the new path.
    if (m_anonymous)
    {
        if (m_fd < 0)
        {
            return EBADF;
        }
        if (::linkat(AT_FDCWD, ProcPath(m_fd).c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) !=
            0)
        {
            return errno;
        }
        m_kept = true;
        return 0;
    }
    if (m_path.empty())
    {
        return EBADF;
    }
    const int err = PlatformMoveNoReplace(m_path.c_str(), path.c_str());
    if (err == 0)
    {
        m_path = path;
        m_kept = true;
    }
    return err;
}

int TempFile::Replace(const std::string& path)
{
    // linkat cannot overwrite but rename can, hence the detour through a temporary name. If rename
    // fails, m_kept is still false and the destructor removes the file.
    if (const int err = NameIt(); err != 0)
    {
        return err;
    }
    if (std::rename(m_path.c_str(), path.c_str()) != 0)
    {
        return errno;
    }
    m_path = path;
    m_kept = true;
    return 0;
}

int TempFile::KeepUnderTemporaryName()
{
    if (const int err = NameIt(); err != 0)
    {
        return err;
    }
    m_kept = true;
    return 0;
}

// Checks the shape alone. For ".karvo-zip-Ab3dE9" the prefix takes 7 characters, the second dash
// is at 10 and the size must be 10 + 1 + 6 = 17. An empty kind, as in ".karvo--Ab3dE9", is
// refused.
bool IsTemporaryName(const std::string& name)
{
    if (name.compare(0, kPrefixLength, kPrefix) != 0)
    {
        return false;
    }
    const std::size_t dash = name.find('-', kPrefixLength);
    if (dash == std::string::npos || dash == kPrefixLength ||
        name.size() != dash + 1 + kRandomLength)
    {
        return false;
    }
    for (std::size_t i = kPrefixLength; i < dash; ++i)
    {
        if (name[i] < 'a' || name[i] > 'z')
        {
            return false;
        }
    }
    for (std::size_t i = dash + 1; i < name.size(); ++i)
    {
        if (!IsNameCharacter(name[i]))
        {
            return false;
        }
    }
    return true;
}

int RemoveStaleTemporaries(const std::string& folder, std::int64_t beforeNs)
{
    const std::string dir = folder.empty() ? std::string(".") : folder;
    struct CloseDir
    {
        void operator()(DIR* d) const { ::closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> listing(::opendir(dir.c_str()));
    if (!listing)
    {
        return 0;
    }
    const int dirFd = ::dirfd(listing.get());
    int removed = 0;
    while (const struct dirent* entry = ::readdir(listing.get()))
    {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name))
        {
            continue;
        }
        struct stat info = {};
        // A link is examined itself, not its target, and a file as new as the limit stays: with
        // beforeNs 2000000000, one modified at exactly 2 s is kept and one at 1.999999999 s is
        // removed.
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) ||
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec >=
                beforeNs)
        {
            continue;
        }
        if (::unlinkat(dirFd, name.c_str(), 0) == 0)
        {
            ++removed;
        }
    }
    return removed;
}

std::int64_t ProcessStartTime()
{
    return s_processStart;
}

void AllowAnonymousTemporaries(bool allow)
{
    s_allowAnonymous = allow;
}
