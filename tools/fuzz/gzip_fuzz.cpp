// Fuzz target for the gzip stream: the input, with the gzip magic put in front of it, is
// written to a file, listed and read.

#include "fileaccess/archive_stream.h"
#include "tools/fuzz/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

constexpr std::uint32_t s_maxMember = 1u << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The gzip magic in front, so that every input is read as a gzip file.
    static const FuzzInputFile s_input("gzip");
    if (!s_input.Write(std::string("\x1F\x8B", 2), data, size))
    {
        return 0;
    }
    auto stream = OpenArchive(s_input.Path(), 0);
    if (!stream)
    {
        return 0;
    }
    std::vector<std::uint8_t> buffer;
    for (int pass = 0; pass < 2; ++pass)
    {
        while (stream->NextMember())
        {
            // The check without a buffer: trailer-trusted (inflated in pieces) and before a read.
            std::uint32_t computed = 0;
            static_cast<void>(stream->CheckMember(pass == 0, computed));
            if (stream->memberSize <= s_maxMember)
            {
                // One byte more than the member, as a reused content buffer may have.
                buffer.assign(std::size_t(stream->memberSize) + 1, 0);
                static_cast<void>(stream->ReadMember(buffer.data(), buffer.size() - 1));
                static_cast<void>(stream->ReadMember(buffer.data(), buffer.size()));
            }
        }
        static_cast<void>(stream->Rewind());
    }
    return 0;
}
