// Fuzz target for the DMS decoder. Each input is decoded as it is, and once more with its
// header and track checksums made valid, so that the track decoders of every mode are reached.
// The image must stay within the buffer the header asks for, and the input must not change.

#include "fileaccess/dms.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

void Put16(std::uint8_t* p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

void Decode(const std::vector<std::uint8_t>& input)
{
    std::vector<std::uint8_t> copy = input;
    std::size_t size = copy.size();
    std::unique_ptr<std::uint8_t[]> image = DecodeDms(copy.data(), size);
    if (copy != input)
    {
        std::abort();
    }
    if (image)
    {
        std::size_t unpacked =
            (std::size_t{input[25]} << 16) | (std::size_t{input[26]} << 8) | input[27];
        if (unpacked == 0)
        {
            unpacked = 901120;
        }
        if (size > unpacked + 32000)
        {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> input(data, data + size);
    Decode(input);
    if (size < 56)
    {
        return 0;
    }
    std::memcpy(input.data(), "DMS!", 4);
    if (input[51] == 7)
    {
        input[51] = 1;
    }
    Put16(input.data() + 54, DmsCrc16(input.data() + 4, 50));
    for (std::size_t at = 56; input.size() - at >= 20;)
    {
        std::uint8_t* t = input.data() + at;
        t[0] = 'T';
        t[1] = 'R';
        std::size_t packed = (std::size_t{t[6]} << 8) | t[7];
        if (packed > input.size() - at - 20)
        {
            packed = input.size() - at - 20;
            Put16(t + 6, static_cast<unsigned>(packed));
        }
        Put16(t + 16, DmsCrc16(t + 20, packed));
        Put16(t + 18, DmsCrc16(t, 18));
        at += 20 + packed;
    }
    Decode(input);
    return 0;
}
