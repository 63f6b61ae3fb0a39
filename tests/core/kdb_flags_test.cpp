/*
 * Checks how the flag text of a record turns into bit fields of a DbEntry, how those fields are
 * packed into the two words of a flag set, and how a part text splits into number, total and side.
 * Texts are parsed into a zeroed entry and read back through the accessors; several tests then
 * clear the expected fields in a copy, so a stray bit shows up as a set that isn't empty. Primary
 * and secondary flags have separate sets, while the extended flags share one field.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/db_tables.h"
#include "core/kdb_reader.h"
#include "core/string_pool.h"

namespace
{
// Starts from a zeroed entry, so what a test finds set comes from this one call. With secondary
// true the ordinary flags go to dwFlags2 instead of dwFlags.
DbEntry Parse(const char* text, bool secondary = false)
{
    DbEntry e{};
    krv_ParseFlags(e, text, secondary);
    return e;
}

struct FlagCase
{
    const char* text;
    Flag flag;
    // Value expected in the field; 0 means that the token leaves the flag unset, as a32 does: 32
    // is 100000 in binary and its low five bits are 0.
    unsigned count;
};
} // namespace

TEST(ParseFlags, SingleTokensSetTheirField)
{
    // clang-format off
    const FlagCase cases[] = {
        {"a", Flag::Alternate, 1},    {"a3", Flag::Alternate, 3},  {"a31", Flag::Alternate, 31},
        {"a32", Flag::Alternate, 0},  // cut to five bits
        {"b2", Flag::BadDump, 2},     {"cr", Flag::Cracked, 1},    {"cr7", Flag::Cracked, 7},
        {"cr9", Flag::Cracked, 1},    // cut to three bits
        {"f", Flag::Fixed, 1},        {"h15", Flag::Hacked, 15},   {"m4", Flag::Modified, 4},
        {"t", Flag::Trained, 1},      {"t2", Flag::Trained, 2},    {"tr", Flag::Translation, 1},
        {"tr3", Flag::Translation, 3}, {"v", Flag::Virus, 1},      {"v3", Flag::Virus, 3},
        {"!", Flag::Verified, 1},     {"!2", Flag::Verified, 1},   // the number is read at the "!": 0
        {"o", Flag::Overdump, 1},     {"p5", Flag::Pirate, 5},     {"u", Flag::Underdump, 1},
        {"a0", Flag::Alternate, 1},   // a zero number means present without number
        {"hack2", Flag::Hacked, 2},   // the letters after the first are skipped
    };
    // clang-format on
    for (const FlagCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        const DbEntry e = Parse(c.text);
        EXPECT_EQ(GetFlag(e.dwFlags, c.flag), c.count);
        // Nothing else is set.
        FlagSet rest = e.dwFlags;
        // Setting a field to 0 clears it, so only bits that the token shouldn't have touched can
        // remain in the copy.
        SetFlag(rest, c.flag, 0);
        EXPECT_TRUE(rest.Empty());
        EXPECT_EQ(e.dwInfo, 0u);
        EXPECT_EQ(e.dwExtFlags, 0u);
    }
}

TEST(ParseFlags, SequenceWithTranslationNote)
{
    Pool().Clear();
    // The word after "tr" is kept as the translation note and not read as flags; reading of flags
    // resumes with "a3".
    const DbEntry e = Parse("cr2 h tr de a3");
    EXPECT_EQ(GetFlag(e.dwFlags, Flag::Cracked), 2u);
    EXPECT_EQ(GetFlag(e.dwFlags, Flag::Hacked), 1u);
    EXPECT_EQ(GetFlag(e.dwFlags, Flag::Translation), 1u);
    EXPECT_EQ(GetFlag(e.dwFlags, Flag::Alternate), 3u);
    EXPECT_STREQ(Pool().Text(e.iTransNote), "de");
    FlagSet rest = e.dwFlags;
    for (Flag f : {Flag::Cracked, Flag::Hacked, Flag::Translation, Flag::Alternate})
        SetFlag(rest, f, 0);
    EXPECT_TRUE(rest.Empty());
}

TEST(ParseFlags, InfoBits)
{
    // The first digit is the video standard, the fourth the demo kind, and the digit after the
    // second bar the hidden bit. The two in the middle give the development status and the
    // licence.
    const DbEntry e = Parse("|2130|1");
    EXPECT_EQ(VideoStandard(e.dwInfo), 2u);
    EXPECT_STREQ(VideoStandardText(e.dwInfo), "NTSC");
    EXPECT_STREQ(DevStatusText(e.dwInfo), "alpha");
    EXPECT_STREQ(LicenceText(e.dwInfo), "SW");
    EXPECT_EQ(DemoKind(e.dwInfo), 0u);
    EXPECT_TRUE(IsHidden(e.dwInfo));
    EXPECT_TRUE(e.dwFlags.Empty());

    // A flag token may follow the info group; a cut group sets what it holds.
    const DbEntry f = Parse("|1002|0a2");
    EXPECT_STREQ(VideoStandardText(f.dwInfo), "PAL");
    EXPECT_STREQ(DemoKindText(f.dwInfo), "playable preview");
    EXPECT_FALSE(IsHidden(f.dwInfo));
    EXPECT_EQ(GetFlag(f.dwFlags, Flag::Alternate), 2u);

    // The group ends after its first digit, so the mask checks that the info bits of the other
    // fields stay 0.
    const DbEntry g = Parse("|3");
    EXPECT_STREQ(VideoStandardText(g.dwInfo), "PAL-NTSC");
    EXPECT_EQ(g.dwInfo & ~(3u << InfoBits::kVideoShift), 0u);
}

TEST(ParseFlags, CopyProtectedAndC)
{
    const DbEntry c = Parse("c");
    EXPECT_EQ(GetExtFlag(c.dwExtFlags, ExtFlag::C), 1u);
    const DbEntry c2 = Parse("c2 a");
    EXPECT_EQ(c2.dwExtFlags, 0u) << "c followed by a digit is nothing";
    EXPECT_EQ(GetFlag(c2.dwFlags, Flag::Alternate), 1u);
    // Although parsed as a secondary flag, "cp" lands in dwExtFlags, which both sets share, and
    // leaves dwFlags2 empty.
    const DbEntry cp = Parse("cp", true);
    EXPECT_EQ(GetExtFlag(cp.dwExtFlags, ExtFlag::CopyProtected), 1u);
    EXPECT_TRUE(cp.dwFlags2.Empty());
}

TEST(ParseFlags, SecondarySetIsSeparate)
{
    // Both calls fill the same entry, so the second must neither clear nor add to what the first
    // one stored.
    DbEntry e{};
    krv_ParseFlags(e, "a", false);
    krv_ParseFlags(e, "h2", true);
    EXPECT_EQ(GetFlag(e.dwFlags, Flag::Alternate), 1u);
    EXPECT_EQ(GetFlag(e.dwFlags, Flag::Hacked), 0u);
    EXPECT_EQ(GetFlag(e.dwFlags2, Flag::Hacked), 2u);
    EXPECT_EQ(GetFlag(e.dwFlags2, Flag::Alternate), 0u);
}

TEST(ParseFlags, GarbageNeverReadsPastTheText)
{
    // Each ends in the middle of a token.
    for (const char* text : {"|", "|1", "|123", "|1234", "|12345", "tr ", "tr", "c", "-", "a-",
                             "\xAC\xFF", "a99999999999999999999", "t -5", "!-1"})
    {
        SCOPED_TRACE(text);
        // The result isn't compared: the texts just have to be parsed without a crash, and a stray
        // read shows when the tests run under a memory checker.
        const std::string copy(text);
        DbEntry e = Parse(copy.c_str());
        (void)e;
    }
}

TEST(FlagLayout, FieldsFollowEachOtherWithoutGaps)
{
    // Shift at which the next field must start, that is, the sum of the widths so far.
    unsigned next = 0;
    for (int i = 0; i < kFlagCount; ++i)
    {
        const FlagField& f = FlagInfo(static_cast<Flag>(i));
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.shift, next);
        // First and last bit must share a 32-bit word. The first eight widths add up to exactly 32
        // (5+4+3+4+4+4+4+4), so the ninth field, Virus, opens the second word.
        EXPECT_TRUE(f.shift / 32 == (f.shift + f.width - 1) / 32) << "crosses a word";
        next = f.shift + f.width;
    }
    EXPECT_EQ(next, 47u);
    // The widths as the set is masked by the list's flag filter.
    const unsigned widths[kFlagCount] = {5, 4, 3, 4, 4, 4, 4, 4, 2, 1, 4, 4, 4};
    for (int i = 0; i < kFlagCount; ++i)
        EXPECT_EQ(FlagInfo(static_cast<Flag>(i)).width, widths[i]);
    EXPECT_EQ(FlagMaskBits(Flag::Virus), uint64_t{3} << 32);
    FlagSet set{};
    SetFlag(set, Flag::Underdump, 15);
    EXPECT_EQ(set.w[0], 0u);
    // Underdump starts at bit 43 (32+2+1+4+4), which is bit 11 of the second word.
    EXPECT_EQ(set.w[1], 15u << 11);
}

TEST(PartText, NumberTotalSide)
{
    struct Case
    {
        const char* text;
        uint16_t part;
        char side;
    };
    // The number goes into the low byte and the total into the high byte: "3|12|" gives 0x0C03,
    // and 300 is 0x12C, of which 0x2C stays. A part that isn't a number ends the reading, so
    // "2|x|C" keeps its number but gets neither total nor side.
    const Case cases[] = {
        {"1|2|A", 0x0201, 'A'},   {"", 0, 0},
        {"3|12|", 0x0C03, 0},     {"0|0|B", 0, 'B'},
        {"300|2|x", 0x022C, 'x'}, // number cut to its low byte
        {"3", 0x0003, 0},         {" 2| 3|C", 0x0302, 'C'},
        {"2|x|C", 0x0002, 0},     {"a|2|C", 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        DbEntry e{};
        ParsePartText(e, c.text);
        EXPECT_EQ(e.wPart, c.part);
        EXPECT_EQ(e.cSide, c.side);
    }
}
