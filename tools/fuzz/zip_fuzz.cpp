// Fuzz target for the zip reader and the zip stream: the input is written to a file (the
// reader works on files), then listed (zip64 records and fields included) and every entry is
// extracted: whole when of a plausible size, else piece by piece. An entry of a plausible size
// is also read in pieces (libdeflate inflates it whole, ISA-L in pieces), and a deflated one
// inflated by zlib under the reader's rules (tests/support/zip_inflate_reference.h): the run
// aborts when the whole read, the read in pieces and zlib give different results or different
// bytes (except for a member whose Huffman codes are malformed, which zlib refuses and the
// reader may read in pieces: see IsMalformedCodeSet). The input is also taken as the deflate data
// of the one member of an archive made around it and compared the same way (its first byte chooses
// the declared size: what zlib inflates the rest to, or one byte less or more).

#include "fileaccess/archive_stream.h"
#include "fileaccess/zip_directory.h"
#include "fileaccess/zip_format.h"
#include "fileaccess/zip_reader.h"
#include "tests/support/zip_inflate_reference.h"
#include "tools/fuzz/fuzz_input_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <zlib.h>

namespace
{

constexpr std::uint32_t s_maxMember = 1u << 20;

class MemorySource final : public ZipByteSource
{
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    [[nodiscard]] std::uint64_t Size() const override { return m_size; }
    [[nodiscard]] bool ReadAt(std::uint64_t pos, void* buffer, std::size_t size) const override
    {
        if (pos > m_size || size > m_size - pos)
        {
            return false;
        }
        std::memcpy(buffer, m_data + pos, size);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// zlib's explanations of a block whose Huffman code lengths do not make a complete prefix code
// (too many codes of a length, or too few). zlib and libdeflate refuse such a block; ISA-L
// builds its tables from the lengths as they are and reads on, so a member whose codes are
// malformed but still decode to the declared size may be read as a stream (its CRC32 is then
// what tells it).
bool IsMalformedCodeSet(const char* message)
{
    return message != nullptr && (std::strcmp(message, "invalid code lengths set") == 0 ||
                                  std::strcmp(message, "invalid literal/lengths set") == 0 ||
                                  std::strcmp(message, "invalid distances set") == 0);
}

enum class Verdict
{
    Sound,
    Damaged,
    MalformedCodes, // damaged for zlib, either way for the reader
    NotCompared,    // not deflated, or its local header is unreadable
};

// What zlib, under the reader's rules, makes of the entry `e` of the archive in `data`.
Verdict ZlibVerdict(const std::uint8_t* data, std::size_t size, const ZipEntry& e,
                    std::vector<unsigned char>& expected)
{
    if (e.method != kZipMethodDeflated)
    {
        return Verdict::NotCompared;
    }
    const MemorySource source(data, size);
    ZipMember member;
    member.localOffset = e.localHeaderOffset;
    ZipLocalHeader local;
    if (ReadZipLocalHeader(source, member, local) != ZipLocalStatus::Ok)
    {
        return Verdict::NotCompared;
    }
    const auto at = static_cast<std::size_t>(std::min<std::uint64_t>(local.dataOffset, size));
    const char* message = nullptr;
    if (zipref::InflateMember(data + at, size - at, e.compressedSize, e.uncompressedSize, expected,
                              &message))
    {
        return Verdict::Sound;
    }
    return IsMalformedCodeSet(message) ? Verdict::MalformedCodes : Verdict::Damaged;
}

// Aborts when a read's `result` and `bytes` are not what zlib's verdict allows; malformed codes
// are allowed either way only to a read by the stream inflater (`stream`).
void Check(Verdict verdict, const std::vector<unsigned char>& expected, int result,
           const std::vector<std::uint8_t>& bytes, bool stream)
{
    if (verdict == Verdict::MalformedCodes && !stream)
    {
        verdict = Verdict::Damaged;
    }
    switch (verdict)
    {
    case Verdict::Sound:
        if (result != kZipOk || bytes != expected)
        {
            std::abort();
        }
        break;
    case Verdict::Damaged:
        if (result != kZipDamaged)
        {
            std::abort();
        }
        break;
    case Verdict::MalformedCodes:
        if (result != kZipOk && result != kZipDamaged)
        {
            std::abort();
        }
        break;
    case Verdict::NotCompared:
        break;
    }
}

// Reads `e` whole and in pieces and compares both with zlib (and with each other where zlib has
// nothing to say); `data` and `size` are the archive.
void ReadAndCompare(ZipReader& reader, const ZipEntry& e, const std::uint8_t* data,
                    std::size_t size)
{
    std::vector<std::uint8_t> buffer(e.uncompressedSize, 0);
    const int whole = ReadZipEntry(reader, e, buffer.data(), buffer.size());
    std::vector<std::uint8_t> pieces;
    const int inPieces = ReadZipEntryPieces(reader, e,
                                            [&](const unsigned char* bytes, std::size_t count)
                                            {
                                                pieces.insert(pieces.end(), bytes, bytes + count);
                                                return true;
                                            });
    std::vector<unsigned char> expected;
    const bool inflated = (whole == kZipOk || whole == kZipDamaged) &&
                          (inPieces == kZipOk || inPieces == kZipDamaged);
    const Verdict verdict = inflated ? ZlibVerdict(data, size, e, expected) : Verdict::NotCompared;
    if (verdict == Verdict::NotCompared)
    {
        // Refused before inflating (unsupported, unreadable), or stored: both ways alike.
        if (whole != inPieces || (whole == kZipOk && pieces != buffer))
        {
            std::abort();
        }
        return;
    }
    // A whole read of a plausible size is inflated in one call (libdeflate), a read in pieces as
    // a stream (ISA-L).
    Check(verdict, expected, whole, buffer, false);
    Check(verdict, expected, inPieces, pieces, true);
}

void Put(std::string& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
    {
        out += static_cast<char>(value >> (8 * i));
    }
}

// A zip archive of one deflated member "m" whose data are `packed`, declaring `declared` bytes.
std::string OneMemberZip(const std::uint8_t* packed, std::size_t size, std::uint32_t declared)
{
    auto fields = [&](std::string& out)
    {
        Put(out, 20, 2); // version needed
        Put(out, 0, 2);  // flags
        Put(out, kZipMethodDeflated, 2);
        Put(out, 0, 4); // time and date
        Put(out, 0, 4); // crc (not checked)
        Put(out, static_cast<std::uint32_t>(size), 4);
        Put(out, declared, 4);
        Put(out, 1, 2); // name length
        Put(out, 0, 2); // extra length
    };
    std::string zip;
    Put(zip, 0x04034b50, 4);
    fields(zip);
    zip += 'm';
    zip.append(reinterpret_cast<const char*>(packed), size);
    const auto directory = static_cast<std::uint32_t>(zip.size());
    Put(zip, 0x02014b50, 4);
    Put(zip, 20, 2); // version made by
    fields(zip);
    Put(zip, 0, 2); // comment length
    Put(zip, 0, 2); // disk
    Put(zip, 0, 2); // internal attributes
    Put(zip, 0, 4); // external attributes
    Put(zip, 0, 4); // local header offset
    zip += 'm';
    const auto directorySize = static_cast<std::uint32_t>(zip.size()) - directory;
    Put(zip, 0x06054b50, 4);
    Put(zip, 0, 4); // disks
    Put(zip, 1, 2);
    Put(zip, 1, 2);
    Put(zip, directorySize, 4);
    Put(zip, directory, 4);
    Put(zip, 0, 2); // comment length
    return zip;
}

// How many bytes zlib inflates `packed` to before it ends or fails (at most s_maxMember).
std::uint32_t ZlibLength(const std::uint8_t* packed, std::size_t size)
{
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    {
        return 0;
    }
    static std::vector<unsigned char> s_out(s_maxMember);
    stream.next_in = const_cast<Bytef*>(packed);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = s_out.data();
    stream.avail_out = static_cast<uInt>(s_out.size());
    static_cast<void>(inflate(&stream, Z_FINISH));
    const auto length = static_cast<std::uint32_t>(stream.total_out);
    inflateEnd(&stream);
    return length;
}

void ReadAsMember(const std::uint8_t* data, std::size_t size)
{
    static const FuzzInputFile s_member("zip_member");
    if (size == 0)
    {
        return;
    }
    std::uint32_t declared = ZlibLength(data + 1, size - 1);
    if (data[0] % 4 == 1 && declared != 0)
    {
        --declared;
    }
    else if (data[0] % 4 == 2)
    {
        ++declared;
    }
    const std::string zip = OneMemberZip(data + 1, size - 1, declared);
    if (!s_member.Write(zip, nullptr, 0))
    {
        return;
    }
    ZipReaderPtr reader = OpenZip(s_member.Path());
    const ZipEntry* e = reader ? NextZipEntry(*reader) : nullptr;
    if (e == nullptr)
    {
        std::abort(); // the archive is sound
    }
    ReadAndCompare(*reader, *e, reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzInputFile s_input("zip");
    if (!s_input.Write("", data, size))
    {
        return 0;
    }
    const char* path = s_input.Path();
    std::vector<std::uint8_t> buffer;
    ReadAsMember(data, size);

    if (ZipReaderPtr reader = OpenZip(path, [](const char*, const char*, const char*) {}))
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            while (const ZipEntry* e = NextZipEntry(*reader))
            {
                if (e->uncompressedSize <= s_maxMember)
                {
                    ReadAndCompare(*reader, *e, data, size);
                }
                else
                {
                    std::uint64_t delivered = 0;
                    static_cast<void>(ReadZipEntryPieces(*reader, *e,
                                                         [&](const unsigned char*, std::size_t size)
                                                         {
                                                             delivered += size;
                                                             return delivered <=
                                                                    e->uncompressedSize;
                                                         }));
                }
            }
            RewindZip(*reader);
        }
        static_cast<void>(ZipComment(*reader));
        CloseZip(reader);
    }

    if (auto stream = OpenArchive(path, 0))
    {
        while (stream->NextMember())
        {
            if (stream->memberSize <= s_maxMember)
            {
                buffer.assign(stream->memberSize, 0);
                static_cast<void>(stream->ReadMember(buffer.data(), buffer.size()));
            }
        }
        stream->CloseMembers();
        static_cast<void>(stream->NextMember());
    }
    return 0;
}
