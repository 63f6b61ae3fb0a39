// Any bytes as a database text through the header reader and, when it finds a RomCenter dat,
// the RomCenter body reader; then the index pass must find every entry's files in place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dat_romcenter.h"
#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/loader.h"
#include "ui/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_quiet = [] {
        ResetSettings();
        Settings().iWarningLevel = -1;
        Settings().dwGlobalOpts |= OPT_AUTOMATIC;
        return true;
    }();
    (void)s_quiet;

    std::vector<char> text(data, data + size);
    text.push_back('\0');
    ClearHeader();
    if (krv_ReadHeader(text.data(), size) == static_cast<int>(HeaderKind::RomCenter))
    {
        const int count = krv_ReadRomCenterDat();
        if (count < 0 || static_cast<size_t>(count) != EntryArray().Size())
            __builtin_trap();
        if (krv_IndexData(0) != count)
            __builtin_trap();
    }
    (void)krv_FreeData(false);
    return 0;
}
