// Any bytes as a database text through the header reader and, when it finds a RomCenter dat,
// the RomCenter body reader; then the index pass must find every entry's files in place.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/dat_romcenter.h"
#include "core/kdb_reader.h"
#include "tools/fuzz/dat_fuzz_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text = datfuzz::Text(data, size);
    if (krv_ReadHeader(text.data(), size) == static_cast<int>(HeaderKind::RomCenter))
        datfuzz::CheckBody(krv_ReadRomCenterDat());
    (void)krv_FreeData(false);
    return 0;
}
