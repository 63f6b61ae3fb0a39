// Decoding a full 880 KiB Amiga disk (80 cylinders) packed as DMS, by our decoder in memory and
// by Debian's xdms (a separate process writing the image to a file), in the same run. The
// archives are packed by the test-side DMS writer from disk-like content: text, runs, random
// stretches and repeats.
//
// xdms's time includes starting the process and writing 880 KiB; BM_XdmsStartOnly times xdms on
// an archive of one short track so that the start-up share can be taken off.

#include "fileaccess/dms.h"

// The writer and the tool runner are test helpers; they are built into this program directly.
#include "tests/support/dms_writer.cpp"
#include "tests/support/tool_runner.cpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

namespace
{

constexpr std::size_t s_cylinder = 11264;

Bytes DiskLikeCylinder(unsigned seed)
{
    std::mt19937 random(seed);
    static const char* words[] = {"the ",
                                  "disk ",
                                  "track ",
                                  "sector ",
                                  "Amiga ",
                                  "boot ",
                                  "block ",
                                  "\n",
                                  "libs:",
                                  "devs:",
                                  "s/startup-sequence "};
    Bytes b;
    while (b.size() < s_cylinder)
    {
        const unsigned pick = random() % 10;
        if (pick < 5)
        {
            const char* w = words[random() % 11];
            b.insert(b.end(), w, w + std::strlen(w));
        }
        else if (pick < 7)
        {
            b.insert(b.end(), 3 + random() % 200, random() % 2 ? 0x00 : 0x4E);
        }
        else if (pick < 9)
        {
            for (int i = 0; i < 60; ++i)
            {
                b.push_back(static_cast<std::uint8_t>(random()));
            }
        }
        else if (b.size() > 3000)
        {
            const std::size_t from = random() % (b.size() - 2000);
            const Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(from),
                             b.begin() + static_cast<std::ptrdiff_t>(from + 200));
            b.insert(b.end(), copy.begin(), copy.end());
        }
    }
    b.resize(s_cylinder);
    return b;
}

struct Packed
{
    Bytes dms;
    std::string path; // the archive as a file, for xdms
};

TempFolder& Folder()
{
    static TempFolder folder;
    return folder;
}

const Packed& Archive(unsigned mode)
{
    static std::map<unsigned, Packed> cache;
    auto found = cache.find(mode);
    if (found != cache.end())
    {
        return found->second;
    }
    DmsWriter writer;
    DmsTrackOptions options;
    options.mode = mode;
    options.flags = mode >= 5 ? 6 : 0; // new tables and the run-length stage for 5 and 6
    for (unsigned t = 0; t < 80; ++t)
    {
        writer.AddTrack(t, DiskLikeCylinder(t), options);
    }
    Packed p{writer.Finish(), Folder().Path() + "/mode" + std::to_string(mode) + ".dms"};
    WriteFileBytes(p.path, p.dms);
    return cache.emplace(mode, std::move(p)).first->second;
}

void BM_DecodeDms(benchmark::State& state)
{
    const Packed& p = Archive(static_cast<unsigned>(state.range(0)));
    std::size_t imageSize = 0;
    for (auto _ : state)
    {
        std::size_t size = p.dms.size();
        std::unique_ptr<std::uint8_t[]> image = DecodeDms(p.dms.data(), size);
        benchmark::DoNotOptimize(image.get());
        imageSize = size;
    }
    if (imageSize != 80 * s_cylinder)
    {
        state.SkipWithError("the archive did not decode to 80 cylinders");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * imageSize));
    state.counters["packed"] = static_cast<double>(p.dms.size());
}

void BM_Xdms(benchmark::State& state)
{
    if (FindTool("xdms").empty())
    {
        state.SkipWithError("xdms (Debian package xdms) is not installed");
        return;
    }
    const Packed& p = Archive(static_cast<unsigned>(state.range(0)));
    const std::string out = Folder().Path() + "/out.adf";
    for (auto _ : state)
    {
        if (RunTool({"xdms", "-q", "u", p.path, "+" + out}) != 0)
        {
            state.SkipWithError("xdms failed");
            return;
        }
    }
    if (ReadFileBytes(out).size() != 80 * s_cylinder)
    {
        state.SkipWithError("xdms wrote something else");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 80 * s_cylinder));
}

void BM_XdmsStartOnly(benchmark::State& state)
{
    if (FindTool("xdms").empty())
    {
        state.SkipWithError("xdms (Debian package xdms) is not installed");
        return;
    }
    DmsWriter writer;
    DmsTrackOptions options;
    options.mode = 1;
    writer.AddTrack(0, Bytes(4096, 0x4E), options);
    const std::string path = Folder().Path() + "/tiny.dms";
    WriteFileBytes(path, writer.Finish());
    const std::string out = Folder().Path() + "/tiny.adf";
    for (auto _ : state)
    {
        if (RunTool({"xdms", "-q", "u", path, "+" + out}) != 0)
        {
            state.SkipWithError("xdms failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_DecodeDms)->DenseRange(1, 6)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Xdms)->DenseRange(1, 6)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XdmsStartOnly)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
