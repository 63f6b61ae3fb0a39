// Fuzz target for the presence cache reader: the input after its first byte is the cache of a
// small loaded database; the first byte says whether that database carries MD5. After the read
// every entry's presence count must equal its number of present files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/database.h"
#include "core/have_lists.h"
#include "core/loader.h"
#include "core/matching.h"
#include "ui/settings.h"

namespace
{
struct Setup
{
    std::string home;
    std::string cache;

    Setup()
    {
        home = "/tmp/karvo_have_cache_fuzz_" + std::to_string(::getpid()) + "/";
        ::mkdir(home.c_str(), 0700);
        ::mkdir((home + "Reports").c_str(), 0700);
        SetText(Settings().szHomeDir, home);
        SetText(Settings().szSystemKey, "Fuzz System");
        cache = ListPath(home + "Reports/", "Fuzz System", ".db");
        // Entries of 1 to 4 files over a few CRC values, so that records hit several files.
        for (uint32_t i = 0; i < 24; ++i)
        {
            DbEntry e{};
            e.nFiles = 1 + i % 4;
            for (uint32_t f = 0; f < e.nFiles; ++f)
            {
                DbFile file{};
                file.crc = 0x01010101u * (1 + (i + f) % 6);
                file.size = 16;
                for (int b = 0; b < 16; ++b)
                    file.md5[b] = static_cast<uint8_t>(file.crc >> (b % 4 * 8));
                (void)FileArray().Append(file);
            }
            e.crcFirst = FileArray()[FileArray().Size() - e.nFiles].crc;
            (void)EntryArray().Append(e);
        }
        (void)krv_IndexData(0);
    }
    ~Setup()
    {
        ::unlink(cache.c_str());
        ::rmdir((home + "Reports").c_str());
        ::rmdir(home.c_str());
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup s_setup;
    if (size == 0)
        return 0;
    LoadedHeader().bHasMd5 = data[0] & 1;
    Settings().dwGlobalOpts = OPT_AUTOMATIC; // no message boxes
    std::FILE* f = std::fopen(s_setup.cache.c_str(), "wb");
    if (f == nullptr)
        return 0;
    const bool written = std::fwrite(data + 1, 1, size - 1, f) == size - 1;
    if (std::fclose(f) != 0 || !written)
        return 0;
    krv_ResetHave();
    (void)krv_ReadHaveList();
    for (size_t i = 0; i < EntryCount(); ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        uint32_t present = 0;
        for (uint32_t k = 0; k < e.nFiles; ++k)
            present += e.pFiles[k].bHave;
        if (present != e.nHave || e.nHave > e.nFiles)
            std::abort();
    }
    return 0;
}
