// Timings of the folder walk, the log and the INI reader.

#include "platform/ini.h"
#include "platform/messages.h"
#include "platform/walk.h"
#include "ui/settings.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// A tree of `folders` folders with `perFolder` files each, removed at the end.
class Tree
{
public:
    Tree(int folders, int perFolder)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "karvo-bench-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so the pattern holds the real folder name
        // afterwards.
        m_root = ::mkdtemp(pattern.data()) != nullptr ? pattern + "/" : std::string();
        for (int f = 0; f < folders; ++f)
        {
            const std::string folder = m_root + "f" + std::to_string(f) + "/";
            ::mkdir(folder.c_str(), 0755);
            for (int i = 0; i < perFolder; ++i)
            {
                const std::string name = folder + "Game " + std::to_string(i) + " (1990).adf";
                const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
                if (fd >= 0)
                {
                    ::close(fd);
                }
            }
        }
    }
    ~Tree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    const std::string& Root() const { return m_root; }

private:
    std::string m_root;
};

// Called by the walk for the files it finds. The context must point to a std::uint64_t, because it
// is cast back to that type unchecked.
int CountStep(const char*, const char*, std::uint32_t, std::intptr_t, void* context)
{
    ++*static_cast<std::uint64_t*>(context);
    return 0;
}

// The argument is the number of folders, each with 1000 empty files: 10 gives 10,000 files and 50
// gives 50,000. The tree is made once, outside the timed loop.
void BM_WalkTree(benchmark::State& state)
{
    const Tree tree(static_cast<int>(state.range(0)), 1000);
    ResetSettings();
    std::uint64_t files = 0;
    for (auto _ : state)
    {
        // Starts again from zero so that the counter shows the files of one walk; the items
        // processed multiply it by the iterations.
        files = 0;
        // The files all lie one level below the root, so without OPT_RECURSIVE the walk would not
        // reach them.
        WalkFolder(tree.Root().c_str(), CountStep, "*.adf", OPT_RECURSIVE, 0, &files);
    }
    state.counters["files"] = static_cast<double>(files);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * files));
}
BENCHMARK(BM_WalkTree)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

void BM_LogLine(benchmark::State& state)
{
    const std::string old = std::filesystem::current_path().string();
    std::string pattern = (std::filesystem::temp_directory_path() / "karvo-bench-XXXXXX").string();
    ::mkdtemp(pattern.data());
    // Files the log opens by a relative name land in the temporary folder and disappear with it.
    std::filesystem::current_path(pattern);
    ResetSettings();
    // Set after ResetSettings, so that the reset cannot undo it.
    Settings().iWarningLevel = 5;
    for (auto _ : state)
    {
        LogLine(3, "Found: %s -> %s", "incoming/game.adf", "Atari/Lynx/Game (1990)(Pub).lnx");
    }
    state.SetItemsProcessed(state.iterations());
    // Goes back first, so that the folder being removed is no longer the current one.
    std::filesystem::current_path(old);
    std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_LogLine);

void BM_IniParse(benchmark::State& state)
{
    std::string text = "[Options]\r\nGlobalOpts=C0243\r\nFlagMask=FFFFFFFF FFFFFFFF\r\n";
    // Makes sections 0 to 499, so the lookup of "System 499" below asks for the last one in the
    // text.
    for (int i = 0; i < 500; ++i)
    {
        text += "[System " + std::to_string(i) + "]\r\nDir=C:\\roms\\" + std::to_string(i) +
                "\\\r\nEmuPath=C:\\emu\\emu.exe\r\n";
    }
    for (auto _ : state)
    {
        // A new document in each iteration means that every parse starts empty; its construction,
        // destruction and the single lookup are timed too.
        IniDocument ini;
        ini.Parse(text);
        benchmark::DoNotOptimize(ini.Get("System 499", "Dir"));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_IniParse);

} // namespace

BENCHMARK_MAIN();
