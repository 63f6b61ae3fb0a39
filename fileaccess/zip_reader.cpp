#include "fileaccess/zip_reader.h"

#include "fileaccess/input_file.h"
#include "fileaccess/zip_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace
{

constexpr const char* s_filesystemCorrupt = "Your filesystem seems to be corrupt, please check it";
constexpr const char* s_zipCorrupt = "The zipfile seems to be corrupt, please check it";
constexpr const char* s_unsupported =
    "The format of this zipfile is not supported, please recompress it";

// First window searched for the end record; it doubles while nothing is found.
constexpr std::int64_t s_firstWindow = 1024;
// Largest piece read at once while searching further back.
constexpr std::int64_t s_maxSearchRead = std::int64_t(1) << 20;
// Input chunk of the inflate loop (one byte more is allocated for the closing zero byte).
constexpr std::size_t s_inflateChunk = 16384;

} // namespace

class ZipReader
{
public:
    std::string path;
    InputFile file;
    std::int64_t fileLength = 0;
    std::unique_ptr<unsigned char[]> endCopy; // from the signature on, at most 22 + 65535 bytes
    std::size_t endCopyLength = 0;
    ZipEndRecord end;
    std::unique_ptr<unsigned char[]> directory;
    std::uint64_t directorySize = 0;
    std::uint64_t position = 0;
    ZipEntry entry;
    std::string entryName;
    ZipDiagnosticHook diagnostics;

    void Fail(const char* step, const char* explanation) const
    {
        if (diagnostics)
        {
            diagnostics(step, explanation, path.c_str());
        }
    }

    // Offset of the end record's signature, or -1. Looks at every candidate position from the
    // last possible one (22 bytes before the end) down to the start of the file and takes the
    // first hit; the first piece read is the last 1024 bytes.
    std::int64_t FindEndRecord(bool& ioFailed) const;
    bool LoadEndRecord();
    // Offset of an entry's data behind its local header, or -1 (already reported).
    std::int64_t DataOffset(const ZipEntry& e) const;
    bool Inflate(const ZipEntry& e, std::int64_t offset, unsigned char* out) const;
};

std::int64_t ZipReader::FindEndRecord(bool& ioFailed) const
{
    ioFailed = false;
    const std::int64_t last = fileLength - std::int64_t(kZipEndRecordSize);
    if (last < 0)
    {
        return -1;
    }
    // `top` is the highest candidate not yet examined.
    std::int64_t top = last;
    std::int64_t window = std::min(s_firstWindow, fileLength);
    std::int64_t lowest = fileLength - window;
    std::unique_ptr<unsigned char[]> piece;
    std::int64_t pieceCapacity = 0;
    while (true)
    {
        if (top >= lowest)
        {
            // Bytes needed: candidates lowest..top, four bytes each.
            const std::int64_t length = top - lowest + 4;
            if (length > pieceCapacity)
            {
                piece.reset(new (std::nothrow) unsigned char[static_cast<std::size_t>(length)]);
                if (!piece)
                {
                    ioFailed = true;
                    return -1;
                }
                pieceCapacity = length;
            }
            if (file.ReadAt(lowest, piece.get(), static_cast<std::size_t>(length)) !=
                static_cast<std::size_t>(length))
            {
                ioFailed = true;
                return -1;
            }
            for (std::int64_t i = top - lowest; i >= 0; --i)
            {
                const unsigned char* p = piece.get() + i;
                if (p[0] == 0x50 && p[1] == 0x4B && p[2] == 0x05 && p[3] == 0x06)
                {
                    return lowest + i;
                }
            }
            top = lowest - 1;
        }
        if (lowest == 0)
        {
            return -1;
        }
        window = std::min(window * 2, fileLength);
        lowest = std::max(fileLength - window, top - s_maxSearchRead + 1);
        lowest = std::max<std::int64_t>(lowest, 0);
    }
}

bool ZipReader::LoadEndRecord()
{
    bool ioFailed = false;
    const std::int64_t at = FindEndRecord(ioFailed);
    if (at < 0)
    {
        Fail("Reading ECD (end of central directory)", s_zipCorrupt);
        return false;
    }
    const std::int64_t available = fileLength - at;
    endCopyLength = static_cast<std::size_t>(
        std::min<std::int64_t>(available, std::int64_t(kZipEndRecordSize + kZipMaxCommentLength)));
    endCopy.reset(new (std::nothrow) unsigned char[endCopyLength]);
    if (!endCopy || file.ReadAt(at, endCopy.get(), endCopyLength) != endCopyLength)
    {
        Fail("Reading ECD (end of central directory)", s_zipCorrupt);
        return false;
    }
    const unsigned char* r = endCopy.get();
    end.thisDisk = ZipGet16(r + kZipEndThisDisk);
    end.directoryDisk = ZipGet16(r + kZipEndDirectoryDisk);
    end.entriesThisDisk = ZipGet16(r + kZipEndEntriesThisDisk);
    end.entriesTotal = ZipGet16(r + kZipEndEntriesTotal);
    end.directorySize = ZipGet32(r + kZipEndDirectorySize);
    end.directoryOffset = ZipGet32(r + kZipEndDirectoryOffset);
    end.commentLength = ZipGet16(r + kZipEndCommentLength);
    return true;
}

std::int64_t ZipReader::DataOffset(const ZipEntry& e) const
{
    unsigned char local[kZipLocalHeaderSize];
    const std::int64_t at = e.localHeaderOffset;
    if (file.ReadAt(at, local, sizeof local) != sizeof local)
    {
        Fail("Reading header", s_zipCorrupt);
        return -1;
    }
    return at + std::int64_t(kZipLocalHeaderSize) + ZipGet16(local + kZipLocalNameLength) +
           ZipGet16(local + kZipLocalExtraLength);
}

namespace
{

// Ends the inflate stream on every path unless it was ended explicitly.
class InflateGuard
{
public:
    explicit InflateGuard(z_stream& stream) : m_stream(stream) {}
    ~InflateGuard()
    {
        if (m_active)
        {
            inflateEnd(&m_stream);
        }
    }
    InflateGuard(const InflateGuard&) = delete;
    InflateGuard& operator=(const InflateGuard&) = delete;
    bool End()
    {
        m_active = false;
        return inflateEnd(&m_stream) == Z_OK;
    }

private:
    z_stream& m_stream;
    bool m_active = true;
};

} // namespace

bool ZipReader::Inflate(const ZipEntry& e, std::int64_t offset, unsigned char* out) const
{
    z_stream stream{};
    stream.next_out = out;
    stream.avail_out = e.uncompressedSize;
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    {
        return false;
    }
    InflateGuard guard(stream);
    std::unique_ptr<unsigned char[]> input(new (std::nothrow) unsigned char[s_inflateChunk + 1]);
    if (!input)
    {
        return false;
    }
    std::uint64_t remaining = e.compressedSize;
    while (remaining != 0)
    {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, s_inflateChunk));
        const std::size_t got = file.ReadAt(offset, input.get(), want);
        if (got != want)
        {
            // The compressed data run past the end of the file.
            return false;
        }
        const bool lastRead = got == remaining;
        std::size_t inputLength = got;
        if (lastRead)
        {
            // One zero byte more lets inflate finish a stream whose last code ends at the
            // very last input bit.
            input[got] = 0;
            ++inputLength;
        }
        stream.next_in = input.get();
        stream.avail_in = static_cast<uInt>(inputLength);
        const int result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_STREAM_END)
        {
            const bool ended = guard.End();
            return ended && stream.avail_out == 0 && lastRead;
        }
        if (result != Z_OK)
        {
            return false;
        }
        remaining -= got;
        offset += static_cast<std::int64_t>(got);
    }
    return false;
}

void ZipReaderDeleter::operator()(ZipReader* reader) const noexcept
{
    delete reader;
}

ZipReaderPtr OpenZip(const char* path, ZipDiagnosticHook diagnostics)
{
    ZipReaderPtr reader(new (std::nothrow) ZipReader);
    if (!reader)
    {
        if (diagnostics)
        {
            diagnostics("Opening for reading", s_filesystemCorrupt, path);
        }
        return nullptr;
    }
    reader->path = path;
    reader->diagnostics = std::move(diagnostics);
    if (!reader->file.Open(path))
    {
        reader->Fail("Opening for reading", s_filesystemCorrupt);
        return nullptr;
    }
    reader->fileLength = reader->file.Length();
    if (reader->fileLength < 0)
    {
        reader->Fail("Get file size", s_filesystemCorrupt);
        return nullptr;
    }
    if (reader->fileLength == 0)
    {
        reader->Fail("Empty file", s_zipCorrupt);
        return nullptr;
    }
    if (!reader->LoadEndRecord())
    {
        return nullptr;
    }
    const ZipEndRecord& end = reader->end;
    if (end.thisDisk != end.directoryDisk || end.entriesThisDisk != end.entriesTotal ||
        end.entriesTotal == 0)
    {
        reader->Fail("Cannot span disks", s_unsupported);
        return nullptr;
    }
    // A directory said to lie (partly) beyond the end of the file cannot be read; checking
    // first also keeps a hostile size from reserving more memory than the file holds.
    const std::uint64_t dirEnd = std::uint64_t(end.directoryOffset) + end.directorySize;
    if (dirEnd > static_cast<std::uint64_t>(reader->fileLength))
    {
        reader->Fail("Reading central directory", s_zipCorrupt);
        return nullptr;
    }
    reader->directorySize = end.directorySize;
    reader->directory.reset(new (std::nothrow) unsigned char[end.directorySize + 1]);
    if (!reader->directory)
    {
        reader->Fail("Reading central directory", s_zipCorrupt);
        return nullptr;
    }
    if (reader->file.ReadAt(end.directoryOffset, reader->directory.get(), end.directorySize) !=
        end.directorySize)
    {
        reader->Fail("Reading central directory", s_zipCorrupt);
        return nullptr;
    }
    reader->position = 0;
    return reader;
}

const ZipEntry* NextZipEntry(ZipReader& reader)
{
    if (reader.position >= reader.directorySize)
    {
        return nullptr;
    }
    if (reader.position + kZipCentralHeaderSize > reader.directorySize)
    {
        // Not even the fixed part of a header is left.
        reader.Fail("Invalid entry length in directory", s_zipCorrupt);
        reader.position = reader.directorySize;
        return nullptr;
    }
    const unsigned char* h = reader.directory.get() + reader.position;
    ZipEntry& e = reader.entry;
    e.signature = ZipGet32(h);
    e.versionMadeBy = h[kZipCentralVersionMadeBy];
    e.hostSystem = h[kZipCentralHostSystem];
    e.versionNeeded = h[kZipCentralVersionNeeded];
    e.versionNeededHigh = h[kZipCentralVersionNeededHigh];
    e.flags = ZipGet16(h + kZipCentralFlags);
    e.method = ZipGet16(h + kZipCentralMethod);
    e.modTime = ZipGet16(h + kZipCentralTime);
    e.modDate = ZipGet16(h + kZipCentralDate);
    e.crc = ZipGet32(h + kZipCentralCrc);
    e.compressedSize = ZipGet32(h + kZipCentralCompressedSize);
    e.uncompressedSize = ZipGet32(h + kZipCentralUncompressedSize);
    e.nameLength = ZipGet16(h + kZipCentralNameLength);
    e.extraLength = ZipGet16(h + kZipCentralExtraLength);
    e.commentLength = ZipGet16(h + kZipCentralCommentLength);
    e.diskNumberStart = ZipGet16(h + kZipCentralDiskStart);
    e.internalAttributes = ZipGet16(h + kZipCentralInternalAttributes);
    e.externalAttributes = ZipGet32(h + kZipCentralExternalAttributes);
    e.localHeaderOffset = ZipGet32(h + kZipCentralLocalHeaderOffset);
    if (reader.position + kZipCentralHeaderSize + e.nameLength > reader.directorySize)
    {
        reader.Fail("Invalid filename length in directory", s_zipCorrupt);
        reader.position = reader.directorySize;
        e.name = "";
        return nullptr;
    }
    reader.entryName.assign(reinterpret_cast<const char*>(h + kZipCentralHeaderSize), e.nameLength);
    e.name = reader.entryName.c_str();
    reader.position +=
        kZipCentralHeaderSize + std::uint64_t(e.nameLength) + e.extraLength + e.commentLength;
    return &e;
}

void RewindZip(ZipReader& reader)
{
    reader.position = 0;
}

int ReadZipEntry(ZipReader& reader, const ZipEntry& entry, void* buffer, std::size_t capacity)
{
    auto* out = static_cast<unsigned char*>(buffer);
    if (capacity < entry.uncompressedSize)
    {
        reader.Fail("Output buffer too small", s_zipCorrupt);
        return kZipIoError;
    }
    if (entry.method == kZipMethodStored)
    {
        if (entry.compressedSize != entry.uncompressedSize)
        {
            reader.Fail("Wrong uncompressed size in store compression", s_zipCorrupt);
            return kZipDamaged;
        }
        const std::int64_t offset = reader.DataOffset(entry);
        if (offset < 0)
        {
            return kZipIoError;
        }
        if (reader.file.ReadAt(offset, out, entry.compressedSize) != entry.compressedSize)
        {
            reader.Fail("Reading compressed data", s_zipCorrupt);
            return kZipIoError;
        }
        return kZipOk;
    }
    if (entry.method != kZipMethodDeflated)
    {
        reader.Fail("Compression method unsupported", s_unsupported);
        return kZipUnsupported;
    }
    if (entry.versionNeeded > kZipVersionDeflate)
    {
        reader.Fail("Version too new", s_unsupported);
        return kZipUnsupported;
    }
    if (entry.versionNeededHigh != 0)
    {
        reader.Fail("OS not supported", s_unsupported);
        return kZipUnsupported;
    }
    if (entry.diskNumberStart != reader.end.thisDisk)
    {
        reader.Fail("Cannot span disks", s_unsupported);
        return kZipUnsupported;
    }
    const std::int64_t offset = reader.DataOffset(entry);
    if (offset < 0)
    {
        return kZipIoError;
    }
    if (entry.flags & kZipFlagEncrypted)
    {
        reader.Fail("File is password-protected", s_unsupported);
        return kZipUnsupported;
    }
    if (!reader.Inflate(entry, offset, out))
    {
        reader.Fail("Inflating compressed data", s_zipCorrupt);
        return kZipDamaged;
    }
    return kZipOk;
}

void CloseZip(ZipReaderPtr& reader)
{
    reader.reset();
}

const ZipEndRecord& ZipEnd(const ZipReader& reader)
{
    return reader.end;
}

std::string_view ZipComment(const ZipReader& reader)
{
    if (reader.endCopyLength <= kZipEndRecordSize)
    {
        return {};
    }
    const std::size_t length =
        std::min<std::size_t>(reader.end.commentLength, reader.endCopyLength - kZipEndRecordSize);
    return {reinterpret_cast<const char*>(reader.endCopy.get()) + kZipEndRecordSize, length};
}
