// Fuzz target of the RAR reader: the input is written to a file, listed, and each of its first
// members is extracted (in a solid archive that decodes every member before it).

#include "fileaccess/rar_reader.h"
#include "tools/fuzz/fuzz_input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const FuzzInputFile s_file("rar");
    if (!s_file.Write({}, data, size))
    {
        return 0;
    }
    const char* path = s_file.Path();

    std::size_t length = 0;
    RarList list = ListRar(path, &length);
    std::set<std::string> seen;
    int tried = 0;
    for (const RarEntry* e = list.get(); e != nullptr && tried < 6; e = e->next, ++tried)
    {
        // Extraction finds the first member of a name: only that one's size must come back.
        const bool first = seen.insert(RarMatchName(e->name.c_str())).second;
        // Claimed sizes can be anything: keep the buffer small (and not cleared, which would
        // cost more than the decoding), a short one must just fail.
        const std::size_t capacity = e->unpackedSize <= (1u << 20) ? e->unpackedSize : 4096;
        const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[capacity + 1]);
        std::uint32_t got = 0;
        if (ExtractRar(buffer.get(), capacity, got, e->name.c_str(), path) && first &&
            got != e->unpackedSize)
        {
            std::abort();
        }
    }
    std::uint8_t small[16];
    std::uint32_t got = 0;
    static_cast<void>(ExtractRar(small, sizeof small, got, "no such member", path));
    return 0;
}
