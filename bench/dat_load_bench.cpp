// Loading dats: the real NES and MAME dats of tests/data/dat-real, generated clrmamepro dats
// of 50,000 to 400,000 games and generated Logiqx XML dats of 200,000 to 800,000 roms. Dats
// of 8 MiB and more are read in pieces on up to eight threads; the OnePass cases read the same
// generated dats with one thread, for comparison in the same run.
// Each iteration reads a fresh copy of the text through the header reader and the body reader
// of its kind, as the loader does. Counters: entries and files per second, the bytes the model
// holds afterwards (entry and file arrays, file names, string pool) and the peak resident size
// of the process so far.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/dat_clrmame.h"
#include "core/dat_logiqx.h"
#include "core/dat_romcenter.h"
#include "core/database.h"
#include "core/database_pieces.h"
#include "core/kdb_reader.h"
#include "core/string_pool.h"
#include "ui/settings.h"

namespace
{

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The real dats lie in tests/data/dat-real of the source tree this file belongs to.
std::string DataPath(const char* name)
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/data/dat-real" /
            name)
        .string();
}

// A clrmamepro dat of `games` games with one rom each, as the no-intro dats are written.
std::string MakeClrMameDat(int games)
{
    std::string text = "clrmamepro (\n\tname \"Generated\"\n\tversion 1\n)\n\n";
    char line[512];
    for (int i = 0; i < games; ++i)
    {
        std::snprintf(line, sizeof line,
                      "game (\n\tname \"Game %d (World)\"\n\trom ( name \"Game %d (World).bin\" "
                      "size %d crc %08X md5 %032X sha1 %040X )\n)\n",
                      i, i, 1024 + i, 0x9E3779B9u * static_cast<unsigned>(i + 1),
                      static_cast<unsigned>(i), static_cast<unsigned>(i));
        text += line;
    }
    return text;
}

// A Logiqx XML dat of `roms` roms, two per game.
std::string MakeLogiqxDat(int roms)
{
    std::string text = "<?xml version=\"1.0\"?>\n<datafile>\n\t<header>\n\t\t<name>Generated</name>"
                       "\n\t\t<version>1</version>\n\t</header>\n";
    char game[768];
    for (int i = 0; i < roms / 2; ++i)
    {
        std::snprintf(game, sizeof game,
                      "\t<game name=\"game%d\">\n\t\t<description>Game %d (World)</description>\n"
                      "\t\t<rom name=\"Game %d (World) (Disk 1).adf\" size=\"901120\" crc=\"%08x\" "
                      "md5=\"%032x\"/>\n"
                      "\t\t<rom name=\"Game %d (World) (Disk 2).adf\" size=\"901120\" crc=\"%08x\" "
                      "md5=\"%032x\"/>\n\t</game>\n",
                      i, i, i, 0x9E3779B9u * static_cast<unsigned>(2 * i + 1),
                      static_cast<unsigned>(i), i, 0x9E3779B9u * static_cast<unsigned>(2 * i + 2),
                      static_cast<unsigned>(i));
        text += game;
    }
    return text + "</datafile>\n";
}

void Forget()
{
    EntryArray().Clear();
    FileArray().Clear();
    FileNameStore().Clear();
    Pool().Clear();
    ClearHeader();
}

// Reads `text` once as the loader would; returns the entries read.
int ReadOnce(const std::string& text, std::vector<char>& buffer)
{
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    const size_t length = text.size();
    if (IsLogiqxDat(text))
    {
        (void)krv_ReadLogiqxHeader(buffer.data(), length);
        return krv_ReadLogiqxDat(buffer.data(), length);
    }
    switch (krv_ReadHeader(buffer.data(), length))
    {
    case static_cast<int>(HeaderKind::ClrMame):
        return krv_ReadClrMameDat();
    case static_cast<int>(HeaderKind::RomCenter):
        return krv_ReadRomCenterDat();
    default:
        return 0;
    }
}

size_t ModelBytes()
{
    return EntryArray().Capacity() * sizeof(DbEntry) + FileArray().Capacity() * sizeof(DbFile) +
           FileNameStore().BytesReserved() + Pool().BytesReserved();
}

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void LoadText(benchmark::State& state, const std::string& text)
{
    static const bool s_quiet = []
    {
        ResetSettings();
        Settings().iWarningLevel = -1;
        Settings().dwGlobalOpts |= OPT_AUTOMATIC;
        return true;
    }();
    (void)s_quiet;
    if (text.empty())
    {
        state.SkipWithError("dat not found");
        return;
    }
    std::vector<char> buffer;
    int entries = 0;
    size_t files = 0;
    size_t model = 0;
    for (auto _ : state)
    {
        Forget();
        entries = ReadOnce(text, buffer);
        files = FileArray().Size();
        model = ModelBytes();
        benchmark::DoNotOptimize(entries);
    }
    Forget();
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["entries"] = entries;
    state.counters["files"] = static_cast<double>(files);
    state.counters["entries/s"] =
        benchmark::Counter(entries * iterations, benchmark::Counter::kIsRate);
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(files) * iterations, benchmark::Counter::kIsRate);
    state.counters["text_MiB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
    state.counters["model_MiB"] = static_cast<double>(model) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
    state.SetBytesProcessed(static_cast<int64_t>(text.size()) * state.iterations());
}

void BM_NesDat(benchmark::State& state)
{
    static const std::string s_text =
        ReadFileText(DataPath("no-intro - Nintendo - Nintendo Entertainment System.dat"));
    LoadText(state, s_text);
}

void BM_MameDat(benchmark::State& state)
{
    static const std::string s_text = ReadFileText(DataPath("mame-split - MAME 2000.dat"));
    LoadText(state, s_text);
}

void BM_GeneratedClrMameDat(benchmark::State& state)
{
    const std::string text = MakeClrMameDat(static_cast<int>(state.range(0)));
    LoadText(state, text);
}

void BM_GeneratedLogiqxDat(benchmark::State& state)
{
    const std::string text = MakeLogiqxDat(static_cast<int>(state.range(0)));
    LoadText(state, text);
}

// The same dats read in one pass.
void OnePass(benchmark::State& state, const std::string& text)
{
    const PieceSettings saved = DatPieceSettings();
    PieceSettings onePass = saved;
    onePass.threads = 1;
    DatPieceSettings() = onePass;
    LoadText(state, text);
    DatPieceSettings() = saved;
}

void BM_GeneratedClrMameDatOnePass(benchmark::State& state)
{
    OnePass(state, MakeClrMameDat(static_cast<int>(state.range(0))));
}

void BM_GeneratedLogiqxDatOnePass(benchmark::State& state)
{
    OnePass(state, MakeLogiqxDat(static_cast<int>(state.range(0))));
}

} // namespace

BENCHMARK(BM_NesDat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MameDat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedClrMameDat)
    ->Arg(50000)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GeneratedClrMameDatOnePass)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GeneratedLogiqxDat)
    ->Arg(200000)
    ->Arg(400000)
    ->Arg(800000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_GeneratedLogiqxDatOnePass)
    ->Arg(400000)
    ->Arg(800000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
