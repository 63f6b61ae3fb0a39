// Fuzz target of the 7z and RAR 5 streams: the input is written to a file and opened as an
// archive; the directory readers list it and libarchive decodes the first members. A member that
// reads successfully must have the size listed and, where the archive stores one, its CRC32.
// The header checksums of the input are set right before it is written, so that mutations reach
// the header parsers instead of stopping at a checksum mismatch.

#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "tools/fuzz/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

void PutLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

std::uint64_t Le64(const std::uint8_t* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
    {
        v = (v << 8) | p[i];
    }
    return v;
}

// A RAR 5 number at `pos` (advanced past it); false at the end of the input.
bool Rar5Number(const std::vector<std::uint8_t>& b, std::size_t& pos, std::uint64_t& value)
{
    value = 0;
    for (int shift = 0; shift < 64 && pos < b.size(); shift += 7)
    {
        const std::uint8_t byte = b[pos++];
        value |= std::uint64_t(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
        {
            return true;
        }
    }
    return false;
}

void FixChecksums(std::vector<std::uint8_t>& b, ArchiveKind kind)
{
    if (kind == ArchiveKind::SevenZip && b.size() >= 32)
    {
        const std::uint64_t offset = Le64(&b[12]);
        const std::uint64_t length = Le64(&b[20]);
        if (offset < b.size() && length <= b.size() - 32 - offset && 32 + offset <= b.size())
        {
            PutLe32(&b[28], Crc32Update(&b[32 + offset], static_cast<std::size_t>(length), 0));
        }
        PutLe32(&b[8], Crc32Update(&b[12], 20, 0));
        return;
    }
    std::size_t pos = 8;
    while (pos + 4 < b.size())
    {
        std::size_t at = pos + 4;
        std::uint64_t headerSize = 0;
        if (!Rar5Number(b, at, headerSize) || headerSize > b.size() - at)
        {
            return;
        }
        const std::size_t end = at + static_cast<std::size_t>(headerSize);
        PutLe32(&b[pos], Crc32Update(&b[pos + 4], end - pos - 4, 0));
        std::uint64_t type = 0;
        std::uint64_t flags = 0;
        std::uint64_t extra = 0;
        std::uint64_t data = 0;
        if (!Rar5Number(b, at, type) || !Rar5Number(b, at, flags) ||
            ((flags & 1) != 0 && !Rar5Number(b, at, extra)) ||
            ((flags & 2) != 0 && !Rar5Number(b, at, data)) || data > b.size() - end)
        {
            return;
        }
        pos = end + static_cast<std::size_t>(data);
    }
}

} // namespace

// Some damaged RAR 5 data make libarchive 3.6 ask malloc for close to 2^64 bytes, or for a few
// gigabytes it never touches (a volume header whose data area lies past the end of the file).
// The C library answers the first with null, as it answers the second under a limited address
// space, and libarchive handles both; AddressSanitizer and libFuzzer's malloc limit would
// report them instead. Allocations of more than 1.5 GiB (above the decoder memory libarchive is
// allowed, below the malloc limit) fail here as they do in such a program (our own code
// allocates through `new`, which still stops the run when it fails).
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1:max_allocation_size_mb=1536";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzInputFile s_file("libarchive");
    const ArchiveKind kind = DetectArchiveKind(data, size);
    if (kind != ArchiveKind::SevenZip && kind != ArchiveKind::Rar5)
    {
        return 0;
    }
    std::vector<std::uint8_t> bytes(data, data + size);
    FixChecksums(bytes, kind);
    if (!s_file.Write({}, bytes.data(), bytes.size()))
    {
        return 0;
    }
    std::unique_ptr<ArchiveStream> stream = OpenArchive(s_file.Path(), 0);
    if (!stream)
    {
        return 0;
    }
    for (int tried = 0; tried < 8 && stream->NextMember(); ++tried)
    {
        // Claimed sizes can be anything: large ones get a short buffer, which must just fail.
        const std::size_t capacity = stream->memberSize <= (1u << 20) ? stream->memberSize : 4096;
        const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity + 1]);
        const std::size_t got = stream->ReadMember(buffer.get(), capacity);
        if (got != 0 && got != stream->memberSize)
        {
            std::abort();
        }
        if (got != 0 && stream->directoryValid &&
            Crc32Update(buffer.get(), got, 0) != stream->memberCrc)
        {
            std::abort();
        }
    }
    return 0;
}
