// loadtime: loads one database the way the program does and prints how long the load took.
//
//   loadtime [-j THREADS] [-n LOADS] FILE [MEMBER]
//
// FILE is a dat (clrmamepro, RomCenter, Logiqx XML) or a database container (a file whose
// name ends in ".kdb"; MEMBER is the member's catalogue number, the first by default).
// The file is placed in a fresh home folder under the temporary folder (linked, else copied;
// a dat as "_Dat/<name without extension>.dat"),
// the catalogue is listed, and then only krv_LoadData is timed: reading the file, the header,
// the body and the index pass. Printed on one line, as key=value pairs:
// records, seconds, records_per_s, mb_per_s (bytes of FILE per second, 1 MB = 10^6 bytes),
// peak_rss_mib (getrusage, the whole process), model_mib (the entry and file arrays, file
// names and string pool the load left), text_mib (FILE's size) and rise_mib (the peak resident
// memory less what was resident before the first load: what the loads needed at most). -j sets the
// threads that read a large dat in pieces (1: one pass), where this build has them. -n loads the
// database LOADS times in the one process, freeing it in between as selecting another system does;
// the best load is printed (the first one also pays for the arrays' fresh memory, later ones reuse
// the capacity krv_FreeData keeps), with first_seconds for the first.

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/loader.h"
#include "core/string_pool.h"
#include "ui/session.h"
#include "ui/settings.h"
#if __has_include("core/database_pieces.h")
#include "core/database_pieces.h"
#define LOADTIME_HAS_PIECES 1
#endif

namespace fs = std::filesystem;

namespace
{

// Links or copies `from` to `to`; false when neither works.
bool Place(const fs::path& from, const fs::path& to)
{
    std::error_code error;
    fs::create_hard_link(from, to, error);
    if (!error)
        return true;
    fs::copy_file(from, to, error);
    return !error;
}

double Mib(size_t bytes)
{
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Resident memory of the process now, in KiB (0 when the system does not tell).
long ResidentKib()
{
    long pages = 0;
    long resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

} // namespace

int main(int argc, char** argv)
{
    int arg = 1;
    long threads = 0;
    long loads = 1;
    while (arg + 1 < argc &&
           (std::strcmp(argv[arg], "-j") == 0 || std::strcmp(argv[arg], "-n") == 0))
    {
        (argv[arg][1] == 'j' ? threads : loads) = std::strtol(argv[arg + 1], nullptr, 10);
        arg += 2;
    }
    if (loads < 1)
        loads = 1;
    if (arg >= argc || argc - arg > 2)
    {
        std::fprintf(stderr, "usage: loadtime [-j THREADS] [-n LOADS] FILE [MEMBER]\n");
        return 2;
    }
#ifdef LOADTIME_HAS_PIECES
    if (threads > 0)
        DatPieceSettings().threads = static_cast<unsigned>(threads);
#else
    if (threads > 0)
        std::fprintf(stderr, "loadtime: this build reads every dat in one pass; -j ignored\n");
#endif
    std::error_code error;
    const fs::path file = fs::absolute(argv[arg], error);
    const auto bytes = static_cast<size_t>(fs::file_size(file, error));
    if (error)
    {
        std::fprintf(stderr, "loadtime: cannot read %s\n", argv[arg]);
        return 1;
    }
    const bool container = file.extension() == ".kdb";

    char pattern[] = "/tmp/loadtime-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
    {
        std::fprintf(stderr, "loadtime: no temporary folder\n");
        return 1;
    }
    const fs::path home = pattern;
    const bool placed = container
                            ? Place(file, home / "karvo.kdb")
                            : fs::create_directory(home / "_Dat", error) &&
                                  Place(file, home / "_Dat" / (file.stem().string() + ".dat"));
    int status = 0;
    if (!placed || chdir(home.c_str()) != 0)
    {
        std::fprintf(stderr, "loadtime: cannot place %s in %s\n", argv[arg], home.c_str());
        status = 1;
    }
    else
    {
        LoadSettings();
        Settings().iWarningLevel = -1;
        Settings().dwGlobalOpts &= ~(OPT_MAKE_LISTS | OPT_ALL_DATS);
        Settings().dwGlobalOpts |= OPT_AUTOMATIC;
        (void)krv_Catalogue(true, false, true, nullptr);
        const int number = arg + 1 < argc ? std::atoi(argv[arg + 1]) : 1;
        if (number < 1 || static_cast<size_t>(number) > CatalogueCount())
        {
            std::fprintf(stderr, "loadtime: no database %s in %s\n",
                         arg + 1 < argc ? argv[arg + 1] : "1", argv[arg]);
            status = 1;
        }
        else
        {
            int records = 0;
            double seconds = 0;
            double first = 0;
            const long residentBefore = ResidentKib();
            for (long load = 0; load < loads; ++load)
            {
                if (load > 0)
                    (void)krv_FreeData(false);
                const auto start = std::chrono::steady_clock::now();
                records = krv_LoadData(number, true);
                const double took =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (load == 0)
                    first = took;
                seconds = load == 0 || took < seconds ? took : seconds;
            }
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            const size_t model = EntryArray().Capacity() * sizeof(DbEntry) +
                                 FileArray().Capacity() * sizeof(DbFile) +
                                 FileNameStore().BytesReserved() + Pool().BytesReserved();
            std::printf("records=%d seconds=%.4f records_per_s=%.0f mb_per_s=%.1f "
                        "peak_rss_mib=%.1f model_mib=%.1f text_mib=%.1f first_seconds=%.4f "
                        "rise_mib=%.1f\n",
                        records, seconds, records / seconds,
                        static_cast<double>(bytes) / 1e6 / seconds,
                        static_cast<double>(usage.ru_maxrss) / 1024.0, Mib(model), Mib(bytes),
                        first, static_cast<double>(usage.ru_maxrss - residentBefore) / 1024.0);
            status = records > 0 ? 0 : 1;
        }
        (void)krv_FreeData(false);
        krv_FreeCatalogue();
    }
    fs::remove_all(home, error);
    return status;
}
