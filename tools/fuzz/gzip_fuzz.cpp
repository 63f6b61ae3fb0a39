// Fuzz target for the gzip stream: the input, with the gzip magic put in front of it, is
// written to a file, listed and read.

#include "fileaccess/archive_stream.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr std::uint32_t s_maxMember = 1u << 20;

// The input file, removed again when the process ends.
struct FuzzInputFile
{
    std::string path = "/tmp/karvo_gzip_fuzz_" + std::to_string(::getpid());
    ~FuzzInputFile() { ::unlink(path.c_str()); }
};

const std::string& InputPath()
{
    static const FuzzInputFile s_file;
    return s_file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::FILE* f = std::fopen(InputPath().c_str(), "wb");
    if (f == nullptr)
    {
        return 0;
    }
    const std::uint8_t magic[2] = {0x1F, 0x8B};
    bool ok = std::fwrite(magic, 1, 2, f) == 2 && std::fwrite(data, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
    {
        return 0;
    }
    auto stream = OpenArchive(InputPath().c_str(), 0);
    if (!stream)
    {
        return 0;
    }
    std::vector<std::uint8_t> buffer;
    for (int pass = 0; pass < 2; ++pass)
    {
        while (stream->NextMember())
        {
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
