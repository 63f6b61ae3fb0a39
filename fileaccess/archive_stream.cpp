/*
 * Recognises an archive by the first 512 bytes of the file and turns it into a stream of members,
 * with the reading and checking of plain, gzip and zip content done here. OpenArchive reads the
 * head, picks the stream class by the detected kind, and either moves the open file into the
 * stream or closes it and lets the stream open the path itself. NextMember then fills memberName,
 * memberSize, memberCrc and directoryValid, and the read and check methods work from these values,
 * so it has to succeed before they are called. Plain and gzip streams give at most one member
 * until Rewind, while zip walks its directory.
 */
#include "fileaccess/archive_stream.h"

#include "fileaccess/crc32.h"
#include "fileaccess/libarchive_stream.h"
#include "fileaccess/rar_stream.h"
#include "fileaccess/zip_format.h"
#include "platform/current_run.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/read_progress.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{

constexpr std::size_t s_detectLength = 512;
// A signature at offset 507 fills bytes 507 to 510, so it still lies inside the 512 bytes that
// OpenArchive reads.
constexpr std::size_t s_zipSearchLast = 507; // last offset at which PK\3\4 is looked for
// The comparison is "greater than", so a trailer that states exactly 2 GiB is still accepted.
constexpr std::uint32_t s_gzipMaxSize = 0x80000000u;
// Deflate inflates to at most 1032 times its length: shorter data cannot reach 4 GiB, so their
// trailer's size is exact (and above 2 GiB taken for a damaged trailer).
constexpr std::int64_t s_deflateMaxRatio = 1032;
// A longer name is cut to this length when it is stored, but its whole field is still skipped, so
// the offset of the data stays right.
constexpr std::size_t s_gzipMaxName = 259;
// The piece of a member read at once when it is read in pieces.
constexpr std::size_t s_piece = std::size_t(1) << 20;

// Whether `compressed` bytes of deflate data can inflate to `uncompressed` bytes (at most
// s_deflateMaxRatio times, with a little more allowed for the end of a stream).
constexpr std::uint64_t s_deflateSlack = 1024;

// A necessary condition, not a proof: 100 compressed bytes pass with up to 100 * 1032 + 1024 =
// 104224 bytes stated, and anything above that is refused without inflating.
bool DeflateCanGive(std::uint64_t compressed, std::uint64_t uncompressed)
{
    return uncompressed <=
           compressed * static_cast<std::uint64_t>(s_deflateMaxRatio) + s_deflateSlack;
}

// The optional header fields follow each other as extra field, name, comment and header CRC, which
// is not the order of their bit values. NextMember has to skip them in that file order to find the
// data.
constexpr unsigned char s_gzipFextra = 4;
constexpr unsigned char s_gzipFname = 8;
constexpr unsigned char s_gzipFcomment = 16;
constexpr unsigned char s_gzipFhcrc = 2;

// Skips a zero-terminated field starting at `pos` (the zero byte included, or up to the end of
// the file) and returns the position behind it. When `keep` is given, the first `maxKeep`
// characters of the field are stored there.
std::int64_t SkipZeroTerminated(const InputFile& file, std::int64_t pos, std::string* keep,
                                std::size_t maxKeep)
{
    unsigned char chunk[1024];
    while (true)
    {
        const std::size_t got = file.ReadAt(pos, chunk, sizeof chunk);
        // The file ended before a zero byte came: the field counts as reaching up to here, and the
        // caller notices the damage by the compressed length that remains.
        if (got == 0)
        {
            return pos;
        }
        const auto* zero = static_cast<const unsigned char*>(std::memchr(chunk, 0, got));
        const std::size_t fieldBytes = zero ? static_cast<std::size_t>(zero - chunk) : got;
        // A field can span several chunks, so each chunk adds just what still fits below maxKeep;
        // the scan for the zero byte goes on regardless.
        if (keep && keep->size() < maxKeep)
        {
            const std::size_t take = std::min(fieldBytes, maxKeep - keep->size());
            keep->append(reinterpret_cast<const char*>(chunk), take);
        }
        if (zero)
        {
            // With pos 10 and "a.txt" plus its zero byte, fieldBytes is 5 and the result is 16,
            // the first byte behind the zero.
            return pos + static_cast<std::int64_t>(fieldBytes) + 1;
        }
        pos += static_cast<std::int64_t>(got);
    }
}

} // namespace

// The result points into path and is valid as long as path is. "a/b.txt" gives "b.txt", a bare
// name gives itself, and a path ending in '/' gives an empty string.
const char* PathFileName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// The signatures at offset 0 are tested before the zip search, which accepts a match further in
// and would otherwise claim another archive that happens to contain those four bytes. Plain is the
// answer when nothing matches, an empty head included.
ArchiveKind DetectArchiveKind(const unsigned char* head, std::size_t length)
{
    if (length >= 2 && head[0] == 0x1F && head[1] == 0x8B)
    {
        return ArchiveKind::Gzip;
    }
    static constexpr unsigned char s_sevenZipSignature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
    if (length >= sizeof s_sevenZipSignature &&
        std::memcmp(head, s_sevenZipSignature, sizeof s_sevenZipSignature) == 0)
    {
        return ArchiveKind::SevenZip;
    }
    static constexpr unsigned char s_rar5Signature[8] = {0x52, 0x61, 0x72, 0x21,
                                                         0x1A, 0x07, 0x01, 0x00};
    if (length >= sizeof s_rar5Signature &&
        std::memcmp(head, s_rar5Signature, sizeof s_rar5Signature) == 0)
    {
        return ArchiveKind::Rar5;
    }
    // This marker and the RAR 5 one part at the seventh byte (0x00 against 0x01), so a head can
    // match just one of them.
    static constexpr unsigned char s_rarMarker[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    if (length >= sizeof s_rarMarker && std::memcmp(head, s_rarMarker, sizeof s_rarMarker) == 0)
    {
        return ArchiveKind::Rar;
    }
    // Zip data may have something in front, such as a self-extracting program, hence the search.
    // The second condition keeps all four bytes inside a short head: with length 3 the loop does
    // not run at all.
    for (std::size_t i = 0; i <= s_zipSearchLast && i + 4 <= length; ++i)
    {
        if (head[i] == 0x50 && head[i + 1] == 0x4B && head[i + 2] == 0x03 && head[i + 3] == 0x04)
        {
            return ArchiveKind::Zip;
        }
    }
    return ArchiveKind::Plain;
}

// ---- ArchiveStream

ArchiveStream::ArchiveStream(ArchiveKind kind, bool opensByName)
    : m_kind(kind), m_opensByName(opensByName)
{
}

ArchiveStream::~ArchiveStream() = default;

// For streams that work on the file handed over by OpenArchive: there is nothing left to open, so
// the path is ignored and the answer is whether that file is there.
bool ArchiveStream::Open(const char* /*path*/)
{
    return m_file.IsOpen();
}

// The fallback for streams without a piecewise reader: ReadMember fills one buffer for the whole
// member, and the sink is called once, after the read was complete.
bool ArchiveStream::ReadMemberPieces(const PieceSink& sink)
{
    // Where size_t has 32 bits, a 64-bit member size could be cut by the cast below and give a
    // buffer that is too small.
    if (memberSize > SIZE_MAX)
    {
        return false;
    }
    const auto size = static_cast<std::size_t>(memberSize);
    // An empty member still gets one byte, so the sink receives a real pointer along with size 0.
    std::unique_ptr<unsigned char[]> whole(new (std::nothrow) unsigned char[size == 0 ? 1 : size]);
    if (!whole)
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(std::min<std::size_t>(size, UINT_MAX)));
        return false;
    }
    return ReadMember(whole.get(), size) == size && sink(whole.get(), size);
}

// Accepts the member without looking at it; the CRC of 0 then means that none was computed.
bool ArchiveStream::CheckMember(bool /*trusted*/, std::uint32_t& computedCrc)
{
    computedCrc = 0;
    return true;
}

// ---- PlainStream

PlainStream::PlainStream() : ArchiveStream(ArchiveKind::Plain, false) {}

// The whole file is the single member. A plain file stores no CRC, so directoryValid stays false
// and memberCrc is 0.
bool PlainStream::NextMember()
{
    if (m_listed)
    {
        return false;
    }
    m_listed = true;
    directoryValid = false;
    memberCrc = 0;
    memberName = PathFileName(Path().c_str());
    const std::int64_t length = m_file.Length();
    // An empty file, or one whose length is not positive, gives no member at all.
    if (length <= 0)
    {
        memberSize = 0;
        return false;
    }
    memberSize = static_cast<std::uint64_t>(length);
    return true;
}

// Returns the count that was read, which can be below memberSize when capacity is smaller; there
// is no stored CRC to compare with.
std::size_t PlainStream::ReadMember(void* buffer, std::size_t capacity)
{
    ReadProgress progress(memberSize);
    return m_file.ReadAt(0, buffer, capacity, progress);
}

// Memory use stays at one piece whatever the file size: a member of 2.5 MiB reaches the sink as 1,
// 1 and 0.5 MiB. When a later read fails, the sink has already had the earlier pieces, so a false
// result means they are incomplete.
bool PlainStream::ReadMemberPieces(const PieceSink& sink)
{
    std::unique_ptr<unsigned char[]> piece(new (std::nothrow) unsigned char[s_piece]);
    if (!piece)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(s_piece));
        return false;
    }
    ReadProgress progress(memberSize);
    std::uint64_t done = 0;
    while (done < memberSize)
    {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(s_piece, memberSize - done));
        if (m_file.ReadAt(static_cast<std::int64_t>(done), piece.get(), want) != want ||
            !sink(piece.get(), want))
        {
            return false;
        }
        done += want;
        progress.Reached(done);
    }
    return true;
}

void PlainStream::CloseMembers() {}

// Clearing the flag is enough, because the reads pass their own offsets and there is no file
// position to reset.
bool PlainStream::Rewind()
{
    m_listed = false;
    return true;
}

// ---- GzipStream

GzipStream::GzipStream() : ArchiveStream(ArchiveKind::Gzip, false) {}

// Takes the CRC and size from the trailer at the end of the file, then walks the header to find
// the name and the start of the deflate data. For long data the stated size is ambiguous, and the
// member is inflated once just to measure it.
bool GzipStream::NextMember()
{
    if (m_listed)
    {
        return false;
    }
    m_listed = true;
    // The last 8 bytes hold the CRC32 and then the uncompressed size modulo 2^32, both
    // little-endian. A file shorter than that gives a negative position, which the test below
    // rejects.
    const std::int64_t trailerPos = m_file.Length() - 8;
    unsigned char trailer[8];
    directoryValid = false;
    memberCrc = 0;
    memberSize = 0;
    if (trailerPos >= 0 && m_file.ReadAt(trailerPos, trailer, sizeof trailer) == sizeof trailer)
    {
        const std::uint32_t crc = std::uint32_t(trailer[0]) | (std::uint32_t(trailer[1]) << 8) |
                                  (std::uint32_t(trailer[2]) << 16) |
                                  (std::uint32_t(trailer[3]) << 24);
        const std::uint32_t size = std::uint32_t(trailer[4]) | (std::uint32_t(trailer[5]) << 8) |
                                   (std::uint32_t(trailer[6]) << 16) |
                                   (std::uint32_t(trailer[7]) << 24);
        memberCrc = crc;
        memberSize = size;
        directoryValid = true;
    }
    // Byte 2 names the compression method; 8 is deflate, the one that the inflate calls can
    // decode.
    if (m_file.ReadAt(0, m_header, sizeof m_header) != sizeof m_header || m_header[2] != 8)
    {
        return false;
    }
    const unsigned char flags = m_header[3];
    std::int64_t pos = sizeof m_header;
    if (flags & s_gzipFextra)
    {
        // The extra field starts with its own length, low byte first: 04 01 means 4 + 256 = 260
        // bytes, so pos moves by 262. The zeros make a failed read add nothing.
        unsigned char lengthBytes[2] = {0, 0};
        const std::size_t got = m_file.ReadAt(pos, lengthBytes, sizeof lengthBytes);
        pos += static_cast<std::int64_t>(got) + (lengthBytes[0] | (lengthBytes[1] << 8));
    }
    // SkipZeroTerminated appends, so without this a second listing after Rewind would join the
    // name to the old one.
    m_name.clear();
    if (flags & s_gzipFname)
    {
        pos = SkipZeroTerminated(m_file, pos, &m_name, s_gzipMaxName);
        memberName = m_name.c_str();
    }
    else
    {
        memberName = PathFileName(Path().c_str());
    }
    if (flags & s_gzipFcomment)
    {
        pos = SkipZeroTerminated(m_file, pos, nullptr, 0);
    }
    if (flags & s_gzipFhcrc)
    {
        // The header's 16-bit CRC is stepped over and not compared.
        pos += 2;
    }
    m_dataOffset = pos;
    // In a file of 1000 bytes whose header ends at 24, this is 992 - 24 = 968. A cut file can make
    // it zero or negative, which the reading methods test for before they use it.
    m_compressedLength = trailerPos - pos;
    // The quotient is 4161790: up to that many compressed bytes cannot inflate to 4 GiB, so the
    // 32-bit size in the trailer cannot have wrapped.
    const bool mayWrap = m_compressedLength > std::int64_t(UINT32_MAX) / s_deflateMaxRatio;
    // Clearing the size also makes the final return false, so the member is not offered.
    if (directoryValid && !mayWrap && memberSize > s_gzipMaxSize)
    {
        memberSize = 0;
        memberCrc = 0;
        directoryValid = false;
    }
    if (directoryValid && mayWrap)
    {
        // The sink throws the data away; just the length matters. This costs a full decompression
        // while listing, with no CRC comparison yet.
        const std::int64_t length =
            InflatePieces([](const unsigned char*, std::size_t) { return true; });
        // The trailer has the low 32 bits alone: a true length of 5368709120 (5 GiB) must be
        // stated there as 1073741824. When they agree, memberSize becomes the full 64-bit length.
        if (length < 0 || static_cast<std::uint32_t>(length) != memberSize)
        {
            // Damaged, or not what the trailer says: nothing can be trusted.
            memberSize = 0;
            directoryValid = false;
            return false;
        }
        memberSize = static_cast<std::uint64_t>(length);
    }
    // Zero stands both for an empty member and for a trailer that could not be used; neither is
    // offered.
    return memberSize != 0;
}

// Inflates the member with two buffers of one piece each and returns the inflated length, or -1
// when the end of the deflate stream is not reached. It compares nothing with the trailer; that is
// left to the callers.
std::int64_t GzipStream::InflatePieces(const PieceSink& sink) const
{
    if (m_compressedLength <= 0)
    {
        return -1;
    }
    z_stream stream{};
    // Negative window bits select raw deflate: NextMember has already parsed the gzip header, and
    // the trailer is compared separately.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    {
        return -1;
    }
    std::unique_ptr<unsigned char[]> input(new (std::nothrow) unsigned char[s_piece]);
    std::unique_ptr<unsigned char[]> output(new (std::nothrow) unsigned char[s_piece]);
    if (!input || !output)
    {
        inflateEnd(&stream);
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(s_piece));
        return -1;
    }
    std::int64_t read = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END)
    {
        // One input piece can fill the output many times over, so new input is read after the old
        // has been used up.
        if (stream.avail_in == 0)
        {
            // Limited by the compressed length, so the trailer bytes are not fed to inflate.
            const auto want = static_cast<std::size_t>(
                std::min<std::int64_t>(s_piece, m_compressedLength - read));
            if (want == 0)
            {
                break; // the data end before the stream does
            }
            const std::size_t got = m_file.ReadAt(m_dataOffset + read, input.get(), want);
            if (got != want)
            {
                break;
            }
            read += static_cast<std::int64_t>(got);
            stream.next_in = input.get();
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = output.get();
        stream.avail_out = static_cast<uInt>(s_piece);
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
        {
            break;
        }
        const std::size_t produced = s_piece - stream.avail_out;
        if (produced != 0 && !sink(output.get(), produced))
        {
            break;
        }
    }
    const auto total = static_cast<std::int64_t>(stream.total_out);
    inflateEnd(&stream);
    return result == Z_STREAM_END ? total : -1;
}

// The sink gets the data before the CRC of the whole is known. A caller must therefore throw away
// what it received when this returns false.
bool GzipStream::ReadMemberPieces(const PieceSink& sink)
{
    std::uint32_t crc = 0;
    ReadProgress progress(memberSize);
    const std::int64_t produced = InflatePieces(
        [&](const unsigned char* data, std::size_t size)
        {
            // The CRC is carried from piece to piece, starting at 0, and gives the same value as
            // one pass over the whole member.
            crc = Crc32Update(data, size, crc);
            progress.Add(size);
            return sink(data, size);
        });
    return produced >= 0 && static_cast<std::uint64_t>(produced) == memberSize && crc == memberCrc;
}

// Gives the whole member or nothing: the result is memberSize after a matching CRC, otherwise 0,
// and the buffer may then hold partial data.
std::size_t GzipStream::ReadMember(void* buffer, std::size_t capacity)
{
    if (capacity < memberSize || m_compressedLength <= 0)
    {
        return 0;
    }
    const auto length = static_cast<std::size_t>(m_compressedLength);
    std::unique_ptr<unsigned char[]> input(new (std::nothrow) unsigned char[length]);
    if (!input)
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(std::min<std::size_t>(length, UINT_MAX)));
        return 0;
    }
    // A short read is not refused here. Just the bytes that came are inflated, and the size and
    // CRC test at the end decides.
    const std::size_t got = m_file.ReadAt(m_dataOffset, input.get(), length);

    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    {
        return 0;
    }
    // zlib counts in 32 bits: anything longer is handed over in pieces. The output goes in
    // pieces of one progress step, so that the progress of a large member moves.
    constexpr std::size_t s_zlibPiece = std::size_t(1) << 30;
    ReadProgress progress(memberSize);
    std::size_t inputLeft = got;
    std::size_t outputLeft = capacity;
    stream.next_in = input.get();
    stream.next_out = static_cast<Bytef*>(buffer);
    while (true)
    {
        const std::size_t inNow = std::min(inputLeft, s_zlibPiece);
        const std::size_t outNow = std::min(outputLeft, ReadProgress::Piece());
        stream.avail_in = static_cast<uInt>(inNow);
        stream.avail_out = static_cast<uInt>(outNow);
        // Z_FINISH with a limited piece normally ends in Z_BUF_ERROR, which here means that a
        // piece ran out and is not treated as damage.
        const int result = inflate(&stream, Z_FINISH);
        // zlib leaves the unused part in avail_in and avail_out: of 1000 bytes offered with 200
        // left over, 800 are subtracted. next_in and next_out have moved on by themselves, so the
        // next piece continues where this one stopped.
        inputLeft -= inNow - stream.avail_in;
        outputLeft -= outNow - stream.avail_out;
        progress.Reached(capacity - outputLeft);
        if (result == Z_STREAM_END)
        {
            break;
        }
        // Another round makes sense when the side that ran out has more to give. Without this
        // test, cut input or a full buffer would repeat the same Z_BUF_ERROR forever.
        const bool morePieces =
            (stream.avail_in == 0 && inputLeft != 0) || (stream.avail_out == 0 && outputLeft != 0);
        if (result != Z_BUF_ERROR && result != Z_OK)
        {
            break;
        }
        if (!morePieces)
        {
            break;
        }
    }
    inflateEnd(&stream);
    const std::size_t produced = capacity - outputLeft;
    const auto size = static_cast<std::size_t>(memberSize);
    // The outcome rests on the byte count and the CRC, not on the last inflate result.
    if (produced < size || Crc32Update(buffer, size, 0) != memberCrc)
    {
        return 0;
    }
    return size;
}

// Has two depths: without trusted, just the sizes are tested and computedCrc stays 0; with
// trusted, the data is inflated in small pieces, thrown away, and compared with the trailer.
bool GzipStream::CheckMember(bool trusted, std::uint32_t& computedCrc)
{
    computedCrc = 0;
    // Cheap test before any decompression: 1000 compressed bytes can justify a stated size of at
    // most 1033024.
    if (m_compressedLength <= 0 ||
        !DeflateCanGive(static_cast<std::uint64_t>(m_compressedLength), memberSize))
    {
        return false;
    }
    if (!trusted)
    {
        return true; // reading it checks the trailer
    }
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    {
        return false;
    }
    constexpr std::size_t s_checkPiece = std::size_t(64) << 10;
    std::unique_ptr<unsigned char[]> input(new (std::nothrow) unsigned char[s_checkPiece]);
    std::unique_ptr<unsigned char[]> output(new (std::nothrow) unsigned char[s_checkPiece]);
    if (!input || !output)
    {
        inflateEnd(&stream);
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(2 * s_checkPiece));
        return false;
    }
    std::int64_t pos = m_dataOffset;
    const std::int64_t end = m_dataOffset + m_compressedLength;
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    int result = Z_OK;
    while (result == Z_OK)
    {
        if (stream.avail_in == 0)
        {
            const auto want =
                static_cast<std::size_t>(std::min<std::int64_t>(end - pos, s_checkPiece));
            const std::size_t got = want == 0 ? 0 : m_file.ReadAt(pos, input.get(), want);
            if (got == 0)
            {
                break; // the data ends before the deflate stream does
            }
            pos += static_cast<std::int64_t>(got);
            stream.next_in = input.get();
            stream.avail_in = static_cast<uInt>(got);
        }
        stream.next_out = output.get();
        stream.avail_out = static_cast<uInt>(s_checkPiece);
        result = inflate(&stream, Z_NO_FLUSH);
        const std::size_t n = s_checkPiece - stream.avail_out;
        crc = Crc32Update(output.get(), n, crc);
        produced += n;
        // Bounds the work on data that expands beyond its stated size: at most one 64 KiB piece
        // too much is produced.
        if (produced > memberSize)
        {
            break; // more than the trailer states: never inflated further
        }
        // Z_BUF_ERROR means that no progress was possible. Setting Z_OK keeps the loop alive to
        // refill the input; if no input remains, the break above leaves Z_OK and the final
        // comparison fails.
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
        {
            result = Z_OK; // wants more input
        }
    }
    inflateEnd(&stream);
    // Set on failure too, where it covers just what was inflated up to that point.
    computedCrc = crc;
    return result == Z_STREAM_END && produced == memberSize && crc == memberCrc;
}

void GzipStream::CloseMembers() {}

// The next NextMember parses the file afresh, including the measuring pass for long data.
bool GzipStream::Rewind()
{
    m_listed = false;
    return true;
}

// ---- ZipStream

ZipStream::ZipStream() : ArchiveStream(ArchiveKind::Zip, true) {}

bool ZipStream::Open(const char* path)
{
    // The entry was obtained from the reader, so it is dropped before the reader is replaced.
    m_entry = nullptr;
    m_reader = OpenZip(path);
    return m_reader != nullptr;
}

// Values come from the archive's directory entry and no member data is read, so the CRC is the
// stated one. Without a reader, as after a failed Open, there is simply no member.
bool ZipStream::NextMember()
{
    m_entry = nullptr;
    if (!m_reader)
    {
        return false;
    }
    m_entry = NextZipEntry(*m_reader);
    if (!m_entry)
    {
        return false;
    }
    memberName = m_entry->name;
    memberSize = m_entry->uncompressedSize;
    memberCrc = m_entry->crc;
    directoryValid = true;
    return true;
}

std::size_t ZipStream::ReadMember(void* buffer, std::size_t capacity)
{
    // A buffer below memberSize is refused before anything is read; the result is the full size or
    // 0.
    if (!m_reader || !m_entry || capacity < memberSize)
    {
        return 0;
    }
    return ReadZipEntry(*m_reader, *m_entry, buffer, capacity) == kZipOk
               ? static_cast<std::size_t>(memberSize)
               : 0;
}

bool ZipStream::ReadMemberPieces(const PieceSink& sink)
{
    return m_reader && m_entry && ReadZipEntryPieces(*m_reader, *m_entry, sink) == kZipOk;
}

// Tests whether the directory's sizes are plausible without reading data, so computedCrc is 0 in
// every case.
bool ZipStream::CheckMember(bool trusted, std::uint32_t& computedCrc)
{
    computedCrc = 0;
    if (!m_entry)
    {
        return false;
    }
    if (trusted)
    {
        return true; // taken by its directory values, nothing is read
    }
    if ((m_entry->flags & kZipFlagEncrypted) != 0)
    {
        return true; // never read; its sizes count the encryption header
    }
    if (m_entry->method == kZipMethodStored)
    {
        // Stored data is not compressed, so both sizes must be equal.
        return m_entry->compressedSize == m_entry->uncompressedSize;
    }
    // Methods other than stored and deflated pass, as no ratio is applied to them. A deflated
    // entry of 10 bytes may state at most 11344.
    return m_entry->method != kZipMethodDeflated ||
           DeflateCanGive(m_entry->compressedSize, m_entry->uncompressedSize);
}

void ZipStream::CloseMembers()
{
    // The entry and the name are reset before the reader they came from is closed.
    m_entry = nullptr;
    memberName = "";
    CloseZip(m_reader);
}

bool ZipStream::Rewind()
{
    m_entry = nullptr;
    if (!m_reader)
    {
        return false;
    }
    RewindZip(*m_reader);
    return true;
}

// ---- OpenArchive

std::unique_ptr<ArchiveStream> OpenArchive(const char* path, std::int32_t compatibility)
{
    // Opened here to look at the head. A file that cannot be opened gives nullptr without a
    // message from this function, while a failed allocation is reported.
    InputFile file;
    if (!file.Open(path))
    {
        return nullptr;
    }
    unsigned char head[s_detectLength];
    const std::size_t got = file.ReadAt(0, head, sizeof head);
    // Passes the count really read, so a file shorter than the buffer is not judged by
    // uninitialised bytes.
    ArchiveKind kind = DetectArchiveKind(head, got);
    // In this mode a gzip file is delivered as its raw compressed bytes; the other kinds are not
    // affected.
    if (compatibility == 2 && kind == ArchiveKind::Gzip)
    {
        kind = ArchiveKind::Plain;
    }
    std::unique_ptr<ArchiveStream> stream;
    // Kept for the out-of-memory message, since the size differs by class.
    std::size_t objectSize = 0;
    switch (kind)
    {
    case ArchiveKind::Plain:
        stream.reset(new (std::nothrow) PlainStream);
        objectSize = sizeof(PlainStream);
        break;
    case ArchiveKind::Gzip:
        stream.reset(new (std::nothrow) GzipStream);
        objectSize = sizeof(GzipStream);
        break;
    case ArchiveKind::Zip:
        stream.reset(new (std::nothrow) ZipStream);
        objectSize = sizeof(ZipStream);
        break;
    case ArchiveKind::Rar:
        stream.reset(new (std::nothrow) RarStream);
        objectSize = sizeof(RarStream);
        break;
    case ArchiveKind::SevenZip:
    case ArchiveKind::Rar5:
        // One class serves both kinds and learns from the argument which it has.
        stream.reset(new (std::nothrow) LibarchiveStream(kind));
        objectSize = sizeof(LibarchiveStream);
        break;
    }
    if (!stream)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(objectSize));
        return nullptr;
    }
    // Set before any listing, because plain streams, and gzip streams without a stored name, take
    // the member name from Path().
    stream->m_path = path;
    if (stream->OpensByName())
    {
        // A stream that opens by name uses its own handle, so the one used for detection is not
        // kept open beside it.
        file.Close();
        // A damaged archive still gives a stream; its first NextMember returns false.
        static_cast<void>(stream->Open(path));
    }
    else
    {
        // The stream takes over the handle used for detection; the head read does not disturb it
        // because reads are positioned.
        stream->m_file = std::move(file);
    }
    LogLine(kLogDetail, "\r\nArch: Opened %s", path);
    return stream;
}

std::unique_ptr<ArchiveStream> OpenPlainFile(const char* path)
{
    // Skips the detection, so even a zip or gzip file is given as one member with its raw bytes.
    InputFile file;
    if (!file.Open(path))
    {
        return nullptr;
    }
    std::unique_ptr<ArchiveStream> stream(new (std::nothrow) PlainStream);
    if (!stream)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(sizeof(PlainStream)));
        return nullptr;
    }
    stream->m_path = path;
    stream->m_file = std::move(file);
    return stream;
}

std::unique_ptr<ArchiveStream> OpenArchive(const char* path)
{
    // Takes the compatibility setting from the current run, whose options must therefore be set up
    // before this overload is called.
    return OpenArchive(path, CurrentRun().options->compatibility);
}
