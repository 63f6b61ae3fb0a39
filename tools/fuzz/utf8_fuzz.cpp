// Fuzz target for the UTF-8 check of database texts: its answer must be that of the
// byte-at-a-time check, for the input as it is and moved by 1 to 63 bytes of ASCII (the first
// byte says how many), so that every byte of it falls at every position of a 64-byte block.

#include "core/text_encoding.h"
#include "tests/support/utf8_reference.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (IsValidUtf8(text) != utf8ref::IsValidUtf8(text))
        std::abort();
    if (size == 0)
        return 0;
    const std::string moved = std::string(data[0] % 64, 'x') + std::string(text);
    if (IsValidUtf8(moved) != utf8ref::IsValidUtf8(moved))
        std::abort();
    return 0;
}
