// Prints the identification list of each file named on the command line (folders: every file
// directly inside, in name order), one line per record:
//   <file> TAB <member name> TAB <size> TAB <crc32> TAB <md5 or ->
//
// Options (before the files):
//   -c N   compatibility setting 0, 1 or 2 (default 0)
//   -n N   normalisation type of the database (default 0)
//   -i N   content format ("Image:" number, default 0)
//   -r     read every member (as OPT_READ_CONTENTS does) instead of trusting directories
//   -m     compute MD5 as well (as a database with MD5 and OPT_MD5 do)
//   -q     print only the totals
//   -t     print the time taken and the rate on standard error

#include "fileaccess/identify.h"
#include "fileaccess/file_content.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace
{

void Usage()
{
    std::fprintf(stderr,
                 "usage: identify [-c N] [-n N] [-i N] [-r] [-m] [-q] [-t] file|folder...\n");
}

} // namespace

int main(int argc, char** argv)
{
    IdentifyOptions options;
    std::int32_t image = 0;
    bool quiet = false;
    bool timed = false;
    int i = 1;
    for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i)
    {
        const char* a = argv[i];
        if ((std::strcmp(a, "-c") == 0 || std::strcmp(a, "-n") == 0 || std::strcmp(a, "-i") == 0) &&
            i + 1 < argc)
        {
            const int value = std::atoi(argv[++i]);
            if (a[1] == 'c')
            {
                options.compatibility = value;
            }
            else if (a[1] == 'n')
            {
                options.normalisationType = value;
            }
            else
            {
                image = value;
            }
        }
        else if (std::strcmp(a, "-r") == 0)
        {
            options.readContents = true;
        }
        else if (std::strcmp(a, "-m") == 0)
        {
            options.md5 = true;
        }
        else if (std::strcmp(a, "-q") == 0)
        {
            quiet = true;
        }
        else if (std::strcmp(a, "-t") == 0)
        {
            timed = true;
        }
        else
        {
            Usage();
            return 2;
        }
    }
    if (i >= argc)
    {
        Usage();
        return 2;
    }

    std::vector<std::string> files;
    for (; i < argc; ++i)
    {
        std::error_code error;
        if (std::filesystem::is_directory(argv[i], error))
        {
            std::vector<std::string> inside;
            for (const auto& item : std::filesystem::directory_iterator(argv[i], error))
            {
                if (item.is_regular_file(error))
                {
                    inside.push_back(item.path().string());
                }
            }
            std::sort(inside.begin(), inside.end());
            files.insert(files.end(), inside.begin(), inside.end());
        }
        else
        {
            files.emplace_back(argv[i]);
        }
    }

    std::unique_ptr<FileContent> content = FileContent::Create(image);
    if (!content)
    {
        return 1;
    }
    std::size_t records = 0;
    std::uint64_t bytes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files)
    {
        const Identification found = IdentifyFile(*content, file, options);
        const DbFile* list = found.List();
        for (; list->crc != 0 || list->size != 0 || list->pszName != nullptr; ++list)
        {
            ++records;
            bytes += list->size;
            if (quiet)
            {
                continue;
            }
            char md5[33] = "-";
            if (options.md5)
            {
                for (int k = 0; k < 16; ++k)
                {
                    std::snprintf(md5 + 2 * k, 3, "%02x", list->md5[k]);
                }
            }
            std::printf("%s\t%s\t%llu\t%08x\t%s\n", file.c_str(),
                        list->pszName ? list->pszName : "",
                        static_cast<unsigned long long>(list->size), list->crc, md5);
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (quiet)
    {
        std::printf("%zu files, %zu records, %llu bytes\n", files.size(), records,
                    static_cast<unsigned long long>(bytes));
    }
    if (timed)
    {
        std::fprintf(stderr, "%.6f s, %.0f files/s, %.1f MB/s\n", seconds,
                     seconds > 0 ? double(files.size()) / seconds : 0.0,
                     seconds > 0 ? double(bytes) / seconds / 1e6 : 0.0);
    }
    return 0;
}
