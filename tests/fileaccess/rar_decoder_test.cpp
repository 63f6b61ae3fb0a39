// The RAR 2.0 decoder: its code tables, and archives of every kind of code the format has, made
// by the test packer and read back both by our reader and (when installed) by unar.

#include "fileaccess/rar_decoder.h"
#include "fileaccess/rar_reader.h"

#include "tests/fileaccess/rar_test_encoder.h"
#include "tests/fileaccess/rar_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace rartest;

namespace
{

const std::string s_data = std::string(KARVO_TEST_DATA) + "/rar/";

// The standard fixes the output of mt19937, so a seed gives the same bytes with any library. The
// 15 must equal the number of words. The last word is cut off at size, and the small vocabulary
// gives the packer plenty to match.
Bytes Text(std::size_t size, unsigned seed)
{
    static const char* const words[] = {"the ",   "quick ", "brown ", "fox\r\n", "jumps ",
                                        "over ",  "a ",     "lazy ",  "dog, ",   "again. ",
                                        "Karvo ", "ROM ",   "set\n",  "[!] ",    "(Europe) "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < size)
    {
        for (const char* p = words[rng() % 15]; *p != '\0' && b.size() < size; ++p)
        {
            b.push_back(static_cast<std::uint8_t>(*p));
        }
    }
    return b;
}

Bytes Random(std::size_t size, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (auto& x : b)
    {
        x = static_cast<std::uint8_t>(rng());
    }
    return b;
}

// Interleaved 8-bit samples: one slow wave per channel plus a little noise.
Bytes Samples(std::size_t size, int channels, unsigned seed)
{
    std::mt19937 rng(seed);
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
    {
        // Sample i belongs to channel i % channels of frame i / channels: with 2 channels, i = 5
        // is channel 1 of frame 2.
        const int c = static_cast<int>(i % static_cast<std::size_t>(channels));
        const double t = static_cast<double>(i / static_cast<std::size_t>(channels));
        // The sum stays between 128 - 110 = 18 and 128 + 110 + 6 = 244. It has to fit a byte,
        // because converting a double outside the target's range is undefined.
        b[i] = static_cast<std::uint8_t>(128 + 90 * std::sin(t * 0.013 * (c + 1)) +
                                         20 * std::sin(t * 0.21) + static_cast<int>(rng() % 7));
    }
    return b;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
    {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// The defaults describe a member packed on its own with fresh tables. With newTables false a
// member goes on with the tables of the one before it, which is used here only together with
// solid.
EncMember Member(std::string name, Bytes data, std::vector<EncBlock> blocks = {},
                 bool solid = false, bool newTables = true)
{
    EncMember m;
    m.name = std::move(name);
    m.data = std::move(data);
    m.blocks = std::move(blocks);
    m.solid = solid;
    m.newTables = newTables;
    return m;
}

// A list ends with a block of 0 bytes that takes whatever is left: for the 40000-byte text, three
// blocks of 9000 leave 13000 to Lz(0).
EncBlock Lz(std::size_t bytes, bool delta = true)
{
    return EncBlock{false, 1, bytes, delta};
}
// Block borders need not fall on a frame. In the mixed case the counts 6000, 9001, 7000 and 7999
// add up to 30000, so the last Lz(0) starts exactly where the second text begins, while the
// channel count changes in the middle of the samples.
EncBlock Audio(int channels, std::size_t bytes, bool delta = true)
{
    return EncBlock{true, channels, bytes, delta};
}

struct PackCase
{
    const char* label;
    std::vector<EncMember> members;
    EncOptions options;
    bool unarReads; // unar reads this layout too
};

// tablesAt matters for solid archives: 1 puts the marker and new tables at the start of the member
// that uses them, 0 behind the last symbol of the member before.
EncOptions Options(bool solid = false, int tablesAt = 1)
{
    EncOptions o;
    o.solidArchive = solid;
    o.solidTablesAt = tablesAt;
    return o;
}

// All three sources of matches are off: the search for earlier strings, short matches and the
// reuse of old distances. Each byte then has to go out as a literal.
EncOptions LiteralsOnly()
{
    EncOptions o;
    o.chainDepth = 0;
    o.useShortMatches = false;
    o.useOldDistances = false;
    return o;
}

EncOptions NoPadding()
{
    EncOptions o;
    o.padBytes = 0;
    return o;
}

std::vector<PackCase> Cases()
{
    // The second copy of the noise finds its long matches only at distance 700000. The total of
    // 1400000 bytes exceeds the 1 MiB window by 351424, so such matches also read across the point
    // where the window wraps.
    const Bytes noise = Random(700000, 7);
    std::vector<PackCase> cases = {
        {"literals", {Member("lit.bin", Random(5000, 1))}, LiteralsOnly(), true},
        {"text", {Member("text.txt", Text(60000, 2))}, Options(), true},
        {"empty and one byte", {Member("empty", {}), Member("one", {0x41})}, Options(), true},
        {"long matches only",
         {Member("runs.bin", Concat({Bytes(3000, 'x'), Random(300, 3), Bytes(5000, 0)}))},
         []
         {
             // The lambda is called at once, which allows options to be changed inside the
             // initialiser list. chainDepth keeps its default, so ordinary matches remain beside
             // literals, and the long runs suit matches that overlap their own output.
             EncOptions o;
             o.useShortMatches = false;
             o.useOldDistances = false;
             return o;
         }(),
         true},
        // 1.4 MB: distances of 700000, the window wraps, and the output is copied out in pieces.
        {"window wrap", {Member("wrap.bin", Concat({noise, noise}))}, Options(), true},
        {"new tables inside a member",
         {Member("blocks.txt", Text(40000, 4), {Lz(9000), Lz(9000, false), Lz(9000), Lz(0)})},
         Options(),
         true},
        {"audio 1 channel",
         {Member("mono.raw", Samples(20000, 1, 5), {Audio(1, 0)})},
         Options(),
         true},
        {"audio 2 channels",
         {Member("st.raw", Samples(20000, 2, 6), {Audio(2, 0)})},
         Options(),
         true},
        {"audio 3 channels",
         {Member("c3.raw", Samples(20000, 3, 7), {Audio(3, 0)})},
         Options(),
         true},
        {"audio 4 channels",
         {Member("c4.raw", Samples(24000, 4, 8), {Audio(4, 0)})},
         Options(),
         true},
        {"LZ, audio and back, channel counts change",
         {Member("mixed.raw", Concat({Text(6000, 9), Samples(24000, 4, 10), Text(5000, 11)}),
                 {Lz(6000), Audio(4, 9001), Audio(3, 7000, false), Audio(2, 8000 - 1), Lz(0)})},
         Options(),
         true},
        {"solid, tables behind a marker at the member's start",
         {Member("one.txt", Text(7000, 12)), Member("two.txt", Text(8000, 13), {}, true),
          Member("three.raw", Samples(9000, 2, 14), {Audio(2, 0)}, true)},
         Options(true, 1),
         true},
        {"solid, members continue the tables",
         {Member("one.txt", Text(7000, 15)), Member("two.txt", Text(8000, 16), {}, true, false),
          Member("three.txt", Text(9000, 17), {}, true, false)},
         Options(true),
         true},
        {"solid with a non-solid member",
         {Member("one.txt", Text(4000, 18)), Member("two.txt", Text(4000, 19), {}, true, false),
          Member("fresh.txt", Text(5000, 22)), Member("four.txt", Text(5000, 21), {}, true)},
         Options(true, 1),
         true},
        // A stored member leaves the decoder state alone; unar puts its bytes into the window.
        {"solid with a stored member",
         {Member("one.txt", Text(4000, 18)), Member("two.txt", Text(4000, 19), {}, true, false),
          []
          {
              EncMember m = Member("stored.bin", Random(3000, 20), {}, true);
              m.stored = true;
              return m;
          }(),
          Member("three.txt", Text(5000, 21), {}, true)},
         Options(true, 1),
         false},
        // unar does not read tables announced behind the previous member's last symbol.
        {"solid, tables behind a marker at the previous member's end",
         {Member("one.txt", Text(7000, 23)),
          Member("two.raw", Samples(8000, 3, 24), {Audio(3, 0)}, true),
          Member("three.txt", Text(9000, 25), {}, true)},
         Options(true, 0),
         false},
        // unar looks one byte past the end of some codes; the decoder needs no padding.
        {"no padding after the code",
         {Member("mono.raw", Samples(300, 1, 26), {Audio(1, 0)}), Member("t.txt", Text(333, 27))},
         NoPadding(),
         false},
    };
    return cases;
}

std::uint32_t HeaderSizeAt(const Bytes& archive, std::size_t at)
{
    return archive[at + 5] | (archive[at + 6] << 8);
}

} // namespace

TEST(RarCodeTable, CanonicalCodesDecode)
{
    // Lengths 2, 1, 3, 3: symbol 1 is "0", symbol 0 "10", symbol 2 "110", symbol 3 "111".
    const std::uint8_t lengths[] = {2, 1, 3, 3};
    RarCodeTable table;
    BuildRarCodeTable(table, lengths, 4);
    struct Case
    {
        // The next 16 bits of the stream, the first one on top. Each code is tried at its lowest
        // and highest value: "10" covers 0x8000 to 0xBFFF.
        std::uint32_t bits;
        std::uint32_t symbol;
        std::uint32_t length;
    };
    const Case cases[] = {
        {0x0000, 1, 1}, {0x7FFF, 1, 1}, {0x8000, 0, 2}, {0xBFFF, 0, 2},
        {0xC000, 2, 3}, {0xDFFF, 2, 3}, {0xE000, 3, 3}, {0xFFFF, 3, 3},
    };
    for (const Case& c : cases)
    {
        std::uint32_t length = 0;
        EXPECT_EQ(LookupRarSymbol(table, c.bits, length), c.symbol) << std::hex << c.bits;
        EXPECT_EQ(length, c.length) << std::hex << c.bits;
    }
}

TEST(RarCodeTable, LongCodesAndIncompleteCodes)
{
    // Fifteen-bit codes: symbols 0..13 get lengths 1..14, symbols 14 and 15 length 15.
    std::uint8_t lengths[16];
    for (int i = 0; i < 14; ++i)
    {
        lengths[i] = static_cast<std::uint8_t>(i + 1);
    }
    lengths[14] = lengths[15] = 15;
    RarCodeTable table;
    BuildRarCodeTable(table, lengths, 16);
    std::uint32_t length = 0;
    // Symbol k up to 13 is k ones and a zero, so 0xFFF8, with 13 ones before its first zero, is
    // symbol 13 with 14 bits. Only bit 1 separates 0xFFFC from 0xFFFE; bit 0 is not part of any
    // code.
    EXPECT_EQ(LookupRarSymbol(table, 0xFFFC, length), 14u);
    EXPECT_EQ(length, 15u);
    EXPECT_EQ(LookupRarSymbol(table, 0xFFFE, length), 15u);
    EXPECT_EQ(LookupRarSymbol(table, 0xFFF8, length), 13u);
    EXPECT_EQ(length, 14u);

    // One code of one bit: the unused half decodes as 15 bits to the first listed symbol.
    std::uint8_t single[rar::kMainCodes] = {};
    single[200] = 1;
    // The same table object is built again, so the build must leave nothing behind of the 16
    // symbols before it. 0x9234 has its top bit set and thus falls into the unused half.
    BuildRarCodeTable(table, single, rar::kMainCodes);
    EXPECT_EQ(LookupRarSymbol(table, 0x1234, length), 200u);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(LookupRarSymbol(table, 0x9234, length), 200u);
    EXPECT_EQ(length, 15u);
}

TEST(RarCodeTable, QuickLookupAgreesWithTheFullSearch)
{
    // Complete, over-full and sparse length sets: the 10-bit quick table must give, for every
    // prefix, what the search over the limits gives for each value under that prefix.
    std::mt19937 random(20261218);
    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE(round);
        std::uint8_t lengths[rar::kMainCodes] = {};
        const std::size_t count = round % 3 == 0 ? rar::kMainCodes : 1 + random() % 60;
        const unsigned density = 1 + random() % 4;
        for (std::size_t i = 0; i < count; ++i)
        {
            // Lengths are drawn without regard to whether they form a proper code, so too many and
            // too few codes both occur. With density 1 each symbol gets a draw from 0 to 15, with
            // 4 about one in four does.
            lengths[i] = random() % density == 0 ? static_cast<std::uint8_t>(random() % 16) : 0;
        }
        RarCodeTable table;
        BuildRarCodeTable(table, lengths, count);
        for (std::uint32_t prefix = 0; prefix < table.quick.size(); ++prefix)
        {
            std::uint32_t length = 0;
            const std::uint32_t symbol = LookupRarSymbol(table, prefix << 6, length);
            const std::uint32_t quick = table.quick[prefix];
            if (length > 10)
            {
                // The prefix cannot settle a code longer than 10 bits, and an entry of 0 says so.
                ASSERT_EQ(quick, 0u) << prefix;
                continue;
            }
            // An entry keeps the length in its low four bits and the symbol above them: symbol 200
            // with length 1 is 3201.
            ASSERT_EQ(quick, symbol << 4 | length) << prefix;
            // low takes 0, 21, 42 and 63, thus both ends of the range under the prefix. The result
            // must not change, since a code of at most 10 bits ends within the prefix.
            for (std::uint32_t low = 0; low < 64; low += 21)
            {
                std::uint32_t again = 0;
                ASSERT_EQ(LookupRarSymbol(table, prefix << 6 | low, again), symbol);
                ASSERT_EQ(again, length);
            }
        }
    }
}

TEST(RarDecoder, PackedArchivesReadBack)
{
    for (const PackCase& c : Cases())
    {
        SCOPED_TRACE(c.label);
        const Bytes archive = Rar20Encoder(c.options).Archive(c.members);
        TempFolder dir;
        const std::string path = dir.File("packed.rar");
        ASSERT_TRUE(WriteFileBytes(path, archive));
        std::size_t length = 0;
        RarList list = ListRar(path.c_str(), &length);
        ASSERT_EQ(length, c.members.size());
        // Extract in reverse order, so that every member of a solid archive is reached by
        // decoding all members before it.
        for (std::size_t k = c.members.size(); k-- > 0;)
        {
            const EncMember& m = c.members[k];
            SCOPED_TRACE(m.name);
            // The buffer has exactly the unpacked size, with no spare room. For the empty member
            // that is 0 bytes, and extraction must still succeed.
            std::vector<std::uint8_t> buffer(m.data.size());
            std::uint32_t size = 0;
            ASSERT_TRUE(
                ExtractRar(buffer.data(), buffer.size(), size, m.name.c_str(), path.c_str()));
            EXPECT_EQ(size, m.data.size());
            EXPECT_TRUE(buffer == m.data);
        }
        if (c.unarReads && HaveUnar())
        {
            // A second, independent reader shows an error that the encoder and our decoder have in
            // common, which the round trip above could not.
            ASSERT_EQ(UnarExtract(path, dir.File("out")), 0);
            for (const EncMember& m : c.members)
            {
                EXPECT_TRUE(ReadFileBytes(dir.File("out/" + m.name)) == m.data) << m.name;
            }
        }
    }
}

TEST(RarDecoder, DamagedMembersFail)
{
    // The size 20000 is 0x4E20, so raising or lowering its low byte by one in the header gives
    // 20001 or 19999 without a carry.
    const EncMember good = Member("data.txt", Text(20000, 30));
    struct Damage
    {
        const char* label;
        std::function<void(Bytes&, std::size_t head)> apply;
    };
    // head: offset of the file header in the archive.
    const Damage damages[] = {
        {"wrong CRC", [](Bytes& a, std::size_t h) { a[h + 16] ^= 1; }},
        {"unpacked size one more", [](Bytes& a, std::size_t h) { a[h + 11]++; }},
        {"unpacked size one less", [](Bytes& a, std::size_t h) { a[h + 11]--; }},
        {"packed size halved",
         [](Bytes& a, std::size_t h)
         {
             const std::uint32_t packed = a[h + 7] | (a[h + 8] << 8);
             a[h + 7] = static_cast<std::uint8_t>(packed / 2);
             a[h + 8] = static_cast<std::uint8_t>(packed / 2 >> 8);
         }},
        {"version 29", [](Bytes& a, std::size_t h) { a[h + 24] = 29; }},
        {"version 12", [](Bytes& a, std::size_t h) { a[h + 24] = 12; }},
        {"flipped data bit", [](Bytes& a, std::size_t h) { a[h + 32 + 8 + 600] ^= 0x10; }},
        {"all data zero", [](Bytes& a, std::size_t h)
         { std::fill(a.begin() + static_cast<std::ptrdiff_t>(h + 40), a.end() - 7, 0); }},
    };
    for (const Damage& d : damages)
    {
        SCOPED_TRACE(d.label);
        Bytes archive = Rar20Encoder(EncOptions{}).Archive({good});
        // The file header starts at 20, behind the 7-byte marker and the 13-byte archive header.
        // It takes 32 bytes plus the 8 letters of data.txt, hence packed data from head + 40.
        d.apply(archive, 20);
        TempFolder dir;
        ASSERT_TRUE(WriteFileBytes(dir.File("bad.rar"), archive));
        // Two bytes more than the member, so that a declared size of 20001 still fits and the
        // refusal cannot come from a short buffer.
        std::vector<std::uint8_t> buffer(good.data.size() + 2);
        std::uint32_t size = 0;
        EXPECT_FALSE(ExtractRar(buffer.data(), buffer.size(), size, "data.txt",
                                dir.File("bad.rar").c_str()));
    }
}

// A solid archive whose earlier member cannot be decoded: the target fails too.
TEST(RarDecoder, SolidArchiveNeedsEveryEarlierMember)
{
    std::vector<EncMember> members = {Member("one.txt", Text(3000, 40)),
                                      Member("two.txt", Text(3000, 41), {}, true, false),
                                      Member("three.txt", Text(3000, 42), {}, true, false)};
    Bytes archive = Rar20Encoder(Options(true)).Archive(members);
    // The second header follows the first header and its packed data. The two low bytes of the
    // packed size are enough for 3000 bytes of text.
    const std::size_t second =
        20 + HeaderSizeAt(archive, 20) + (archive[20 + 7] | (archive[20 + 8] << 8));
    archive[second + 24] = 29; // the second member now needs another version
    TempFolder dir;
    ASSERT_TRUE(WriteFileBytes(dir.File("solid.rar"), archive));
    std::vector<std::uint8_t> buffer(3000);
    std::uint32_t size = 0;
    // The first member lies before the damage and needs nothing from it. The third depends on the
    // window and tables that decoding the second would have left.
    EXPECT_TRUE(
        ExtractRar(buffer.data(), buffer.size(), size, "one.txt", dir.File("solid.rar").c_str()));
    EXPECT_FALSE(
        ExtractRar(buffer.data(), buffer.size(), size, "three.txt", dir.File("solid.rar").c_str()));
}

// Hand-made streams whose matches reach before the start of the output: the window starts
// zero-filled and positions wrap, which gives what unar gives (their CRC fields are 0).
TEST(RarDecoder, MatchesBeforeTheStartReadZeros)
{
    struct Case
    {
        const char* file;
        Bytes output;
    };
    const Case cases[] = {
        {"void-dist-v20.rar", {0x41, 0x41, 0x41, 0x00, 0x41, 0x41}},
        {"v20-solid-negative-backref.rar", {0x41}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const Bytes archive = ReadFileBytes(s_data + c.file);
        ASSERT_GT(archive.size(), 52u);
        const std::uint32_t packed = archive[27] | (archive[28] << 8);
        InputFile file;
        ASSERT_TRUE(file.Open((s_data + c.file).c_str()));
        // DecodeMember is called directly because ExtractRar refuses a member whose CRC does not
        // match, and these files store 0. Allocate has to succeed before anything is decoded.
        RarDecoder decoder;
        ASSERT_TRUE(decoder.Allocate());
        Bytes out(c.output.size());
        ASSERT_TRUE(decoder.DecodeMember(file, 20 + HeaderSizeAt(archive, 20), packed,
                                         static_cast<std::uint32_t>(out.size()), false,
                                         out.data()));
        EXPECT_EQ(out, c.output);
    }
}
