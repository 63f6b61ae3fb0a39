#pragma once

// Builds small zip archives and gzip files in memory for reader tests. Every field the readers
// look at can be overridden, so that damaged and hostile archives are easy to describe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using ZipBytes = std::vector<std::uint8_t>;

// Raw deflate (no zlib or gzip wrapper) of `data`, at the best compression unless `level` says
// otherwise, with zlib's `strategy` (0 its default; Z_FIXED, Z_RLE, Z_HUFFMAN_ONLY).
ZipBytes DeflateRaw(const ZipBytes& data, int level = 9, int strategy = 0);

ZipBytes BytesOf(const std::string& text);

struct ZipTestEntry
{
    std::string name;
    ZipBytes data;
    bool deflate = false;
    // Overrides of the central-directory fields (the local header gets the same values).
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressedSize;
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint16_t> method;
    std::optional<std::uint8_t> versionNeeded;
    std::optional<std::uint8_t> versionNeededHigh;
    std::optional<std::uint16_t> flags;
    std::optional<std::uint16_t> diskStart;
    std::optional<std::uint32_t> localHeaderOffset;
    std::optional<std::uint16_t> nameLength; // central directory only
    // In a zip64 archive: the uncompressed size given in the zip64 fields.
    std::optional<std::uint64_t> zip64UncompressedSize;
    // Bytes that replace the stored (or deflated) data.
    std::optional<ZipBytes> storedData;
};

struct ZipTestArchive
{
    std::vector<ZipTestEntry> entries;
    std::size_t prefix = 0; // bytes before the first local header (offsets account for them)
    std::string comment;
    std::size_t trailingJunk = 0; // bytes after the end record
    std::optional<std::uint16_t> thisDisk;
    std::optional<std::uint16_t> directoryDisk;
    std::optional<std::uint16_t> entriesThisDisk;
    std::optional<std::uint16_t> entriesTotal;
    std::optional<std::uint32_t> directorySize;
    std::optional<std::uint32_t> directoryOffset;
    // Zip64 records throughout: every header's sizes and offset say "see zip64" and a zip64
    // extra field holds them (version needed 4.5); a zip64 end record and its locator stand in
    // front of an end record whose counts, size and offset say "see zip64".
    bool zip64 = false;
    bool zip64Locator = true; // false leaves the locator out
};

ZipBytes BuildZip(const ZipTestArchive& archive);

// A gzip file of one member: header with the given flag fields, raw deflate of `data`, trailer.
struct GzipTestFile
{
    ZipBytes data;
    std::optional<std::string> name;    // FNAME
    std::optional<std::string> comment; // FCOMMENT
    std::optional<ZipBytes> extra;      // FEXTRA
    bool headerCrc = false;             // FHCRC
    std::optional<std::uint32_t> trailerCrc;
    std::optional<std::uint32_t> trailerSize;
    std::uint8_t method = 8;
};

ZipBytes BuildGzip(const GzipTestFile& file);

// Writes bytes to a file; true on success.
bool WriteBytes(const std::string& path, const ZipBytes& bytes);
