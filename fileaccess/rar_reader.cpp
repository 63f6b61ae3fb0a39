/*
 * Walks the chain of block headers in an archive, either to build a linked list of its members or
 * to unpack one of them into a caller's buffer. Both jobs first get past the marker and the main
 * header, then step from one file header to the next by passing each header's `nextPos` back in as
 * the new position. Extraction copies a stored target straight from the file and sends compressed
 * members through a single decoder that lives for the whole call, since a solid member builds on
 * the state left by earlier ones. The CRC comparison comes last and decides the result.
 */
#include "fileaccess/rar_reader.h"

#include "fileaccess/crc32.h"
#include "fileaccess/input_file.h"
#include "fileaccess/rar_decoder.h"
#include "fileaccess/rar_format.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/read_progress.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

using namespace rar;

namespace
{

// An archive opened past its main header.
struct RarArchive
{
    InputFile file;
    bool solid = false;
    std::int64_t firstBlock = 0;
};

// One file header, as far as the reader uses it.
struct FileHeader
{
    RarEntry entry;
    std::uint16_t flags = 0;
    std::int64_t dataPos = 0;
    // Greater than the position the header was read at, so the loops that follow it move forward.
    std::int64_t nextPos = 0;
    // A size of 4 GiB or more (RarEntry holds them cut to 0xFFFFFFFF): never extracted.
    bool beyond32Bits = false;
};

enum class HeaderResult
{
    File,
    None, // end of the archive, a damaged block or an old-style sub-block
};

// Opens `path` and reads the marker and the main header.
bool OpenRar(const char* path, RarArchive& archive)
{
    if (!archive.file.Open(path))
    {
        return false;
    }
    std::uint8_t marker[kMarkerSize];
    if (archive.file.ReadAt(0, marker, sizeof marker) != sizeof marker ||
        !std::equal(kMarker.begin(), kMarker.end(), marker))
    {
        return false;
    }
    std::uint8_t main[kMainHeadSize];
    if (archive.file.ReadAt(kMarkerSize, main, sizeof main) != sizeof main)
    {
        return false;
    }
    archive.solid = (Get16(main + 3) & kMainSolid) != 0;
    // The main header may be longer than the part read; the first block follows it.
    archive.firstBlock = kMarkerSize + Get16(main + 5);
    return true;
}

// Reads block headers from `pos` on until a file header; skips every other kind of block.
HeaderResult ReadFileHeader(const InputFile& file, std::int64_t pos, FileHeader& header)
{
    for (;;)
    {
        // Blocks other than file headers may be shorter than this, so a short read near the end of
        // the archive is no error in itself; `got` is checked before each group of fields is used.
        std::uint8_t raw[kFileHeadSize] = {};
        const std::size_t got = file.ReadAt(pos, raw, sizeof raw);
        if (got < kBlockHeadSize)
        {
            return HeaderResult::None;
        }
        const std::uint8_t type = raw[2];
        const std::uint16_t flags = Get16(raw + 3);
        const std::uint16_t headSize = Get16(raw + 5);
        // The stored size counts the seven common bytes too. Refusing less also rules out a zero
        // size, which would leave the walk on the same block.
        if (headSize < kBlockHeadSize)
        {
            return HeaderResult::None;
        }
        // A block at 20 with header size 45 and an added size of 1000 puts the next block at 1065.
        std::int64_t next = pos + headSize;
        if ((flags & kFlagAddedSize) != 0)
        {
            if (got < kFileHeadPackedSize + 4)
            {
                return HeaderResult::None;
            }
            next += Get32(raw + kFileHeadPackedSize);
        }
        if (next <= pos)
        {
            return HeaderResult::None;
        }
        // Must come before the general skip below, which would otherwise step over this block and
        // carry on.
        if (type == kBlockOldSub)
        {
            return HeaderResult::None;
        }
        if (type != kBlockFile)
        {
            pos = next;
            continue;
        }
        // A file header cut off by the end of the archive ends the listing.
        if (got < kFileHeadSize)
        {
            return HeaderResult::None;
        }
        RarEntry& e = header.entry;
        std::uint64_t packed = Get32(raw + kFileHeadPackedSize);
        std::uint64_t unpacked = Get32(raw + kFileHeadUnpackedSize);
        std::int64_t namePos = pos + static_cast<std::int64_t>(kFileHeadSize);
        // The high halves sit between the fixed part and the name, so the name starts 8 bytes
        // later. A low half of 0x10 with a high half of 1 gives 0x100000010.
        if ((flags & kFileLarge) != 0)
        {
            std::uint8_t high[kFileHeadHighSizes];
            if (file.ReadAt(namePos, high, sizeof high) != sizeof high)
            {
                return HeaderResult::None;
            }
            packed |= static_cast<std::uint64_t>(Get32(high)) << 32;
            unpacked |= static_cast<std::uint64_t>(Get32(high + 4)) << 32;
            namePos += static_cast<std::int64_t>(kFileHeadHighSizes);
            // `next` has counted only the low 32 bits so far and is worked out again. The limit is
            // found by subtracting from INT64_MAX, because adding a huge packed size first could
            // overflow the position.
            if ((flags & kFlagAddedSize) != 0)
            {
                // The next block lies beyond all of the file's data.
                if (packed > static_cast<std::uint64_t>(INT64_MAX - pos - headSize))
                {
                    return HeaderResult::None;
                }
                next = pos + headSize + static_cast<std::int64_t>(packed);
            }
        }
        constexpr std::uint64_t kMax32 = 0xFFFFFFFFu;
        e.nameSize = Get16(raw + kFileHeadNameSize);
        e.packedSize = static_cast<std::uint32_t>(std::min(packed, kMax32));
        e.unpackedSize = static_cast<std::uint32_t>(std::min(unpacked, kMax32));
        e.fullUnpackedSize = unpacked;
        // Taken from the uncut values: a size of exactly 0xFFFFFFFF still fits, yet in the entry
        // it looks the same as one that was cut.
        header.beyond32Bits = packed > kMax32 || unpacked > kMax32;
        e.hostSystem = raw[kFileHeadHostSystem];
        e.fileCrc = Get32(raw + kFileHeadCrc);
        e.fileTime = Get32(raw + kFileHeadTime);
        e.unpackVersion = raw[kFileHeadVersion];
        e.method = raw[kFileHeadMethod];
        e.attributes = Get32(raw + kFileHeadAttributes);
        char name[kMaxNameBytes];
        const std::size_t nameBytes = std::min<std::size_t>(e.nameSize, kMaxNameBytes);
        if (file.ReadAt(namePos, name, nameBytes) != nameBytes)
        {
            return HeaderResult::None;
        }
        // The bytes read carry no terminator of their own, so the search for a zero byte is
        // bounded by `nameBytes`.
        e.name.assign(name, strnlen(name, nameBytes));
        e.next = nullptr;
        header.flags = flags;
        header.dataPos = pos + headSize;
        header.nextPos = next;
        return HeaderResult::File;
    }
}

// Copies a stored member into `buffer`; false when fewer than `size` bytes could be read.
bool CopyStored(const InputFile& file, const FileHeader& header, std::uint8_t* buffer,
                std::uint32_t& size)
{
    const RarEntry& entry = header.entry;
    // The unpacked size bounds the write, as the caller has checked only that one against the
    // buffer. With 100 packed and 120 unpacked bytes, 100 are read and the result is false.
    const std::uint32_t count = std::min(entry.packedSize, entry.unpackedSize);
    ReadProgress progress(entry.unpackedSize);
    size = static_cast<std::uint32_t>(file.ReadAt(header.dataPos, buffer, count, progress));
    return size == entry.unpackedSize;
}

} // namespace

void FreeRarList(RarEntry* list)
{
    while (list != nullptr)
    {
        // The link has to be read before the entry that holds it is deleted.
        RarEntry* next = list->next;
        delete list;
        list = next;
    }
}

RarList ListRar(const char* path, std::size_t* length)
{
    std::size_t count = 0;
    RarList list;
    RarArchive archive;
    if (OpenRar(path, archive))
    {
        RarEntry* tail = nullptr;
        FileHeader header;
        std::int64_t pos = archive.firstBlock;
        while (ReadFileHeader(archive.file, pos, header) == HeaderResult::File)
        {
            // The move takes only the entry; `nextPos` lies outside it and is still good below. If
            // memory runs out, the entries gathered so far are returned with a matching count.
            auto* entry = new (std::nothrow) RarEntry(std::move(header.entry));
            if (entry == nullptr)
            {
                break;
            }
            if (tail == nullptr)
            {
                // Only the first entry is held by the smart pointer; the others hang on its chain
                // and are freed by the list's deleter.
                list.reset(entry);
            }
            else
            {
                tail->next = entry;
            }
            tail = entry;
            ++count;
            pos = header.nextPos;
        }
    }
    // Reached on failure as well, so an archive that cannot be opened reports 0.
    if (length != nullptr)
    {
        *length = count;
    }
    return list;
}

// Maps "Dir\a.txt", "dir/a.txt" and "dir_a.txt" all to "DIR_A.TXT"; bytes outside a-z and the two
// slashes stay as they are.
std::string RarMatchName(const char* name)
{
    std::string text(name, strnlen(name, kMaxCompareName));
    for (char& c : text)
    {
        if (c == '\\' || c == '/')
        {
            c = '_';
        }
        else if (c >= 'a' && c <= 'z')
        {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return text;
}

bool ExtractRar(std::uint8_t* buffer, std::size_t capacity, std::uint32_t& size, const char* name,
                const char* path)
{
    size = 0;
    RarArchive archive;
    if (!OpenRar(path, archive))
    {
        return false;
    }
    const std::string wanted = RarMatchName(name);
    std::unique_ptr<RarDecoder> decoder;
    FileHeader header;
    std::int64_t pos = archive.firstBlock;
    while (ReadFileHeader(archive.file, pos, header) == HeaderResult::File)
    {
        const RarEntry& entry = header.entry;
        // Advanced before the tests below, so that each `continue` goes on with the next block.
        pos = header.nextPos;
        const bool target = RarMatchName(entry.name.c_str()) == wanted;
        // Without the solid flag members do not depend on each other, so the rest are passed over
        // before their version or size is looked at.
        if (!target && !archive.solid)
        {
            continue;
        }
        // In a solid archive this also stops at a member ahead of the target, stored ones
        // included.
        if (entry.unpackVersion < kMinVersion || entry.unpackVersion > kMaxVersion ||
            header.beyond32Bits)
        {
            return false;
        }
        // Neither `CopyStored` nor the decoder is told the capacity, so this test is what keeps
        // them inside the buffer. Members ahead of the target write no output and need no such
        // test.
        if (target && entry.unpackedSize > capacity)
        {
            return false;
        }
        if (entry.method == kMethodStored)
        {
            if (!target)
            {
                continue; // a stored member adds nothing to the decoder's state
            }
            if (!CopyStored(archive.file, header, buffer, size))
            {
                return false;
            }
        }
        else
        {
            if (!decoder)
            {
                decoder.reset(new (std::nothrow) RarDecoder);
                if (!decoder || !decoder->Allocate())
                {
                    ReportMessage(kMsgOutOfMemory,
                                  static_cast<unsigned>(sizeof(RarDecoder) + kWindowSize));
                    return false;
                }
            }
            // Taken from the member's own header, not the archive's: a member without the flag
            // resets the decoder even in a solid archive.
            const bool solid = (header.flags & kFileSolid) != 0;
            ReadProgress progress(target ? entry.unpackedSize : 0);
            if (!decoder->DecodeMember(archive.file, header.dataPos, entry.packedSize,
                                       entry.unpackedSize, solid, target ? buffer : nullptr,
                                       &progress))
            {
                // A failure ahead of the target ends the extraction too, since later members would
                // continue from incomplete state.
                return false;
            }
            if (!target)
            {
                continue;
            }
            size = entry.unpackedSize;
        }
        // Only the target gets here, whether stored or decoded. The first match is final: on a
        // mismatch no later member of the same name is tried.
        return Crc32Update(buffer, entry.unpackedSize, 0) == entry.fileCrc;
    }
    return false;
}
