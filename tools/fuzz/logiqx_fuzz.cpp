// Any bytes as a Logiqx XML dat: header and body readers, then the index pass must find every
// entry's files in place. Inputs that do not look like XML are read as such all the same.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/dat_logiqx.h"
#include "tools/fuzz/dat_fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text = datfuzz::Text(data, size);
    (void)IsLogiqxDat(std::string_view(text.data(), size));
    (void)krv_ReadLogiqxHeader(text.data(), size);
    datfuzz::CheckBody(krv_ReadLogiqxDat(text.data(), size));
    (void)krv_FreeData(false);
    return 0;
}
