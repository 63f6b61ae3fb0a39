#pragma once

// Shared by the fuzz targets of the presence readers (the have cache, the placement journal):
// a home folder of the process's own under the temporary folder with its Reports folder, a
// small loaded database of system "Fuzz System" (24 entries of 1 to 4 files over a few CRC
// values, so that one record hits several files), the input written as the file under test, and
// the check of the presence the read left.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/have_lists.h"
#include "core/loader.h"
#include "core/matching.h"
#include "ui/settings.h"

namespace fuzzhome
{

inline constexpr const char* kKey = "Fuzz System";
inline constexpr std::uint32_t kEntries = 24;

class PresenceHome
{
public:
    // `name` makes the folder's name, `extension` the file's (".db", ".jnl"); `md5` gives the
    // files MD5 values made from their CRC32.
    PresenceHome(const char* name, const char* extension, bool md5)
    {
        m_home = "/tmp/karvo_" + std::string(name) + "_fuzz_" + std::to_string(::getpid()) + "/";
        ::mkdir(m_home.c_str(), 0700);
        ::mkdir((m_home + "Reports").c_str(), 0700);
        SetText(Settings().szHomeDir, m_home);
        SetText(Settings().szSystemKey, kKey);
        m_file = ListPath(m_home + "Reports/", kKey, extension);
        for (std::uint32_t i = 0; i < kEntries; ++i)
        {
            DbEntry e{};
            e.nFiles = 1 + i % 4;
            for (std::uint32_t f = 0; f < e.nFiles; ++f)
            {
                DbFile file{};
                file.crc = 0x01010101u * (1 + (i + f) % 6);
                file.size = 16;
                for (int b = 0; md5 && b < 16; ++b)
                    file.md5[b] = static_cast<std::uint8_t>(file.crc >> (b % 4 * 8));
                (void)FileArray().Append(file);
            }
            e.crcFirst = FileArray()[FileArray().Size() - e.nFiles].crc;
            (void)EntryArray().Append(e);
        }
        (void)krv_IndexData(0);
    }
    ~PresenceHome()
    {
        ::unlink(m_file.c_str());
        ::rmdir((m_home + "Reports").c_str());
        ::rmdir(m_home.c_str());
    }
    PresenceHome(const PresenceHome&) = delete;
    PresenceHome& operator=(const PresenceHome&) = delete;

    // The file under test: `head`, then `data`; false when it could not be written.
    [[nodiscard]] bool Write(const std::string& head, const std::uint8_t* data,
                             std::size_t size) const
    {
        std::FILE* f = std::fopen(m_file.c_str(), "wb");
        if (f == nullptr)
            return false;
        const bool written = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                             std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && written;
    }

    [[nodiscard]] const std::string& File() const { return m_file; }

private:
    std::string m_home;
    std::string m_file;
};

// Every file's presence in order; aborts when an entry's presence count is not its number of
// present files.
inline std::vector<std::uint8_t> CheckedPresence()
{
    std::vector<std::uint8_t> present;
    for (std::size_t i = 0; i < EntryCount(); ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        std::uint32_t count = 0;
        for (std::uint32_t k = 0; k < e.nFiles; ++k)
        {
            count += e.pFiles[k].bHave;
            present.push_back(e.pFiles[k].bHave);
        }
        if (count != e.nHave || e.nHave > e.nFiles)
            std::abort();
    }
    return present;
}

} // namespace fuzzhome
