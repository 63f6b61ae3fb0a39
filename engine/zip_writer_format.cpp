#include "engine/zip_writer_format.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/messages.h"

namespace
{
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::size_t kZip64LocatorSize = 20;
// The end record lies at most this far from the end: its own size plus the longest comment.
constexpr std::uint64_t kLongestTail = kZipEndRecordSize + kZipMaxCommentLength;

unsigned char* Put16(unsigned char* p, std::uint16_t v)
{
    ZipPut16(p, v);
    return p + 2;
}

unsigned char* Put32(unsigned char* p, std::uint32_t v)
{
    ZipPut32(p, v);
    return p + 4;
}

// The fields that local and central headers share, from the method to the name length: the
// method and time given (a local header keeps its own), the CRC, sizes and name of entry.
unsigned char* PutMemberFields(unsigned char* q, std::uint16_t method, std::uint16_t modTime,
                               std::uint16_t modDate, const ZipDirEntry& entry)
{
    q = Put16(q, method);
    q = Put16(q, modTime);
    q = Put16(q, modDate);
    q = Put32(q, entry.crc32);
    q = Put32(q, entry.compressedSize);
    q = Put32(q, entry.uncompressedSize);
    return Put16(q, static_cast<std::uint16_t>(entry.name.size()));
}

struct EndRecord
{
    std::uint64_t position = 0; // of its signature in the file
    std::uint16_t thisDisk = 0;
    std::uint16_t dirDisk = 0;
    std::uint16_t entriesHere = 0;
    std::uint16_t entries = 0;
    std::uint32_t dirSize = 0;
    std::uint32_t dirOffset = 0;
};

// Searches the tail of the file backwards for the end record, in windows growing from 512
// bytes to the longest tail an end record allows. A hit counts only when the directory it
// describes fits in front of it, or when its fields say that zip64 records hold the real values.
// The window in which the end record was found stays in tail, starting at file offset
// tailStart, so that a directory inside it needs no second read.
ZipDirStatus FindEndRecord(const ZipArchiveIn& in, EndRecord& end,
                           std::unique_ptr<unsigned char[]>& tail, std::uint64_t& tailStart)
{
    const std::uint64_t size = in.Size();
    if (size < kZipEndRecordSize)
    {
        return ZipDirStatus::NotFound;
    }
    std::uint64_t window = 512;
    std::uint64_t searchedFrom = size; // positions at or above this are already searched
    for (;;)
    {
        std::uint64_t limit = size < kLongestTail ? size : kLongestTail;
        if (window > limit)
        {
            window = limit;
        }
        std::uint64_t start = size - window;
        std::unique_ptr<unsigned char[]> buffer(
            new (std::nothrow) unsigned char[static_cast<std::size_t>(window)]);
        if (buffer == nullptr)
        {
            ReportMessage(13, static_cast<unsigned>(window));
            return ZipDirStatus::NoMemory;
        }
        if (!in.ReadAt(start, buffer.get(), static_cast<std::size_t>(window)))
        {
            return ZipDirStatus::NotFound;
        }
        std::uint64_t top = size - kZipEndRecordSize;
        if (searchedFrom <= top)
        {
            top = searchedFrom - 1;
        }
        for (std::uint64_t pos = top + 1; pos-- > start;)
        {
            const unsigned char* p = buffer.get() + (pos - start);
            if (ZipGet32(p) != kZipEndRecordSignature)
            {
                continue;
            }
            EndRecord candidate;
            candidate.position = pos;
            candidate.thisDisk = ZipGet16(p + 4);
            candidate.dirDisk = ZipGet16(p + 6);
            candidate.entriesHere = ZipGet16(p + 8);
            candidate.entries = ZipGet16(p + 10);
            candidate.dirSize = ZipGet32(p + 12);
            candidate.dirOffset = ZipGet32(p + 16);
            const bool zip64 = candidate.entries == 0xFFFF || candidate.dirSize == 0xFFFFFFFFu ||
                               candidate.dirOffset == 0xFFFFFFFFu;
            if (candidate.dirSize <= pos || zip64)
            {
                end = candidate;
                tail = std::move(buffer);
                tailStart = start;
                return ZipDirStatus::Ok;
            }
        }
        searchedFrom = start;
        if (window >= limit)
        {
            return ZipDirStatus::NotFound;
        }
        window *= 2;
    }
}

// Bytes of the file at pos: from the tail window when they lie inside it, else read.
class TailReader
{
public:
    TailReader(const ZipArchiveIn& in, const unsigned char* tail, std::uint64_t tailStart,
               std::uint64_t tailEnd)
        : m_in(in), m_tail(tail), m_start(tailStart), m_end(tailEnd)
    {
    }
    // A pointer to size bytes at pos, valid while this reader and scratch live; null when the
    // bytes cannot be read. scratch holds them when they had to be read.
    const unsigned char* At(std::uint64_t pos, std::size_t size,
                            std::unique_ptr<unsigned char[]>& scratch) const
    {
        if (pos >= m_start && pos + size <= m_end)
        {
            return m_tail + (pos - m_start);
        }
        scratch.reset(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
        if (scratch == nullptr)
        {
            ReportMessage(13, static_cast<unsigned>(size));
            return nullptr;
        }
        return m_in.ReadAt(pos, scratch.get(), size) ? scratch.get() : nullptr;
    }

private:
    const ZipArchiveIn& m_in;
    const unsigned char* m_tail;
    std::uint64_t m_start;
    std::uint64_t m_end;
};

bool HasSignature(const TailReader& reader, std::uint64_t pos, std::uint32_t signature)
{
    std::unique_ptr<unsigned char[]> scratch;
    const unsigned char* p = reader.At(pos, 4, scratch);
    return p != nullptr && ZipGet32(p) == signature;
}
} // namespace

ZipDirStatus ReadZipDirectory(const ZipArchiveIn& in, ZipDirectory& dir)
{
    dir.members.clear();
    if (in.Size() > kMaxOffset)
    {
        return ZipDirStatus::Zip64;
    }
    EndRecord end;
    std::unique_ptr<unsigned char[]> tail;
    std::uint64_t tailStart = 0;
    if (ZipDirStatus status = FindEndRecord(in, end, tail, tailStart); status != ZipDirStatus::Ok)
    {
        return status;
    }
    const TailReader reader(in, tail.get(), tailStart, in.Size());
    if (end.entries == 0xFFFF || end.entriesHere == 0xFFFF || end.dirSize == 0xFFFFFFFFu ||
        end.dirOffset == 0xFFFFFFFFu ||
        (end.position >= kZip64LocatorSize &&
         HasSignature(reader, end.position - kZip64LocatorSize, kZip64LocatorSignature)))
    {
        return ZipDirStatus::Zip64;
    }
    if (end.thisDisk != 0 || end.dirDisk != 0 || end.entriesHere != end.entries)
    {
        return ZipDirStatus::NotFound; // a part of a spanned archive
    }
    if (end.entries == 0 && end.dirSize == 0)
    {
        return ZipDirStatus::Ok; // an archive without members
    }

    // The directory normally starts where the end record says. When data was put in front of
    // the archive, it starts dirSize bytes before the end record instead, and every offset in
    // it is off by the same amount.
    std::uint64_t dirStart = end.dirOffset;
    if (dirStart >= end.position || !HasSignature(reader, dirStart, kZipCentralHeaderSignature))
    {
        dirStart = end.position - end.dirSize;
        if (!HasSignature(reader, dirStart, kZipCentralHeaderSignature))
        {
            return ZipDirStatus::NotFound;
        }
    }
    const std::uint64_t base = dirStart - end.dirOffset;

    // Everything from the directory's start to the end record, in one piece; records are taken
    // while their signature is right, whatever the end record says about their size.
    const auto length = static_cast<std::size_t>(end.position - dirStart);
    std::unique_ptr<unsigned char[]> scratch;
    const unsigned char* records = reader.At(dirStart, length, scratch);
    if (records == nullptr)
    {
        return scratch == nullptr ? ZipDirStatus::NoMemory : ZipDirStatus::NotFound;
    }
    std::size_t at = 0;
    while (length - at >= kZipCentralHeaderSize &&
           ZipGet32(records + at) == kZipCentralHeaderSignature)
    {
        const unsigned char* p = records + at;
        std::size_t nameLength = ZipGet16(p + 28);
        std::size_t recordSize =
            kZipCentralHeaderSize + nameLength + ZipGet16(p + 30) + ZipGet16(p + 32);
        if (recordSize > length - at)
        {
            break; // a damaged last record
        }
        ZipDirEntry entry;
        entry.versionMadeBy = ZipGet16(p + 4);
        entry.versionNeeded = ZipGet16(p + 6);
        entry.flags = ZipGet16(p + 8);
        entry.method = ZipGet16(p + 10);
        entry.modTime = ZipGet16(p + 12);
        entry.modDate = ZipGet16(p + 14);
        entry.crc32 = ZipGet32(p + 16);
        entry.compressedSize = ZipGet32(p + 20);
        entry.uncompressedSize = ZipGet32(p + 24);
        entry.internalAttributes = ZipGet16(p + 36);
        entry.externalAttributes = ZipGet32(p + 38);
        std::uint32_t offset = ZipGet32(p + 42);
        if (entry.compressedSize == 0xFFFFFFFFu || entry.uncompressedSize == 0xFFFFFFFFu ||
            offset == 0xFFFFFFFFu || ZipGet16(p + 34) == 0xFFFF)
        {
            dir.members.clear();
            return ZipDirStatus::Zip64;
        }
        std::uint64_t local = base + offset;
        entry.localOffset = local <= kMaxOffset ? static_cast<std::uint32_t>(local) : 0xFFFFFFFFu;
        entry.name.assign(reinterpret_cast<const char*>(p + kZipCentralHeaderSize), nameLength);
        dir.members.push_back(std::move(entry));
        at += recordSize;
    }
    return ZipDirStatus::Ok;
}

bool ReadLocalHeader(const ZipArchiveIn& in, const ZipDirEntry& member, ZipLocalInfo& local)
{
    unsigned char p[kZipLocalHeaderSize];
    if (member.localOffset > kMaxOffset || !in.ReadAt(member.localOffset, p, sizeof p) ||
        ZipGet32(p) != kZipLocalHeaderSignature)
    {
        return false;
    }
    local.versionNeeded = ZipGet16(p + 4);
    local.flags = ZipGet16(p + 6);
    local.method = ZipGet16(p + 8);
    local.modTime = ZipGet16(p + 10);
    local.modDate = ZipGet16(p + 12);
    local.dataOffset = std::uint64_t{member.localOffset} + kZipLocalHeaderSize + ZipGet16(p + 26) +
                       ZipGet16(p + 28);
    return local.dataOffset + member.compressedSize <= in.Size();
}

bool KeepsDescriptor(const ZipLocalInfo& local)
{
    return (local.flags & kZipFlagEncrypted) != 0 && (local.flags & kZipFlagDataDescriptor) != 0;
}

void WriteLocalHeader(ZipArchiveOut& out, const ZipLocalInfo& local, std::uint16_t flags,
                      const ZipDirEntry& entry)
{
    unsigned char p[kZipLocalHeaderSize];
    unsigned char* q = Put32(p, kZipLocalHeaderSignature);
    q = Put16(q, local.versionNeeded);
    q = Put16(q, flags);
    q = PutMemberFields(q, local.method, local.modTime, local.modDate, entry);
    Put16(q, 0);
    out.Write(p, sizeof p);
    out.Write(entry.name.data(), entry.name.size());
}

void WriteDescriptor(ZipArchiveOut& out, const ZipDirEntry& entry)
{
    unsigned char p[kZipDataDescriptorSize];
    unsigned char* q = Put32(p, kZipDataDescriptorSignature);
    q = Put32(q, entry.crc32);
    q = Put32(q, entry.compressedSize);
    Put32(q, entry.uncompressedSize);
    out.Write(p, sizeof p);
}

void WriteCentralHeader(ZipArchiveOut& out, const ZipDirEntry& entry)
{
    unsigned char p[kZipCentralHeaderSize];
    unsigned char* q = Put32(p, kZipCentralHeaderSignature);
    q = Put16(q, entry.versionMadeBy);
    q = Put16(q, entry.versionNeeded);
    q = Put16(q, entry.flags);
    q = PutMemberFields(q, entry.method, entry.modTime, entry.modDate, entry);
    q = Put16(q, 0); // extra field length
    q = Put16(q, 0); // comment length
    q = Put16(q, 0); // disk number start
    q = Put16(q, entry.internalAttributes);
    q = Put32(q, entry.externalAttributes);
    Put32(q, entry.localOffset);
    out.Write(p, sizeof p);
    out.Write(entry.name.data(), entry.name.size());
}

void WriteEndRecord(ZipArchiveOut& out, std::uint32_t count, std::uint32_t dirSize,
                    std::uint32_t dirOffset)
{
    unsigned char p[kZipEndRecordSize];
    unsigned char* q = Put32(p, kZipEndRecordSignature);
    q = Put16(q, 0);
    q = Put16(q, 0);
    q = Put16(q, static_cast<std::uint16_t>(count));
    q = Put16(q, static_cast<std::uint16_t>(count));
    q = Put32(q, dirSize);
    q = Put32(q, dirOffset);
    Put16(q, 0);
    out.Write(p, sizeof p);
}
