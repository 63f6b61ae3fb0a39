#pragma once

// Reader for single-volume zip archives: lists the entries from the central directory and
// extracts one entry at a time into a caller's buffer or piece by piece. Stored (method 0) and
// deflated (method 8) entries with "version needed" up to 4.5 (zip64) and no encryption can be
// extracted; zip64 archives and members (4 GiB and more, or beyond 4 GiB in the file) are read,
// multi-volume archives are not. The directory structures are read by fileaccess/zip_directory.h,
// which the zip writer shares. A deflated member read whole is inflated in one call
// (libdeflate); one read in pieces, with its progress shown, or too large to read whole as a
// stream (ISA-L's igzip), under the same rules. A reader serves one thread at a time: it keeps
// the stream inflater's state from one read to the next.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

// One central-directory file header, decoded. `name` is a zero-terminated copy owned by the
// reader, valid until the next NextZipEntry or CloseZip.
struct ZipEntry
{
    std::uint32_t signature = 0; // as stored, not checked
    std::uint8_t versionMadeBy = 0;
    std::uint8_t hostSystem = 0;
    std::uint8_t versionNeeded = 0;
    std::uint8_t versionNeededHigh = 0; // must be 0 to extract
    std::uint16_t flags = 0;            // bit 0: encrypted
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;   // zip64 value where the archive has one
    std::uint64_t uncompressedSize = 0; // zip64 value where the archive has one
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    std::uint32_t diskNumberStart = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localHeaderOffset = 0; // in the file (data in front of the archive counted)
    const char* name = "";
};

// The end-of-central-directory record, decoded (with the zip64 end record's values when the
// archive has one).
struct ZipEndRecord
{
    std::uint32_t thisDisk = 0;
    std::uint32_t directoryDisk = 0;
    std::uint64_t entriesThisDisk = 0;
    std::uint64_t entriesTotal = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0;
    std::uint16_t commentLength = 0;
    bool zip64 = false;
};

// Results of ReadZipEntry.
inline constexpr int kZipOk = 0;
inline constexpr int kZipIoError = -1;     // the file could not be positioned or read
inline constexpr int kZipUnsupported = -2; // method, version, volume or encryption not supported
inline constexpr int kZipDamaged = -3;     // sizes or compressed data are inconsistent

// Called on every failure with the step that failed, an explanation for the user and the
// archive's path. The program passes none (diagnostics are discarded); tests record them.
using ZipDiagnosticHook =
    std::function<void(const char* step, const char* explanation, const char* path)>;

class ZipReader;
struct ZipReaderDeleter
{
    void operator()(ZipReader* reader) const noexcept;
};
using ZipReaderPtr = std::unique_ptr<ZipReader, ZipReaderDeleter>;

// Opens the archive at `path`, finds its end record and reads the whole central directory.
// Returns nothing when the file cannot be opened, is empty, has no end record, spans disks, has no
// entries, or its directory cannot be read. A damaged header ends the listing there. The reader
// keeps the file open until CloseZip (or destruction of the handle).
[[nodiscard]] ZipReaderPtr OpenZip(const char* path, ZipDiagnosticHook diagnostics = {});

// The next central-directory entry (valid until the next call or CloseZip), or nothing at the
// end of the directory or at an entry that runs past the directory's end. After a damaged entry
// the enumeration stays at its end until RewindZip.
[[nodiscard]] const ZipEntry* NextZipEntry(ZipReader& reader);

// Makes the next NextZipEntry return the first entry again.
void RewindZip(ZipReader& reader);

// Writes the uncompressed data of `entry` (exactly `entry.uncompressedSize` bytes) to `buffer`,
// which holds `capacity` bytes. Returns kZipOk, kZipIoError, kZipUnsupported or kZipDamaged. The
// CRC32 of the data is not checked here. A `capacity` below the uncompressed size fails with
// kZipIoError before anything is read.
[[nodiscard]] int ReadZipEntry(ZipReader& reader, const ZipEntry& entry, void* buffer,
                               std::size_t capacity);

// Receives the uncompressed data of an entry piece by piece, in order; returning false stops the
// read (which then fails with kZipIoError).
using ZipDataSink = std::function<bool(const unsigned char* data, std::size_t size)>;

// Delivers the uncompressed data of `entry` (exactly `entry.uncompressedSize` bytes, of any
// size) to `sink` in pieces of at most 1 MiB, never holding more than a piece. Results and
// diagnostics as ReadZipEntry.
[[nodiscard]] int ReadZipEntryPieces(ZipReader& reader, const ZipEntry& entry,
                                     const ZipDataSink& sink);

// Closes the archive and frees the reader; `reader` becomes empty.
void CloseZip(ZipReaderPtr& reader);

// The decoded end record and the archive comment (as far as the file holds it).
[[nodiscard]] const ZipEndRecord& ZipEnd(const ZipReader& reader);
[[nodiscard]] std::string_view ZipComment(const ZipReader& reader);
