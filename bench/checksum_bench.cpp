// Throughput of our CRC32 and MD5 against zlib's crc32() and OpenSSL's MD5 on the same 64 MiB
// buffer in the same run. At the end the ratios are printed next to their goals (CRC32 at least
// 2.5 times zlib, MD5 at least 0.9 times OpenSSL).
//
// OpenSSL's libcrypto is loaded at run time, so that it stays a comparator of this program only;
// without it the OpenSSL benchmark is skipped.

#include "fileaccess/crc32.h"
#include "fileaccess/md5.h"

#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <zlib.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

// Each benchmark fetches one shared buffer before its timing loop, hashes all of it once per
// iteration and reports the bytes processed, which the library turns into a bytes_per_second
// counter. RatioReporter stores that counter under the run's name while the results are printed.
// Once the runs have ended, main asks it for the two ratios, so the registered names and the
// strings in main have to agree.
constexpr std::size_t s_bufferSize = std::size_t(64) << 20;

// Filled on the first call and shared afterwards. The benchmarks call it ahead of their loops,
// which keeps the filling out of the measured time.
const std::vector<unsigned char>& Buffer()
{
    static const std::vector<unsigned char> s_buffer = []
    {
        std::vector<unsigned char> b(s_bufferSize);
        // The fixed seed gives the same bytes in every run of the program.
        std::mt19937_64 rng(42);
        // Steps by whole 64-bit draws, so the buffer size must stay a multiple of 8 or the inner
        // loop would write past the end.
        for (std::size_t i = 0; i < b.size(); i += 8)
        {
            const std::uint64_t v = rng();
            for (int k = 0; k < 8; ++k)
            {
                // Lowest byte first: 0x0102030405060708 puts 0x08 at b[i] and 0x01 at b[i + 7],
                // whatever the byte order of the machine.
                b[i + k] = static_cast<unsigned char>(v >> (8 * k));
            }
        }
        return b;
    }();
    return s_buffer;
}

// The few libcrypto functions the comparison needs.
struct Crypto
{
    using Md = const void*;
    Md (*md5)() = nullptr;
    // Declared by hand with plain pointers, so no OpenSSL header is needed; the signature must
    // match EVP_Digest, as the cast from dlsym checks nothing.
    int (*digest)(const void*, std::size_t, unsigned char*, unsigned int*, Md, void*) = nullptr;
    bool Loaded() const { return md5 && digest; }
};

const Crypto& LoadCrypto()
{
    static const Crypto s_crypto = []
    {
        Crypto c;
        for (const char* name : {"libcrypto.so.3", "libcrypto.so"})
        {
            // The first name that opens wins. The handle is never closed, because the function
            // pointers are valid only while the library stays loaded.
            if (void* lib = dlopen(name, RTLD_NOW | RTLD_LOCAL))
            {
                // dlsym gives null for a missing symbol, and Loaded() then reports false.
                c.md5 = reinterpret_cast<Crypto::Md (*)()>(dlsym(lib, "EVP_md5"));
                c.digest = reinterpret_cast<decltype(c.digest)>(dlsym(lib, "EVP_Digest"));
                break;
            }
        }
        return c;
    }();
    return s_crypto;
}

void Crc32Ours(benchmark::State& state)
{
    const auto& b = Buffer();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Crc32Update(b.data(), b.size(), 0));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.size()));
    state.SetLabel(Crc32UsesCarrylessMultiply() ? "carry-less multiply" : "tables");
}

void Crc32Tables(benchmark::State& state)
{
    const auto& b = Buffer();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(Crc32UpdateTable(b.data(), b.size(), 0));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.size()));
}

void Crc32Zlib(benchmark::State& state)
{
    const auto& b = Buffer();
    for (auto _ : state)
    {
        // zlib takes a 32-bit length here; 64 MiB is 67,108,864 and fits.
        benchmark::DoNotOptimize(crc32(0, b.data(), static_cast<uInt>(b.size())));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.size()));
}

void Md5Ours(benchmark::State& state)
{
    const auto& b = Buffer();
    std::uint8_t digest[16];
    for (auto _ : state)
    {
        Md5Digest(b.data(), b.size(), digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.size()));
}

void Md5OpenSsl(benchmark::State& state)
{
    const Crypto& crypto = LoadCrypto();
    // The library is loaded before the loop, so its loading is not timed.
    if (!crypto.Loaded())
    {
        state.SkipWithError("libcrypto not found");
        return;
    }
    const auto& b = Buffer();
    unsigned char digest[16];
    unsigned int length = 0;
    for (auto _ : state)
    {
        crypto.digest(b.data(), b.size(), digest, &length, crypto.md5(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(b.size()));
}

// The minimum time becomes part of the run name, as in "Crc32Ours/min_time:1.000". Changing it
// here means changing the names in main too.
BENCHMARK(Crc32Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Crc32Zlib)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Crc32Tables)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Md5Ours)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Md5OpenSsl)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints as usual and keeps each benchmark's throughput for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            const auto it = run.counters.find("bytes_per_second");
            // Failed runs are left out, so a skipped OpenSSL benchmark ends as "not measured"
            // instead of a ratio.
            if (!run.error_occurred && it != run.counters.end())
            {
                m_rates[run.benchmark_name()] = it->second.value;
            }
        }
    }

    void PrintRatio(const char* what, const char* ours, const char* theirs, double goal) const
    {
        const auto a = m_rates.find(ours);
        const auto b = m_rates.find(theirs);
        if (a == m_rates.end() || b == m_rates.end() || b->second <= 0)
        {
            std::printf("%s: not measured\n", what);
            return;
        }
        const double ratio = a->second / b->second;
        // The goal is compared with the unrounded ratio: 2.499 prints as 2.50x and still counts as
        // NOT MET for a goal of 2.5.
        std::printf("%s: %.2f GB/s vs %.2f GB/s = %.2fx (goal %.1fx: %s)\n", what, a->second / 1e9,
                    b->second / 1e9, ratio, goal, ratio >= goal ? "met" : "NOT MET");
    }

private:
    std::map<std::string, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Must finish before the ratios are printed, since the reporter gets its rates during this
    // call. A missed goal does not change the exit status.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("CRC32 ours/zlib", "Crc32Ours/min_time:1.000", "Crc32Zlib/min_time:1.000",
                        2.5);
    reporter.PrintRatio("MD5 ours/OpenSSL", "Md5Ours/min_time:1.000", "Md5OpenSsl/min_time:1.000",
                        0.9);
    benchmark::Shutdown();
    return 0;
}
