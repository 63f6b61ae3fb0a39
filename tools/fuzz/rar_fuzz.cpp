// Fuzz target of the RAR reader: the input is written to a file, listed, and each of its first
// members is extracted (in a solid archive that decodes every member before it).

#include "fileaccess/rar_reader.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The scratch file, removed when the process ends.
struct Scratch
{
    std::string path;
    ~Scratch() { unlink(path.c_str()); }
};

const std::string& ScratchPath()
{
    static const Scratch scratch{
        []
        {
            const char* dir = std::getenv("TMPDIR");
            std::string pattern = std::string(dir != nullptr ? dir : "/tmp") + "/rar-fuzz-XXXXXX";
            std::vector<char> buffer(pattern.begin(), pattern.end());
            buffer.push_back('\0');
            const int fd = mkstemp(buffer.data());
            if (fd >= 0)
            {
                close(fd);
            }
            return std::string(buffer.data());
        }()};
    return scratch.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = ScratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    std::size_t length = 0;
    RarList list = ListRar(path.c_str(), &length);
    int tried = 0;
    for (const RarEntry* e = list.get(); e != nullptr && tried < 6; e = e->next, ++tried)
    {
        // Claimed sizes can be anything: keep the buffer small, a short one must just fail.
        const std::size_t capacity = e->unpackedSize <= (1u << 22) ? e->unpackedSize : 4096;
        std::vector<std::uint8_t> buffer(capacity);
        std::uint32_t got = 0;
        if (ExtractRar(buffer.data(), buffer.size(), got, e->name.c_str(), path.c_str()) &&
            got != e->unpackedSize)
        {
            std::abort();
        }
    }
    std::uint8_t small[16];
    std::uint32_t got = 0;
    static_cast<void>(ExtractRar(small, sizeof small, got, "no such member", path.c_str()));
    return 0;
}
