// Matching identified files against a loaded database.
//
// Single files: N identified files against N single-file entries (mode 0). Sets: N archives of
// 2 to 8 members (some members of a set each) against N sets (mode 1). Each run builds the index
// and looks every file up; the time per file should stay about the same when N doubles (the
// whole run about twice as long), where the plain scan over all entries grows with N per file
// (BM_*Scan, measured at smaller sizes).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/database.h"
#include "core/loader.h"
#include "core/matching.h"

namespace
{
// A database of `entries` entries with 1 file (sets = false) or 2 to 8 files each, random CRCs
// and sizes; returns the identification lists to look up, one per entry, in shuffled order.
std::vector<std::vector<DbFile>> MakeDatabase(size_t entries, bool sets)
{
    krv_FreeData(false);
    EntryArray().Clear();
    LoadedHeader().nMulti = sets ? 1 : 0;
    std::mt19937 rng(static_cast<uint32_t>(entries));
    std::vector<std::vector<DbFile>> lists;
    for (size_t i = 0; i < entries; ++i)
    {
        DbEntry e{};
        e.nFiles = sets ? 2 + rng() % 7 : 1;
        std::vector<DbFile> files;
        for (uint32_t f = 0; f < e.nFiles; ++f)
        {
            DbFile file{};
            file.crc = rng() | 1;
            file.size = 1024 + rng() % (1 << 20);
            files.push_back(file);
            (void)FileArray().Append(file);
        }
        e.crcFirst = files[0].crc;
        (void)EntryArray().Append(e);
        // An archive holding the set's files but one (all of them for two-file sets).
        std::vector<DbFile> list;
        for (size_t f = 0; f < files.size(); ++f)
            if (files.size() <= 2 || f != i % files.size())
                list.push_back(files[f]);
        list.push_back(DbFile{});
        lists.push_back(list);
    }
    (void)krv_IndexData(0);
    std::shuffle(lists.begin(), lists.end(), rng);
    return lists;
}

void Run(benchmark::State& state, bool sets, bool indexed)
{
    const size_t n = static_cast<size_t>(state.range(0));
    const std::vector<std::vector<DbFile>> lists = MakeDatabase(n, sets);
    SetMatchIndexEnabled(indexed);
    const int mode = sets ? 1 : 0;
    for (auto _ : state)
    {
        InvalidateMatchIndex();
        size_t found = 0;
        for (const std::vector<DbFile>& list : lists)
            found += IsTerminator(krv_FindEntry(-1, list.data(), mode)) ? 0 : 1;
        if (found != n)
            state.SkipWithError("a file was not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
    state.counters["time/file"] = benchmark::Counter(
        static_cast<double>(state.iterations() * n),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
    SetMatchIndexEnabled(true);
}

void BM_SingleFiles(benchmark::State& state)
{
    Run(state, false, true);
}
void BM_Sets(benchmark::State& state)
{
    Run(state, true, true);
}
void BM_SingleFilesScan(benchmark::State& state)
{
    Run(state, false, false);
}
void BM_SetsScan(benchmark::State& state)
{
    Run(state, true, false);
}
} // namespace

BENCHMARK(BM_SingleFiles)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sets)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SingleFilesScan)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetsScan)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
