// The file headers of a RAR 5 archive: every block after the signature is a header (CRC32, size,
// type, flags, optional extra and data areas); file headers carry the unpacked size, the data
// CRC32 when stored, the compression information and extra records (encryption, hash, version,
// redirection, owner). Service headers (comment, quick open, recovery) are stepped over. Only
// headers are read; data areas are skipped by their stated sizes.

#include "fileaccess/archive_directory.h"
#include "fileaccess/byte_cursor.h"
#include "fileaccess/crc32.h"

#include <cstring>

namespace
{

constexpr unsigned char s_signature[8] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
constexpr std::uint64_t s_maxHeaderSize = 2 * 1024 * 1024; // the format's own limit

enum : std::uint64_t
{
    kMainHeader = 1,
    kFileHeader = 2,
    kServiceHeader = 3,
    kEncryptionHeader = 4,
    kEndHeader = 5,
};

// Header flags.
constexpr std::uint64_t s_hasExtra = 0x01;
constexpr std::uint64_t s_hasData = 0x02;
constexpr std::uint64_t s_skipIfUnknown = 0x04;
constexpr std::uint64_t s_splitBefore = 0x08;
constexpr std::uint64_t s_splitAfter = 0x10;

// Main header flags.
constexpr std::uint64_t s_volume = 0x01;
constexpr std::uint64_t s_volumeNumber = 0x02;

// File header flags.
constexpr std::uint64_t s_directory = 0x01;
constexpr std::uint64_t s_hasTime = 0x02;
constexpr std::uint64_t s_hasCrc = 0x04;
constexpr std::uint64_t s_sizeUnknown = 0x08;

// File extra record types.
enum : std::uint64_t
{
    kExtraEncryption = 1,
    kExtraHash = 2,
    kExtraVersion = 4,
    kExtraRedirection = 5,
    kExtraOwner = 6,
};

// Redirection types.
constexpr std::uint64_t s_hardLink = 4;
constexpr std::uint64_t s_fileCopy = 5;

// The RAR 5 header's fields over a byte cursor.
class FieldReader : public ByteCursor
{
public:
    using ByteCursor::ByteCursor;

    // A variable-length number: 7 bits per byte, lowest first, the top bit set on all but the
    // last byte; at most 10 bytes.
    std::uint64_t Number()
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 70; shift += 7)
        {
            if (Left() == 0)
            {
                Fail();
                return 0;
            }
            const std::uint8_t b = Byte();
            if (shift < 64)
            {
                value |= std::uint64_t(b & 0x7F) << shift;
            }
            if ((b & 0x80) == 0)
            {
                return value;
            }
        }
        Fail();
        return 0;
    }
};

// Reads the extra records of a file header into `entry`; false when they are inconsistent.
bool ReadFileExtra(FieldReader& extra, DirectoryEntry& entry)
{
    while (extra.Left() != 0)
    {
        const std::uint64_t size = extra.Number();
        const std::uint8_t* data = extra.Take(size);
        if (!extra.Ok() || data == nullptr)
        {
            return false;
        }
        FieldReader record(data, static_cast<std::size_t>(size));
        const std::uint64_t type = record.Number();
        switch (type)
        {
        case kExtraEncryption:
            entry.encrypted = true;
            break;
        case kExtraVersion:
        {
            static_cast<void>(record.Number()); // flags
            const std::uint64_t version = record.Number();
            if (version != 0)
            {
                // Older versions of a file are named as libarchive names them.
                entry.name += ';';
                entry.name += std::to_string(version);
            }
            break;
        }
        case kExtraRedirection:
        {
            const std::uint64_t redirection = record.Number();
            static_cast<void>(record.Number()); // flags
            const std::uint64_t length = record.Number();
            const std::uint8_t* target = record.Take(length);
            if (target == nullptr)
            {
                return false;
            }
            if (redirection == s_hardLink || redirection == s_fileCopy)
            {
                entry.type = DirectoryEntryType::Copy;
                entry.linkTarget.assign(reinterpret_cast<const char*>(target),
                                        static_cast<std::size_t>(length));
            }
            else
            {
                entry.type = DirectoryEntryType::Link;
            }
            break;
        }
        case kExtraOwner:
        {
            const std::uint64_t flags = record.Number();
            for (std::uint64_t bit : {1u, 2u})
            {
                if ((flags & bit) != 0 && record.Take(record.Number()) == nullptr)
                {
                    return false;
                }
            }
            break;
        }
        default:
            break; // hash, times, service data and unknown records
        }
        if (!record.Ok())
        {
            return false;
        }
    }
    return extra.Ok();
}

// Whether the compressed data at [start, start + size) are a chain of blocks that each fit in
// them: every block header (flags, check byte, a size of 1-3 bytes) checks out and its block
// ends inside the data, up to the block marked last. Decoders that trust a block's size read
// past the member (and libarchive 3.6 then asks for nearly 2^64 bytes).
bool BlocksFit(const InputFile& file, std::int64_t start, std::uint64_t size)
{
    std::uint64_t at = 0;
    while (true)
    {
        std::uint8_t head[5] = {};
        if (size - at < 3 || file.ReadAt(start + static_cast<std::int64_t>(at), head, 5) < 3)
        {
            return false;
        }
        const unsigned sizeBytes = ((head[0] >> 3) & 3u) + 1;
        if (sizeBytes > 3 || size - at < 2 + sizeBytes)
        {
            return false;
        }
        std::uint32_t blockSize = 0;
        for (unsigned i = 0; i < sizeBytes; ++i)
        {
            blockSize |= std::uint32_t(head[2 + i]) << (8 * i);
        }
        const std::uint8_t check = static_cast<std::uint8_t>(0x5A ^ head[0] ^ blockSize ^
                                                             (blockSize >> 8) ^ (blockSize >> 16));
        if (check != head[1])
        {
            return false;
        }
        at += 2 + sizeBytes;
        if (blockSize > size - at)
        {
            return false;
        }
        at += blockSize;
        if ((head[0] & 0x40) != 0)
        {
            return true;
        }
    }
}

} // namespace

ArchiveDirectory ReadRar5Directory(const InputFile& file)
{
    ArchiveDirectory directory;
    std::uint8_t signature[sizeof s_signature];
    if (file.ReadAt(0, signature, sizeof signature) != sizeof signature ||
        std::memcmp(signature, s_signature, sizeof s_signature) != 0)
    {
        directory.reason = "no RAR 5 signature";
        return directory;
    }
    const std::int64_t length = file.Length();
    std::int64_t pos = sizeof s_signature;
    std::vector<std::uint8_t> header;
    bool sawMain = false;
    bool splitFiles = false;
    while (true)
    {
        // CRC32 and then the header size: at most 4 + 3 bytes (the size is below 2 MiB).
        std::uint8_t lead[7];
        const std::size_t got = file.ReadAt(pos, lead, sizeof lead);
        if (got < 5)
        {
            // An archive may end without an end header; nothing may be left over but a few
            // bytes.
            if (got == 0 && sawMain)
            {
                break;
            }
            directory.reason = "header cut short";
            return directory;
        }
        FieldReader sizeField(lead + 4, got - 4);
        const std::uint64_t headerSize = sizeField.Number();
        if (!sizeField.Ok() || headerSize == 0 || headerSize > s_maxHeaderSize)
        {
            directory.reason = "bad header size";
            return directory;
        }
        const std::size_t sizeLength = got - 4 - sizeField.Left();
        const std::uint64_t crcBytes = sizeLength + headerSize;
        header.resize(static_cast<std::size_t>(crcBytes));
        if (file.ReadAt(pos + 4, header.data(), header.size()) != header.size())
        {
            directory.reason = "header past the end of the file";
            return directory;
        }
        const std::uint32_t storedCrc = std::uint32_t(lead[0]) | (std::uint32_t(lead[1]) << 8) |
                                        (std::uint32_t(lead[2]) << 16) |
                                        (std::uint32_t(lead[3]) << 24);
        if (Crc32Update(header.data(), header.size(), 0) != storedCrc)
        {
            directory.reason = "header CRC mismatch";
            return directory;
        }
        FieldReader r(header.data() + sizeLength, static_cast<std::size_t>(headerSize));
        const std::uint64_t type = r.Number();
        const std::uint64_t flags = r.Number();
        const std::uint64_t extraSize = (flags & s_hasExtra) != 0 ? r.Number() : 0;
        const std::uint64_t dataSize = (flags & s_hasData) != 0 ? r.Number() : 0;
        if (!r.Ok() || extraSize > r.Left())
        {
            directory.reason = "bad header fields";
            return directory;
        }
        // The extra area is the end of the header.
        const std::size_t bodyLength = r.Left() - static_cast<std::size_t>(extraSize);
        const std::uint8_t* body = r.Take(bodyLength);
        const std::uint8_t* extraData = r.Take(extraSize);
        FieldReader fields(body, bodyLength);
        FieldReader extra(extraData, static_cast<std::size_t>(extraSize));
        const std::int64_t next = pos + 4 + static_cast<std::int64_t>(crcBytes);
        if (dataSize > static_cast<std::uint64_t>(INT64_MAX) - static_cast<std::uint64_t>(next) ||
            next + static_cast<std::int64_t>(dataSize) > length)
        {
            directory.reason = "data area past the end of the file";
            if ((flags & s_splitAfter) != 0 || directory.multiVolume)
            {
                directory.result = DirectoryResult::Unsupported;
            }
            return directory;
        }
        if (!sawMain && type != kMainHeader && type != kEncryptionHeader)
        {
            directory.reason = "no main header";
            return directory;
        }
        if (type == kEndHeader)
        {
            break;
        }
        switch (type)
        {
        case kMainHeader:
        {
            const std::uint64_t archiveFlags = fields.Number();
            directory.multiVolume = (archiveFlags & s_volume) != 0;
            if ((archiveFlags & s_volumeNumber) != 0)
            {
                directory.volumeNumber = fields.Number();
            }
            sawMain = true;
            break;
        }
        case kEncryptionHeader:
            directory.result = DirectoryResult::Encrypted;
            directory.reason = "encrypted headers";
            return directory;
        case kFileHeader:
        {
            DirectoryEntry entry;
            const std::uint64_t fileFlags = fields.Number();
            entry.size = fields.Number();
            static_cast<void>(fields.Number()); // attributes
            if ((fileFlags & s_hasTime) != 0)
            {
                static_cast<void>(fields.U32());
            }
            if ((fileFlags & s_hasCrc) != 0)
            {
                entry.crc = fields.U32();
                entry.hasCrc = true;
            }
            const std::uint64_t compression = fields.Number();
            static_cast<void>(fields.Number()); // host system
            const std::uint64_t nameLength = fields.Number();
            const std::uint8_t* name = fields.Take(nameLength);
            if (!fields.Ok() || name == nullptr)
            {
                directory.reason = "damaged file header";
                return directory;
            }
            entry.name.assign(reinterpret_cast<const char*>(name),
                              static_cast<std::size_t>(nameLength));
            if ((fileFlags & s_directory) != 0)
            {
                entry.type = DirectoryEntryType::Folder;
                if (dataSize != 0)
                {
                    directory.reason = "a directory with data";
                    return directory;
                }
            }
            if (!ReadFileExtra(extra, entry))
            {
                directory.reason = "damaged extra record";
                return directory;
            }
            if (entry.encrypted)
            {
                entry.hasCrc = false; // stored values are keyed with the password
            }
            // Compression information: bits 0-5 the algorithm version (0 for RAR 5.0, 1 for
            // RAR 7), bit 6 solid, bits 7-9 the method (0 stored, 1-5), bits 10-14 the
            // dictionary as a power of two times 128 KiB; version 0 stops at 4 GiB.
            const unsigned version = static_cast<unsigned>(compression & 0x3F);
            const unsigned method = static_cast<unsigned>((compression >> 7) & 7);
            const unsigned dictionary = static_cast<unsigned>((compression >> 10) & 0x1F);
            if (version > 1 || method > 5 || (version == 0 && dictionary > 15))
            {
                entry.dataDamaged = true;
            }
            if (method != 0)
            {
                entry.decoderMemory = std::uint64_t(128 * 1024) << dictionary;
            }
            if ((fileFlags & s_sizeUnknown) != 0)
            {
                directory.result = DirectoryResult::Unsupported;
                directory.reason = "a file of unknown size";
                return directory;
            }
            if ((flags & (s_splitBefore | s_splitAfter)) != 0)
            {
                splitFiles = true;
            }
            else if (method != 0 && !entry.encrypted && entry.type == DirectoryEntryType::File &&
                     entry.size != 0)
            {
                entry.dataDamaged = entry.dataDamaged || !BlocksFit(file, next, dataSize);
            }
            directory.entries.push_back(std::move(entry));
            break;
        }
        case kServiceHeader:
            break;
        default:
            if ((flags & s_skipIfUnknown) == 0)
            {
                directory.reason = "unknown header type";
                return directory;
            }
            break;
        }
        pos = next + static_cast<std::int64_t>(dataSize);
    }
    if (splitFiles)
    {
        directory.result = DirectoryResult::Unsupported;
        directory.reason = "files split across volumes";
        return directory;
    }
    directory.result = DirectoryResult::Ok;
    return directory;
}
