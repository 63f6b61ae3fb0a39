#include "fileaccess/zip_reader.h"

#include "fileaccess/input_file.h"
#include "fileaccess/zip_directory.h"
#include "fileaccess/zip_format.h"
#include "platform/read_progress.h"

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

namespace
{

constexpr const char* s_filesystemCorrupt = "Your filesystem seems to be corrupt, please check it";
constexpr const char* s_zipCorrupt = "The zipfile seems to be corrupt, please check it";
constexpr const char* s_unsupported =
    "The format of this zipfile is not supported, please recompress it";

// Input chunk of the inflate loop, at most (one byte more is allocated for the closing zero
// byte): a large member is read in few calls, a small one needs no more than its own size.
constexpr std::size_t s_inflateChunk = 256 * 1024;
// The most the stream inflater is given to write at once (a piece handed to a sink, or the next
// stretch of the caller's buffer), so that the progress of a large member moves in steps of this
// size.
constexpr std::size_t s_outputPiece = ReadProgress::Piece();
// A member read whole whose compressed data are no larger is inflated in one call from one
// input buffer (libdeflate), unless the run is shown its progress; a larger one is inflated as a
// stream (ISA-L), so that its input never costs more than one chunk. On whole members libdeflate
// is the faster of the two on most contents (ISA-L on database text); ISA-L is several times as
// fast as zlib's stream inflate.
constexpr std::uint64_t s_wholeInflateLimit = std::uint64_t(64) << 20;

// The reader's file as the directory reader sees it.
class FileSource final : public ZipByteSource
{
public:
    // Keeps only a reference, so the file must outlive the source; here each source is a temporary
    // that lives for a single call.
    explicit FileSource(const InputFile& file, std::uint64_t length)
        : m_file(file), m_length(length)
    {
    }
    [[nodiscard]] std::uint64_t Size() const override { return m_length; }
    // The file takes signed offsets, so a position above INT64_MAX is refused before the cast
    // could turn it negative. A count other than the one asked for gives false, so a short read is
    // a failure.
    [[nodiscard]] bool ReadAt(std::uint64_t pos, void* buffer, std::size_t size) const override
    {
        return pos <= std::uint64_t(INT64_MAX) &&
               m_file.ReadAt(static_cast<std::int64_t>(pos), buffer, size) == size;
    }

private:
    const InputFile& m_file;
    std::uint64_t m_length;
};

// Where the inflater writes: the caller's buffer, moved along, or one piece handed to a sink
// whenever it is full; never more than `declared` bytes in all. Once they are there the
// inflater is given a few spare bytes: whatever it writes there is more than declared.
class InflateOutput
{
public:
    InflateOutput(unsigned char* buffer, std::uint64_t declared)
        : m_buffer(buffer), m_declared(declared)
    {
    }
    // Here the buffer is one piece that is filled again and again. The sink is kept by address and
    // must outlive this object.
    InflateOutput(unsigned char* piece, std::uint64_t declared, const ZipDataSink& sink)
        : m_buffer(piece), m_declared(declared), m_sink(&sink)
    {
    }

    // Gives the inflater its next output space. False when the sink asked to stop.
    bool Refill(inflate_state& state)
    {
        if (m_sink != nullptr && m_filled == s_outputPiece && !Flush())
        {
            return false;
        }
        m_inSpare = m_done == m_declared;
        if (m_inSpare)
        {
            state.next_out = m_spare;
            m_given = sizeof m_spare;
        }
        else
        {
            const std::size_t room = m_sink != nullptr ? s_outputPiece - m_filled : s_outputPiece;
            state.next_out = m_sink != nullptr ? m_buffer + m_filled : m_buffer + m_done;
            m_given =
                static_cast<std::uint32_t>(std::min<std::uint64_t>(room, m_declared - m_done));
        }
        state.avail_out = m_given;
        return true;
    }

    // Counts what the inflater wrote since Refill; false when that was more than declared.
    bool Took(const inflate_state& state)
    {
        const std::uint32_t written = m_given - state.avail_out;
        m_given = state.avail_out;
        if (m_inSpare)
        {
            return written == 0;
        }
        m_done += written;
        if (m_sink != nullptr)
        {
            m_filled += written;
        }
        return true;
    }

    // Hands what the piece holds to the sink.
    bool Flush()
    {
        if (m_sink == nullptr || m_filled == 0)
        {
            return true;
        }
        const std::size_t bytes = m_filled;
        m_filled = 0;
        return (*m_sink)(m_buffer, bytes);
    }

    [[nodiscard]] std::uint64_t Done() const { return m_done; }

private:
    unsigned char* m_buffer;
    std::uint64_t m_declared;
    const ZipDataSink* m_sink = nullptr;
    std::uint64_t m_done = 0;
    std::size_t m_filled = 0;  // in the piece
    std::uint32_t m_given = 0; // output space the inflater has not used yet
    bool m_inSpare = false;
    unsigned char m_spare[8] = {};
};

struct DecompressorDeleter
{
    void operator()(libdeflate_decompressor* d) const noexcept { libdeflate_free_decompressor(d); }
};

// What a whole inflate gave: the member's data, damaged data, or no memory for the input (the
// stream inflate is used then).
enum class WholeInflate
{
    Done,
    Damaged,
    NoMemory,
};

} // namespace

class ZipReader
{
public:
    std::string path;
    InputFile file;
    std::int64_t fileLength = 0;
    ZipCentralDirectory directory;
    ZipEndRecord end;
    std::size_t position = 0; // index of the next member
    bool listingEnded = false;
    ZipEntry entry;
    ZipDiagnosticHook diagnostics;
    // Kept from member to member: the stream inflater's state (87 KB) and its input chunk.
    std::unique_ptr<inflate_state> inflater;
    std::unique_ptr<unsigned char[]> inputChunk;
    std::size_t inputCapacity = 0;

    void Fail(const char* step, const char* explanation) const
    {
        if (diagnostics)
        {
            diagnostics(step, explanation, path.c_str());
        }
    }

    // Offset of an entry's data behind its local header, or -1 (already reported); `damaged`
    // tells a header that is there but is none.
    std::int64_t DataOffset(const ZipEntry& e, bool& damaged) const;
    // Inflates the entry's data into `output`, telling `progress` how far it got;
    // `sinkStopped` tells a stop asked by the sink.
    bool Inflate(const ZipEntry& e, std::int64_t offset, InflateOutput& output,
                 ReadProgress& progress, bool& sinkStopped);
    // Inflates the entry's data into `buffer` (of its uncompressed size) in one call, with the
    // same checks as Inflate.
    WholeInflate InflateWhole(const ZipEntry& e, std::int64_t offset, unsigned char* buffer) const;
    int Read(const ZipEntry& e, unsigned char* buffer, const ZipDataSink* sink);
};

// The local header must be read to find the data, because its name and extra field have lengths of
// their own, which can differ from those in the central directory.
std::int64_t ZipReader::DataOffset(const ZipEntry& e, bool& damaged) const
{
    damaged = false;
    ZipMember member;
    member.localOffset = e.localHeaderOffset;
    ZipLocalHeader local;
    switch (
        ReadZipLocalHeader(FileSource(file, static_cast<std::uint64_t>(fileLength)), member, local))
    {
    case ZipLocalStatus::Ok:
        break;
    case ZipLocalStatus::Unreadable:
        Fail("Reading header", s_zipCorrupt);
        return -1;
    case ZipLocalStatus::BadSignature:
        Fail("Reading header", s_zipCorrupt);
        // Bytes were there but are no header, so Read answers kZipDamaged. The other failures
        // leave the flag false and become kZipIoError.
        damaged = true;
        return -1;
    }
    // Offsets are signed from here on; a larger value would turn negative in the cast and look
    // like the failure result.
    if (local.dataOffset > std::uint64_t(INT64_MAX))
    {
        Fail("Seeking to compressed data", s_zipCorrupt);
        return -1;
    }
    return static_cast<std::int64_t>(local.dataOffset);
}

bool ZipReader::Inflate(const ZipEntry& e, std::int64_t offset, InflateOutput& output,
                        ReadProgress& progress, bool& sinkStopped)
{
    sinkStopped = false;
    if (!inflater)
    {
        inflater.reset(new (std::nothrow) inflate_state);
        if (!inflater)
        {
            return false;
        }
    }
    inflate_state& state = *inflater;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    const auto chunk =
        static_cast<std::size_t>(std::min<std::uint64_t>(e.compressedSize, s_inflateChunk));
    if (inputCapacity < chunk + 1)
    {
        inputChunk.reset(new (std::nothrow) unsigned char[chunk + 1]);
        inputCapacity = inputChunk ? chunk + 1 : 0;
        if (!inputChunk)
        {
            return false;
        }
    }
    unsigned char* const input = inputChunk.get();
    std::uint64_t remaining = e.compressedSize;
    while (remaining != 0)
    {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(remaining, chunk));
        const std::size_t got = file.ReadAt(offset, input, want);
        if (got != want)
        {
            // The compressed data run past the end of the file.
            return false;
        }
        const bool lastRead = got == remaining;
        std::size_t inputLength = got;
        if (lastRead)
        {
            // One zero byte more lets the inflater finish a stream whose last code ends at the
            // very last input bit.
            input[got] = 0;
            ++inputLength;
        }
        state.next_in = input;
        state.avail_in = static_cast<std::uint32_t>(inputLength);
        for (;;)
        {
            if (!output.Refill(state))
            {
                sinkStopped = true;
                return false;
            }
            const int result = isal_inflate(&state);
            if (!output.Took(state))
            {
                return false; // the data decode to more than declared
            }
            progress.Reached(output.Done());
            if (result != ISAL_DECOMP_OK)
            {
                return false;
            }
            if (state.block_state == ISAL_BLOCK_FINISH)
            {
                if (!output.Flush())
                {
                    sinkStopped = true;
                    return false;
                }
                // A stream that ends before the last input chunk has more than a chunk of
                // other data behind it.
                return output.Done() == e.uncompressedSize && lastRead;
            }
            if (state.avail_in == 0 && state.avail_out != 0)
            {
                break; // wants more input
            }
        }
        remaining -= got;
        offset += static_cast<std::int64_t>(got);
    }
    return false;
}

WholeInflate ZipReader::InflateWhole(const ZipEntry& e, std::int64_t offset,
                                     unsigned char* buffer) const
{
    const auto length = static_cast<std::size_t>(e.compressedSize);
    // One zero byte more, as the stream inflate gives: it ends a stream whose last code needs
    // bits beyond the data.
    std::unique_ptr<unsigned char[]> input(new (std::nothrow) unsigned char[length + 1]);
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> decompressor(
        libdeflate_alloc_decompressor());
    if (!input || !decompressor)
    {
        return WholeInflate::NoMemory;
    }
    if (file.ReadAt(offset, input.get(), length) != length)
    {
        return WholeInflate::Damaged; // the compressed data run past the end of the file
    }
    input[length] = 0;
    std::size_t used = 0;
    std::size_t produced = 0;
    const libdeflate_result result = libdeflate_deflate_decompress_ex(
        decompressor.get(), input.get(), length + 1, buffer,
        static_cast<std::size_t>(e.uncompressedSize), &used, &produced);
    // As in the stream inflate: the data decode to exactly the declared size (more is
    // LIBDEFLATE_INSUFFICIENT_SPACE), and the stream ends within the last input chunk.
    const std::uint64_t lastChunk = (e.compressedSize - 1) / s_inflateChunk * s_inflateChunk;
    return result == LIBDEFLATE_SUCCESS && produced == e.uncompressedSize && used > lastChunk
               ? WholeInflate::Done
               : WholeInflate::Damaged;
}

int ZipReader::Read(const ZipEntry& e, unsigned char* buffer, const ZipDataSink* sink)
{
    ReadProgress progress(e.uncompressedSize);
    if (e.method == kZipMethodStored)
    {
        if (e.compressedSize != e.uncompressedSize)
        {
            Fail("Wrong uncompressed size in store compression", s_zipCorrupt);
            return kZipDamaged;
        }
        bool damaged = false;
        std::int64_t offset = DataOffset(e, damaged);
        if (offset < 0)
        {
            return damaged ? kZipDamaged : kZipIoError;
        }
        if (sink == nullptr)
        {
            const auto size = static_cast<std::size_t>(e.compressedSize);
            if (file.ReadAt(offset, buffer, size, progress) != size)
            {
                Fail("Reading compressed data", s_zipCorrupt);
                return kZipIoError;
            }
            return kZipOk;
        }
        std::uint64_t left = e.compressedSize;
        while (left != 0)
        {
            const auto size =
                static_cast<std::size_t>(std::min<std::uint64_t>(left, s_outputPiece));
            if (file.ReadAt(offset, buffer, size) != size)
            {
                Fail("Reading compressed data", s_zipCorrupt);
                return kZipIoError;
            }
            if (!(*sink)(buffer, size))
            {
                return kZipIoError;
            }
            progress.Add(size);
            left -= size;
            offset += static_cast<std::int64_t>(size);
        }
        return kZipOk;
    }
    if (e.method != kZipMethodDeflated)
    {
        Fail("Compression method unsupported", s_unsupported);
        return kZipUnsupported;
    }
    if (e.versionNeeded > kZipVersionZip64)
    {
        Fail("Version too new", s_unsupported);
        return kZipUnsupported;
    }
    if (e.versionNeededHigh != 0)
    {
        Fail("OS not supported", s_unsupported);
        return kZipUnsupported;
    }
    if (e.diskNumberStart != end.thisDisk)
    {
        Fail("Cannot span disks", s_unsupported);
        return kZipUnsupported;
    }
    bool damaged = false;
    const std::int64_t offset = DataOffset(e, damaged);
    if (offset < 0)
    {
        return damaged ? kZipDamaged : kZipIoError;
    }
    if (e.flags & kZipFlagEncrypted)
    {
        Fail("File is password-protected", s_unsupported);
        return kZipUnsupported;
    }
    if (sink == nullptr && !progress.Reported() && e.compressedSize != 0 &&
        e.compressedSize <= s_wholeInflateLimit)
    {
        switch (InflateWhole(e, offset, buffer))
        {
        case WholeInflate::Done:
            return kZipOk;
        case WholeInflate::Damaged:
            Fail("Inflating compressed data", s_zipCorrupt);
            return kZipDamaged;
        case WholeInflate::NoMemory:
            break;
        }
    }
    InflateOutput output = sink == nullptr ? InflateOutput(buffer, e.uncompressedSize)
                                           : InflateOutput(buffer, e.uncompressedSize, *sink);
    bool stopped = false;
    if (!Inflate(e, offset, output, progress, stopped))
    {
        if (stopped)
        {
            return kZipIoError;
        }
        Fail("Inflating compressed data", s_zipCorrupt);
        return kZipDamaged;
    }
    return kZipOk;
}

// Defined here because the header only declares ZipReader; delete needs the complete type to run
// its destructor.
void ZipReaderDeleter::operator()(ZipReader* reader) const noexcept
{
    delete reader;
}

// Each failure returns an empty handle, and the handle's deleter frees a reader that was only
// partly set up.
ZipReaderPtr OpenZip(const char* path, ZipDiagnosticHook diagnostics)
{
    ZipReaderPtr reader(new (std::nothrow) ZipReader);
    if (!reader)
    {
        // There is no reader yet whose Fail could be called, so the hook is called directly.
        if (diagnostics)
        {
            diagnostics("Opening for reading", s_filesystemCorrupt, path);
        }
        return nullptr;
    }
    // Path and hook are stored before the first step that can fail, because Fail reads both.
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
    // The source is needed for this call only; listing later works from the parsed members without
    // going back to the file.
    reader->directory = ReadZipCentralDirectory(
        FileSource(reader->file, static_cast<std::uint64_t>(reader->fileLength)));
    const ZipCentralDirectory& dir = reader->directory;
    switch (dir.status)
    {
    // Ok does not rule out a damaged header: dir.damaged can still name one, which NextZipEntry
    // reports when the listing gets there.
    case ZipDirectoryStatus::Ok:
        break;
    case ZipDirectoryStatus::NoEndRecord:
        reader->Fail("Reading ECD (end of central directory)", s_zipCorrupt);
        return nullptr;
    case ZipDirectoryStatus::Spanned:
        reader->Fail("Cannot span disks", s_unsupported);
        return nullptr;
    case ZipDirectoryStatus::Unreadable:
    case ZipDirectoryStatus::NoMemory:
        reader->Fail("Reading central directory", s_zipCorrupt);
        return nullptr;
    }
    if (dir.entriesTotal == 0)
    {
        // An archive without entries is refused as a spanned one is.
        reader->Fail("Cannot span disks", s_unsupported);
        return nullptr;
    }
    // Besides being what ZipEnd returns, this copy gives Read the volume number it compares
    // members with.
    ZipEndRecord& end = reader->end;
    end.thisDisk = dir.thisDisk;
    end.directoryDisk = dir.directoryDisk;
    end.entriesThisDisk = dir.entriesThisDisk;
    end.entriesTotal = dir.entriesTotal;
    end.directorySize = dir.directorySize;
    end.directoryOffset = dir.directoryOffset;
    end.commentLength = dir.commentLength;
    end.zip64 = dir.zip64;
    return reader;
}

// With three readable members before a bad header, calls 1 to 3 return entries, call 4 reports the
// damage and returns nothing, and later calls return nothing silently until RewindZip.
const ZipEntry* NextZipEntry(ZipReader& reader)
{
    const ZipCentralDirectory& dir = reader.directory;
    if (reader.listingEnded)
    {
        return nullptr;
    }
    if (reader.position >= dir.members.size())
    {
        reader.listingEnded = true;
        switch (dir.damaged)
        {
        case ZipDamage::None:
            break;
        case ZipDamage::HeaderCut:
        case ZipDamage::ExtraCut:
            reader.Fail("Invalid entry length in directory", s_zipCorrupt);
            break;
        case ZipDamage::BadHeader:
            reader.Fail("Invalid entry signature in directory", s_zipCorrupt);
            break;
        case ZipDamage::NameCut:
            reader.Fail("Invalid filename length in directory", s_zipCorrupt);
            break;
        }
        return nullptr;
    }
    const ZipMember& m = dir.members[reader.position++];
    ZipEntry& e = reader.entry;
    e.signature = kZipCentralHeaderSignature;
    // The 16-bit field holds the version in its low byte and the host system in its high byte:
    // 0x0314 gives versionMadeBy 20 and hostSystem 3. versionNeeded is split the same way.
    e.versionMadeBy = static_cast<std::uint8_t>(m.versionMadeBy);
    e.hostSystem = static_cast<std::uint8_t>(m.versionMadeBy >> 8);
    e.versionNeeded = static_cast<std::uint8_t>(m.versionNeeded);
    e.versionNeededHigh = static_cast<std::uint8_t>(m.versionNeeded >> 8);
    e.flags = m.flags;
    e.method = m.method;
    e.modTime = m.modTime;
    e.modDate = m.modDate;
    e.crc = m.crc32;
    e.compressedSize = m.compressedSize;
    e.uncompressedSize = m.uncompressedSize;
    e.nameLength = m.nameLength;
    e.extraLength = m.extraLength;
    e.commentLength = m.commentLength;
    e.diskNumberStart = m.diskStart;
    e.internalAttributes = m.internalAttributes;
    e.externalAttributes = m.externalAttributes;
    e.localHeaderOffset = m.localOffset;
    // Points into the directory's own string, so the name lives no longer than the reader.
    e.name = m.name.c_str();
    return &e;
}

// Clearing listingEnded also lets the damage be reported again at the end of the new pass. The
// file is not read again.
void RewindZip(ZipReader& reader)
{
    reader.position = 0;
    reader.listingEnded = false;
}

int ReadZipEntry(ZipReader& reader, const ZipEntry& entry, void* buffer, std::size_t capacity)
{
    // Read does not know the capacity, so this comparison must come first. A buffer of exactly the
    // uncompressed size passes.
    if (capacity < entry.uncompressedSize)
    {
        reader.Fail("Output buffer too small", s_zipCorrupt);
        return kZipIoError;
    }
    return reader.Read(entry, static_cast<unsigned char*>(buffer), nullptr);
}

int ReadZipEntryPieces(ZipReader& reader, const ZipEntry& entry, const ZipDataSink& sink)
{
    // Refill and the stored loop write up to s_outputPiece bytes at a time, so the allocation must
    // not be smaller than that.
    std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[s_outputPiece]);
    if (!piece)
    {
        reader.Fail("Output buffer too small", s_zipCorrupt);
        return kZipIoError;
    }
    return reader.Read(entry, piece.get(), &sink);
}

// Entries, end record and comment obtained from this reader must not be used afterwards. An empty
// handle stays empty.
void CloseZip(ZipReaderPtr& reader)
{
    reader.reset();
}

const ZipEndRecord& ZipEnd(const ZipReader& reader)
{
    return reader.end;
}

// The view refers to memory of the reader's directory and must not outlive the reader.
std::string_view ZipComment(const ZipReader& reader)
{
    return reader.directory.comment;
}
