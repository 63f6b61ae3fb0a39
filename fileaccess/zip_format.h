#pragma once

// Constants of the zip file format: record signatures, fixed record sizes and field offsets
// (relative to the start of each record), compression methods and flag bits, plus the
// little-endian accessors every zip component uses. All multi-byte fields are little-endian.

#include <cstddef>
#include <cstdint>

// Record signatures ("PK" followed by two digits).
inline constexpr std::uint32_t kZipLocalHeaderSignature = 0x04034B50u;    // PK\3\4
inline constexpr std::uint32_t kZipCentralHeaderSignature = 0x02014B50u;  // PK\1\2
inline constexpr std::uint32_t kZipEndRecordSignature = 0x06054B50u;      // PK\5\6
inline constexpr std::uint32_t kZipDataDescriptorSignature = 0x08074B50u; // PK\7\8
inline constexpr std::uint32_t kZip64EndRecordSignature = 0x06064B50u;    // PK\6\6
inline constexpr std::uint32_t kZip64LocatorSignature = 0x07064B50u;      // PK\6\7

// Local file header: 30 fixed bytes, then the name and the extra field, then the data.
inline constexpr std::size_t kZipLocalHeaderSize = 30;
inline constexpr std::size_t kZipLocalVersionNeeded = 4;     // 2 bytes
inline constexpr std::size_t kZipLocalFlags = 6;             // 2
inline constexpr std::size_t kZipLocalMethod = 8;            // 2
inline constexpr std::size_t kZipLocalTime = 10;             // 2
inline constexpr std::size_t kZipLocalDate = 12;             // 2
inline constexpr std::size_t kZipLocalCrc = 14;              // 4
inline constexpr std::size_t kZipLocalCompressedSize = 18;   // 4
inline constexpr std::size_t kZipLocalUncompressedSize = 22; // 4
inline constexpr std::size_t kZipLocalNameLength = 26;       // 2
inline constexpr std::size_t kZipLocalExtraLength = 28;      // 2

// Central directory file header: 46 fixed bytes, then name, extra field and comment.
inline constexpr std::size_t kZipCentralHeaderSize = 46;
inline constexpr std::size_t kZipCentralVersionMadeBy = 4;       // 1 (version), 5: 1 (host system)
inline constexpr std::size_t kZipCentralHostSystem = 5;          // 1
inline constexpr std::size_t kZipCentralVersionNeeded = 6;       // 1 (version), 7: 1 (high byte)
inline constexpr std::size_t kZipCentralVersionNeededHigh = 7;   // 1
inline constexpr std::size_t kZipCentralFlags = 8;               // 2
inline constexpr std::size_t kZipCentralMethod = 10;             // 2
inline constexpr std::size_t kZipCentralTime = 12;               // 2
inline constexpr std::size_t kZipCentralDate = 14;               // 2
inline constexpr std::size_t kZipCentralCrc = 16;                // 4
inline constexpr std::size_t kZipCentralCompressedSize = 20;     // 4
inline constexpr std::size_t kZipCentralUncompressedSize = 24;   // 4
inline constexpr std::size_t kZipCentralNameLength = 28;         // 2
inline constexpr std::size_t kZipCentralExtraLength = 30;        // 2
inline constexpr std::size_t kZipCentralCommentLength = 32;      // 2
inline constexpr std::size_t kZipCentralDiskStart = 34;          // 2
inline constexpr std::size_t kZipCentralInternalAttributes = 36; // 2
inline constexpr std::size_t kZipCentralExternalAttributes = 38; // 4
inline constexpr std::size_t kZipCentralLocalHeaderOffset = 42;  // 4

// End of central directory record: 22 fixed bytes, then the archive comment.
inline constexpr std::size_t kZipEndRecordSize = 22;
inline constexpr std::size_t kZipEndThisDisk = 4;         // 2
inline constexpr std::size_t kZipEndDirectoryDisk = 6;    // 2
inline constexpr std::size_t kZipEndEntriesThisDisk = 8;  // 2
inline constexpr std::size_t kZipEndEntriesTotal = 10;    // 2
inline constexpr std::size_t kZipEndDirectorySize = 12;   // 4
inline constexpr std::size_t kZipEndDirectoryOffset = 16; // 4
inline constexpr std::size_t kZipEndCommentLength = 20;   // 2
inline constexpr std::size_t kZipMaxCommentLength = 0xFFFF;

// Zip64 end of central directory locator: 20 bytes right in front of the end record.
inline constexpr std::size_t kZip64LocatorSize = 20;
inline constexpr std::size_t kZip64LocatorDisk = 4;         // 4: disk holding the zip64 end record
inline constexpr std::size_t kZip64LocatorRecordOffset = 8; // 8
inline constexpr std::size_t kZip64LocatorDiskCount = 16;   // 4

// Zip64 end of central directory record: 56 fixed bytes, then extensible data. Its size field
// counts the bytes after itself (the record's size less 12).
inline constexpr std::size_t kZip64EndRecordSize = 56;
inline constexpr std::size_t kZip64EndRecordLength = 4;     // 8
inline constexpr std::size_t kZip64EndThisDisk = 16;        // 4
inline constexpr std::size_t kZip64EndDirectoryDisk = 20;   // 4
inline constexpr std::size_t kZip64EndEntriesThisDisk = 24; // 8
inline constexpr std::size_t kZip64EndEntriesTotal = 32;    // 8
inline constexpr std::size_t kZip64EndDirectorySize = 40;   // 8
inline constexpr std::size_t kZip64EndDirectoryOffset = 48; // 8

// Extra fields: a sequence of (2-byte id, 2-byte length, data). The zip64 field holds, in this
// order, those of uncompressed size (8), compressed size (8), local header offset (8) and disk
// number start (4) whose header field holds its "see zip64" value.
inline constexpr std::uint16_t kZipExtraZip64 = 0x0001;
inline constexpr std::size_t kZipExtraHeaderSize = 4;
inline constexpr std::uint32_t kZip64Marker32 = 0xFFFFFFFFu;
inline constexpr std::uint16_t kZip64Marker16 = 0xFFFF;

// Data descriptor after the data when flag bit 3 is set: optional signature, CRC, sizes.
inline constexpr std::size_t kZipDataDescriptorSize = 16; // with signature

// Compression methods.
inline constexpr std::uint16_t kZipMethodStored = 0;
inline constexpr std::uint16_t kZipMethodDeflated = 8;

// General purpose flag bits.
inline constexpr std::uint16_t kZipFlagEncrypted = 0x0001;
inline constexpr std::uint16_t kZipFlagDataDescriptor = 0x0008;
inline constexpr std::uint16_t kZipFlagUtf8 = 0x0800;

// "Version needed to extract" of a deflated entry (2.0), and of an entry with zip64 fields (4.5),
// the highest one the reader extracts.
inline constexpr std::uint8_t kZipVersionDeflate = 20;
inline constexpr std::uint8_t kZipVersionZip64 = 45;

inline std::uint16_t ZipGet16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t ZipGet32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}

inline std::uint64_t ZipGet64(const unsigned char* p)
{
    return std::uint64_t(ZipGet32(p)) | (std::uint64_t(ZipGet32(p + 4)) << 32);
}

inline void ZipPut16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

inline void ZipPut32(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}
