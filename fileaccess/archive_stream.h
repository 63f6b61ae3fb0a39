#pragma once

// Every file read as data is opened as an ArchiveStream: a sequence of members. A plain file
// has one member (itself), a gzip file one (its decompressed content), a zip, RAR, 7z or RAR 5
// archive one per file it holds. OpenArchive chooses the kind from the file's first bytes, never
// from its name.
//
// Calling order: OpenArchive; NextMember until it returns false, with ReadMember into a buffer
// of at least memberSize bytes for the members that matter; optionally CloseMembers; then
// destruction (which releases everything, whether CloseMembers was called or not).

#include "fileaccess/input_file.h"
#include "fileaccess/zip_reader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum class ArchiveKind : std::int32_t
{
    Plain = 0,
    Gzip = 1,
    Zip = 2,
    Rar = 3,
    SevenZip = 4, // read through libarchive (fileaccess/libarchive_stream.h)
    Rar5 = 5,     // read through libarchive
};

class ArchiveStream
{
public:
    virtual ~ArchiveStream();
    ArchiveStream(const ArchiveStream&) = delete;
    ArchiveStream& operator=(const ArchiveStream&) = delete;

    // Prepares a stream that reads its file by name (zip, RAR, 7z, RAR 5). The base behaviour
    // (plain, gzip): true when the stream holds an open file.
    [[nodiscard]] virtual bool Open(const char* path);

    // Advances to the next member and publishes memberName, memberSize, memberCrc and
    // directoryValid; false when there is none left.
    [[nodiscard]] virtual bool NextMember() = 0;

    // Writes the current member's whole uncompressed content to `buffer` (of `capacity` bytes)
    // and returns the number of bytes delivered, 0 on failure. On failure the buffer may hold
    // partial output. May be repeated for the same member.
    [[nodiscard]] virtual std::size_t ReadMember(void* buffer, std::size_t capacity) = 0;

    // Receives a member's content piece by piece, in order; returning false stops the read.
    using PieceSink = std::function<bool(const unsigned char* data, std::size_t size)>;

    // Delivers the current member's whole uncompressed content to `sink` in pieces, for members
    // too large to be held at once. True when all memberSize bytes were delivered. The base
    // behaviour reads the member whole through ReadMember into one buffer of memberSize bytes
    // (plain files and zip members are read in pieces of at most 1 MiB instead).
    [[nodiscard]] virtual bool ReadMemberPieces(const PieceSink& sink);

    // Releases the enumeration (zip: closes the archive); afterwards NextMember of a zip or RAR
    // stream returns false.
    virtual void CloseMembers() = 0;

    // Restarts the enumeration: the next NextMember yields the first member again.
    virtual bool Rewind() = 0;

    // Checks the current member without buffering it. A member to be read must state a size
    // its compressed data can give (deflate gives at most 1032 bytes per byte, a stored member
    // its own size), so a lying size never costs a buffer of that size. A gzip member to be
    // taken by its trailer (`trusted`) is inflated in pieces, never beyond its stated size, and
    // its CRC32 and length compared with the trailer. False for a damaged member, with
    // `computedCrc` the CRC32 of what could be inflated (0 when nothing was). The base
    // behaviour (plain, RAR, whose extraction checks the CRC itself): true.
    [[nodiscard]] virtual bool CheckMember(bool trusted, std::uint32_t& computedCrc);

    [[nodiscard]] ArchiveKind Kind() const { return m_kind; }
    [[nodiscard]] const std::string& Path() const { return m_path; }
    // True for the kinds whose reader opens the file by name (zip, RAR, 7z, RAR 5).
    [[nodiscard]] bool OpensByName() const { return m_opensByName; }

    // The current member, as published by the last successful NextMember.
    // memberSize and memberCrc come from the archive's own directory or trailer and may be
    // trusted without reading the member when directoryValid is true.
    bool directoryValid = false;
    std::uint64_t memberSize = 0; // uncompressed size in bytes
    std::uint32_t memberCrc = 0;  // CRC32 stored by the archive; 0 for a plain file
    // Name of the member, never null ("" when the archive gives none). Owned by the stream or
    // its reader; valid until the next NextMember, CloseMembers or destruction.
    const char* memberName = "";

protected:
    ArchiveStream(ArchiveKind kind, bool opensByName);

    // The file opened by OpenArchive (plain and gzip streams keep it until destruction).
    InputFile m_file;

private:
    friend std::unique_ptr<ArchiveStream> OpenArchive(const char* path, std::int32_t compatibility);
    friend std::unique_ptr<ArchiveStream> OpenPlainFile(const char* path);

    ArchiveKind m_kind;
    bool m_opensByName;
    std::string m_path;
};

// A plain file: one member named after the file (the path after its last separator), of the
// file's length. An empty file has no member.
class PlainStream final : public ArchiveStream
{
public:
    PlainStream();
    [[nodiscard]] bool NextMember() override;
    [[nodiscard]] std::size_t ReadMember(void* buffer, std::size_t capacity) override;
    [[nodiscard]] bool ReadMemberPieces(const PieceSink& sink) override;
    void CloseMembers() override;
    bool Rewind() override;

private:
    bool m_listed = false;
};

// A gzip file with one deflated member, sized and checked by the trailer (the last 8 bytes of
// the file). The trailer holds the size modulo 2^32: when the compressed data are long enough
// to inflate to 4 GiB or more, the real length is found by inflating them once while listing.
// The member is read whole and inflated in one call (in pieces when read in pieces); the read
// succeeds only when the CRC32 of the output matches the trailer.
class GzipStream final : public ArchiveStream
{
public:
    GzipStream();
    [[nodiscard]] bool NextMember() override;
    [[nodiscard]] std::size_t ReadMember(void* buffer, std::size_t capacity) override;
    void CloseMembers() override;
    bool Rewind() override;
    [[nodiscard]] bool CheckMember(bool trusted, std::uint32_t& computedCrc) override;

    // The 10 header bytes read from offset 0 by NextMember.
    [[nodiscard]] const unsigned char* Header() const { return m_header; }

    [[nodiscard]] bool ReadMemberPieces(const PieceSink& sink) override;

private:
    // Inflates the member piece by piece to `sink`; the number of bytes produced, or -1 when
    // the data are damaged, end early, or the sink stops.
    std::int64_t InflatePieces(const PieceSink& sink) const;

    unsigned char m_header[10] = {};
    std::int64_t m_dataOffset = 0;       // first byte of the deflate data
    std::int64_t m_compressedLength = 0; // up to the trailer
    bool m_listed = false;
    std::string m_name; // FNAME from the header (or the file's own name)
};

// A zip archive, read through the zip reader.
class ZipStream final : public ArchiveStream
{
public:
    ZipStream();
    [[nodiscard]] bool Open(const char* path) override;
    [[nodiscard]] bool NextMember() override;
    [[nodiscard]] std::size_t ReadMember(void* buffer, std::size_t capacity) override;
    [[nodiscard]] bool ReadMemberPieces(const PieceSink& sink) override;
    void CloseMembers() override;
    bool Rewind() override;
    [[nodiscard]] bool CheckMember(bool trusted, std::uint32_t& computedCrc) override;

private:
    ZipReaderPtr m_reader;
    const ZipEntry* m_entry = nullptr;
};

// Opens `path` and returns a stream of the kind its first 512 bytes show (a 7z or RAR 5
// signature at offset 0, the gzip magic, the RAR marker, "PK\3\4" at offsets 0-507), owned by the
// caller; nothing when the file cannot be opened (nothing reported) or the stream cannot be created
// (message 13). Under compatibility setting 2 ("Karvo") gzip files are plain files. Damaged zip
// archives still give a stream, one without members. The first form reads the compatibility
// setting at every call; the second takes it as given.
[[nodiscard]] std::unique_ptr<ArchiveStream> OpenArchive(const char* path);
[[nodiscard]] std::unique_ptr<ArchiveStream> OpenArchive(const char* path,
                                                         std::int32_t compatibility);

// Opens `path` as a plain file whatever its first bytes show (a file that looks like an archive
// but gives no member is identified by its own bytes). Nothing when it cannot be opened.
[[nodiscard]] std::unique_ptr<ArchiveStream> OpenPlainFile(const char* path);

// The kind that the first bytes of a file show (only the `length` bytes given take part),
// before the compatibility setting is applied.
[[nodiscard]] ArchiveKind DetectArchiveKind(const unsigned char* head, std::size_t length);

// The part of `path` after its last "/" (the whole path when there is none).
[[nodiscard]] const char* PathFileName(const char* path);
