// Extraction speed of the RAR reader against Debian's unar on the same RAR 2.0 archive, in the
// same run: about 6 MB in three members (text-like data, binary data with repeats, and 16-bit
// stereo samples in multimedia mode), made by the test packer.
//
// Compare BM_ExtractRar with BM_Unar: both report real time for extracting every member once.

#include "fileaccess/rar_reader.h"

#include "tests/fileaccess/rar_test_encoder.h"
#include "tests/fileaccess/rar_test_tools.h"
#include "tests/support/tool_runner.cpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

using namespace rartest;

namespace
{

// Builds one RAR archive from generated data and times two ways of unpacking it. The first call of
// Archive() generates the members, packs them and writes the file, and later calls return the same
// object, so both benchmarks work on identical input. BM_ExtractRar asks for each member by name
// and unpacks it into memory, while BM_Unar hands the whole file to the external tool and lets it
// write to a folder. Both fetch the archive before their timed loop, so making it is never
// measured.
struct BenchArchive
{
    TempFolder dir;
    std::string path;
    std::vector<EncMember> members;
    std::size_t unpacked = 0;
};

BenchArchive& Archive()
{
    static BenchArchive archive;
    // Exists only for its initialiser: a function-local static is initialised once, so the lambda
    // runs on the first call alone. The archive is declared first because the lambda fills it in.
    static const bool made = [](BenchArchive* a)
    {
        std::mt19937 rng(1);
        static const char* const words[] = {
            "Super ",   "Mario ", "Bros. ", "(USA) ",    "[!]\r\n",       "Zelda ",  "(Europe) ",
            "(Rev 1) ", "Sonic ", "the ",   "Hedgehog ", "(Japan, USA) ", "[b1]\r\n"};
        EncMember text;
        text.name = "catalogue.txt";
        // The size is checked between words, so the text ends on a whole word and can pass
        // 3,500,000 bytes by at most 12.
        while (text.data.size() < 3'500'000)
        {
            for (const char* p = words[rng() % 13]; *p != '\0'; ++p)
            {
                text.data.push_back(static_cast<std::uint8_t>(*p));
            }
        }
        EncMember binary;
        binary.name = "image.bin";
        std::vector<Bytes> pieces;
        for (int i = 0; i < 64; ++i)
        {
            Bytes piece(256 + rng() % 2048);
            for (auto& b : piece)
            {
                b = static_cast<std::uint8_t>(rng() % 40);
            }
            pieces.push_back(piece);
        }
        while (binary.data.size() < 1'500'000)
        {
            // Pieces of 256 to 2303 bytes are repeated in random order, each followed by one
            // random byte that breaks up the repeats.
            const Bytes& piece = pieces[rng() % pieces.size()];
            binary.data.insert(binary.data.end(), piece.begin(), piece.end());
            binary.data.push_back(static_cast<std::uint8_t>(rng()));
        }
        EncMember audio;
        audio.name = "music.raw";
        audio.blocks = {EncBlock{true, 2, 0, true}};
        for (int i = 0; i < 1'000'000; ++i)
        {
            // The integer division gives both bytes of a pair the same time: i = 6 and i = 7 both
            // yield t = 3. The odd one then runs its first sine at twice the frequency. The sum
            // stays between 18 and 242, so it fits a byte.
            const double t = i / 2;
            audio.data.push_back(static_cast<std::uint8_t>(
                128 + 80 * std::sin(t * 0.01 * (1 + i % 2)) + 30 * std::sin(t * 0.13) + rng() % 5));
        }
        a->members = {text, binary, audio};
        for (const auto& m : a->members)
        {
            a->unpacked += m.data.size();
        }
        a->path = a->dir.File("bench.rar");
        EncOptions options;
        options.chainDepth = 16;
        if (!WriteFileBytes(a->path, Rar20Encoder(options).Archive(a->members)))
        {
            a->path.clear();
        }
        return true;
    }(&archive);
    static_cast<void>(made);
    return archive;
}

void BM_ExtractRar(benchmark::State& state)
{
    BenchArchive& a = Archive();
    // Reused for every member, so it must hold the largest one, the text of just over 3,500,000
    // bytes.
    std::vector<std::uint8_t> buffer(4'000'000);
    for (auto _ : state)
    {
        for (const auto& m : a.members)
        {
            std::uint32_t size = 0;
            if (!ExtractRar(buffer.data(), buffer.size(), size, m.name.c_str(), a.path.c_str()))
            {
                state.SkipWithError("extraction failed");
                return;
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.unpacked));
    state.counters["packed_bytes"] = static_cast<double>(std::filesystem::file_size(a.path));
}
BENCHMARK(BM_ExtractRar)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Unar(benchmark::State& state)
{
    BenchArchive& a = Archive();
    if (!HaveUnar())
    {
        state.SkipWithError("unar not installed");
        return;
    }
    const std::string out = a.dir.File("unar");
    for (auto _ : state)
    {
        if (UnarExtract(a.path, out) != 0)
        {
            state.SkipWithError("unar failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * a.unpacked));
}
// Wall time matters here, because work done in a separate process does not show up in this
// process's CPU time.
BENCHMARK(BM_Unar)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
