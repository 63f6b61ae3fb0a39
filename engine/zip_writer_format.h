#pragma once

// The zip records the writer reads and writes: finding and reading a central directory,
// reading a local header, and encoding local headers, central headers and the end record.
// Internal to the zip writer.

#include <cstdint>
#include <vector>

#include "engine/zip_writer.h"
#include "fileaccess/zip_format.h"

enum class ZipDirStatus
{
    Ok,       // the directory was read
    NotFound, // no end record, or no central directory where it points
    Zip64,    // the archive uses zip64 records or would need them
    NoMemory, // a buffer could not be allocated (message 13 was shown)
};

// The members of an archive as its central directory lists them, in order. localOffset is the
// position of the member's local header in the file (corrected for data before the archive).
struct ZipDirectory
{
    std::vector<ZipDirEntry> members;
};

// Finds the end record, then reads the central directory it points to.
[[nodiscard]] ZipDirStatus ReadZipDirectory(const ZipArchiveIn& in, ZipDirectory& dir);

// What the writer takes from a member's local header.
struct ZipLocalInfo
{
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint64_t dataOffset = 0; // first byte of the compressed data
};

// Reads the local header of member and checks that its data lie inside the file.
[[nodiscard]] bool ReadLocalHeader(const ZipArchiveIn& in, const ZipDirEntry& member,
                                   ZipLocalInfo& local);

// Limits of archives without zip64 records.
inline constexpr std::uint64_t kMaxOffset = 0xFFFFFFFEu;
inline constexpr std::uint64_t kMaxMembers = 0xFFFEu;

// True when a member copied with this local information keeps its data descriptor: an
// encrypted member whose check byte comes from the time field must keep bit 3.
bool KeepsDescriptor(const ZipLocalInfo& local);

// Writes a local header for entry (its name, CRC and sizes) with the fields of local; flags as
// given. Then the caller copies the data.
void WriteLocalHeader(ZipArchiveOut& out, const ZipLocalInfo& local, std::uint16_t flags,
                      const ZipDirEntry& entry);
// Writes the data descriptor (with its signature) that follows a member keeping bit 3.
void WriteDescriptor(ZipArchiveOut& out, const ZipDirEntry& entry);
void WriteCentralHeader(ZipArchiveOut& out, const ZipDirEntry& entry);
void WriteEndRecord(ZipArchiveOut& out, std::uint32_t count, std::uint32_t dirSize,
                    std::uint32_t dirOffset);
