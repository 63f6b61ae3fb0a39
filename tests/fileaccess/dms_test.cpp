/*
 * Checks the decoder for DMS disk archives, which turns a packed archive into the plain disk
 * image. The archives come from a small corpus file and from DmsWriter, which packs generated
 * cylinders, so the expected image is always known. Where the xdms tool is installed, it decodes
 * the same archives as an independent second opinion. Two outcomes of bad input are kept apart
 * throughout: a bad archive header gives no image at all, while a bad track gives an image that
 * ends before that track. To reach a particular check in the decoder, tests damage a record and
 * then recompute the checksums in front of it.
 */
#include "fileaccess/dms.h"

#include "tests/support/content_helpers.h"
#include "tests/support/dms_writer.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace
{

constexpr std::size_t s_cylinder = 11264; // 2 sides of 11 sectors

std::optional<Bytes> Decode(const Bytes& dms)
{
    // A copy of exactly the archive's length, so that a read past it is caught.
    auto exact = std::make_unique<std::uint8_t[]>(dms.size());
    std::copy(dms.begin(), dms.end(), exact.get());
    std::size_t size = dms.size();
    // The size goes in as the archive's length and comes back as the image's length.
    std::unique_ptr<std::uint8_t[]> image = DecodeDms(exact.get(), size);
    if (!image)
    {
        // A refused archive has to leave the caller's size as it was.
        EXPECT_EQ(size, dms.size());
        return std::nullopt;
    }
    return Bytes(image.get(), image.get() + size);
}

// What Debian's xdms writes for the archive; nullopt when it refuses it.
std::optional<Bytes> XdmsDecode(const Bytes& dms)
{
    TempFolder folder;
    const std::string in = folder.Path() + "/test.dms";
    const std::string out = folder.Path() + "/test.adf";
    // A failed write and a refusal by the tool both end in nullopt, so callers check HaveXdms
    // first to rule out a missing tool.
    if (!WriteFileBytes(in, dms) || RunTool({"xdms", "-q", "u", in, "+" + out}) != 0)
    {
        return std::nullopt;
    }
    return ReadFileBytes(out);
}

bool HaveXdms()
{
    return !FindTool("xdms").empty();
}

Bytes Concat(const std::vector<Bytes>& parts)
{
    Bytes out;
    for (const Bytes& p : parts)
    {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

enum class Kind
{
    Mixed,  // text, runs (some of the run-length mark 0x90), random stretches, far repeats
    Random, // nothing to pack
    Skewed, // one common byte, every other value rare: long Huffman codes
};

// Produces one full cylinder that depends only on kind and seed. Just the raw output of the
// generator is used, which the C++ standard fixes for mt19937, so the data are the same with every
// library.
Bytes Cylinder(Kind kind, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes b;
    b.reserve(s_cylinder);
    if (kind == Kind::Random)
    {
        while (b.size() < s_cylinder)
        {
            b.push_back(static_cast<std::uint8_t>(random()));
        }
        return b;
    }
    if (kind == Kind::Skewed)
    {
        // Byte k * 9 + 1 with probability 2^-(k + 1), and some of every value.
        while (b.size() < s_cylinder)
        {
            unsigned k = 0;
            // Counts the one bits at the low end of the number: one ending in 0111 gives k = 3 and
            // so the byte 28. With k at most 20 the largest byte is 181, which still fits.
            for (std::uint32_t r = random(); (r & 1) != 0 && k < 20; r >>= 1)
            {
                ++k;
            }
            // About one byte in fifty is drawn freely, so that the rare values turn up too.
            b.push_back(random() % 50 == 0 ? static_cast<std::uint8_t>(random())
                                           : static_cast<std::uint8_t>(k * 9 + 1));
        }
        return b;
    }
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
    while (b.size() < s_cylinder)
    {
        // Out of ten picks, five give a word, two a run, one a random stretch and two a far
        // repeat, or a single 0x90 while there is too little data to repeat.
        const unsigned pick = random() % 10;
        if (pick < 5)
        {
            // The 11 is the number of words above and has to change with the list.
            const char* w = words[random() % 11];
            b.insert(b.end(), w, w + std::strlen(w));
        }
        else if (pick < 7)
        {
            const std::size_t run = 3 + random() % 400;
            // A third of the runs consist of 0x90 itself, the value that run-length packing has to
            // escape; the others are split between 0x00 and 0xAA.
            const std::uint8_t fill = random() % 3 == 0 ? 0x90 : random() % 2 ? 0x00 : 0xAA;
            b.insert(b.end(), run, fill);
        }
        else if (pick < 8)
        {
            for (int i = 0; i < 40; ++i)
            {
                b.push_back(static_cast<std::uint8_t>(random()));
            }
        }
        else if (b.size() > 6000)
        {
            // A repeat from far back in the track.
            const std::size_t from = random() % (b.size() - 5000);
            // The start lies more than 5000 bytes before the end, so the 300 bytes are always
            // there. They are copied out first because a vector must not insert a range of its own
            // elements.
            const Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(from),
                             b.begin() + static_cast<std::ptrdiff_t>(from + 300));
            b.insert(b.end(), copy.begin(), copy.end());
        }
        else
        {
            // A lone mark byte, which must come back as data and not start a run.
            b.push_back(0x90);
        }
    }
    // The last word or run may go past the end; the cut makes the cylinder exact.
    b.resize(s_cylinder);
    return b;
}

// A packed archive together with the image it must decode to.
struct Archive
{
    Bytes dms;
    Bytes image;
};

// An archive of `tracks` cylinders packed with the given options (the first track's flags may
// differ, to read tables).
Archive Build(const DmsTrackOptions& first, const DmsTrackOptions& rest, unsigned tracks, Kind kind,
              unsigned* longestCode = nullptr)
{
    DmsWriter writer;
    std::vector<Bytes> cylinders;
    for (unsigned t = 0; t < tracks; ++t)
    {
        cylinders.push_back(Cylinder(kind, 100 + t));
        writer.AddTrack(t, cylinders.back(), t == 0 ? first : rest);
        // Asked right after the first track, so the answer belongs to that track and not to a
        // later one.
        if (t == 0 && longestCode != nullptr)
        {
            *longestCode = writer.LongestSymbolCode();
        }
    }
    return {writer.Finish(), Concat(cylinders)};
}

// The flag bits as the cases below use them: 1 keeps the decoder's state for the next track, 2
// stores code tables with the track, 4 adds a run-length stage after the Huffman modes. A value of
// 6 therefore means own tables and run-length. With matches off, the track is packed as literals
// only.
DmsTrackOptions Options(unsigned mode, unsigned flags, bool matches = true, bool allSymbols = false)
{
    DmsTrackOptions o;
    o.mode = mode;
    o.flags = flags;
    o.matches = matches;
    o.allSymbols = allSymbols;
    return o;
}

Bytes RleSmall()
{
    return ReadTestData("dms/rle_small.dms");
}

} // namespace

TEST(Dms, CorpusArchiveDecodesToTheReferenceImage)
{
    const Bytes dms = RleSmall();
    const Bytes reference = ReadTestData("dms/rle_small.adf.reference");
    ASSERT_EQ(dms.size(), 2225u);
    // Two cylinders of 11264 bytes.
    ASSERT_EQ(reference.size(), 22528u);
    const std::optional<Bytes> image = Decode(dms);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), 22528u);
    EXPECT_EQ(BytesCrc(*image), 0xdd6220e8u);
    EXPECT_TRUE(*image == reference);
}

TEST(Dms, XdmsDecodesTheCorpusArchiveTheSame)
{
    if (!HaveXdms())
    {
        GTEST_SKIP() << "xdms (Debian package xdms) is not installed";
    }
    const Bytes dms = RleSmall();
    const std::optional<Bytes> theirs = XdmsDecode(dms);
    const std::optional<Bytes> ours = Decode(dms);
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(ours);
    EXPECT_TRUE(*theirs == *ours);
}

TEST(Dms, Crc16IsTheArcCrc)
{
    const char* check = "123456789";
    EXPECT_EQ(DmsCrc16(reinterpret_cast<const std::uint8_t*>(check), 9), 0xBB3D);
    EXPECT_EQ(DmsCrc16(nullptr, 0), 0);
    const Bytes dms = RleSmall();
    // The header CRC covers the 50 bytes from 4 to 53 and is stored behind them, high byte first,
    // at 54 and 55. The tests that edit a header recompute it over the same range.
    EXPECT_EQ(DmsCrc16(dms.data() + 4, 50), 0x8193);
}

// The options of the first track are separate because a track that reuses tables needs an earlier
// one that stored them.
struct ModeCase
{
    const char* what;
    DmsTrackOptions first;
    DmsTrackOptions rest;
    unsigned tracks;
    Kind kind;
};

// Archives of every mode, with the state kept or not, tables read or reused, the run-length
// stage after the Huffman modes or not.
std::vector<ModeCase> ModeCases()
{
    // Where tables are reused, the first track is packed with allSymbols on, so that later tracks
    // find a code for bytes the first one did not contain. The "4 tree rescaled" case feeds 4
    // cylinders, 45056 literals, through one tree without a reset.
    return {
        {"0 stored", Options(0, 0), Options(0, 0), 2, Kind::Mixed},
        {"1 run-length", Options(1, 0), Options(1, 0), 2, Kind::Mixed},
        {"2 literals", Options(2, 0, false), Options(2, 0, false), 2, Kind::Mixed},
        {"2 matches", Options(2, 0), Options(2, 0), 2, Kind::Mixed},
        {"2 matches, state kept", Options(2, 1), Options(2, 1), 3, Kind::Mixed},
        {"3 literals", Options(3, 0, false), Options(3, 0, false), 2, Kind::Mixed},
        {"3 matches", Options(3, 0), Options(3, 0), 2, Kind::Mixed},
        {"3 matches, state kept", Options(3, 1), Options(3, 1), 3, Kind::Mixed},
        {"4 literals", Options(4, 0, false), Options(4, 0, false), 2, Kind::Mixed},
        {"4 matches", Options(4, 0), Options(4, 0), 2, Kind::Mixed},
        {"4 state kept", Options(4, 1), Options(4, 1), 3, Kind::Mixed},
        {"4 tree rescaled", Options(4, 1, false), Options(4, 1, false), 4, Kind::Random},
        {"5 tables per track", Options(5, 2), Options(5, 2), 2, Kind::Mixed},
        {"5 run-length after", Options(5, 6), Options(5, 6), 2, Kind::Mixed},
        {"5 literals", Options(5, 2, false), Options(5, 2, false), 2, Kind::Skewed},
        {"5 tables reused", Options(5, 2, true, true), Options(5, 0), 3, Kind::Mixed},
        {"5 state and tables kept", Options(5, 3, true, true), Options(5, 1), 3, Kind::Mixed},
        {"6 tables per track", Options(6, 2), Options(6, 2), 2, Kind::Mixed},
        {"6 run-length after", Options(6, 6), Options(6, 6), 2, Kind::Mixed},
        {"6 tables reused", Options(6, 6, true, true), Options(6, 4), 3, Kind::Mixed},
        {"6 state kept", Options(6, 3), Options(6, 3), 3, Kind::Skewed},
        {"6 random", Options(6, 2), Options(6, 2), 2, Kind::Random},
    };
}

TEST(Dms, EveryModeDecodesToItsCylinders)
{
    for (const ModeCase& c : ModeCases())
    {
        SCOPED_TRACE(c.what);
        const Archive a = Build(c.first, c.rest, c.tracks, c.kind);
        const std::optional<Bytes> image = Decode(a.dms);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), a.image.size());
        EXPECT_TRUE(*image == a.image);
    }
}

// Debian's xdms, which nobody here wrote, decodes the same archives to the same cylinders.
TEST(Dms, XdmsDecodesEveryModeTheSame)
{
    if (!HaveXdms())
    {
        GTEST_SKIP() << "xdms (Debian package xdms) is not installed";
    }
    for (const ModeCase& c : ModeCases())
    {
        SCOPED_TRACE(c.what);
        const Archive a = Build(c.first, c.rest, c.tracks, c.kind);
        const std::optional<Bytes> theirs = XdmsDecode(a.dms);
        ASSERT_TRUE(theirs) << "xdms refused the archive";
        EXPECT_TRUE(*theirs == a.image);
        const std::optional<Bytes> ours = Decode(a.dms);
        ASSERT_TRUE(ours);
        EXPECT_TRUE(*ours == *theirs);
    }
}

TEST(Dms, ModesMixedInOneArchive)
{
    DmsWriter writer;
    std::vector<Bytes> cylinders;
    // Puts each mode next to different ones, so that anything a track leaves behind for a later
    // track of another mode would show up in the image.
    const unsigned modes[] = {6, 2, 4, 0, 3, 5, 1, 5};
    for (unsigned t = 0; t < 8; ++t)
    {
        cylinders.push_back(Cylinder(t % 2 ? Kind::Skewed : Kind::Mixed, 7 * t));
        // Modes 5 and 6 get flag 2 and bring their own tables. No track keeps the state, so each
        // must decode without help from the one before.
        writer.AddTrack(t, cylinders.back(), Options(modes[t], modes[t] >= 5 ? 2 : 0));
    }
    const Bytes dms = writer.Finish();
    const std::optional<Bytes> image = Decode(dms);
    ASSERT_TRUE(image);
    EXPECT_TRUE(*image == Concat(cylinders));
    if (HaveXdms()) // xdms as a second opinion; XdmsDecodesEveryModeTheSame skips without it
    {
        const std::optional<Bytes> theirs = XdmsDecode(dms);
        ASSERT_TRUE(theirs);
        EXPECT_TRUE(*theirs == Concat(cylinders));
    }
}

TEST(Dms, LongHuffmanCodesAreWalkedThroughTheTree)
{
    // Skewed data with a code for every symbol give the rare values very long codes. The length is
    // checked first, because without a code above 12 bits the test would pass without using the
    // tree walk.
    unsigned longest = 0;
    const Archive a =
        Build(Options(5, 2, false, true), Options(5, 2, false, true), 1, Kind::Skewed, &longest);
    EXPECT_GT(longest, 12u); // beyond the 12-bit lookup
    const std::optional<Bytes> image = Decode(a.dms);
    ASSERT_TRUE(image);
    EXPECT_TRUE(*image == a.image);
}

TEST(Dms, HeaderProblemsGiveNothing)
{
    const Bytes good = RleSmall();
    Bytes badCrc = good;
    // Changes the stored CRC itself and leaves the bytes it covers alone.
    badCrc[54] ^= 1;
    Bytes fileArchive = good;
    // The CRC is recomputed after this change, so the disk type is the only thing left to object
    // to.
    fileArchive[51] = 7;
    const std::uint16_t crc = DmsCrc16(fileArchive.data() + 4, 50);
    fileArchive[54] = static_cast<std::uint8_t>(crc >> 8);
    fileArchive[55] = static_cast<std::uint8_t>(crc);
    Bytes badSignature = good;
    // The signature lies before the range of the CRC, so the checksum cannot catch this and the
    // signature needs its own comparison.
    badSignature[3] = '?';
    Bytes infoChanged = good; // a header byte covered by the CRC
    infoChanged[30] ^= 0x40;
    // A header takes 56 bytes, so 55 is the longest input that is still too short.
    const struct
    {
        const char* what;
        Bytes dms;
    } cases[] = {
        {"wrong header CRC", badCrc},
        {"disk type 7", fileArchive},
        {"no signature", badSignature},
        {"header byte changed", infoChanged},
        {"55 bytes", Bytes(good.begin(), good.begin() + 55)},
        {"empty", Bytes()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Decode(c.dms));
    }
}

TEST(Dms, TracksOutsideTheDiskAreSkipped)
{
    const Bytes c0 = Cylinder(Kind::Mixed, 1);
    const Bytes c1 = Cylinder(Kind::Mixed, 2);
    // The same two cylinders without anything around them, as the image to compare with.
    DmsWriter plain;
    plain.AddTrack(0, c0, Options(1, 0));
    plain.AddTrack(1, c1, Options(1, 0));
    DmsWriter banners;
    // The three extra tracks are intact, so they must be passed over and not end the image: track
    // 1 comes after all of them and still has to be there.
    banners.AddTrack(0xFFFF, Cylinder(Kind::Mixed, 3), Options(1, 0)); // banner before
    banners.AddTrack(0, c0, Options(1, 0));
    banners.AddTrack(80, Cylinder(Kind::Mixed, 4), Options(1, 0)); // above 79, full size
    banners.AddTrack(5, Bytes(2048, 0x41), Options(0, 0));         // 2048 bytes: too short
    banners.AddTrack(1, c1, Options(1, 0));
    const std::optional<Bytes> a = Decode(plain.Finish());
    const std::optional<Bytes> b = Decode(banners.Finish());
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_TRUE(*a == Concat({c0, c1}));
    EXPECT_TRUE(*a == *b);
}

TEST(Dms, UnpackedSizeZeroStillDecodes)
{
    const Archive a = Build(Options(3, 0), Options(3, 0), 3, Kind::Mixed);
    DmsWriter writer;
    Bytes zero = a.dms;
    // Bytes 24 to 27 hold the unpacked size. They are covered by the header CRC, which is why it
    // is recomputed below.
    zero[24] = zero[25] = zero[26] = zero[27] = 0;
    const std::uint16_t crc = DmsCrc16(zero.data() + 4, 50);
    zero[54] = static_cast<std::uint8_t>(crc >> 8);
    zero[55] = static_cast<std::uint8_t>(crc);
    const std::optional<Bytes> image = Decode(zero);
    ASSERT_TRUE(image);
    // All 33792 bytes come back, so a size of 0 is not taken as an empty image or as a tight
    // limit.
    EXPECT_TRUE(*image == a.image);
}

TEST(Dms, TrackProblemsEndTheImageAtTheTracksBefore)
{
    struct Case
    {
        const char* what;
        void (*damage)(Bytes& record);
        // Whether the record's own header CRC is recomputed after the damage. With it the record
        // passes that check and reaches the one named; the first two cases leave it out because
        // they are about the checksums themselves.
        bool reseal;
    };
    // The offsets are those of the 20-byte record header: packed length at 6, unpacked length at
    // 10, mode at 13, data CRC at 16, with the data from 20 on. Both length cases write 0x7D01,
    // which is 32001 and one above the limit. The last case sets the data CRC to 0 as well, since
    // that is the CRC of no data, so the empty track fails on its length alone.
    const Case cases[] = {
        {"packed data CRC", [](Bytes& r) { r[25] ^= 0x01; }, false},
        {"header CRC", [](Bytes& r) { r[4] ^= 0x01; }, false},
        {"no TR mark", [](Bytes& r) { r[0] = 'X'; }, true},
        {"unpacked length above 32000",
         [](Bytes& r)
         {
             r[10] = 0x7D;
             r[11] = 0x01;
         },
         true},
        {"packed length above 32000",
         [](Bytes& r)
         {
             r[6] = 0x7D;
             r[7] = 0x01;
         },
         true},
        {"byte sum", [](Bytes& r) { r[15] ^= 0x01; }, true},
        {"unknown mode", [](Bytes& r) { r[13] = 7; }, true},
        {"stored track too short", [](Bytes& r) { r[6] = r[7] = r[16] = r[17] = 0; }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DmsWriter writer;
        std::vector<Bytes> cylinders;
        for (unsigned t = 0; t < 3; ++t)
        {
            cylinders.push_back(Cylinder(Kind::Mixed, 50 + t));
            // The middle track is stored unpacked, so its damage is not mixed up with an unpacking
            // error.
            writer.AddTrack(t, cylinders.back(), Options(t == 1 ? 0 : 4, 0));
        }
        c.damage(writer.Record(1));
        if (c.reseal)
        {
            writer.SealRecord(1);
        }
        const std::optional<Bytes> image = Decode(writer.Finish());
        // The image exists but holds the first cylinder only. The third track is intact and is
        // still given up, since the image has to stay without gaps.
        ASSERT_TRUE(image);
        EXPECT_TRUE(*image == cylinders[0]);
    }
}

TEST(Dms, ImageStopsAtTheBufferTheHeaderAsksFor)
{
    // A header size of 1 gives room for 32001 bytes: two cylinders fit, the third does not.
    const Archive a = Build(Options(1, 0), Options(1, 0), 3, Kind::Mixed);
    // Two cylinders take 22528 of the 32001 bytes. The 9473 left are fewer than the 11264 of a
    // third, which is dropped as a whole and not cut.
    Bytes small = a.dms;
    small[24] = small[25] = small[26] = 0;
    small[27] = 1;
    const std::uint16_t crc = DmsCrc16(small.data() + 4, 50);
    small[54] = static_cast<std::uint8_t>(crc >> 8);
    small[55] = static_cast<std::uint8_t>(crc);
    const std::optional<Bytes> image = Decode(small);
    ASSERT_TRUE(image);
    EXPECT_TRUE(*image == Bytes(a.image.begin(), a.image.begin() + 2 * s_cylinder));
}

TEST(Dms, CodeTableFailures)
{
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> lengths;
        // The number of bits looked up at once; codes longer than this continue in the left and
        // right arrays.
        unsigned width;
        DmsTableError expected;
    };
    // A set of lengths is complete when the shares 1/2^length add up to 1. Lengths 1, 2, 3, 3 give
    // 1/2 + 1/4 + 1/8 + 1/8 = 1, while 1, 0, 0 gives only 1/2, as length 0 means no code. One 1
    // and five 3s give 9/8, which is too much. The lone code of length 8 needs seven nodes below a
    // 1-bit lookup, but with 4 symbols the arrays have only the indexes 4 to 7 for them.
    const Case cases[] = {
        {"complete short codes", {1, 2, 3, 3}, 3, DmsTableError::None},
        {"complete long codes", {1, 2, 4, 4, 4, 5, 5}, 2, DmsTableError::None},
        {"short codes overflow", {1, 1, 1}, 2, DmsTableError::Overflow},
        {"length 33", {1, 33, 1}, 4, DmsTableError::TooDeep},
        {"a lone long code needs too many nodes", {1, 0, 0, 8}, 1, DmsTableError::TooManyNodes},
        {"long code past a full table", {1, 1, 2}, 1, DmsTableError::NodeOverflow},
        {"long codes overflow", {1, 3, 3, 3, 3, 3}, 2, DmsTableError::NodeOverflow},
        {"half empty", {1, 0, 0}, 3, DmsTableError::Incomplete},
        {"a long code's sibling missing", {1, 2, 3}, 2, DmsTableError::Incomplete},
        {"no codes", {0, 0, 0}, 2, DmsTableError::Incomplete},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::uint16_t> lookup(std::size_t{1} << c.width);
        // Numbers below the symbol count stand for symbols and those from the count up for
        // internal nodes, so both arrays have twice that many places.
        std::vector<std::uint16_t> left(2 * c.lengths.size()), right(2 * c.lengths.size());
        EXPECT_EQ(DmsBuildCodeTable(c.lengths.size(), c.lengths.data(), c.width, lookup.data(),
                                    left.data(), right.data()),
                  c.expected);
    }
}

TEST(Dms, CodeTableLooksUpCanonicalCodes)
{
    // Lengths 1, 2, 4, 4, 4, 5, 5 give the codes 0, 10, 1100, 1101, 1110, 11110, 11111.
    const std::uint8_t lengths[] = {1, 2, 4, 4, 4, 5, 5};
    std::uint16_t lookup[4];
    std::uint16_t left[14];
    std::uint16_t right[14];
    ASSERT_EQ(DmsBuildCodeTable(7, lengths, 2, lookup, left, right), DmsTableError::None);
    // Symbol 0 has the one-bit code 0, so it fills both entries that begin with 0; the entry for
    // 10 is symbol 1.
    EXPECT_EQ(lookup[0], 0);
    EXPECT_EQ(lookup[1], 0);
    EXPECT_EQ(lookup[2], 1);
    ASSERT_GE(lookup[3], 7); // 11...: an internal node
    // Follows the bits from a node, left for 0 and right for 1, and stops at a number below 7,
    // which is a symbol.
    auto walk = [&](unsigned node, const char* bits)
    {
        for (const char* b = bits; *b != 0 && node >= 7; ++b)
        {
            node = *b == '1' ? right[node] : left[node];
        }
        return node;
    };
    // The lookup has already used the leading 11, so only the rest of each code is walked: 1100
    // leaves 00 and ends at symbol 2.
    EXPECT_EQ(walk(lookup[3], "00"), 2u);
    EXPECT_EQ(walk(lookup[3], "01"), 3u);
    EXPECT_EQ(walk(lookup[3], "10"), 4u);
    EXPECT_EQ(walk(lookup[3], "110"), 5u);
    EXPECT_EQ(walk(lookup[3], "111"), 6u);
}

// Tables that cannot be built make their track fail, which ends the image before it.
TEST(Dms, BadTablesInTheDataEndTheImage)
{
    struct Case
    {
        const char* what;
        Bytes packed;
    };
    // Bits are taken from the top of each byte. In the first case 0x00 0x84 reads as 000000001,
    // then 00001: one length follows, and it is 1.
    const Case cases[] = {
        // 9 bits: 1 symbol length follows; 5 bits: length 1 -> half the table empty.
        {"incomplete symbol table", {0x00, 0x84, 0x00, 0x00, 0x00}},
        // 9 bits: 511 lengths, more than the 510 symbols.
        {"too many symbol lengths", {0xFF, 0x80, 0x00, 0x00}},
        // 9 bits 0 and single symbol 511: no such symbol.
        {"single symbol out of range", {0x00, 0x7F, 0xC0, 0x00}},
        // single symbol 'A'; 5 bits: 20 position lengths, more than 14.
        {"too many position lengths", {0x00, 0x10, 0x68, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        DmsWriter writer;
        const Bytes c0 = Cylinder(Kind::Mixed, 9);
        writer.AddTrack(0, c0, Options(1, 0));
        // The content does not matter, as the packed data are replaced below. The record is wanted
        // for its valid header.
        const std::size_t bad = writer.AddTrack(1, Bytes(s_cylinder, 'A'), Options(5, 2, false));
        Bytes& r = writer.Record(bad);
        // Keeps the 20-byte header and drops the packed data.
        r.resize(20);
        r.insert(r.end(), c.packed.begin(), c.packed.end());
        r[6] = 0;
        r[7] = static_cast<std::uint8_t>(c.packed.size());
        // Length, data CRC and header CRC are all made to fit the new data, so the decoder gets as
        // far as reading the tables.
        const std::uint16_t crc = DmsCrc16(c.packed.data(), c.packed.size());
        r[16] = static_cast<std::uint8_t>(crc >> 8);
        r[17] = static_cast<std::uint8_t>(crc);
        writer.SealRecord(bad);
        // An intact track after the bad one, to show that decoding does not pick up again.
        writer.AddTrack(2, c0, Options(1, 0));
        const std::optional<Bytes> image = Decode(writer.Finish());
        ASSERT_TRUE(image);
        EXPECT_TRUE(*image == c0);
    }
}

TEST(Dms, HeavyTablesLastFromOneArchiveToTheNext)
{
    DmsWriter writer;
    const Bytes c0 = Cylinder(Kind::Mixed, 21);
    const Bytes c1 = Cylinder(Kind::Mixed, 22);
    const std::size_t first = writer.AddTrack(0, c0, Options(6, 2, true, true));
    // Also numbered 0, because it becomes the first track of an archive of its own.
    const std::size_t second = writer.AddTrack(0, c1, Options(6, 0)); // no tables of its own
    const std::optional<Bytes> a = Decode(writer.FinishWith({first}));
    ASSERT_TRUE(a);
    EXPECT_TRUE(*a == c0);
    // This archive has no tables, so it decodes only with those left by the call above. The order
    // of the two calls matters, and the decoder has to keep heavy tables beyond a single call.
    const std::optional<Bytes> b = Decode(writer.FinishWith({second}));
    ASSERT_TRUE(b);
    EXPECT_TRUE(*b == c1);
}

TEST(Dms, PackedGarbageEndsTheImageAndTerminates)
{
    std::mt19937 random(77);
    for (unsigned mode = 2; mode <= 6; ++mode)
    {
        for (unsigned trial = 0; trial < 20; ++trial)
        {
            // Mode and trial in one number: 307 is mode 3, trial 7.
            SCOPED_TRACE(mode * 100 + trial);
            DmsWriter writer;
            const std::size_t index =
                writer.AddTrack(0, Cylinder(Kind::Mixed, trial), Options(mode, 2));
            Bytes& r = writer.Record(index);
            for (std::size_t i = 20; i < r.size(); ++i)
            {
                r[i] = static_cast<std::uint8_t>(random());
            }
            // With both CRCs correct, the random bytes get past the checksums and into the
            // unpacker, which must stop by itself.
            const std::uint16_t crc = DmsCrc16(r.data() + 20, r.size() - 20);
            r[16] = static_cast<std::uint8_t>(crc >> 8);
            r[17] = static_cast<std::uint8_t>(crc);
            writer.SealRecord(index);
            const std::optional<Bytes> image = Decode(writer.Finish());
            ASSERT_TRUE(image);
            // The header was good, so there is an image, but its only track failed and it is
            // empty.
            EXPECT_TRUE(image->empty());
        }
    }
}

TEST(Dms, TruncatedArchivesGiveAPrefixOfTheImage)
{
    std::vector<Archive> archives;
    archives.push_back({RleSmall(), ReadTestData("dms/rle_small.adf.reference")});
    for (unsigned mode = 0; mode <= 6; ++mode)
    {
        // Modes 5 and 6 use tables and run-length, the others keep their state, so a cut can fall
        // inside each of these stages.
        const unsigned flags = mode >= 5 ? 6 : 1;
        archives.push_back(Build(Options(mode, flags), Options(mode, flags), 2, Kind::Mixed));
    }
    for (std::size_t k = 0; k < archives.size(); ++k)
    {
        SCOPED_TRACE(k);
        const Archive& a = archives[k];
        // The corpus archive is cut at every length; the larger generated ones at every fifth, to
        // limit the number of decodes.
        const std::size_t step = k == 0 ? 1 : 5;
        for (std::size_t length = 0; length < a.dms.size(); length += step)
        {
            const std::optional<Bytes> image =
                Decode(Bytes(a.dms.begin(), a.dms.begin() + static_cast<std::ptrdiff_t>(length)));
            // Below 56 bytes the header is incomplete and nothing is returned. From 56 on there is
            // an image, though it may be empty.
            if (length < 56)
            {
                EXPECT_FALSE(image) << length;
                continue;
            }
            ASSERT_TRUE(image) << length;
            // Has to stop the test on failure, because the comparison below reads as many bytes
            // from the reference as the image has.
            ASSERT_LE(image->size(), a.image.size()) << length;
            EXPECT_TRUE(std::equal(image->begin(), image->end(), a.image.begin())) << length;
        }
    }
}

TEST(Dms, InputIsNotChanged)
{
    const Archive a = Build(Options(5, 6), Options(5, 6), 2, Kind::Mixed);
    Bytes copy = a.dms;
    // A separate variable, since the call replaces it with the image's length.
    std::size_t size = copy.size();
    ASSERT_NE(DecodeDms(copy.data(), size), nullptr);
    EXPECT_TRUE(copy == a.dms);
}
