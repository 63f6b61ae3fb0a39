// Fuzz target for the presence cache reader: the input after its first byte is the cache of a
// small loaded database; the first byte says whether that database carries MD5. After the read
// every entry's presence count must equal its number of present files.

#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/fuzz/fuzz_presence_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const fuzzhome::PresenceHome s_home("have_cache", ".db", true);
    if (size == 0)
        return 0;
    LoadedHeader().bHasMd5 = data[0] & 1;
    Settings().dwGlobalOpts = OPT_AUTOMATIC; // no message boxes
    if (!s_home.Write(std::string(), data + 1, size - 1))
        return 0;
    krv_ResetHave();
    (void)krv_ReadHaveList();
    (void)fuzzhome::CheckedPresence();
    return 0;
}
