// Loading a generated KDB database: records per second for 200,000 and 400,000 records with
// 1 to 4 files each (the second should take about twice as long as the first), and the memory
// the model holds against the sum of the entry and file arrays and the distinct texts. The
// times are wall-clock times (the body may be read on several threads). The second benchmark
// loads the same database as the deflated member of a database container, as the loader reads
// it: the member inflated into its buffer, then header, body and index pass; the third inflates
// that member alone: zlib's inflate in one call and ISA-L's inflater in steps of 1 MiB from
// memory, and the zip reader's whole read (libdeflate) and read in pieces (ISA-L) from the
// container file.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "core/container.h"
#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/loader.h"
#include "core/string_pool.h"
#include "platform/outlets.h"
#include "ui/settings.h"

#include "fileaccess/zip_reader.h"

#include <isa-l/igzip_lib.h>
#include <zlib.h>

namespace
{
// Builds a database text in memory, then times reading its header, reading its records and
// indexing them. Clearing the model and restoring the text buffer happen with the clock stopped.
// The model left by the last iteration is then checked against the generated counts and measured
// for memory, so it is freed only at the very end. This outlet swallows messages and status texts,
// so that showing them costs no time.
class QuietOutlet final : public MessageOutlet, public StatusOutlet
{
public:
    void Show(std::string_view) override {}
};
QuietOutlet s_quiet;

struct Generated
{
    std::string text;
    // Sum of the files over all records, compared with the file array after loading.
    size_t files = 0;
};

// A version-99 database in code page 1252 with `records` records.
Generated Generate(size_t records)
{
    static const char* const publishers[] = {"Epyx",    "Atari",  "Ocean",           "Psygnosis",
                                             "Gremlin", "Team17", "Bitmap Brothers", "Microprose"};
    static const char* const languages[] = {"en", "de", "fr", "es", "M3", "it"};
    static const char* const countries[] = {"USA", "Europe", "Japan", "Germany", ""};
    static const char* const flags[] = {"", "!", "a", "cr h", "tr de", "|1000|0", "a2 b", "f"};
    Generated g;
    g.text = "KDBvs: 99\r\nMnftr: Bench\r\nMedia: 0\r\nMulti: 1\r\nVersn: 1\r\n--==--\r\n";
    // An estimate per record that spares the string most of its regrowing.
    g.text.reserve(records * 330);
    uint32_t seed = 12345;
    // A linear congruential generator modulo 2^32 with a fixed start. The low 8 bits are dropped
    // because they repeat after short periods, so each draw has 24 bits.
    auto next = [&seed]()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    char buf[512];
    for (size_t i = 0; i < records; ++i)
    {
        // One draw decides the record's fields through different shifts, so a record's variety
        // costs a single step of the generator.
        const uint32_t r = next();
        // 0xAC separates the fields. The literals are split after it because a hex escape takes in
        // every hex digit that follows: joined to "A500" it would no longer be one byte.
        std::snprintf(buf, sizeof buf,
                      "\xAC"
                      "Game %zu\xAC%s\xAC%u\xAC%s\xAC%s\xAC%u\xAC%s\xAC\xAC%s\xAC\xAC"
                      "\xAC%s\xAC"
                      "A500",
                      i, publishers[r % 8], r % 22, languages[(r >> 3) % 6],
                      countries[(r >> 6) % 5], 1980 + (r >> 9) % 20, flags[(r >> 12) % 8],
                      (r >> 15) % 5 == 0 ? "1|2|A" : "", (r >> 18) % 3 == 0 ? "1.1" : "");
        g.text += buf;
        // Notes 14..32 mostly empty, then two numbers and the ignored field.
        for (int f = 14; f <= 32; ++f)
            g.text += f == 16 && r % 7 == 0 ? "\xAC"
                                              "Skid Row"
                                            : "\xAC";
        g.text += "\xAC"
                  "0\xAC"
                  "0\xAC";
        // Two bits of the draw give 1 to 4 files.
        const unsigned files = 1 + (r >> 20) % 4;
        for (unsigned k = 0; k < files; ++k)
        {
            // A draw has only 24 bits; the second one, shifted by 8, fills the upper byte.
            const uint32_t crc = next() ^ (next() << 8);
            std::snprintf(buf, sizeof buf,
                          "\xAC%08x\xAC%u\xAC"
                          "0\xAC"
                          "Game %zu (Disk %u).adf\xAC"
                          "%08x%08x%08x%08x",
                          crc, 901120u + k, i, k + 1, next(), next(), next(), next());
            g.text += buf;
        }
        g.text += "\r\n";
        g.files += files;
    }
    return g;
}

// On Linux the value is in kilobytes. It is the peak of the whole process, so it never falls and
// includes the generated text and earlier runs.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A value in kB from /proc/self/status ("VmRSS", "VmHWM"); 0 when it cannot be read.
long StatusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// Starts the peak of the resident memory again from what is resident now.
void ResetPeakRss()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Put(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// `text` deflated (raw) at zlib's default level; empty when that fails.
std::string Deflate(const std::string& text)
{
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        return {};
    std::string packed(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    const bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
    packed.resize(done ? z.total_out : 0);
    deflateEnd(&z);
    return packed;
}

// A zip archive at `path` holding `text` as one member deflated at zlib's default level.
bool WriteContainer(const std::string& path, const std::string& text)
{
    const std::string packed = Deflate(text);
    if (packed.empty())
        return false;
    const auto crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    const std::string name = "Bench System";
    auto header = [&](bool central)
    {
        std::string h;
        Put(h, central ? 0x02014b50 : 0x04034b50, 4);
        if (central)
            Put(h, 20, 2); // made by
        Put(h, 20, 2);     // needed
        Put(h, 0, 2);      // flags
        Put(h, 8, 2);      // deflated
        Put(h, 0, 4);      // time, date
        Put(h, crc, 4);
        Put(h, static_cast<uint32_t>(packed.size()), 4);
        Put(h, static_cast<uint32_t>(text.size()), 4);
        Put(h, static_cast<uint32_t>(name.size()), 2);
        Put(h, 0, 2); // extra
        if (central)
        {
            Put(h, 0, 2); // comment
            Put(h, 0, 2); // disk
            Put(h, 0, 2); // internal attributes
            Put(h, 0, 4); // external attributes
            Put(h, 0, 4); // local header offset
        }
        return h + name;
    };
    const std::string local = header(false);
    const std::string central = header(true);
    std::string end;
    Put(end, 0x06054b50, 4);
    Put(end, 0, 4);
    Put(end, 1, 2);
    Put(end, 1, 2);
    Put(end, static_cast<uint32_t>(central.size()), 4);
    Put(end, static_cast<uint32_t>(local.size() + packed.size()), 4);
    Put(end, 0, 2);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << local << packed << central << end;
    return static_cast<bool>(out);
}

void Quiet()
{
    SetMessageOutlet(&s_quiet);
    SetStatusOutlet(&s_quiet);
    Settings().iWarningLevel = -1;
}

void FreeModel()
{
    krv_FreeData(false);
    EntryArray().Clear();
    ClearHeader();
}

double Milliseconds()
{
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void BM_LoadKdbFromContainer(benchmark::State& state)
{
    Quiet();
    const auto records = static_cast<size_t>(state.range(0));
    const Generated g = Generate(records);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/kdb_load_bench.kdb";
    if (!WriteContainer(path, g.text))
    {
        state.SkipWithError("container not written");
        return;
    }
    int count = 0;
    double inflateMs = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        FreeModel();
        state.ResumeTiming();

        const double start = Milliseconds();
        DatabaseText text;
        std::string member;
        if (!ReadContainerMember(path.c_str(), 1, text, member))
            state.SkipWithError("member");
        inflateMs += Milliseconds() - start;
        if (krv_ReadHeader(text.data.get(), text.length) != 1)
            state.SkipWithError("header");
        count = krv_ReadKdb();
        if (krv_IndexData(0) != count)
            state.SkipWithError("index");
    }
    if (count != static_cast<int>(records) || FileArray().Size() != g.files)
        state.SkipWithError("records or files lost");
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records),
                                                     benchmark::Counter::kIsIterationInvariantRate);
    state.counters["inflate_ms"] = inflateMs / static_cast<double>(state.iterations());
    std::remove(path.c_str());
    FreeModel();
}

// The deflated member of 200,000 records inflated alone into a buffer touched beforehand.
// Argument: 0 zlib's inflate in one call and 1 ISA-L's inflater in steps of 1 MiB, both from
// memory; 2 the zip reader's whole read (libdeflate in one call) and 3 its read in pieces (ISA-L;
// the sink takes each piece and does nothing with it), both from the container file in the page
// cache.
void BM_InflateMember(benchmark::State& state)
{
    const Generated g = Generate(200000);
    const std::string packed = Deflate(g.text);
    std::vector<unsigned char> out(g.text.size());
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp != nullptr ? tmp : "/tmp") + "/kdb_inflate_bench.kdb";
    ZipReaderPtr reader;
    const ZipEntry* entry = nullptr;
    if (state.range(0) >= 2)
    {
        reader = WriteContainer(path, g.text) ? OpenZip(path.c_str()) : nullptr;
        entry = reader ? NextZipEntry(*reader) : nullptr;
        if (entry == nullptr)
        {
            state.SkipWithError("container not written");
            return;
        }
    }
    std::unique_ptr<inflate_state> isal(new inflate_state);
    bool same = true;
    for (auto _ : state)
    {
        size_t produced = 0;
        if (state.range(0) == 0)
        {
            z_stream z{};
            (void)inflateInit2(&z, -MAX_WBITS);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
            z.avail_in = static_cast<uInt>(packed.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            same = same && inflate(&z, Z_FINISH) == Z_STREAM_END;
            produced = z.total_out;
            inflateEnd(&z);
        }
        else if (state.range(0) == 1)
        {
            isal_inflate_init(isal.get());
            isal->crc_flag = ISAL_DEFLATE;
            isal->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(packed.data()));
            isal->avail_in = static_cast<uint32_t>(packed.size());
            while (same && isal->block_state != ISAL_BLOCK_FINISH)
            {
                isal->next_out = out.data() + isal->total_out;
                isal->avail_out = static_cast<uint32_t>(
                    std::min<size_t>(out.size() - isal->total_out, size_t(1) << 20));
                same = isal_inflate(isal.get()) == ISAL_DECOMP_OK &&
                       (isal->avail_out == 0 || isal->block_state == ISAL_BLOCK_FINISH);
            }
            produced = isal->total_out;
        }
        else if (state.range(0) == 2)
        {
            same = same && ReadZipEntry(*reader, *entry, out.data(), out.size()) == kZipOk;
            produced = out.size();
        }
        else
        {
            same = same && ReadZipEntryPieces(*reader, *entry,
                                              [&](const unsigned char* data, size_t size)
                                              {
                                                  benchmark::DoNotOptimize(data);
                                                  produced += size;
                                                  return true;
                                              }) == kZipOk;
        }
        same = same && produced == g.text.size();
    }
    if (!same || (state.range(0) != 3 && std::memcmp(out.data(), g.text.data(), out.size()) != 0))
        state.SkipWithError("inflated text differs");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * g.text.size()));
    state.counters["packed_MB"] = static_cast<double>(packed.size()) / 1e6;
    CloseZip(reader);
    std::remove(path.c_str());
}

// The generated text in UTF-8: the same records with the separator C2 AC.
Generated InUtf8(Generated g)
{
    std::string text;
    text.reserve(g.text.size() + g.text.size() / 8);
    for (const char c : g.text)
    {
        if (c == '\xAC')
            text += '\xC2';
        text += c;
    }
    g.text = std::move(text);
    return g;
}

// Argument 0: records; argument 1: 1 for a UTF-8 text, else code page 1252.
void BM_LoadKdb(benchmark::State& state)
{
    Quiet();
    const auto records = static_cast<size_t>(state.range(0));
    const Generated g = state.range(1) == 1 ? InUtf8(Generate(records)) : Generate(records);
    std::vector<char> buffer(g.text.size() + 1);
    std::memcpy(buffer.data(), g.text.data(), g.text.size()); // every page touched beforehand
    // The first load of the process is measured (later ones reuse what the arrays kept).
    static long s_loadPeakKb = -1;
    ResetPeakRss();
    const long rssBefore = StatusKb("VmRSS");
    int count = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        FreeModel();
        std::memcpy(buffer.data(), g.text.data(), g.text.size());
        buffer[g.text.size()] = '\0';
        state.ResumeTiming();

        if (krv_ReadHeader(buffer.data(), g.text.size()) != 1)
            state.SkipWithError("header");
        count = krv_ReadKdb();
        if (krv_IndexData(0) != count)
            state.SkipWithError("index");
        if (s_loadPeakKb < 0)
            s_loadPeakKb = StatusKb("VmHWM") - rssBefore;
    }
    if (count != static_cast<int>(records) || FileArray().Size() != g.files)
        state.SkipWithError("records or files lost");

    // Memory held by the model against what it has to hold.
    size_t textBytes = 0;
    for (TextIndex i = 1; i <= Pool().Count(); ++i)
        textBytes += Pool().Length(i) + 1;
    size_t nameBytes = 0;
    for (const DbFile& f : FileArray())
        nameBytes += f.pszName != nullptr ? std::strlen(f.pszName) + 1 : 0;
    const double needed =
        static_cast<double>(EntryArray().Size() * sizeof(DbEntry) +
                            FileArray().Size() * sizeof(DbFile) + textBytes + nameBytes);
    const double held = static_cast<double>(
        EntryArray().Capacity() * sizeof(DbEntry) + FileArray().Capacity() * sizeof(DbFile) +
        Pool().BytesReserved() + FileNameStore().BytesReserved());
    state.counters["records/s"] = benchmark::Counter(static_cast<double>(records),
                                                     benchmark::Counter::kIsIterationInvariantRate);
    state.counters["files"] = static_cast<double>(g.files);
    state.counters["text_MB"] = static_cast<double>(g.text.size()) / 1e6;
    state.counters["needed_MB"] = needed / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["held/needed"] = held / needed;
    state.counters["distinct_texts"] = static_cast<double>(Pool().Count());
    // How far the resident memory rose during the first load of the process (over the two copies
    // of the text held before it; run one benchmark per process to see it for each), and the
    // peak of the whole run (memory a load frees is not always given back at once).
    state.counters["load_peak_MB"] = static_cast<double>(s_loadPeakKb) / 1024.0;
    state.counters["load_peak/needed"] = static_cast<double>(s_loadPeakKb) * 1024.0 / needed;
    state.counters["peak_rss_MB"] = static_cast<double>(PeakRssKb()) / 1024.0;
    krv_FreeData(false);
}
} // namespace

BENCHMARK(BM_LoadKdb)
    ->Args({200000, 0})
    ->Args({400000, 0})
    ->Args({200000, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();
BENCHMARK(BM_InflateMember)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadKdbFromContainer)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

BENCHMARK_MAIN();
