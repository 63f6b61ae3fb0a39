// The entry list of the window with a large system: selecting the system in the tree (load,
// fill, sort by name) and sorting the filled list by name again, for 100,000 and 400,000
// entries. The time per entry should stay the same (the report's complexity line says O(N)).
// Run on the offscreen platform: build/dev/window_list_bench.

#include "tests/window/window_testkit.h"
#include "ui/window/file_list_model.h"
#include "ui/window/file_view.h"
#include "ui/window/main_frame.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>

namespace
{

// One home folder per size, made once.
TempHome& HomeWith(unsigned entries)
{
    static std::map<unsigned, std::unique_ptr<TempHome>> homes;
    auto& home = homes[entries];
    if (home == nullptr)
    {
        home = std::make_unique<TempHome>(RenamingIni());
        std::vector<KdbEntry> list = NumberedEntries(entries);
        // Names in no particular order, so that the sort has work to do.
        for (unsigned i = 0; i < entries; ++i)
        {
            list[i].name = "Title " + std::to_string((i * 2654435761u) % 1000003u);
        }
        home->Write("karvo.kdb", ZipArchive({{"Bench Big", KdbText("Bench", list)}}));
    }
    return *home;
}

// A window on the home folder of `entries` entries, with its settings, and `system` selected.
std::unique_ptr<CMainFrame> WindowWith(unsigned entries, int system)
{
    TempHome& home = HomeWith(entries);
    home.Enter();
    home.LoadSettings();
    return OpenWindow(home, system);
}

void BM_SelectSystem(benchmark::State& state)
{
    const auto entries = static_cast<unsigned>(state.range(0));
    const std::unique_ptr<CMainFrame> frame = WindowWith(entries, 0);
    for (auto _ : state)
    {
        // What selecting the system in the tree does: load, fill, sort by name.
        frame->LoadSystem(1);
        benchmark::DoNotOptimize(frame->FileView()->Model()->rowCount());
        state.PauseTiming();
        frame->LoadSystem(0);
        state.ResumeTiming();
    }
    state.SetComplexityN(entries);
    state.counters["entries"] = entries;
}

void BM_SortByName(benchmark::State& state)
{
    const auto entries = static_cast<unsigned>(state.range(0));
    const std::unique_ptr<CMainFrame> frame = WindowWith(entries, 1);
    if (frame == nullptr)
    {
        state.SkipWithError("the system does not load");
        return;
    }
    CFileListModel* model = frame->FileView()->Model();
    bool ascending = false;
    for (auto _ : state)
    {
        model->Sort(0, ascending);
        ascending = !ascending;
        benchmark::DoNotOptimize(model->EntryAt(0));
    }
    state.SetComplexityN(entries);
    state.counters["entries"] = entries;
}

BENCHMARK(BM_SelectSystem)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_SortByName)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
    {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
