#pragma once

// The zip reader's rules for a deflated member, computed with zlib's stream inflate: the
// reference the tests and the zip fuzz target hold the reader's own inflater to.
//
// The member's `compressedSize` bytes are taken in input chunks of 256 KiB, the last one with one
// zero byte after it (a stream whose last code lies in the bits after its data ends there). The
// member is sound when its stream ends within the last chunk (or that zero byte) and gives
// exactly `declared` bytes; data that run past the end of the file (`available` bytes there),
// a stream that is cut short or damaged, more or less than the declared size, and more than a
// chunk of other bytes behind the stream's end make it damaged.

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zipref
{

inline constexpr std::size_t kInputChunk = 256 * 1024;

// True when the member is sound; `out` then holds its data. `message`, when given, receives
// zlib's explanation of a damaged stream (nullptr when zlib gave none).
inline bool InflateMember(const unsigned char* data, std::size_t available,
                          std::uint64_t compressedSize, std::uint64_t declared,
                          std::vector<unsigned char>& out, const char** message = nullptr)
{
    if (message != nullptr)
    {
        *message = nullptr;
    }
    out.assign(static_cast<std::size_t>(declared), 0);
    if (compressedSize == 0 || compressedSize > available)
    {
        return false;
    }
    z_stream stream{};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
    {
        return false;
    }
    unsigned char spare = 0;
    std::vector<unsigned char> chunk;
    bool sound = false;
    for (std::uint64_t at = 0; at < compressedSize;)
    {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(compressedSize - at, kInputChunk));
        const bool last = at + size == compressedSize;
        chunk.assign(data + at, data + at + size);
        if (last)
        {
            chunk.push_back(0);
        }
        stream.next_in = chunk.data();
        stream.avail_in = static_cast<uInt>(chunk.size());
        int result = Z_OK;
        do
        {
            // Output space up to the declared size, then a spare byte: a byte there is one
            // more than declared.
            const bool full = stream.total_out == declared;
            stream.next_out = full ? &spare : out.data() + stream.total_out;
            stream.avail_out = full ? 1u
                                    : static_cast<uInt>(std::min<std::uint64_t>(
                                          declared - stream.total_out, std::uint64_t(1) << 20));
            const uInt before = stream.avail_out;
            result = inflate(&stream, Z_NO_FLUSH);
            if (full && stream.avail_out != before)
            {
                result = Z_DATA_ERROR;
            }
        } while (result == Z_OK && (stream.avail_in != 0 || stream.avail_out == 0));
        if (result == Z_STREAM_END)
        {
            sound = last && stream.total_out == declared;
            break;
        }
        if ((result != Z_OK && result != Z_BUF_ERROR) ||
            (result == Z_BUF_ERROR && stream.avail_in != 0))
        {
            if (message != nullptr)
            {
                *message = stream.msg;
            }
            break;
        }
        at += size;
    }
    inflateEnd(&stream);
    return sound;
}

} // namespace zipref
