/*
 * Turns an MSA disk image into its plain sectors. DecodeMsa checks the ten-byte header, works out
 * the image size from it, then walks the length-prefixed track records, copying a raw track and
 * handing a packed one to UnpackTrack. Both paths append at one shared count of bytes written,
 * bounded by the size the header gave.
 */
#include "fileaccess/msa.h"

#include "platform/message_codes.h"
#include "platform/messages.h"

#include <cstring>
#include <new>

namespace
{

constexpr std::size_t s_headerSize = 10;
constexpr std::uint64_t s_maxImageSize = 1048576;
constexpr std::size_t s_sectorSize = 512;
constexpr std::uint8_t s_runMark = 0xE5;

std::size_t BigEndian16(const std::uint8_t* p)
{
    return (static_cast<std::size_t>(p[0]) << 8) | p[1];
}

// Expands one run-length packed track record into out; false when a run passes the record's
// end or the image's end.
bool UnpackTrack(const std::uint8_t* in, std::size_t length, std::uint8_t* out, std::size_t room,
                 std::size_t& written)
{
    std::size_t i = 0;
    while (i < length)
    {
        const std::uint8_t b = in[i++];
        if (b != s_runMark)
        {
            if (written >= room)
            {
                return false;
            }
            out[written++] = b;
            continue;
        }
        // A run takes three bytes after the mark, a fill byte and a 16-bit count: E5 00 12 00
        // gives 4608 zero bytes. A literal E5 in a packed track therefore needs a run of its own,
        // E5 E5 00 01.
        if (length - i < 3)
        {
            return false;
        }
        const std::uint8_t fill = in[i];
        const std::size_t count = BigEndian16(in + i + 1);
        i += 3;
        // written never exceeds room, so the subtraction cannot wrap.
        if (count > room - written)
        {
            return false;
        }
        std::memset(out + written, fill, count);
        written += count;
    }
    return true;
}

} // namespace

std::unique_ptr<std::uint8_t[]> DecodeMsa(const std::uint8_t* data, std::size_t& size)
{
    if (data == nullptr || size < s_headerSize || data[0] != 0x0E || data[1] != 0x0F ||
        BigEndian16(data + 6) != 0)
    {
        return nullptr;
    }
    const std::uint64_t sectors = BigEndian16(data + 2);
    const std::uint64_t sides = BigEndian16(data + 4) + 1;
    const std::uint64_t tracks = BigEndian16(data + 8) + 1;
    // Sides and the last track are stored one too low: 1, 79 and 9 sectors give 2 * 80 * 9 * 512 =
    // 737280 bytes. The largest possible product stays below 2^58, so the limit is tested on the
    // true value.
    const std::uint64_t imageSize = sides * tracks * sectors * s_sectorSize;
    if (imageSize > s_maxImageSize)
    {
        return nullptr;
    }
    const std::size_t trackSize = static_cast<std::size_t>(sectors * s_sectorSize);
    const std::size_t room = static_cast<std::size_t>(imageSize);
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[room == 0 ? 1 : room]);
    if (!image)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(room));
        return nullptr;
    }
    std::size_t offset = s_headerSize;
    std::size_t written = 0;
    for (std::uint64_t record = 0; record < tracks * sides; ++record)
    {
        // offset stays at or below size throughout, which keeps both unsigned subtractions from
        // wrapping.
        if (size - offset < 2)
        {
            return nullptr;
        }
        const std::size_t length = BigEndian16(data + offset);
        offset += 2;
        if (length > size - offset)
        {
            return nullptr;
        }
        const std::uint8_t* in = data + offset;
        offset += length;
        if (length == trackSize)
        {
            // Stored as it is, even when it holds the run mark.
            if (length > room - written)
            {
                return nullptr;
            }
            std::memcpy(image.get() + written, in, length);
            written += length;
        }
        else if (!UnpackTrack(in, length, image.get(), room, written))
        {
            return nullptr;
        }
    }
    size = written;
    return image;
}
