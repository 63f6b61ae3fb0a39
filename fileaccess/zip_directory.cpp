#include "fileaccess/zip_directory.h"

#include "fileaccess/zip_format.h"

#include <algorithm>
#include <memory>
#include <new>

namespace
{

// First window searched for the end record; it doubles while nothing is found.
constexpr std::uint64_t s_firstWindow = 1024;
// Largest piece read at once while searching further back.
constexpr std::uint64_t s_maxSearchRead = std::uint64_t(1) << 20;

struct EndRecord
{
    std::uint64_t position = 0;
    std::uint16_t thisDisk = 0;
    std::uint16_t directoryDisk = 0;
    std::uint16_t entriesThisDisk = 0;
    std::uint16_t entriesTotal = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
    std::uint16_t commentLength = 0;

    [[nodiscard]] bool PointsToZip64() const
    {
        return entriesThisDisk == kZip64Marker16 || entriesTotal == kZip64Marker16 ||
               directorySize == kZip64Marker32 || directoryOffset == kZip64Marker32;
    }
};

EndRecord DecodeEndRecord(const unsigned char* p, std::uint64_t position)
{
    EndRecord r;
    r.position = position;
    r.thisDisk = ZipGet16(p + kZipEndThisDisk);
    r.directoryDisk = ZipGet16(p + kZipEndDirectoryDisk);
    r.entriesThisDisk = ZipGet16(p + kZipEndEntriesThisDisk);
    r.entriesTotal = ZipGet16(p + kZipEndEntriesTotal);
    r.directorySize = ZipGet32(p + kZipEndDirectorySize);
    r.directoryOffset = ZipGet32(p + kZipEndDirectoryOffset);
    r.commentLength = ZipGet16(p + kZipEndCommentLength);
    return r;
}

enum class Search
{
    Found,
    NotFound,
    NoMemory,
};

// Looks at every position from the last one where an end record fits down to the start of the
// file, reading windows that start at 1024 bytes and double (at most 1 MiB read at once). The
// first signature whose directory fits in front of it, or whose fields point to zip64 records,
// is the end record.
Search FindEndRecord(const ZipByteSource& source, EndRecord& found)
{
    const std::uint64_t length = source.Size();
    if (length < kZipEndRecordSize)
    {
        return Search::NotFound;
    }
    // `top` is the highest candidate not yet examined; `lowest` the lowest of this window.
    std::uint64_t top = length - kZipEndRecordSize;
    std::uint64_t window = std::min(s_firstWindow, length);
    std::uint64_t lowest = length - window;
    std::unique_ptr<unsigned char[]> piece;
    std::uint64_t pieceCapacity = 0;
    bool more = true;
    while (more)
    {
        if (top + 1 > lowest)
        {
            const std::uint64_t bytes = top - lowest + kZipEndRecordSize;
            if (bytes > pieceCapacity)
            {
                piece.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(bytes)]);
                if (!piece)
                {
                    return Search::NoMemory;
                }
                pieceCapacity = bytes;
            }
            if (!source.ReadAt(lowest, piece.get(), static_cast<std::size_t>(bytes)))
            {
                return Search::NotFound;
            }
            for (std::uint64_t i = top - lowest + 1; i-- > 0;)
            {
                const unsigned char* p = piece.get() + i;
                if (ZipGet32(p) != kZipEndRecordSignature)
                {
                    continue;
                }
                const EndRecord candidate = DecodeEndRecord(p, lowest + i);
                if (candidate.directorySize <= candidate.position || candidate.PointsToZip64())
                {
                    found = candidate;
                    return Search::Found;
                }
            }
        }
        more = lowest != 0;
        if (more)
        {
            top = lowest - 1;
            window = std::min(window * 2, length);
            lowest = std::max(length - window, top + 1 > s_maxSearchRead ? top + 1 - s_maxSearchRead
                                                                         : std::uint64_t(0));
        }
    }
    return Search::NotFound;
}

bool HasSignature(const ZipByteSource& source, std::uint64_t pos, std::uint32_t signature)
{
    unsigned char p[4];
    return pos <= source.Size() && source.Size() - pos >= 4 && source.ReadAt(pos, p, sizeof p) &&
           ZipGet32(p) == signature;
}

// The values of a zip64 extra field that the header marks as stored there.
struct Zip64Values
{
    std::uint64_t* uncompressedSize = nullptr;
    std::uint64_t* compressedSize = nullptr;
    std::uint64_t* localOffset = nullptr;
    std::uint32_t* diskStart = nullptr;
};

// Walks the extra fields and fills in, from a zip64 field, the values asked for in `want`.
// True when any value was taken. A field running past the extra data ends the walk.
bool ApplyZip64Extra(const unsigned char* extra, std::size_t length, const Zip64Values& want)
{
    std::size_t at = 0;
    while (length - at >= kZipExtraHeaderSize)
    {
        const std::uint16_t id = ZipGet16(extra + at);
        const std::size_t size = ZipGet16(extra + at + 2);
        at += kZipExtraHeaderSize;
        if (size > length - at)
        {
            return false;
        }
        if (id == kZipExtraZip64)
        {
            const unsigned char* p = extra + at;
            std::size_t left = size;
            bool took = false;
            for (std::uint64_t* value :
                 {want.uncompressedSize, want.compressedSize, want.localOffset})
            {
                if (value != nullptr && left >= 8)
                {
                    *value = ZipGet64(p);
                    p += 8;
                    left -= 8;
                    took = true;
                }
            }
            if (want.diskStart != nullptr && left >= 4)
            {
                *want.diskStart = ZipGet32(p);
                took = true;
            }
            return took;
        }
        at += size;
    }
    return false;
}

enum class Zip64End
{
    None,    // no locator in front of the end record
    Found,   // the zip64 end record was read into the directory
    Broken,  // the locator leads to nothing readable
    Spanned, // the locator counts more than one volume
};

// Reads the zip64 end record that a locator in front of the end record leads to, and puts its
// fields into `dir`; `recordAt` receives its position.
Zip64End ReadZip64End(const ZipByteSource& source, const EndRecord& end, ZipCentralDirectory& dir,
                      std::uint64_t& recordAt)
{
    if (end.position < kZip64LocatorSize)
    {
        return Zip64End::None;
    }
    const std::uint64_t locatorAt = end.position - kZip64LocatorSize;
    unsigned char locator[kZip64LocatorSize];
    if (!source.ReadAt(locatorAt, locator, sizeof locator) ||
        ZipGet32(locator) != kZip64LocatorSignature)
    {
        return Zip64End::None;
    }
    if (ZipGet32(locator + kZip64LocatorDiskCount) > 1)
    {
        return Zip64End::Spanned;
    }
    // Where the locator says, or right in front of it when data was put before the archive.
    const std::uint64_t stored = ZipGet64(locator + kZip64LocatorRecordOffset);
    recordAt = stored;
    if (stored > locatorAt || !HasSignature(source, stored, kZip64EndRecordSignature))
    {
        if (locatorAt < kZip64EndRecordSize ||
            !HasSignature(source, locatorAt - kZip64EndRecordSize, kZip64EndRecordSignature))
        {
            return Zip64End::Broken;
        }
        recordAt = locatorAt - kZip64EndRecordSize;
    }
    unsigned char r[kZip64EndRecordSize];
    if (!source.ReadAt(recordAt, r, sizeof r))
    {
        return Zip64End::Broken;
    }
    dir.thisDisk = ZipGet32(r + kZip64EndThisDisk);
    dir.directoryDisk = ZipGet32(r + kZip64EndDirectoryDisk);
    dir.entriesThisDisk = ZipGet64(r + kZip64EndEntriesThisDisk);
    dir.entriesTotal = ZipGet64(r + kZip64EndEntriesTotal);
    dir.directorySize = ZipGet64(r + kZip64EndDirectorySize);
    dir.directoryOffset = ZipGet64(r + kZip64EndDirectoryOffset);
    dir.zip64 = true;
    return Zip64End::Found;
}

// Reads the directory's bytes front to back through one buffer of at least 256 KiB.
class DirectoryBytes
{
public:
    DirectoryBytes(const ZipByteSource& source, std::uint64_t start, std::uint64_t end)
        : m_source(source), m_regionEnd(end), m_bufferStart(start)
    {
    }

    // Bytes left from pos to the directory's end.
    [[nodiscard]] std::uint64_t Left(std::uint64_t pos) const { return m_regionEnd - pos; }

    // A pointer to `size` bytes at `pos` (which the caller keeps inside the directory), valid
    // until the next call; null when they cannot be read. `noMemory` tells an allocation failure.
    const unsigned char* At(std::uint64_t pos, std::size_t size, bool& noMemory)
    {
        noMemory = false;
        if (pos >= m_bufferStart && pos - m_bufferStart + size <= m_bufferLength)
        {
            return m_buffer.get() + (pos - m_bufferStart);
        }
        const std::size_t length = static_cast<std::size_t>(
            std::min<std::uint64_t>(std::max<std::size_t>(size, s_piece), m_regionEnd - pos));
        if (length > m_capacity)
        {
            m_buffer.reset(new (std::nothrow) unsigned char[length]);
            m_capacity = m_buffer ? length : 0;
            if (!m_buffer)
            {
                noMemory = true;
                return nullptr;
            }
        }
        m_bufferStart = pos;
        m_bufferLength = 0;
        if (!m_source.ReadAt(pos, m_buffer.get(), length))
        {
            return nullptr;
        }
        m_bufferLength = length;
        return m_buffer.get();
    }

private:
    static constexpr std::size_t s_piece = std::size_t(256) << 10;
    const ZipByteSource& m_source;
    std::uint64_t m_regionEnd;
    std::uint64_t m_bufferStart;
    std::size_t m_bufferLength = 0;
    std::size_t m_capacity = 0;
    std::unique_ptr<unsigned char[]> m_buffer;
};

// Decodes the central headers from `start` on, until `count` headers were read or the bytes up
// to `end` are used up, into dir.members; `base` is what data in front of the archive adds to
// every stored offset. Fewer headers than `count` mark the directory as damaged; with no count
// known (`count` the largest value) headers are read while there are some.
bool DecodeHeaders(const ZipByteSource& source, std::uint64_t start, std::uint64_t end,
                   std::uint64_t count, std::uint64_t base, ZipCentralDirectory& dir)
{
    DirectoryBytes bytes(source, start, end);
    const bool counted = count != UINT64_MAX;
    std::uint64_t at = start;
    bool noMemory = false;
    while (dir.members.size() < count)
    {
        const std::uint64_t left = bytes.Left(at);
        const unsigned char* h =
            left >= kZipCentralHeaderSize ? bytes.At(at, kZipCentralHeaderSize, noMemory) : nullptr;
        if (noMemory)
        {
            return false;
        }
        if (h == nullptr)
        {
            if (counted || left != 0)
            {
                dir.damaged = ZipDamage::HeaderCut;
            }
            return true;
        }
        if (ZipGet32(h) != kZipCentralHeaderSignature)
        {
            if (counted)
            {
                dir.damaged = ZipDamage::BadHeader;
            }
            return true;
        }
        ZipMember m;
        m.nameLength = ZipGet16(h + kZipCentralNameLength);
        m.extraLength = ZipGet16(h + kZipCentralExtraLength);
        m.commentLength = ZipGet16(h + kZipCentralCommentLength);
        if (kZipCentralHeaderSize + std::uint64_t(m.nameLength) > left)
        {
            dir.damaged = ZipDamage::NameCut;
            return true;
        }
        const std::uint64_t recordSize =
            kZipCentralHeaderSize + std::uint64_t(m.nameLength) + m.extraLength + m.commentLength;
        if (recordSize > left)
        {
            dir.damaged = ZipDamage::ExtraCut;
            return true;
        }
        h = bytes.At(at, static_cast<std::size_t>(recordSize), noMemory);
        if (h == nullptr)
        {
            if (!noMemory)
            {
                dir.damaged = ZipDamage::HeaderCut;
            }
            return !noMemory;
        }
        m.versionMadeBy = ZipGet16(h + kZipCentralVersionMadeBy);
        m.versionNeeded = ZipGet16(h + kZipCentralVersionNeeded);
        m.flags = ZipGet16(h + kZipCentralFlags);
        m.method = ZipGet16(h + kZipCentralMethod);
        m.modTime = ZipGet16(h + kZipCentralTime);
        m.modDate = ZipGet16(h + kZipCentralDate);
        m.crc32 = ZipGet32(h + kZipCentralCrc);
        m.compressedSize = ZipGet32(h + kZipCentralCompressedSize);
        m.uncompressedSize = ZipGet32(h + kZipCentralUncompressedSize);
        m.diskStart = ZipGet16(h + kZipCentralDiskStart);
        m.internalAttributes = ZipGet16(h + kZipCentralInternalAttributes);
        m.externalAttributes = ZipGet32(h + kZipCentralExternalAttributes);
        std::uint64_t offset = ZipGet32(h + kZipCentralLocalHeaderOffset);
        Zip64Values want;
        want.uncompressedSize =
            m.uncompressedSize == kZip64Marker32 ? &m.uncompressedSize : nullptr;
        want.compressedSize = m.compressedSize == kZip64Marker32 ? &m.compressedSize : nullptr;
        want.localOffset = offset == kZip64Marker32 ? &offset : nullptr;
        want.diskStart = m.diskStart == kZip64Marker16 ? &m.diskStart : nullptr;
        if (want.uncompressedSize || want.compressedSize || want.localOffset || want.diskStart)
        {
            m.zip64 =
                ApplyZip64Extra(h + kZipCentralHeaderSize + m.nameLength, m.extraLength, want);
            dir.zip64 = dir.zip64 || m.zip64;
        }
        m.localOffset = base + offset;
        if (m.localOffset < offset)
        {
            m.localOffset = UINT64_MAX; // cannot be read
        }
        m.name.assign(reinterpret_cast<const char*>(h + kZipCentralHeaderSize), m.nameLength);
        dir.members.push_back(std::move(m));
        at += recordSize;
    }
    return true;
}

} // namespace

ZipCentralDirectory ReadZipCentralDirectory(const ZipByteSource& source)
{
    ZipCentralDirectory dir;
    EndRecord end;
    switch (FindEndRecord(source, end))
    {
    case Search::Found:
        break;
    case Search::NotFound:
        dir.status = ZipDirectoryStatus::NoEndRecord;
        return dir;
    case Search::NoMemory:
        dir.status = ZipDirectoryStatus::NoMemory;
        return dir;
    }
    dir.endPosition = end.position;
    dir.commentLength = end.commentLength;
    const std::uint64_t commentAt = end.position + kZipEndRecordSize;
    const auto commentBytes = static_cast<std::size_t>(
        std::min<std::uint64_t>(end.commentLength, source.Size() - commentAt));
    dir.comment.resize(commentBytes);
    if (commentBytes != 0 && !source.ReadAt(commentAt, dir.comment.data(), commentBytes))
    {
        dir.comment.clear();
    }

    dir.thisDisk = end.thisDisk;
    dir.directoryDisk = end.directoryDisk;
    dir.entriesThisDisk = end.entriesThisDisk;
    dir.entriesTotal = end.entriesTotal;
    dir.directorySize = end.directorySize;
    dir.directoryOffset = end.directoryOffset;
    // The directory ends where the zip64 end record (or else the end record) starts.
    std::uint64_t directoryEnd = end.position;
    std::uint64_t zip64At = 0;
    switch (ReadZip64End(source, end, dir, zip64At))
    {
    case Zip64End::Found:
        directoryEnd = zip64At;
        break;
    case Zip64End::Spanned:
        dir.status = ZipDirectoryStatus::Spanned;
        return dir;
    case Zip64End::None:
    case Zip64End::Broken:
        // Without a readable zip64 end record the 32-bit fields are all there is; a field that
        // defers to zip64 leaves the directory unknown.
        if (end.directorySize == kZip64Marker32 || end.directoryOffset == kZip64Marker32)
        {
            dir.status = ZipDirectoryStatus::Unreadable;
            return dir;
        }
        break;
    }
    if (dir.thisDisk != dir.directoryDisk || dir.entriesThisDisk != dir.entriesTotal)
    {
        dir.status = ZipDirectoryStatus::Spanned;
        return dir;
    }
    if (dir.entriesTotal == 0)
    {
        dir.status = ZipDirectoryStatus::Ok; // an archive without members
        return dir;
    }

    // The directory normally starts where the end record says. When data was put in front of
    // the archive, it ends right in front of the (zip64) end record instead, and every offset in
    // it is off by the same amount. Its headers are then read up to the count the end record
    // gives (a wrong directory size does not cut them short), as far as the end record.
    std::uint64_t start = dir.directoryOffset;
    if (start >= directoryEnd || !HasSignature(source, start, kZipCentralHeaderSignature))
    {
        if (dir.directorySize > directoryEnd ||
            directoryEnd - dir.directorySize < dir.directoryOffset ||
            !HasSignature(source, directoryEnd - dir.directorySize, kZipCentralHeaderSignature))
        {
            dir.status = ZipDirectoryStatus::Unreadable;
            return dir;
        }
        start = directoryEnd - dir.directorySize;
    }
    dir.directoryStart = start;
    const std::uint64_t base = start - dir.directoryOffset;
    // Without zip64 records a count of 0xFFFF may stand for "more": then every header counts.
    const std::uint64_t count =
        !dir.zip64 && dir.entriesTotal == kZip64Marker16 ? UINT64_MAX : dir.entriesTotal;
    dir.status = DecodeHeaders(source, start, directoryEnd, count, base, dir)
                     ? ZipDirectoryStatus::Ok
                     : ZipDirectoryStatus::NoMemory;
    return dir;
}

ZipLocalStatus ReadZipLocalHeader(const ZipByteSource& source, const ZipMember& member,
                                  ZipLocalHeader& local)
{
    unsigned char p[kZipLocalHeaderSize];
    if (member.localOffset > source.Size() ||
        source.Size() - member.localOffset < kZipLocalHeaderSize ||
        !source.ReadAt(member.localOffset, p, sizeof p))
    {
        return ZipLocalStatus::Unreadable;
    }
    if (ZipGet32(p) != kZipLocalHeaderSignature)
    {
        return ZipLocalStatus::BadSignature;
    }
    local.versionNeeded = ZipGet16(p + kZipLocalVersionNeeded);
    local.flags = ZipGet16(p + kZipLocalFlags);
    local.method = ZipGet16(p + kZipLocalMethod);
    local.modTime = ZipGet16(p + kZipLocalTime);
    local.modDate = ZipGet16(p + kZipLocalDate);
    local.crc32 = ZipGet32(p + kZipLocalCrc);
    local.compressedSize = ZipGet32(p + kZipLocalCompressedSize);
    local.uncompressedSize = ZipGet32(p + kZipLocalUncompressedSize);
    const std::uint16_t nameLength = ZipGet16(p + kZipLocalNameLength);
    const std::uint16_t extraLength = ZipGet16(p + kZipLocalExtraLength);
    local.dataOffset = member.localOffset + kZipLocalHeaderSize + nameLength + extraLength;
    if (extraLength != 0 &&
        (local.compressedSize == kZip64Marker32 || local.uncompressedSize == kZip64Marker32))
    {
        // A local zip64 field holds both sizes, whatever the header fields say.
        std::unique_ptr<unsigned char[]> extra(new (std::nothrow) unsigned char[extraLength]);
        if (extra && source.ReadAt(member.localOffset + kZipLocalHeaderSize + nameLength,
                                   extra.get(), extraLength))
        {
            Zip64Values want;
            want.uncompressedSize = &local.uncompressedSize;
            want.compressedSize = &local.compressedSize;
            static_cast<void>(ApplyZip64Extra(extra.get(), extraLength, want));
        }
    }
    return ZipLocalStatus::Ok;
}
