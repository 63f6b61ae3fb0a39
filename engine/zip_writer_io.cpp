/*
 * Reads source archives by position and builds new ones in a temporary file that gets its final
 * name only after a successful Close. ZipArchiveOut gathers headers and small members in one block
 * buffer and lets the kernel copy larger members where it can. Its first failure is kept, and
 * later writes then do nothing, so a caller may write a whole archive and check once. The order is
 * CreateTemp, then Write and CopyFrom, then Close, then PutInPlace, ReplaceFile or Keep. A
 * process-wide hook is asked before the main file effects and can make them fail.
 */
#include "engine/zip_writer_io.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Shared by all archives of the process. While it is null, every effect goes ahead.
ZipEffectHook s_hook = nullptr;
void* s_hookContext = nullptr;

// Output is gathered into blocks of this size before it is handed to the kernel; member data
// that is not copied inside the kernel moves through a buffer of the same size.
constexpr std::size_t kBlockSize = 1u << 20;
// Member data up to this size are gathered with the headers into the buffer.
constexpr std::size_t kSmallPiece = 4096;

// Reads and writes until done, retrying on interruption.
bool WriteFully(int fd, const unsigned char* data, std::size_t size)
{
    while (size > 0)
    {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            // A write of zero bytes sets no errno, so a reason is supplied here for the callers
            // that report it.
            if (n == 0)
            {
                errno = ENOSPC;
            }
            return false;
        }
        // The kernel may take only part: if it accepts 600000 of 1048576 bytes, the next round
        // writes the other 448576.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

void SetZipEffectHook(ZipEffectHook hook, void* context)
{
    s_hook = hook;
    s_hookContext = context;
}

// A nonzero result is used as an errno value, and the caller then fails without carrying out the
// effect.
int CheckZipEffect(ZipEffect effect, const std::string& path)
{
    return s_hook != nullptr ? s_hook(effect, path, s_hookContext) : 0;
}

// ---- ZipArchiveIn

namespace
{
// Nanoseconds are kept so that two changes within one second still differ: 5 s and 20 ns become
// 5000000020.
std::int64_t MtimeNs(const struct stat& st)
{
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}
} // namespace

// Takes over fd, which the destructor closes.
ZipArchiveIn::ZipArchiveIn(int fd, std::string path, std::uint64_t size, std::uint64_t dev,
                           std::uint64_t ino, std::int64_t mtimeNs)
    : m_fd(fd), m_path(std::move(path)), m_size(size), m_dev(dev), m_ino(ino), m_mtimeNs(mtimeNs)
{
}

// Looks the path up again and compares it with what Open recorded. A file renamed over the path
// differs in inode, one changed in place differs in size or time, and a path that is gone gives
// false.
bool ZipArchiveIn::StillAt(const std::string& path) const
{
    struct stat st = {};
    return ::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_dev) == m_dev &&
           static_cast<std::uint64_t>(st.st_ino) == m_ino &&
           static_cast<std::uint64_t>(st.st_size) == m_size && MtimeNs(st) == m_mtimeNs;
}

ZipArchiveIn::~ZipArchiveIn()
{
    ::close(m_fd);
}

// Returns null on failure, with the reason in errno.
std::unique_ptr<ZipArchiveIn> ZipArchiveIn::Open(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return nullptr;
    }
    struct stat st = {};
    // The check goes through the descriptor and not the path, so it concerns the very file that
    // was opened. Only regular files are accepted, since the size must be known and reads go by
    // position.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    {
        // Saved before the close, which may change errno.
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = err != 0 ? err : EINVAL;
        return nullptr;
    }
    auto* in = new (std::nothrow) ZipArchiveIn(fd, path, static_cast<std::uint64_t>(st.st_size),
                                               static_cast<std::uint64_t>(st.st_dev),
                                               static_cast<std::uint64_t>(st.st_ino), MtimeNs(st));
    // No object was made to own the descriptor, so it must be closed here.
    if (in == nullptr)
    {
        ::close(fd);
        errno = ENOMEM;
    }
    return std::unique_ptr<ZipArchiveIn>(in);
}

// Reads by explicit position and leaves the descriptor's own offset alone, so calls do not depend
// on each other's order. A range that runs past the end of the file gives false, with the buffer
// perhaps partly filled.
bool ZipArchiveIn::ReadAt(std::uint64_t pos, void* buffer, std::size_t size) const
{
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0)
    {
        ssize_t n = ::pread(m_fd, out, size, static_cast<off_t>(pos));
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        if (n <= 0)
        {
            return false;
        }
        out += n;
        pos += static_cast<std::uint64_t>(n);
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool ZipArchiveIn::SameFileAs(const ZipArchiveIn& other) const
{
    // Comparing device and inode recognises one file under two paths, hard links included.
    return m_dev == other.m_dev && m_ino == other.m_ino;
}

// ---- ZipArchiveOut

ZipArchiveOut::ZipArchiveOut(std::unique_ptr<TempFile> file) : m_file(std::move(file)) {}

ZipArchiveOut::~ZipArchiveOut() = default;

std::unique_ptr<ZipArchiveOut> ZipArchiveOut::CreateTemp(const std::string& folder,
                                                         std::string& pathTried)
{
    // Set before the first possible failure, so the caller has a path to name in its message.
    pathTried = folder + ".karvo-zip-XXXXXX";
    if (int err = CheckZipEffect(ZipEffect::CreateTemp, pathTried); err != 0)
    {
        errno = err;
        return nullptr;
    }
    // An archive gets the usual permissions of a new file.
    auto file = std::make_unique<TempFile>();
    if (int err = file->Create(folder, "zip"); err != 0)
    {
        errno = err;
        return nullptr;
    }
    // An archive may have no name in the folder yet; its pattern then stands in for the path.
    pathTried = file->Path().empty() ? file->Pattern() : file->Path();
    auto* out = new (std::nothrow) ZipArchiveOut(std::move(file));
    unsigned char* buffer = new (std::nothrow) unsigned char[kBlockSize];
    // Both allocations are checked together; deleting the one that is null does nothing.
    if (out == nullptr || buffer == nullptr)
    {
        delete out;
        delete[] buffer;
        errno = ENOMEM;
        return nullptr;
    }
    out->m_buffer.reset(buffer);
    return std::unique_ptr<ZipArchiveOut>(out);
}

const std::string& ZipArchiveOut::Path() const
{
    return m_file->Path().empty() ? m_file->Pattern() : m_file->Path();
}

// Keeps the first error, since later ones are often only its consequences. A zero becomes EIO, so
// a failed archive has a nonzero reason.
void ZipArchiveOut::Fail(int err)
{
    if (m_good)
    {
        m_error = err != 0 ? err : EIO;
    }
    m_good = false;
}

// Goes past the buffer straight to the file, so anything still gathered there must be flushed
// first.
bool ZipArchiveOut::WriteAll(const void* data, std::size_t size)
{
    if (int err = CheckZipEffect(ZipEffect::Write, Path()); err != 0)
    {
        errno = err;
        return false;
    }
    return WriteFully(m_file->Descriptor(), static_cast<const unsigned char*>(data), size);
}

bool ZipArchiveOut::Flush()
{
    if (m_used == 0)
    {
        return true;
    }
    bool ok = WriteAll(m_buffer.get(), m_used);
    // The buffer counts as empty even after a failed write. The block is then lost, so the caller
    // must call Fail.
    m_used = 0;
    return ok;
}

void ZipArchiveOut::Write(const void* data, std::size_t size)
{
    if (!m_good)
    {
        return;
    }
    const auto* in = static_cast<const unsigned char*>(data);
    // Counts bytes accepted, including those still in the buffer, so the position is already the
    // offset in the finished file.
    m_position += size;
    while (size > 0)
    {
        std::size_t room = kBlockSize - m_used;
        std::size_t n = size < room ? size : room;
        std::memcpy(m_buffer.get() + m_used, in, n);
        m_used += n;
        in += n;
        size -= n;
        // Flushing as soon as the block is full leaves room for the next round. With 1048000 bytes
        // gathered and 1000 more to write, 576 fill the block and 424 start the next.
        if (m_used == kBlockSize && !Flush())
        {
            Fail(errno);
            return;
        }
    }
}

void ZipArchiveOut::CopyFrom(const ZipArchiveIn& source, std::uint64_t pos, std::uint64_t size)
{
    if (!m_good)
    {
        return;
    }
    m_position += size;
    // Small pieces join the header bytes in the buffer; larger ones are copied by the kernel
    // from file to file without passing through this process.
    if (size <= kSmallPiece || (!m_copyRange && size <= kBlockSize - m_used))
    {
        if (size > kBlockSize - m_used && !Flush())
        {
            Fail(errno);
            return;
        }
        // Read directly into the free part of the buffer. m_used grows only after success, so a
        // partial read is not written out.
        if (!source.ReadAt(pos, m_buffer.get() + m_used, static_cast<std::size_t>(size)))
        {
            Fail(errno != 0 ? errno : EIO);
            return;
        }
        m_used += static_cast<std::size_t>(size);
        return;
    }
    // The gathered headers must reach the file before the kernel appends to it, or the member's
    // data would land in front of its own header.
    if (!Flush())
    {
        Fail(errno);
        return;
    }
    while (size > 0 && m_copyRange)
    {
        if (int err = CheckZipEffect(ZipEffect::Write, Path()); err != 0)
        {
            Fail(err);
            return;
        }
        auto in = static_cast<off64_t>(pos);
        // One call copies at most 16 MiB, so the hook is asked again between the pieces of a large
        // member.
        std::size_t want =
            size < kBlockSize * 16 ? static_cast<std::size_t>(size) : kBlockSize * 16;
        // The source is read at its own offset variable, while the null output offset makes the
        // kernel write at the descriptor's position and advance it, just as write does.
        ssize_t n =
            ::copy_file_range(source.Descriptor(), &in, m_file->Descriptor(), nullptr, want, 0);
        if (n < 0 && errno == EINTR)
        {
            continue;
        }
        // These errors are taken to mean that the kernel cannot copy between these files. pos and
        // size still describe what is left, so the loop below carries on from there, and later
        // members of this archive skip the attempt.
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                      errno == EBADF))
        {
            m_copyRange = false; // this pair of files needs the plain loop below
            break;
        }
        if (n <= 0)
        {
            Fail(n == 0 ? EIO : errno); // 0: the source ended before its member did
            return;
        }
        pos += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
    // Does nothing when the kernel has copied everything. The buffer was flushed above, so it can
    // serve as scratch space while m_used stays 0.
    while (size > 0)
    {
        std::size_t n = size < kBlockSize ? static_cast<std::size_t>(size) : kBlockSize;
        if (!source.ReadAt(pos, m_buffer.get(), n))
        {
            Fail(errno != 0 ? errno : EIO);
            return;
        }
        if (!WriteAll(m_buffer.get(), n))
        {
            Fail(errno);
            return;
        }
        pos += n;
        size -= n;
    }
}

bool ZipArchiveOut::Close()
{
    // A second call returns false even if the first one succeeded.
    if (m_closed || !m_file->Valid())
    {
        return false;
    }
    m_closed = true;
    if (m_good && !Flush())
    {
        Fail(errno);
    }
    if (m_good)
    {
        if (int err = CheckZipEffect(ZipEffect::Close, Path()); err != 0)
        {
            Fail(err);
        }
    }
    // The descriptor stays open: an anonymous archive is given its name through it.
    return m_good;
}

int ZipArchiveOut::GiveName(int (TempFile::*how)(const std::string&), const std::string& path)
{
    // Only an archive whose Close succeeded may get a name, so a partly written one does not reach
    // its target path.
    if (!m_closed || !m_good)
    {
        return EBADF;
    }
    const int err = (m_file.get()->*how)(path);
    // On failure the file stays open, so that another name or Keep can still be tried.
    if (err == 0)
    {
        m_file->Close();
    }
    return err;
}

int ZipArchiveOut::PutInPlace(const std::string& path)
{
    return GiveName(&TempFile::LinkNoReplace, path);
}

int ZipArchiveOut::ReplaceFile(const std::string& path)
{
    return GiveName(&TempFile::Replace, path);
}

// Failure is not reported; the file is then simply left open.
void ZipArchiveOut::Keep()
{
    if (m_file->KeepUnderTemporaryName() == 0)
    {
        m_file->Close();
    }
}

// ---- moving finished archives

int ReplaceArchive(ZipArchiveOut& archive, const std::string& path)
{
    // Asked before the archive is touched, so after a refusal it can still be kept.
    if (int err = CheckZipEffect(ZipEffect::Replace, path); err != 0)
    {
        return err;
    }
    return archive.ReplaceFile(path);
}

// The slash stays with the folder, so folder and name join without a separator: "a/b.zip" gives
// "a/" and "b.zip", and a bare "b.zip" gives "./".
std::string FolderOf(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string("./")
                                           : std::string(path.substr(0, slash + 1));
}

// A path that ends with a slash gives an empty name.
std::string NameOf(std::string_view path)
{
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
