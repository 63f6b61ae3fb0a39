// The UTF-8 check that chooses the encoding of a whole database text, on 64 MiB texts of the
// size of the largest databases: plain ASCII, KDB records in UTF-8 (the separator C2 AC every
// 20 to 40 bytes) and KDB records whose names are also accented, Japanese and emoji text. Each
// is checked whole and its first 256 KiB (from the cache) by IsValidUtf8 ("Blocks") and by
// the byte-at-a-time check it replaced ("ByteAtATime", tests/support/utf8_reference.h) in the
// same run; the goals are 4 GB/s on ASCII and 2 GB/s on the KDB text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/text_encoding.h"
#include "tests/support/utf8_reference.h"

namespace
{

constexpr size_t kTextBytes = 64u << 20;

enum class Kind
{
    Ascii,
    Kdb,
    Mixed,
};

// Records of 12 fields of 18 to 38 bytes, separated by "¬" in UTF-8 (or by "|" for the ASCII
// text); in the mixed text one name in four is accented, Japanese or has an emoji.
std::string MakeText(Kind kind)
{
    static const char* const names[] = {
        "Caf\xC3\xA9 Fran\xC3\xA7"
        "ais",
        "\xE3\x83\x89\xE3\x83\xA9\xE3\x82\xB4\xE3\x83\xB3\xE3\x82\xAF\xE3\x82\xA8",
        "Pok\xC3\xA9mon \xE2\x98\x85",
        "Game \xF0\x9F\x8E\xAE Pad",
    };
    const char* const separator = kind == Kind::Ascii ? "|" : "\xC2\xAC";
    std::string text;
    text.reserve(kTextBytes + 512);
    uint32_t seed = 12345;
    auto next = [&seed]()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    size_t record = 0;
    while (text.size() < kTextBytes)
    {
        text += separator;
        for (int field = 0; field < 12; ++field)
        {
            const size_t length = 18 + next() % 21;
            const size_t start = text.size();
            if (field == 0 && kind == Kind::Mixed && next() % 4 == 0)
                text += names[next() % 4];
            else
                text += "Game " + std::to_string(record);
            while (text.size() - start < length)
                text += static_cast<char>('a' + next() % 26);
            text += separator;
        }
        text += "\r\n";
        ++record;
    }
    return text;
}

const std::string& Text(Kind kind)
{
    static const std::string texts[] = {MakeText(Kind::Ascii), MakeText(Kind::Kdb),
                                        MakeText(Kind::Mixed)};
    const std::string& text = texts[static_cast<int>(kind)];
    static bool checked = false;
    if (!checked)
    {
        checked = true;
        for (const std::string& t : texts)
        {
            if (!IsValidUtf8(t) || !utf8ref::IsValidUtf8(t))
            {
                std::fprintf(stderr, "a benchmark text is not valid UTF-8 to both checks\n");
                std::abort();
            }
        }
    }
    return text;
}

template <bool (*Check)(std::string_view)> void BM_Check(benchmark::State& state)
{
    const std::string& whole = Text(static_cast<Kind>(state.range(0)));
    // A length of 0 stands for the whole text; a shorter one stays in the cache.
    const std::string_view text(
        whole.data(), state.range(1) == 0 ? whole.size() : static_cast<size_t>(state.range(1)));
    for (auto _ : state)
    {
        bool valid = Check(text);
        benchmark::DoNotOptimize(valid);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void Texts(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"text", "bytes"})->Unit(benchmark::kMicrosecond)->MinTime(1.0);
    for (int kind = 0; kind < 3; ++kind)
        b->Args({kind, 0})->Args({kind, 256 << 10});
}

void BM_Blocks(benchmark::State& state)
{
    BM_Check<IsValidUtf8>(state);
}
void BM_ByteAtATime(benchmark::State& state)
{
    BM_Check<utf8ref::IsValidUtf8>(state);
}

} // namespace

// text: 0 plain ASCII, 1 KDB records in UTF-8, 2 KDB records with accented, Japanese and
// emoji names; bytes: 0 for the whole 64 MiB, else the first 256 KiB (in the cache).
BENCHMARK(BM_Blocks)->Apply(Texts);
BENCHMARK(BM_ByteAtATime)->Apply(Texts);

BENCHMARK_MAIN();
