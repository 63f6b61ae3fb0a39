// A rename run end to end over a folder of 10,000 small files that each match one entry of a
// 10,000-entry database: walk, identification, matching, name building, the move into the
// system folder, the log (warning level 3) and the lists. Reported as files per second; the
// scan-only run does the same without moving anything.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "core/database.h"
#include "core/loader.h"
#include "core/matching.h"
#include "core/string_pool.h"
#include "engine/rename.h"
#include "fileaccess/crc32.h"
#include "platform/system_info.h"
#include "ui/settings.h"

namespace fs = std::filesystem;

namespace
{
// Sets up a temporary home folder, a matching in-memory database and a folder of incoming files,
// then times krv_Rename over them. Content() ties the two sides together: the database stores the
// checksum and size of the same text that is written to disk. RunRename drives both benchmarks,
// which differ only in whether the run may move files. After each timed run it checks the result,
// wipes what the run left behind and writes the files anew with the clock stopped.
constexpr int kFiles = 10000;

// For every number below 10,000 the text is 52 characters, which fits the buffer with its
// terminator. All files therefore have the same size and differ only in their digits, so the
// checksum has to tell them apart.
std::string Content(int i)
{
    char text[64];
    std::snprintf(text, sizeof text, "small file number %05d with some padding bytes.....", i);
    return text;
}

// A temporary home folder that is the current directory, with the database loaded.
class Bench
{
public:
    // If no folder can be made, the constructor returns with m_home still empty. Ready() reports
    // that, and the settings and database have not been touched.
    Bench()
    {
        std::string pattern = TempFolder() + "/karvo-rename-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            return;
        m_home = pattern + "/";
        // Remembered before the change of folder, so that the destructor can go back.
        m_oldCwd = fs::current_path().string();
        fs::current_path(m_home);
        ResetSettings();
        CoreSettings& s = Settings();
        SetText(s.szHomeDir, m_home);
        SetText(s.szSystemDir, m_home + "sys/");
        SetText(s.szSystemKey, "Bench System");
        s.iWarningLevel = 3;

        krv_FreeData(false);
        EntryArray().Clear();
        LoadedHeader().nDatKind = 1;
        // Game i and file i are appended in step, one file per entry. The index is built only
        // after the loop, when both arrays are complete.
        for (int i = 0; i < kFiles; ++i)
        {
            const std::string content = Content(i);
            DbFile f{};
            f.crc = Crc32Update(content.data(), content.size(), 0);
            f.size = static_cast<uint32_t>(content.size());
            (void)FileArray().Append(f);
            DbEntry e{};
            const std::string name = "Game " + std::to_string(i) + " (1990)(Publisher)";
            e.iName = Pool().Intern(name);
            e.nFiles = 1;
            e.crcFirst = f.crc;
            (void)EntryArray().Append(e);
        }
        (void)krv_IndexData(0);
    }
    // Leaves the home folder before deleting it. The error_code overloads keep file system
    // failures from throwing out of the destructor.
    ~Bench()
    {
        std::error_code ignored;
        fs::current_path(m_oldCwd, ignored);
        if (!m_home.empty())
            fs::remove_all(m_home, ignored);
        krv_FreeData(false);
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    [[nodiscard]] bool Ready() const { return !m_home.empty(); }
    [[nodiscard]] std::string Incoming() const { return m_home + "in/"; }

    void WriteFiles() const
    {
        fs::create_directories(Incoming());
        for (int i = 0; i < kFiles; ++i)
        {
            const std::string path = Incoming() + "file" + std::to_string(i) + ".bin";
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (f == nullptr)
                continue;
            const std::string content = Content(i);
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
    }

    // Brings disk and database back to the state before a run. The "have" state must go too, since
    // RunRename expects nHave to be exactly 1 after every run.
    void Clean() const
    {
        std::error_code ignored;
        fs::remove_all(m_home + "sys", ignored);
        fs::remove_all(m_home + "in", ignored);
        fs::remove(m_home + "karvo.log", ignored);
        krv_ResetHave();
    }

private:
    std::string m_home;
    std::string m_oldCwd;
};

void RunRename(benchmark::State& state, bool move)
{
    Bench bench;
    if (!bench.Ready())
    {
        state.SkipWithError("no temporary folder");
        return;
    }
    // Has to follow the construction of Bench, whose constructor resets the settings.
    Settings().dwGlobalOpts = move ? OPT_SCAN_RENAMES : 0;
    bench.WriteFiles();
    for (auto _ : state)
    {
        if (krv_Rename(bench.Incoming().c_str()) != 0)
            state.SkipWithError("no run");
        state.PauseTiming();
        // Looks at the last entry as a sample, in the scan-only run as well.
        if (EntryArray()[kFiles - 1].nHave != 1)
            state.SkipWithError("a file was not recorded");
        bench.Clean();
        bench.WriteFiles();
        state.ResumeTiming();
    }
    // kIsRate divides the total by the measured time: three iterations count as 30,000 files.
    state.counters["files/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kFiles),
                                                   benchmark::Counter::kIsRate);
}

void BM_RenameRun(benchmark::State& state)
{
    RunRename(state, true);
}
void BM_ScanRun(benchmark::State& state)
{
    RunRename(state, false);
}
} // namespace

// The fixed count replaces the library's own choice, which would otherwise repeat the costly
// untimed setup as often as it saw fit.
BENCHMARK(BM_RenameRun)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanRun)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
