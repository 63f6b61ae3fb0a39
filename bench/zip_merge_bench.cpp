// Merge speed. Two uses:
//   zip_merge_bench --plan FILE   performs the merges listed in FILE (one per line: source
//                                 path, destination folder, target name, member names, separated
//                                 by tabs) and prints the time they took; bench/zip_merge_bench.sh
//                                 times this against zipmerge and cp in the same run;
//   zip_merge_bench [benchmark options]   Google Benchmark cases of single merges.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/zip_writer.h"
#include "ui/settings.h"

namespace
{
// Times zip merges in two ways. With --plan, RunPlan reads the whole list of merges into memory,
// then starts the clock and performs them in the order of the file. Otherwise Google Benchmark
// repeats a single merge, restoring its source and removing its target before each round with the
// clock stopped. Both ways reset the settings, turn on OPT_AUTOMATIC and pass MergeZip a list of
// member names closed by an empty item.
int RunPlan(const char* planPath)
{
    std::ifstream plan(planPath);
    if (!plan)
    {
        std::fprintf(stderr, "cannot read %s\n", planPath);
        return 2;
    }
    struct Merge
    {
        std::string source, folder, target;
        std::vector<std::string> names;
    };
    std::vector<Merge> merges;
    std::string line;
    while (std::getline(plan, line))
    {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '\t');)
        {
            f.push_back(part);
        }
        // The first three fields are fixed and the rest are member names: a line with five fields
        // gives two names. Shorter lines, blank ones included, are skipped.
        if (f.size() >= 4)
        {
            merges.push_back({f[0], f[1], f[2], {f.begin() + 3, f.end()}});
        }
    }
    ResetSettings();
    Settings().dwGlobalOpts |= OPT_AUTOMATIC;
    const auto start = std::chrono::steady_clock::now();
    long members = 0;
    for (const Merge& m : merges)
    {
        std::vector<ZipItem> items;
        for (const std::string& n : m.names)
        {
            // The item only borrows the name's characters. They stay valid because the list of
            // merges is not changed while the loop runs.
            items.push_back({n.c_str(), nullptr, 0});
        }
        // MergeZip is given no count, so this empty item marks the end of the list.
        items.push_back({});
        // Adds up the results of the calls, so a target that several merges write to is counted
        // once for each of them.
        members +=
            MergeZip(m.source, m.folder, m.target, items.data(), MERGE_TARGET, MERGE_ONLY_LISTED);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu merges in %.3f s (%ld members in the targets after their merges)\n",
                merges.size(), seconds, members);
    return 0;
}

// One archive of the test data (two members) moved whole into a new set archive, per iteration.
void BM_MergeArchiveIntoNewSet(benchmark::State& state, const char* file)
{
    // Found from this source file's own path: two steps up from bench/zip_merge_bench.cpp is the
    // project root.
    const std::filesystem::path data =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/data/zipw" / file;
    std::ifstream in(data, std::ios::binary);
    const std::string archive((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // The process number keeps two runs at the same time out of each other's folder.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("karvo-merge-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    const std::string source = (root / "src.zip").string();
    const std::string folder = root.string() + "/";
    ResetSettings();
    Settings().dwGlobalOpts |= OPT_AUTOMATIC;
    // One list serves both captured archives.
    const ZipItem items[] = {{"file0", nullptr, 0},
                             {"build.sh", nullptr, 0},
                             {"test.txt", nullptr, 0},
                             {"gophercolor16x16.png", nullptr, 0},
                             {}};
    for (auto _ : state)
    {
        state.PauseTiming();
        std::filesystem::remove(root / "set.zip");
        // The temporary stream is closed at the end of the statement, so the source is completely
        // written before the merge opens it.
        std::ofstream(source, std::ios::binary) << archive;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            MergeZip(source, folder, "set.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(archive.size()));
    std::filesystem::remove_all(root);
}
BENCHMARK_CAPTURE(BM_MergeArchiveIntoNewSet, small, "test.zip");
BENCHMARK_CAPTURE(BM_MergeArchiveIntoNewSet, long_comment,
                  "test_read_format_zip_comment_stored_2.zip");
} // namespace
int main(int argc, char** argv)
{
    // Handled before the library sees the arguments, which is why BENCHMARK_MAIN is not used here.
    // RunPlan's result becomes the exit status, 2 when the plan cannot be read.
    if (argc == 3 && std::string(argv[1]) == "--plan")
    {
        return RunPlan(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
