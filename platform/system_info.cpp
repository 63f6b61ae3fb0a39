/*
 * Asks Linux and the environment for available memory, current directory, locale and temporary
 * folder. Each function queries afresh at every call, with nothing cached; failure shows as 0 or
 * an empty string, except that the temporary folder falls back to a fixed path.
 */
#include "platform/system_info.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

std::string FirstSet(std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        const char* value = std::getenv(name);
        // A variable set to the empty string counts as unset, so the next name is tried.
        if (value != nullptr && value[0] != '\0')
        {
            return value;
        }
    }
    return {};
}

} // namespace

std::uint64_t AvailablePhysicalMemory()
{
    if (std::FILE* file = std::fopen("/proc/meminfo", "r"))
    {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, file) != nullptr)
        {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1)
            {
                found = true;
                break;
            }
        }
        std::fclose(file);
        if (found)
        {
            return static_cast<std::uint64_t>(kib) * 1024;
        }
    }
    // Without a MemAvailable line, free pages times page size stand in.
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
    {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::string CurrentDirectory()
{
    std::string path(256, '\0');
    for (;;)
    {
        if (::getcwd(path.data(), path.size()) != nullptr)
        {
            path.resize(std::strlen(path.c_str()));
            return path;
        }
        // Only ERANGE means that the buffer was too small. It doubles from 256 bytes, with a last
        // try at 2 MiB.
        if (errno != ERANGE || path.size() > (1u << 20))
        {
            return {};
        }
        path.resize(path.size() * 2);
    }
}

std::string UserLocaleName()
{
    return FirstSet({"LC_ALL", "LC_MESSAGES", "LANG"});
}

std::string TempFolder()
{
    std::string folder = FirstSet({"TEMP", "TMP", "TMPDIR"});
    if (folder.empty())
    {
        folder = "/tmp";
    }
    // The size test keeps a lone "/" whole.
    while (folder.size() > 1 && folder.back() == '/')
    {
        folder.pop_back();
    }
    return folder;
}
