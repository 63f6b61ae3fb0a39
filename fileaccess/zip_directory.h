#pragma once

// The one reader of a zip archive's directory structures: the end record (and the zip64 end
// record it may lead to), the central directory and the local headers. The zip reader (which
// lists and extracts members) and the zip writer (which copies them) both see an archive
// through it, so a damaged archive looks the same to both.
//
// What an archive looks like through it:
// - the end record is the last "PK\5\6" of the file whose directory fits in front of it (or
//   whose fields point to zip64 records); the whole file is searched, from the end;
// - a zip64 locator right in front of the end record leads to the zip64 end record, whose
//   64-bit counts, size and offset replace the 16- and 32-bit ones;
// - data put in front of the archive (a self-extractor) is allowed for: when the directory is
//   not where the end record says but just in front of the end record (or of the zip64 end
//   record), every offset is moved by the difference;
// - central headers are taken one after the other from the directory's start while they carry
//   their signature and fit in the directory; the first one that does not ends the listing and
//   is reported as damaged, the members before it stay usable;
// - a header field holding its "see zip64" value takes the value of the zip64 extra field
//   when the header has one for it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Positioned reads of an archive's bytes.
class ZipByteSource
{
public:
    // The length of the archive in bytes.
    [[nodiscard]] virtual std::uint64_t Size() const = 0;
    // Reads exactly `size` bytes at `pos` into `buffer`; false on an error or a short read.
    [[nodiscard]] virtual bool ReadAt(std::uint64_t pos, void* buffer, std::size_t size) const = 0;

protected:
    ZipByteSource() = default;
    ~ZipByteSource() = default;
    ZipByteSource(const ZipByteSource&) = default;
    ZipByteSource& operator=(const ZipByteSource&) = default;
};

// One central-directory header, decoded, with zip64 values already put in.
struct ZipMember
{
    std::uint16_t versionMadeBy = 0; // low byte the version, high byte the host system
    std::uint16_t versionNeeded = 0; // low byte the version; the high byte must be 0 to extract
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t diskStart = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint64_t localOffset = 0; // of its local header in the file (moved by a prefix)
    std::uint16_t nameLength = 0;
    std::uint16_t extraLength = 0;
    std::uint16_t commentLength = 0;
    bool zip64 = false; // a value came from a zip64 extra field
    std::string name;   // as stored (no terminator in the archive)
};

enum class ZipDirectoryStatus
{
    Ok,          // the directory was read (members may still end early: see `damaged`)
    NoEndRecord, // no end record in the file, or the file could not be read while searching
    Spanned,     // the end record belongs to one volume of a multi-volume archive
    Unreadable,  // the (zip64) end record points to a directory that is not there
    NoMemory,    // a buffer could not be allocated
};

// Why the listing ended early.
enum class ZipDamage
{
    None,
    HeaderCut, // not even the fixed part of a header is left in the directory
    BadHeader, // a header without its signature
    NameCut,   // the name runs past the directory's end
    ExtraCut,  // the extra field or the comment runs past the directory's end
};

struct ZipCentralDirectory
{
    ZipDirectoryStatus status = ZipDirectoryStatus::NoEndRecord;
    ZipDamage damaged = ZipDamage::None;
    std::uint64_t endPosition = 0; // of the end record's signature
    // The end record's fields (zip64 values where the archive has a zip64 end record).
    std::uint32_t thisDisk = 0;
    std::uint32_t directoryDisk = 0;
    std::uint64_t entriesThisDisk = 0;
    std::uint64_t entriesTotal = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t directoryOffset = 0; // as stored
    std::uint64_t directoryStart = 0;  // where it was found in the file
    std::uint16_t commentLength = 0;   // as stored
    std::string comment;               // as far as the file holds it
    bool zip64 = false;                // a zip64 end record was read, or a member uses zip64
    std::vector<ZipMember> members;    // in directory order, up to the first damaged header
};

// Reads the directory structures of the archive. Never throws; every outcome is in the result.
[[nodiscard]] ZipCentralDirectory ReadZipCentralDirectory(const ZipByteSource& source);

// A local header, decoded.
struct ZipLocalHeader
{
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint32_t crc32 = 0;
    std::uint64_t compressedSize = 0; // zip64 values put in, as in the central header
    std::uint64_t uncompressedSize = 0;
    std::uint64_t dataOffset = 0; // first byte of the member's data
};

enum class ZipLocalStatus
{
    Ok,
    Unreadable,   // the 30 fixed bytes cannot be read
    BadSignature, // they do not start with "PK\3\4"
};

// Reads the local header of `member`.
[[nodiscard]] ZipLocalStatus ReadZipLocalHeader(const ZipByteSource& source,
                                                const ZipMember& member, ZipLocalHeader& local);
