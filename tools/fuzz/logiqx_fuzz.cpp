// Any bytes as a Logiqx XML dat: header and body readers, then the index pass must find every
// entry's files in place. Inputs that do not look like XML are read as such all the same.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dat_logiqx.h"
#include "core/database.h"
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
    (void)IsLogiqxDat(std::string_view(text.data(), size));
    (void)krv_ReadLogiqxHeader(text.data(), size);
    const int count = krv_ReadLogiqxDat(text.data(), size);
    if (count < 0 || static_cast<size_t>(count) != EntryArray().Size())
        __builtin_trap();
    if (krv_IndexData(0) != count)
        __builtin_trap();
    (void)krv_FreeData(false);
    return 0;
}
