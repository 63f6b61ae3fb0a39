// Fuzz target for the content range and normalisation. The first byte chooses the content
// format, the compatibility setting and the normalisation type; the rest is the member's
// content. The range must stay inside the content and the digests must be computable.

#include "fileaccess/file_content.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    const unsigned choice = data[0];
    FileContent content(static_cast<std::int32_t>(choice % 7)); // 6 behaves as 0
    const std::int32_t compatibility = static_cast<std::int32_t>((choice / 7) % 3);
    const auto type = static_cast<NormalisationType>((choice / 21) % 10);
    const std::size_t length = size - 1;
    // A larger earlier member first, so that stale bytes beyond the content exist.
    content.ReAllocate(length + 64);
    std::memset(content.Data(), 0xA5, length + 64);
    std::uint8_t* buffer = content.ReAllocate(length);
    if (length > 0)
    {
        std::memcpy(buffer, data + 1, length);
    }
    std::size_t recordSize = 0;
    content.SetRange(recordSize);
    content.Normalise(compatibility, type);
    if (content.ContentSize() > content.Capacity() ||
        content.RangeOffset() + content.RangeLength() > content.ContentSize())
    {
        std::abort();
    }
    std::uint8_t digest[16];
    (void)content.Crc32(0);
    content.Md5(digest);
    return 0;
}
