#pragma once

// Files of the zip writer: a read-only archive, a temporary archive being written, and the
// few operations that move finished archives into place. Every operation that changes the
// file system passes one effect point first, so tests can make any single step fail or stop
// the process right there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/temp_file.h"

#include "fileaccess/zip_directory.h"
#include "platform/temp_file.h"

// The kinds of change the writer makes to the file system, in the order a merge meets them.
enum class ZipEffect : int
{
    CreateTemp = 1, // a temporary archive is created
    Write = 2,      // bytes are handed to the kernel for a temporary archive
    Close = 3,      // a temporary archive is closed after its last byte
    Rename = 4,     // a file is moved to a name that must not exist yet
    Replace = 5,    // a finished archive atomically takes the place of an existing one
    Remove = 6,     // a file is deleted
};

// Called before every effect with the path concerned. Returning 0 lets the effect happen; any
// other value is taken as the errno of a failure and the effect is not made. Tests install it;
// without a hook every effect happens.
using ZipEffectHook = int (*)(ZipEffect effect, const std::string& path, void* context);

// Installs the hook (none removes it). Process-wide, like the rest of the engine.
void SetZipEffectHook(ZipEffectHook hook, void* context);

// Asks the hook about one effect; 0 means go ahead, otherwise an errno to fail with.
[[nodiscard]] int CheckZipEffect(ZipEffect effect, const std::string& path);

// An archive opened for reading. Reads are positioned, so several members can be read in any
// order without seeking.
class ZipArchiveIn final : public ZipByteSource
{
public:
    // Opens the file; nullptr when it cannot be opened (errno tells why) or is not a regular file.
    static std::unique_ptr<ZipArchiveIn> Open(const std::string& path);
    ~ZipArchiveIn();
    ZipArchiveIn(const ZipArchiveIn&) = delete;
    ZipArchiveIn& operator=(const ZipArchiveIn&) = delete;

    // Reads exactly size bytes at pos; false on an error or a short read.
    [[nodiscard]] bool ReadAt(std::uint64_t pos, void* buffer, std::size_t size) const override;
    [[nodiscard]] std::uint64_t Size() const override { return m_size; }
    int Descriptor() const { return m_fd; }
    const std::string& Path() const { return m_path; }
    // True when both objects are the same file on disk (device and inode).
    bool SameFileAs(const ZipArchiveIn& other) const;
    // True when `path` still names this very file, unchanged since it was opened (device,
    // inode, size and modification time).
    bool StillAt(const std::string& path) const;
    // Device and inode, for putting archives into one order.
    std::pair<std::uint64_t, std::uint64_t> Identity() const { return {m_dev, m_ino}; }

private:
    ZipArchiveIn(int fd, std::string path, std::uint64_t size, std::uint64_t dev, std::uint64_t ino,
                 std::int64_t mtimeNs);
    int m_fd;
    std::string m_path;
    std::uint64_t m_size;
    std::uint64_t m_dev;
    std::uint64_t m_ino;
    std::int64_t m_mtimeNs;
};

// A new archive written in a folder without a final name: anonymous where the file system
// offers it (it vanishes with the process), else under a hidden name ".karvo-zip-XXXXXX". Writes
// are buffered; the first failure sticks (Error() tells why) and makes Close fail. Unless it is
// put in place or kept, the destructor removes the file.
class ZipArchiveOut
{
public:
    // Creates the file in folder (a folder text ending with '/'); nullptr when that fails (errno
    // tells why). pathTried receives the name pattern used, for the message.
    static std::unique_ptr<ZipArchiveOut> CreateTemp(const std::string& folder,
                                                     std::string& pathTried);
    ~ZipArchiveOut();
    ZipArchiveOut(const ZipArchiveOut&) = delete;
    ZipArchiveOut& operator=(const ZipArchiveOut&) = delete;

    // Appends bytes (buffered).
    void Write(const void* data, std::size_t size);
    // Appends size bytes read from source at pos, in large blocks, without holding them.
    void CopyFrom(const ZipArchiveIn& source, std::uint64_t pos, std::uint64_t size);
    // Bytes written so far, that is the offset the next byte gets.
    std::uint64_t Position() const { return m_position; }
    // False once any write or read for this archive has failed.
    bool Good() const { return m_good; }
    // The errno of the first failure (0 while Good()).
    int Error() const { return m_error; }
    // Hands every buffered byte to the kernel; true when nothing failed. The archive is then
    // complete and can be put in place.
    [[nodiscard]] bool Close();
    // Gives the closed archive the name path unless that exists (EEXIST). 0 or errno.
    [[nodiscard]] int PutInPlace(const std::string& path);
    // Gives the closed archive the name path, atomically replacing the file there. 0 or errno.
    [[nodiscard]] int ReplaceFile(const std::string& path);
    // Keeps the closed archive under a hidden temporary name of its own (Path() names it).
    void Keep();
    // The archive's name: its temporary name, or the name pattern while it has none.
    const std::string& Path() const;

private:
    explicit ZipArchiveOut(std::unique_ptr<TempFile> file);
    bool Flush();
    bool WriteAll(const void* data, std::size_t size);
    void Fail(int err);
    int GiveName(int (TempFile::*how)(const std::string&), const std::string& path);

    std::unique_ptr<TempFile> m_file;
    std::unique_ptr<unsigned char[]> m_buffer;
    std::size_t m_used = 0;
    std::uint64_t m_position = 0;
    bool m_good = true;
    bool m_closed = false;
    int m_error = 0;
    bool m_copyRange = true;
};

// Atomically replaces the existing file at path by the closed archive: at every moment path
// names either the old or the new file (the no-replace moves of engine/file_ops.h cannot do
// this). 0 on success, else errno.
[[nodiscard]] int ReplaceArchive(ZipArchiveOut& archive, const std::string& path);

// The folder part of a path, ending with '/' ("./" for a bare name), and the name part.
std::string FolderOf(std::string_view path);
std::string NameOf(std::string_view path);
