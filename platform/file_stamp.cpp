/*
 * Both public functions share one stat() helper, differing only in whether it insists on a regular
 * file; the caller's stamp is written only once the checks have passed.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

namespace
{
std::int64_t Nanoseconds(const struct timespec& t)
{
    // The seconds are widened before multiplying, so that a narrower time_t cannot overflow: 2 s
    // and 5 ns give 2000000005.
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + static_cast<std::int64_t>(t.tv_nsec);
}

bool Stamp(const char* path, bool regularOnly, FileStamp& stamp)
{
    struct stat info = {};
    if (path == nullptr || ::stat(path, &info) != 0 || (regularOnly && !S_ISREG(info.st_mode)))
    {
        return false;
    }
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedNs = Nanoseconds(info.st_mtim);
    stamp.changedNs = Nanoseconds(info.st_ctim);
    return true;
}
} // namespace

bool StampFile(const char* path, FileStamp& stamp)
{
    return Stamp(path, false, stamp);
}

bool StampRegularFile(const char* path, FileStamp& stamp)
{
    return Stamp(path, true, stamp);
}
