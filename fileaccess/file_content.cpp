/*
 * Keeps one member's bytes in a reusable buffer and tracks within it a range, an offset and a
 * length, which is what the CRC32 and MD5 methods read. ReAllocate resets the range to the whole
 * content, SetRange narrows it by content format, and Normalise then skips headers, cuts the
 * content or rewrites the bytes, so each step builds on the state the one before left. Offset plus
 * length stays within the content size, and the content size within the capacity. Follow and
 * FollowDecoded apply the same buffer rules to a bare capacity number, without a buffer.
 */
#include "fileaccess/file_content.h"

#include "fileaccess/crc32.h"
#include "fileaccess/dms.h"
#include "fileaccess/md5.h"
#include "fileaccess/msa.h"
#include "platform/current_run.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

namespace
{

constexpr std::size_t s_modSkip = 1080;
constexpr std::size_t s_smdHeader = 512;
constexpr std::size_t s_smdBlock = 16384;

ContentFormat FormatFromNumber(std::int32_t imageNumber)
{
    // A number outside 0 to 5, such as -1 or 6, falls back to Raw instead of being cast.
    if (imageNumber >= 0 && imageNumber <= 5)
    {
        return static_cast<ContentFormat>(imageNumber);
    }
    return ContentFormat::Raw;
}

std::uint32_t BigEndian16(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
}

} // namespace

FileContent::FileContent(std::int32_t imageNumber) : m_format(FormatFromNumber(imageNumber)) {}

std::unique_ptr<FileContent> FileContent::Create(std::int32_t imageNumber)
{
    std::unique_ptr<FileContent> content(new (std::nothrow) FileContent(imageNumber));
    if (!content)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(sizeof(FileContent)));
    }
    return content;
}

FileContent::~FileContent()
{
    // Detached first, so that the release below is not reported to the log as a request for 0
    // bytes.
    m_allocationLog = nullptr;
    ReAllocate(0);
}

bool FileContent::Accepts(const char* /*text*/) const
{
    return true;
}

std::uint32_t FileContent::Crc32(std::uint32_t initial) const
{
    // An empty range returns the running value unchanged and never forms a pointer from a missing
    // buffer.
    return m_rangeLength == 0 ? initial : Crc32Update(RangeStart(), m_rangeLength, initial);
}

void FileContent::Md5(std::uint8_t digest[16]) const
{
    // Gives the digest of an empty range a non-null pointer to pass; with length 0 its value does
    // not matter.
    static const std::uint8_t s_nothing = 0;
    Md5Digest(m_rangeLength == 0 ? &s_nothing : RangeStart(), m_rangeLength, digest);
}

std::size_t FileContent::RangeLength() const
{
    return m_rangeLength;
}

namespace
{
// Whether a buffer of `capacity` bytes is kept for a request of n bytes: it is large enough and
// not beyond the run's memory limit.
bool KeepsBuffer(std::size_t capacity, std::size_t n)
{
    const std::size_t limit = CurrentRun().options->memoryLimit;
    // The limit is tested against the capacity, not the request: with a limit of 1000, a buffer of
    // 4000 is given up even when only 10 bytes are asked for. A request that itself exceeds the
    // limit therefore gets a new buffer each time.
    return n != 0 && n <= capacity && (limit == 0 || capacity <= limit);
}

void LogReplacement(std::size_t n)
{
    LogLine(kLogDetail, "ReAllocate() %u bytes",
            static_cast<unsigned>(std::min<std::size_t>(n, 0xFFFFFFFFu)));
}
} // namespace

void FileContent::Follow(std::size_t& capacity, std::size_t n)
{
    // Must use the same test as ReAllocate, or the replayed log would differ. From capacity 1000,
    // a request for 400 leaves 1000, while one for 2000 makes it 2000 and logs a replacement.
    if (!KeepsBuffer(capacity, n))
    {
        capacity = n;
        if (n > 0)
        {
            LogReplacement(n);
        }
    }
}

void FileContent::FollowDecoded(std::size_t& capacity, std::size_t size)
{
    // Mirrors DecodeDiskImage, which takes over the decoded buffer only when the image exceeds the
    // capacity.
    capacity = std::max(capacity, size);
}

std::uint8_t* FileContent::ReAllocate(std::size_t n)
{
    if (m_allocationLog != nullptr)
    {
        m_allocationLog->Asked(n);
    }
    if (!KeepsBuffer(m_capacity, n))
    {
        // The old buffer is freed before the new one is allocated, so the two never take memory
        // together. The earlier content is lost even if the allocation then fails.
        m_buffer.reset();
        m_capacity = 0;
        if (n > 0)
        {
            m_buffer.reset(new (std::nothrow) std::uint8_t[n]);
            if (m_buffer)
            {
                m_capacity = n;
                if (m_allocationLog == nullptr)
                {
                    LogReplacement(n);
                }
            }
            else
            {
                // The message counts in 32 bits; larger requests show the largest count.
                ReportMessage(kMsgOutOfMemory,
                              static_cast<unsigned>(std::min<std::size_t>(n, 0xFFFFFFFFu)));
            }
        }
    }
    // The bytes are not cleared: a kept buffer still holds what was there before, and a new one is
    // uninitialised until the caller fills it.
    m_contentSize = m_buffer ? n : 0;
    m_rangeOffset = 0;
    m_rangeLength = m_contentSize;
    return m_buffer.get();
}

bool FileContent::FormatTest() const
{
    const std::uint8_t* b = m_buffer.get();
    switch (m_format)
    {
    case ContentFormat::ZMachine:
        // The minimum of 68 bytes covers the highest index tested, 67, and also lets SetRange read
        // the word at offset 26.
        return m_contentSize >= 68 &&
               ((b[65] == 0xAA && b[66] == 0x80) || (b[66] == 0x65 && b[67] == 0xAA));
    case ContentFormat::Mod:
        return m_contentSize < 4 || std::memcmp(b, "PP20", 4) != 0;
    default:
        return true;
    }
}

void FileContent::SetRange(std::size_t& size)
{
    // Starts again from the whole content, so calling this after Normalise would undo a skipped
    // header.
    m_rangeOffset = 0;
    m_rangeLength = m_contentSize;
    if (m_format == ContentFormat::ZMachine && FormatTest())
    {
        const std::uint8_t* b = m_buffer.get();
        const std::uint32_t version = b[0];
        const std::size_t words = BigEndian16(b + 26);
        if (words != 0 && version != 0 && version < 9)
        {
            // The stored length counts units whose size depends on the version: version 5 with
            // 0x8000 units gives 32768 * 4 = 131072 bytes, capped at the content size.
            const std::size_t unit = version <= 3 ? 2 : version <= 5 ? 4 : 8;
            m_rangeLength = std::min(words * unit, m_contentSize);
        }
    }
    else if (m_format == ContentFormat::Mod && FormatTest() && m_contentSize > s_modSkip + 4)
    {
        // The song title, sample names and order list are left out.
        m_rangeOffset = s_modSkip;
        m_rangeLength = m_contentSize - s_modSkip;
    }
    size = m_rangeLength;
}

void FileContent::SkipHeader(std::size_t h)
{
    const std::size_t offset = std::min(m_rangeOffset + h, m_contentSize);
    // The range's end stays where it was: offset 0 and length 1536 become 512 and 1024 for h =
    // 512. A range no longer than h becomes empty instead of wrapping below zero.
    m_rangeLength = m_rangeLength > h ? m_rangeLength - h : 0;
    m_rangeLength = std::min(m_rangeLength, m_contentSize - offset);
    m_rangeOffset = offset;
}

void FileContent::CutContent(std::size_t size)
{
    m_contentSize = size;
    m_rangeOffset = std::min(m_rangeOffset, size);
    // The range is made to run to the new end, whatever its length was; size must not exceed the
    // current content size.
    m_rangeLength = size - m_rangeOffset;
}

void FileContent::Normalise(std::int32_t compatibility, NormalisationType type)
{
    if (compatibility == static_cast<std::int32_t>(Compatibility::ClrMame) || !m_buffer)
    {
        return;
    }
    if (compatibility == static_cast<std::int32_t>(Compatibility::Karvo) && DecodeDiskImage())
    {
        return;
    }
    NormaliseByType(type);
}

bool FileContent::DecodeDiskImage()
{
    const std::uint8_t* b = m_buffer.get();
    // Passed by reference to the decoder, which replaces the packed size with the image size.
    std::size_t size = m_contentSize;
    std::unique_ptr<std::uint8_t[]> image;
    if (size >= 4 && std::memcmp(b, "DMS!", 4) == 0)
    {
        image = DecodeDms(b, size);
    }
    else if (size >= 2 && b[0] == 0x0E && b[1] == 0x0F)
    {
        image = DecodeMsa(b, size);
    }
    else
    {
        return false;
    }
    if (!image)
    {
        // Not decodable: the archive's own bytes are checksummed.
        return true;
    }
    if (m_allocationLog != nullptr)
    {
        m_allocationLog->Decoded(size);
    }
    // An image that fits is copied, so the larger buffer stays available for later members.
    // Otherwise the decoder's buffer is taken over, without consulting the memory limit.
    if (size > m_capacity)
    {
        m_buffer = std::move(image);
        m_capacity = size;
    }
    else if (size > 0)
    {
        std::memcpy(m_buffer.get(), image.get(), size);
    }
    m_contentSize = size;
    m_rangeOffset = 0;
    m_rangeLength = size;
    return true;
}

void FileContent::NormaliseByType(NormalisationType type)
{
    std::uint8_t* b = m_buffer.get();
    const std::size_t size = m_contentSize;
    switch (type)
    {
    case NormalisationType::Genesis:
        NormaliseGenesis();
        break;
    case NormalisationType::Snes:
        NormaliseSnes();
        break;
    case NormalisationType::Nes:
        if (size >= 16 && b[0] == 'N' && b[1] == 'E' && b[2] == 'S')
        {
            SkipHeader(16);
        }
        break;
    case NormalisationType::Lynx:
        if (size > 64)
        {
            SkipHeader(64);
        }
        break;
    case NormalisationType::Atari7800:
        // The header's own fields are cleared; the range stays the whole content.
        if (size > 128 && std::memcmp(b + 1, "ATARI7800", 9) == 0)
        {
            std::memset(b + 11, 0, 32);
        }
        break;
    case NormalisationType::MasterSystem:
        if (m_rangeLength > 512 && b[1] == 1 &&
            (b[0] == 1 || b[0] == 2 || b[0] == 16 || b[0] == 32))
        {
            SkipHeader(512);
        }
        break;
    case NormalisationType::CopierHeader:
        // For example, 33280 bytes are 32 * 1024 + 512, which leaves 32768 after the skip.
        if (size > 512 && size % 1024 == 512)
        {
            SkipHeader(512);
        }
        break;
    case NormalisationType::Psid:
        if (size >= 8 && std::memcmp(b, "PSID", 4) == 0)
        {
            const std::size_t dataOffset = BigEndian16(b + 6);
            // An offset beyond the content leaves the range alone; one equal to the size makes it
            // empty.
            if (dataOffset <= size)
            {
                m_rangeOffset = dataOffset;
                m_rangeLength = size - dataOffset;
            }
        }
        break;
    case NormalisationType::None:
    case NormalisationType::AmigaDms:
    default:
        break;
    }
}

void FileContent::NormaliseGenesis()
{
    const std::uint8_t* b = m_buffer.get();
    const std::size_t size = m_contentSize;
    // 8833 is the highest index read below, so shorter content is left as it is.
    if (size <= 8833)
    {
        return;
    }
    const bool linear = std::memcmp(b + 256, "SEGA", 4) == 0;
    // The offsets follow from the block layout: output byte 256 comes from 512 + 8192 + 128 =
    // 8832, and byte 257 from 512 + 128 = 640. Content already showing "SEGA" at 256 is never
    // de-interleaved, whatever its size.
    if (!linear)
    {
        // "SEGA" at offset 256 of the first block, as it lies after interleaving.
        const bool interleavedSega =
            b[8832] == 'S' && b[640] == 'E' && b[8833] == 'G' && b[641] == 'A';
        const bool smdHeader = b[8] == 0xAA && b[9] == 0xBB;
        if (interleavedSega || smdHeader || size % 1024 == 512)
        {
            // Has to run before the cut, since it counts blocks from a content size that still
            // includes the 512 header bytes. The cut then drops the 512 leftover bytes at the end.
            DeinterleaveSmd();
            CutContent(size - s_smdHeader);
            return;
        }
    }
    if (size > s_smdBlock)
    {
        // Rounds down to whole blocks: 40000 bytes become 32768.
        CutContent(size / s_smdBlock * s_smdBlock);
    }
}

void FileContent::DeinterleaveSmd()
{
    // Each 16 KiB block holds the odd bytes in its first half and the even bytes in its
    // second half. A block's output lies 512 bytes before its input, so working block by
    // block in file order never overwrites unread input.
    std::array<std::uint8_t, s_smdBlock> scratch;
    std::uint8_t* b = m_buffer.get();
    // The subtraction cannot wrap, because NormaliseGenesis only comes here with more than 8833
    // bytes.
    const std::size_t blocks = (m_contentSize - s_smdHeader) / s_smdBlock;
    constexpr std::size_t half = s_smdBlock / 2;
    for (std::size_t i = 0; i < blocks; ++i)
    {
        const std::uint8_t* block = b + s_smdHeader + s_smdBlock * i;
        for (std::size_t j = 0; j < half; ++j)
        {
            // The block is assembled in scratch because its output overlaps its own input.
            scratch[2 * j] = block[half + j];
            scratch[2 * j + 1] = block[j];
        }
        std::memcpy(b + s_smdBlock * i, scratch.data(), s_smdBlock);
    }
    // A trailing part shorter than a block cannot be de-interleaved; it follows the converted
    // blocks as it stands in the file, so the range holds no byte twice and none of the tail is
    // lost.
    const std::size_t converted = blocks * s_smdBlock;
    // Source and target overlap when the tail exceeds 512 bytes, hence memmove. With 20000 bytes
    // there is one block, and 3104 bytes move from 16896 to 16384.
    std::memmove(b + converted, b + s_smdHeader + converted,
                 m_contentSize - s_smdHeader - converted);
}

void FileContent::NormaliseSnes()
{
    const std::uint8_t* b = m_buffer.get();
    if (m_contentSize <= 512)
    {
        return;
    }
    const bool copierId = b[8] == 0xAA && b[9] == 0xBB;
    const bool fdHeader =
        (b[5] == 0x82 || b[5] == 0x83) && (b[4] == 0xFD || b[4] == 0x47 || b[4] == 0x77);
    // Either signature is enough on its own; without one, the length decides: 524800 is 512 over a
    // multiple of 1024, so 524288 remain.
    if (copierId || fdHeader || m_rangeLength % 1024 != 0)
    {
        SkipHeader(512);
    }
}
