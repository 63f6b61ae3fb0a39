// ziptime: reads every member of zip archives the way an audit or a database load does and
// prints how long that took.
//
//   ziptime [-p] [-n ROUNDS] ZIP...
//
// Every member of every ZIP is read with ReadZipEntry into one buffer kept from member to member
// (-p: with ReadZipEntryPieces, the sink doing nothing with the pieces). The archives are read
// ROUNDS times (default 5); the best round is printed on one line as key=value pairs: members,
// mb (their content, 1 MB = 10^6 bytes), seconds, mb_per_s, and failed (members that did not
// read). Only the public zip reader is used, so the tool builds against older trees too.

#include "fileaccess/zip_reader.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    bool pieces = false;
    int rounds = 5;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "-p") == 0)
        {
            pieces = true;
        }
        else if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
        {
            rounds = std::atoi(argv[++i]);
        }
        else
        {
            paths.emplace_back(argv[i]);
        }
    }
    if (paths.empty() || rounds < 1)
    {
        std::fprintf(stderr, "usage: ziptime [-p] [-n ROUNDS] ZIP...\n");
        return 2;
    }
    std::vector<unsigned char> buffer;
    double best = 0;
    std::uint64_t members = 0;
    std::uint64_t bytes = 0;
    std::uint64_t failed = 0;
    for (int round = 0; round < rounds; ++round)
    {
        members = bytes = failed = 0;
        const auto start = std::chrono::steady_clock::now();
        for (const std::string& path : paths)
        {
            ZipReaderPtr reader = OpenZip(path.c_str());
            if (!reader)
            {
                ++failed;
                continue;
            }
            while (const ZipEntry* e = NextZipEntry(*reader))
            {
                int result = kZipOk;
                if (pieces)
                {
                    std::uint64_t got = 0;
                    result = ReadZipEntryPieces(*reader, *e,
                                                [&](const unsigned char*, std::size_t size)
                                                {
                                                    got += size;
                                                    return true;
                                                });
                }
                else
                {
                    if (buffer.size() < e->uncompressedSize)
                    {
                        buffer.resize(e->uncompressedSize);
                    }
                    result = ReadZipEntry(*reader, *e, buffer.data(), buffer.size());
                }
                ++members;
                bytes += e->uncompressedSize;
                failed += result == kZipOk ? 0 : 1;
            }
        }
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (round == 0 || seconds < best)
        {
            best = seconds;
        }
    }
    std::printf("members=%llu mb=%.1f seconds=%.4f mb_per_s=%.0f failed=%llu\n",
                static_cast<unsigned long long>(members), static_cast<double>(bytes) / 1e6, best,
                static_cast<double>(bytes) / 1e6 / best, static_cast<unsigned long long>(failed));
    return failed == 0 ? 0 : 1;
}
