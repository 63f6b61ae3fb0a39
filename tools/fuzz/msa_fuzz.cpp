// Fuzz target for the MSA decoder: as it is, and with a valid signature and first track. The
// image never exceeds its 1048576-byte limit and the input must not change.

#include "fileaccess/msa.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

void Decode(const std::vector<std::uint8_t>& input)
{
    std::vector<std::uint8_t> copy = input;
    std::size_t size = copy.size();
    std::unique_ptr<std::uint8_t[]> image = DecodeMsa(copy.data(), size);
    if (copy != input || (image && size > 1048576))
    {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> input(data, data + size);
    Decode(input);
    if (size >= 10)
    {
        input[0] = 0x0E;
        input[1] = 0x0F;
        input[6] = 0;
        input[7] = 0;
        Decode(input);
    }
    return 0;
}
