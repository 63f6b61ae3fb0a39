#pragma once

// Shared by the fuzz targets of the dat readers: settings and a run that keep the readers quiet
// (no log file, no message boxes), the input as a NUL-terminated database text, and the check that
// every entry a body reader counted went into the entry array with its files in place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/database.h"
#include "core/loader.h"
#include "tools/fuzz/fuzz_quiet_run.h"
#include "ui/settings.h"

namespace datfuzz
{

// The input as the readers take it: the bytes followed by a NUL. Starts every input from the
// same quiet settings and an empty header; the first call opens the quiet run every later
// reading of the process is in.
inline std::vector<char> Text(const std::uint8_t* data, std::size_t size)
{
    static const bool s_quiet = []
    {
        ResetSettings();
        Settings().iWarningLevel = -1;
        Settings().dwGlobalOpts |= OPT_AUTOMATIC;
        return true;
    }();
    (void)s_quiet;
    static const fuzzrun::QuietRun s_run;
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    ClearHeader();
    return text;
}

// A body reader's count must be the entries appended, and the index pass must accept them.
inline void CheckBody(int count)
{
    if (count < 0 || static_cast<std::size_t>(count) != EntryArray().Size())
        __builtin_trap();
    if (krv_IndexData(0) != count)
        __builtin_trap();
}

} // namespace datfuzz
