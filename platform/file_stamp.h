#pragma once

// What the file system says about a file without reading it: which file it is (device and
// inode), its size and when its content and its inode last changed. Two equal stamps taken at
// two times say that nobody replaced, wrote or renamed over the file in between.

#include <cstdint>

struct FileStamp
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // content written (ns since 1970)
    std::int64_t changedNs = 0;  // inode changed: written, renamed, linked, permissions

    [[nodiscard]] bool operator==(const FileStamp& other) const = default;
};

// The stamp of the file at `path` (a symbolic link is followed). False, leaving `stamp` as it
// was, when the file cannot be looked at.
[[nodiscard]] bool StampFile(const char* path, FileStamp& stamp);

// As StampFile, and false as well when the file is not a regular file (a folder, a device, a
// named pipe): only a regular file's stamp says that its content is the same.
[[nodiscard]] bool StampRegularFile(const char* path, FileStamp& stamp);
