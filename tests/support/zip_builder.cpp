/*
 * Assembles zip archives, gzip files and raw deflate streams in memory by appending fields, low
 * byte first, to one growing byte vector. BuildZip goes over the entries twice: the first pass
 * writes local headers and data and keeps each entry's final field values, the second writes the
 * central directory from those kept values, and the end records follow. An override changes only
 * the value written in a field; where things lie follows from the real sizes of what has been
 * appended, so steps that read the vector's size depend on their place in the order.
 */
#include "tests/support/zip_builder.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace
{

// Only the low 16 bits are written: 0x0201 gives the bytes 01 02, and a length of 65537 would come
// out as 1.
void Put16(ZipBytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so 0x04034B50 becomes the bytes 50 4B 03 04, the "PK" signature as it
// stands in a zip file.
void Put32(ZipBytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFFu);
    Put16(out, v >> 16);
}

void Put64(ZipBytes& out, std::uint64_t v)
{
    Put32(out, static_cast<std::uint32_t>(v));
    Put32(out, static_cast<std::uint32_t>(v >> 32));
}

// `more` must not be `out` itself, because a vector cannot insert a range of its own elements.
void Append(ZipBytes& out, const ZipBytes& more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// Zero is the start value of zlib's crc32 and also its result for empty data, so an entry without
// data gets CRC 0.
std::uint32_t Crc(const ZipBytes& data)
{
    return static_cast<std::uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
}

} // namespace

// Takes the text byte for byte, zero bytes included; a negative char wraps to its unsigned value,
// so '\xE9' becomes 0xE9.
ZipBytes BytesOf(const std::string& text)
{
    return ZipBytes(text.begin(), text.end());
}

ZipBytes DeflateRaw(const ZipBytes& data, int level, int strategy)
{
    z_stream s{};
    // Negative window bits make zlib leave out its own header and trailer, which is the form both
    // zip members and gzip bodies need.
    deflateInit2(&s, level, Z_DEFLATED, -MAX_WBITS, 9, strategy);
    // deflateBound needs the initialised stream, since the bound depends on its settings. With
    // that much room a single deflate call with Z_FINISH can write the whole stream, so there is
    // no loop.
    ZipBytes out(deflateBound(&s, static_cast<uLong>(data.size())) + 16);
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

ZipBytes BuildZip(const ZipTestArchive& archive)
{
    ZipBytes out(archive.prefix, 0x00);
    // An entry's field values after overrides, kept because the central directory repeats them
    // once all the data are written.
    struct Placed
    {
        std::uint32_t offset, crc, csize, usize;
        std::uint64_t usize64;
        std::uint16_t method, flags, disk;
        std::uint8_t version, versionHigh;
    };
    std::vector<Placed> placed;
    for (const ZipTestEntry& e : archive.entries)
    {
        // Replacement bytes win over both packing choices. The CRC and uncompressed size below
        // still come from `data`, while the compressed size comes from the bytes really written.
        const ZipBytes packed =
            e.storedData ? *e.storedData : (e.deflate ? DeflateRaw(e.data) : e.data);
        Placed p{};
        // Taken before the header is appended. With a prefix of 10, the first entry is at 10; if
        // it has a 5-byte name and 20 stored bytes and the archive is not zip64, the second is at
        // 10 + 30 + 5 + 20 = 65.
        p.offset = e.localHeaderOffset.value_or(static_cast<std::uint32_t>(out.size()));
        p.crc = e.crc.value_or(Crc(e.data));
        p.csize = e.compressedSize.value_or(static_cast<std::uint32_t>(packed.size()));
        p.usize = e.uncompressedSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        p.method = e.method.value_or(e.deflate ? 8 : 0);
        p.flags = e.flags.value_or(0);
        p.disk = e.diskStart.value_or(0);
        // Falls back to the value already overridden, so `uncompressedSize` alone also reaches the
        // zip64 fields.
        p.usize64 = e.zip64UncompressedSize.value_or(p.usize);
        // The version is ten times the format version: 45 for zip64, 20 for deflate, 10 for plain
        // storage.
        p.version = e.versionNeeded.value_or(archive.zip64 ? 45 : (e.deflate ? 20 : 10));
        p.versionHigh = e.versionNeededHigh.value_or(0);
        Put32(out, 0x04034B50u);
        out.push_back(p.version);
        out.push_back(p.versionHigh);
        Put16(out, p.flags);
        Put16(out, p.method);
        Put16(out, 0);    // time
        // Day 1 plus month 1 shifted left by 5 gives 33, or 0x21; the year bits are zero and count
        // from 1980, so this is 1 January 1980, a valid date.
        Put16(out, 0x21); // date
        Put32(out, p.crc);
        Put32(out, archive.zip64 ? 0xFFFFFFFFu : p.csize);
        Put32(out, archive.zip64 ? 0xFFFFFFFFu : p.usize);
        Put16(out, static_cast<std::uint32_t>(e.name.size()));
        // The extra field takes 2 bytes of id, 2 of length and 16 for the two sizes: 20 in all. It
        // must match what is written after the name.
        Put16(out, archive.zip64 ? 20 : 0);
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (archive.zip64)
        {
            Put16(out, 1);
            Put16(out, 16);
            Put64(out, p.usize64);
            Put64(out, p.csize);
        }
        Append(out, packed);
        placed.push_back(p);
    }
    const auto directoryStart = static_cast<std::uint32_t>(out.size());
    // The first pass pushed one Placed for each entry in the same order, so one index serves both
    // vectors.
    for (std::size_t i = 0; i < archive.entries.size(); ++i)
    {
        const ZipTestEntry& e = archive.entries[i];
        const Placed& p = placed[i];
        Put32(out, 0x02014B50u);
        out.push_back(20);
        out.push_back(3);
        out.push_back(p.version);
        out.push_back(p.versionHigh);
        Put16(out, p.flags);
        Put16(out, p.method);
        Put16(out, 0);
        Put16(out, 0x21);
        Put32(out, p.crc);
        Put32(out, archive.zip64 ? 0xFFFFFFFFu : p.csize);
        Put32(out, archive.zip64 ? 0xFFFFFFFFu : p.usize);
        Put16(out, e.nameLength.value_or(static_cast<std::uint16_t>(e.name.size())));
        // Eight more than in the local header, because the directory's zip64 field also holds the
        // offset: 4 + 24 = 28.
        Put16(out, archive.zip64 ? 28 : 0); // extra
        Put16(out, 0);                      // comment
        Put16(out, p.disk);
        Put16(out, 0);
        Put32(out, 0);
        Put32(out, archive.zip64 ? 0xFFFFFFFFu : p.offset);
        out.insert(out.end(), e.name.begin(), e.name.end());
        if (archive.zip64)
        {
            Put16(out, 1);
            Put16(out, 24);
            Put64(out, p.usize64);
            Put64(out, p.csize);
            Put64(out, p.offset);
        }
    }
    // Measured before an end record is appended, so that it covers the directory headers alone.
    const auto directorySize = static_cast<std::uint32_t>(out.size() - directoryStart);
    const auto count = static_cast<std::uint16_t>(archive.entries.size());
    if (archive.zip64)
    {
        const std::uint64_t recordAt = out.size();
        Put32(out, 0x06064B50u);
        // The record's length without its signature and this field: 2 + 2 + 4 + 4 + four times 8 =
        // 44.
        Put64(out, 44);
        Put16(out, 45);
        Put16(out, 45);
        // In a zip64 archive the disk, count, size and offset overrides land in this record; the
        // plain end record below keeps its fixed all-ones values.
        Put32(out, archive.thisDisk.value_or(0));
        Put32(out, archive.directoryDisk.value_or(0));
        Put64(out, archive.entriesThisDisk.value_or(count));
        Put64(out, archive.entriesTotal.value_or(count));
        Put64(out, archive.directorySize.value_or(directorySize));
        Put64(out, archive.directoryOffset.value_or(directoryStart));
        if (archive.zip64Locator)
        {
            Put32(out, 0x07064B50u);
            Put32(out, 0);
            // The locator points at the zip64 end record by its place in the whole output, prefix
            // included.
            Put64(out, recordAt);
            Put32(out, 1);
        }
        Put32(out, 0x06054B50u);
        Put16(out, 0xFFFF);
        Put16(out, 0xFFFF);
        Put16(out, 0xFFFF);
        Put16(out, 0xFFFF);
        Put32(out, 0xFFFFFFFFu);
        Put32(out, 0xFFFFFFFFu);
        Put16(out, static_cast<std::uint32_t>(archive.comment.size()));
        out.insert(out.end(), archive.comment.begin(), archive.comment.end());
        out.insert(out.end(), archive.trailingJunk, 0x55);
        return out;
    }
    Put32(out, 0x06054B50u);
    Put16(out, archive.thisDisk.value_or(0));
    Put16(out, archive.directoryDisk.value_or(0));
    Put16(out, archive.entriesThisDisk.value_or(count));
    Put16(out, archive.entriesTotal.value_or(count));
    Put32(out, archive.directorySize.value_or(directorySize));
    Put32(out, archive.directoryOffset.value_or(directoryStart));
    Put16(out, static_cast<std::uint32_t>(archive.comment.size()));
    out.insert(out.end(), archive.comment.begin(), archive.comment.end());
    out.insert(out.end(), archive.trailingJunk, 0x55);
    return out;
}

ZipBytes BuildGzip(const GzipTestFile& file)
{
    // The fixed ten-byte header. Byte 3, the flags, stays zero until the optional fields have been
    // written and their bits are known.
    ZipBytes out = {0x1F, 0x8B, file.method, 0, 0, 0, 0, 0, 0, 3};
    std::uint8_t flags = 0;
    // The optional fields must come in this order: extra, name, comment, header CRC. A gzip reader
    // finds them by position, not by the order of the flag bits.
    if (file.extra)
    {
        flags |= 4;
        Put16(out, static_cast<std::uint32_t>(file.extra->size()));
        Append(out, *file.extra);
    }
    if (file.name)
    {
        flags |= 8;
        out.insert(out.end(), file.name->begin(), file.name->end());
        out.push_back(0);
    }
    if (file.comment)
    {
        flags |= 16;
        out.insert(out.end(), file.comment->begin(), file.comment->end());
        out.push_back(0);
    }
    if (file.headerCrc)
    {
        flags |= 2;
        // These two bytes are zero whatever the header holds.
        Put16(out, 0);
    }
    out[3] = flags;
    Append(out, DeflateRaw(file.data));
    // The trailer describes the data before compression: CRC first, then size.
    Put32(out, file.trailerCrc.value_or(Crc(file.data)));
    Put32(out, file.trailerSize.value_or(static_cast<std::uint32_t>(file.data.size())));
    return out;
}

bool WriteBytes(const std::string& path, const ZipBytes& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
    {
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its own failure
    // counts too, as buffered bytes may only reach the disk then.
    return std::fclose(f) == 0 && ok;
}
