/*
 * Turns zip records into ZipDirEntry and ZipLocalInfo values, and such values back into record
 * bytes. On the reading side, ReadZipDirectory narrows the directory to 32-bit entries and refuses
 * what would need zip64, and ReadLocalHeader then finds where the data of one such entry begin. On
 * the writing side, each encoder fills a fixed-size buffer field by field and hands it to
 * ZipArchiveOut. The encoders return no result, so a failed write shows only in the state of the
 * output.
 */
#include "engine/zip_writer_format.h"

#include <cstring>
#include <memory>
#include <new>

#include "fileaccess/zip_directory.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{
// Returns the position after the value, so that calls chain in record order. Nothing checks the
// end of the buffer: the caller's array must have room for the whole record.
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
    // The length field has 16 bits, so a name may have at most 65535 bytes. The name itself is
    // written by the caller after the rest of the fixed record.
    return Put16(q, static_cast<std::uint16_t>(entry.name.size()));
}

} // namespace

ZipDirStatus ReadZipDirectory(const ZipArchiveIn& in, ZipDirectory& dir)
{
    dir.members.clear();
    // Tested before anything is read: in a file of at most 0xFFFFFFFE bytes, every real position
    // fits a 32-bit field.
    if (in.Size() > kMaxOffset)
    {
        return ZipDirStatus::Zip64;
    }
    const ZipCentralDirectory central = ReadZipCentralDirectory(in);
    switch (central.status)
    {
    case ZipDirectoryStatus::Ok:
        break;
    case ZipDirectoryStatus::NoEndRecord:
    case ZipDirectoryStatus::Spanned:
    case ZipDirectoryStatus::Unreadable:
        return ZipDirStatus::NotFound;
    case ZipDirectoryStatus::NoMemory:
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(central.directorySize));
        return ZipDirStatus::NoMemory;
    }
    if (central.zip64)
    {
        return ZipDirStatus::Zip64;
    }
    // What data in front of the archive adds to every stored offset.
    const std::uint64_t base = central.directoryStart - central.directoryOffset;
    // Example: a directory stored as offset 1000 but found at 1500 gives base 500. A member's
    // localOffset of 700 then stands for a stored 200, and it is the stored value that is compared
    // with the zip64 marker.
    dir.members.reserve(central.members.size());
    for (const ZipMember& m : central.members)
    {
        // Values that would need zip64 records to be written again.
        if (m.compressedSize >= kZip64Marker32 || m.uncompressedSize >= kZip64Marker32 ||
            m.diskStart == kZip64Marker16 || m.localOffset - base == kZip64Marker32)
        {
            // A refused archive hands back an empty list, not the members gathered so far.
            dir.members.clear();
            return ZipDirStatus::Zip64;
        }
        ZipDirEntry entry;
        entry.versionMadeBy = m.versionMadeBy;
        entry.versionNeeded = m.versionNeeded;
        entry.flags = m.flags;
        entry.method = m.method;
        entry.modTime = m.modTime;
        entry.modDate = m.modDate;
        entry.crc32 = m.crc32;
        // The casts of both sizes lose nothing, because values from the marker upwards have
        // already returned above.
        entry.compressedSize = static_cast<std::uint32_t>(m.compressedSize);
        entry.uncompressedSize = static_cast<std::uint32_t>(m.uncompressedSize);
        entry.internalAttributes = m.internalAttributes;
        entry.externalAttributes = m.externalAttributes;
        // An offset too large for the file becomes the marker, which ReadLocalHeader refuses. So
        // one bad offset costs that member alone and not the whole archive.
        entry.localOffset = m.localOffset <= kMaxOffset ? static_cast<std::uint32_t>(m.localOffset)
                                                        : kZip64Marker32;
        entry.name = m.name;
        dir.members.push_back(std::move(entry));
    }
    return ZipDirStatus::Ok;
}

bool ReadLocalHeader(const ZipArchiveIn& in, const ZipDirEntry& member, ZipLocalInfo& local)
{
    if (member.localOffset > kMaxOffset)
    {
        return false;
    }
    ZipMember where;
    where.localOffset = member.localOffset;
    ZipLocalHeader header;
    if (ReadZipLocalHeader(in, where, header) != ZipLocalStatus::Ok)
    {
        return false;
    }
    local.versionNeeded = header.versionNeeded;
    local.flags = header.flags;
    local.method = header.method;
    local.modTime = header.modTime;
    local.modDate = header.modDate;
    local.dataOffset = header.dataOffset;
    // The first test keeps the unsigned subtraction from wrapping. With a file of 1000 bytes and
    // data at 900, a member of up to 100 compressed bytes passes. The size comes from the central
    // directory, since a local header may leave it zero when a descriptor follows.
    return local.dataOffset <= in.Size() && in.Size() - local.dataOffset >= member.compressedSize;
}

bool KeepsDescriptor(const ZipLocalInfo& local)
{
    // Bit 3 alone is not enough: WriteLocalHeader stores the real CRC and sizes, so an unencrypted
    // member has no need of a descriptor.
    return (local.flags & kZipFlagEncrypted) != 0 && (local.flags & kZipFlagDataDescriptor) != 0;
}

void WriteLocalHeader(ZipArchiveOut& out, const ZipLocalInfo& local, std::uint16_t flags,
                      const ZipDirEntry& entry)
{
    unsigned char p[kZipLocalHeaderSize];
    unsigned char* q = Put32(p, kZipLocalHeaderSignature);
    q = Put16(q, local.versionNeeded);
    q = Put16(q, flags);
    // Method and time come from the source's local header, but CRC and sizes from the entry,
    // because the local ones may be zero when bit 3 is set.
    q = PutMemberFields(q, local.method, local.modTime, local.modDate, entry);
    // The extra field length is zero, so the data begin right after the name.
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
    // This must be the offset in the new archive, not the one read from the source.
    Put32(q, entry.localOffset);
    out.Write(p, sizeof p);
    out.Write(entry.name.data(), entry.name.size());
}

void WriteEndRecord(ZipArchiveOut& out, std::uint32_t count, std::uint32_t dirSize,
                    std::uint32_t dirOffset)
{
    unsigned char p[kZipEndRecordSize];
    unsigned char* q = Put32(p, kZipEndRecordSignature);
    // Both disk numbers are zero: the archive is a single file.
    q = Put16(q, 0);
    q = Put16(q, 0);
    // The count appears twice, for this disk and for the whole archive. It is cut to 16 bits, so
    // callers must stay within kMaxMembers.
    q = Put16(q, static_cast<std::uint16_t>(count));
    q = Put16(q, static_cast<std::uint16_t>(count));
    q = Put32(q, dirSize);
    q = Put32(q, dirOffset);
    // A comment length of zero makes this record the last bytes of the archive.
    Put16(q, 0);
    out.Write(p, sizeof p);
}
