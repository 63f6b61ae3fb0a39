// Fuzz target for the placement journal reader: the input after its first byte is the journal
// of a small loaded database, after a whole header of that database when bit 1 of the first
// byte is set (so that most inputs reach the records); bit 0 says whether the database carries
// MD5. After the read every entry's presence count must equal its number of present files, and
// what is left of the journal must read again without change.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/database.h"
#include "core/have_lists.h"
#include "core/loader.h"
#include "core/matching.h"
#include "fileaccess/crc32.h"
#include "ui/settings.h"

namespace
{
constexpr const char* kKey = "Fuzz System";
constexpr uint32_t kEntries = 24;

template <typename T> void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

struct Setup
{
    std::string home;
    std::string journal;
    std::string header;

    Setup()
    {
        home = "/tmp/karvo_journal_fuzz_" + std::to_string(::getpid()) + "/";
        ::mkdir(home.c_str(), 0700);
        ::mkdir((home + "Reports").c_str(), 0700);
        SetText(Settings().szHomeDir, home);
        SetText(Settings().szSystemKey, kKey);
        journal = ListPath(home + "Reports/", kKey, ".jnl");
        for (uint32_t i = 0; i < kEntries; ++i)
        {
            DbEntry e{};
            e.nFiles = 1 + i % 4;
            for (uint32_t f = 0; f < e.nFiles; ++f)
            {
                DbFile file{};
                file.crc = 0x01010101u * (1 + (i + f) % 6);
                file.size = 16;
                (void)FileArray().Append(file);
            }
            e.crcFirst = FileArray()[FileArray().Size() - e.nFiles].crc;
            (void)EntryArray().Append(e);
        }
        (void)krv_IndexData(0);
        header = "KRVJ";
        Put(header, uint32_t(1));
        Put(header, uint32_t(std::string(kKey).size()));
        header += kKey;
        Put(header, kEntries);
        Put(header, Crc32Update(header.data(), header.size(), 0));
    }
    ~Setup()
    {
        ::unlink(journal.c_str());
        ::rmdir((home + "Reports").c_str());
        ::rmdir(home.c_str());
    }
};

bool Write(const std::string& path, const std::string& head, const std::uint8_t* data,
           std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                         std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

std::vector<uint8_t> Presence()
{
    std::vector<uint8_t> present;
    for (size_t i = 0; i < EntryCount(); ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        uint32_t count = 0;
        for (uint32_t k = 0; k < e.nFiles; ++k)
        {
            count += e.pFiles[k].bHave;
            present.push_back(e.pFiles[k].bHave);
        }
        if (count != e.nHave || e.nHave > e.nFiles)
            std::abort();
    }
    return present;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Setup s_setup;
    if (size == 0)
        return 0;
    LoadedHeader().bHasMd5 = data[0] & 1;
    Settings().dwGlobalOpts = OPT_AUTOMATIC; // no message boxes
    if (!Write(s_setup.journal, (data[0] & 2) != 0 ? s_setup.header : std::string(), data + 1,
               size - 1))
        return 0;
    krv_ResetHave();
    (void)krv_ReadHaveList();
    const std::vector<uint8_t> first = Presence();
    // What the read left (nothing, the journal as it was, or its whole records) gives the same.
    krv_ResetHave();
    (void)krv_ReadHaveList();
    if (Presence() != first)
        std::abort();
    ::unlink(s_setup.journal.c_str());
    return 0;
}
