/*
 * Checks the display names that krv_BuildName makes from an entry, and the smaller texts for tags,
 * parts and media units. The entries are filled in by hand with texts from the pool and are not
 * loaded from a database. The result also depends on the global options, the format string and the
 * loaded header, so a test sets these before it calls Build.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/database.h"
#include "core/db_tables.h"
#include "core/name_builder.h"
#include "core/string_pool.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

namespace
{
// Angle brackets enclose a group that disappears, fixed text included, when its field is empty:
// "<(%y)>" gives "(1990)" or nothing at all.
constexpr const char* s_defaultFormat =
    "%n <v%v ><(%d) ><(%y)><(%p)><(%s)><(%i)><(%c)><(%?)><(%b)>%f<(%m)>%g<(%l)><[%e]>";

class NameBuilder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Of the kinds tested here, 1 is the one that gives composed names, and media 0 has the
        // unit word "Disk". Tests that need other values set them after this.
        ResetDatabaseState();
        LoadedHeader().nDatKind = 1;
        LoadedHeader().nMedia = 0;
    }
    void TearDown() override { ResetDatabaseState(); }

    static TextIndex T(const char* text) { return Pool().Intern(text); }

    // A fully described entry: Foo v1.2, cracked with a note, part 1 of 2, secondary
    // alternate 2, genre action.
    static DbEntry Foo()
    {
        DbEntry e{};
        e.iName = T("Foo");
        e.iVersion = T("1.2");
        e.iDate = T("1990");
        e.iPublisher = T("Bar");
        e.iCountry = T("US");
        e.iLanguage = T("en");
        e.iCrackNote = T("ABC");
        SetFlag(e.dwFlags, Flag::Cracked, 1);
        // The total is in the high byte and the part in the low byte.
        e.wPart = 0x0201;
        SetFlag(e.dwFlags2, Flag::Alternate, 2);
        e.iGenre = 1;
        return e;
    }

    static std::string Build(const DbEntry& e, size_t capacity = 300)
    {
        // The buffer starts full of filler, so the ending zero has to come from krv_BuildName;
        // without it the filler would show up in the result. The capacity includes that zero.
        std::string buf(capacity, '\x7F');
        EXPECT_TRUE(krv_BuildName(buf.data(), capacity, e));
        return std::string(buf.c_str());
    }

    // Replaces all options at once and puts the default format back when none is given, so nothing
    // carries over from an earlier call.
    static void UseOptions(uint32_t opts, const char* format = s_defaultFormat)
    {
        Settings().dwGlobalOpts = opts;
        SetText(Settings().szNameFmt, format);
    }

    // As members these two exist before SetUp and until after TearDown, so both resets run while
    // they are in place.
    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};
} // namespace

TEST_F(NameBuilder, ThreeFormsOfTheSameEntry)
{
    const DbEntry e = Foo();
    UseOptions(0);
    EXPECT_EQ(Build(e), "Foo v1.2 (1990)(Bar)(US)[cr ABC](Disk 1 of 2)[a2][ac]");
    UseOptions(OPT_NAME_GAME);
    // Version, part and secondary tags stay, while date, publisher, country and the note inside
    // the crack tag go.
    EXPECT_EQ(Build(e), "Foo v1.2 [cr](Disk 1 of 2)[a2][ac]");
    UseOptions(OPT_NAME_CUSTOM);
    // %c gives the language "en" here, where the standard form shows the country "US".
    EXPECT_EQ(Build(e), "Foo v1.2 (1990)(Bar)(en)[cr ABC](Disk 1 of 2)[a2][ac]");
    // Custom with an empty format falls back to the standard form.
    UseOptions(OPT_NAME_CUSTOM, "");
    EXPECT_EQ(Build(e), "Foo v1.2 (1990)(Bar)(US)[cr ABC](Disk 1 of 2)[a2][ac]");
}

TEST_F(NameBuilder, StandardFormCases)
{
    struct Case
    {
        const char* what;
        DbEntry entry;
        int media;
        const char* name;
    };
    DbEntry onlyName{};
    onlyName.iName = T("Foo");
    // Both placeholder entries keep the rest of Foo's fields, so a bare name as the result shows
    // that these were left out, for either case and either separator.
    DbEntry placeholder = Foo();
    placeholder.iName = T("zzz-unknown file");
    DbEntry placeholder2 = Foo();
    placeholder2.iName = T("ZZZ_UNK");
    DbEntry notPlaceholder{};
    notPlaceholder.iName = T("ZZZ Top");
    DbEntry licence{};
    licence.iName = T("Foo");
    licence.dwInfo = 2u << InfoBits::kLicenceShift;
    DbEntry cd{};
    cd.iName = T("Foo");
    // Part numbers are padded to the width of the total: 3 of 12 gives "03 of 12", and 7 of 120
    // below gives "007 of 120".
    cd.wPart = (12 << 8) | 3;
    DbEntry tape{};
    tape.iName = T("Foo");
    tape.cSide = 'B';
    DbEntry many{};
    many.iName = T("Foo");
    many.wPart = (120 << 8) | 7;
    many.cSide = 'A';
    DbEntry single{};
    single.iName = T("Foo");
    // The high byte is 0, so there is no total and the "of" is dropped.
    single.wPart = 3;
    DbEntry full{};
    full.iName = T("Foo");
    full.iSystem = T("A1200");
    full.iLanguage = T("de");
    full.iLabel = T("Lbl");
    full.iComments = T("note");
    full.dwInfo = (1u << InfoBits::kDemoShift) | (1u << InfoBits::kVideoShift) |
                  (1u << InfoBits::kLicenceShift) | (3u << InfoBits::kStatusShift);
    DbEntry demo3{};
    demo3.iName = T("Foo");
    demo3.dwInfo = 3u << InfoBits::kDemoShift;
    DbEntry ext{};
    ext.iName = T("Foo");
    ext.iVidNote = T("vn");
    ext.iCpNote = T("cpn");
    // The flags are set in another order than they are printed, as the order of the tags is fixed.
    // A value of 1 prints the bare tag, a higher one adds its number: "[snd]" but "[so2]".
    SetExtFlag(ext.dwExtFlags, ExtFlag::IntroDemo, 1);
    SetExtFlag(ext.dwExtFlags, ExtFlag::Slowdown, 1);
    SetExtFlag(ext.dwExtFlags, ExtFlag::Vid, 3);
    SetExtFlag(ext.dwExtFlags, ExtFlag::Snd, 1);
    SetExtFlag(ext.dwExtFlags, ExtFlag::So, 2);
    SetExtFlag(ext.dwExtFlags, ExtFlag::CopyProtected, 1);
    SetExtFlag(ext.dwExtFlags, ExtFlag::C, 1);
    ext.iGenre = 21;
    DbEntry order{};
    order.iName = T("Foo");
    for (int f = 0; f < kFlagCount; ++f)
        SetFlag(order.dwFlags, static_cast<Flag>(f), 1);
    // Must follow the loop, which would set the value back to 1.
    SetFlag(order.dwFlags, Flag::Hacked, 3);
    order.iBadNote = T("bn");
    order.iAltNote = T("an");
    order.iVirusNote = T("vn");

    const Case cases[] = {
        {"only a name", onlyName, 0, "Foo"},
        {"placeholder", placeholder, 0, "zzz-unknown file"},
        {"placeholder underscore", placeholder2, 0, "ZZZ_UNK"},
        {"not a placeholder", notPlaceholder, 0, "ZZZ Top"},
        {"licence alone", licence, 0, "Foo FW"},
        {"cd parts", cd, 3, "Foo (Disc 03 of 12)"},
        {"tape side", tape, 5, "Foo (Side B)"},
        {"three digits", many, 1, "Foo (File 007 of 120 Side A)"},
        {"part without total", single, 4, "Foo (Disk 3)"},
        {"every field", full, 0, "Foo (demo) (A1200)(PAL)(de)PD(proto)(Lbl)[note]"},
        {"demo kind 3", demo3, 0, "Foo"},
        {"extra flags", ext, 0, "Foo [vid3 vn][snd][cp cpn][c][sl][introdemo][so2][ta]"},
        {"tag order", order, 0, "Foo [cr][f][h3][m][t][tr][v vn][p][o][u][b bn][!][a an]"},
    };
    UseOptions(0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LoadedHeader().nMedia = c.media;
        EXPECT_EQ(Build(c.entry), c.name);
    }
}

TEST_F(NameBuilder, GameNameKeepsTheTranslationNote)
{
    DbEntry e{};
    e.iName = T("Foo");
    // Of the three texts only this one survives in the game form. The crack tag keeps its level,
    // "[cr2]", but loses "ABC".
    e.iTransNote = T("de");
    e.iCrackNote = T("ABC");
    e.iComments = T("gone");
    SetFlag(e.dwFlags, Flag::Translation, 1);
    SetFlag(e.dwFlags, Flag::Cracked, 2);
    UseOptions(OPT_NAME_GAME);
    EXPECT_EQ(Build(e), "Foo [cr2][tr de]");
}

TEST_F(NameBuilder, CustomFormats)
{
    DbEntry e = Foo();
    e.iLanguage = T("M3");
    e.iCountry = T("Europe");
    e.iLabel = T("Lbl");
    e.dwInfo = (2u << InfoBits::kDemoShift) | (3u << InfoBits::kLicenceShift) |
               (2u << InfoBits::kStatusShift) | (3u << InfoBits::kVideoShift);
    DbEntry bare{};
    bare.iName = T("Foo");
    DbEntry langOnly{};
    langOnly.iName = T("Foo");
    langOnly.iLanguage = T("M2");
    DbEntry countryOnly{};
    countryOnly.iName = T("Foo");
    countryOnly.iCountry = T("Japan");
    struct Case
    {
        const char* format;
        const DbEntry* entry;
        const char* name;
    };
    // An unknown letter and a single "%" at the end print nothing, and "%%" prints one "%". Spaces
    // left at the end of the name are cut, but the space before "|" stays because it is not at the
    // end.
    const Case cases[] = {
        {s_defaultFormat, &e,
         "Foo v1.2 (playable preview) (1990)(Bar)(PAL-NTSC)(Europe-M3)(SW)(beta)[cr ABC]"
         "(Disk 1 of 2)[a2][ac](Lbl)"},
        {"<[%e]>", &bare, ""},
        {"%x%n", &bare, "Foo"},
        {"%n%", &bare, "Foo"},
        {"100%% %n", &bare, "100% Foo"},
        {"%n <(%y)>  ", &bare, "Foo"},
        {"%n <x%y>|", &bare, "Foo |"},
        {"%c", &langOnly, "M2"},
        {"%c", &countryOnly, "Japan"},
        {"<%n", &bare, "Foo"}, // a group left open at the end
        {"a>b", &bare, "a>b"}, // a ">" outside a group is an ordinary character
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        UseOptions(OPT_NAME_CUSTOM, c.format);
        EXPECT_EQ(Build(*c.entry), c.name);
    }
}

TEST_F(NameBuilder, OtherDatabaseKindsUseTheNameAlone)
{
    const DbEntry e = Foo();
    for (int kind : {0, 2, 3})
    {
        LoadedHeader().nDatKind = kind;
        for (uint32_t opts : {0u, OPT_NAME_GAME, OPT_NAME_CUSTOM})
        {
            UseOptions(opts);
            EXPECT_EQ(Build(e), "Foo");
        }
    }
}

TEST_F(NameBuilder, TerminatorGivesNoName)
{
    // An index of -1 makes this a terminator. The call must fail without writing even an ending
    // zero, so the old text survives.
    DbEntry end{};
    end.nIndex = -1;
    char buf[8] = "keep";
    EXPECT_FALSE(krv_BuildName(buf, sizeof buf, end));
    EXPECT_STREQ(buf, "keep");
}

TEST_F(NameBuilder, OutputIsCutAtTheBufferEnd)
{
    DbEntry e{};
    e.iName = T("Caf\xC3\xA9s"); // the é spans bytes 3 and 4
    UseOptions(0);
    // Five bytes leave room for four and the zero. The fourth would be the first half of the é, so
    // the cut moves back to "Caf". With six bytes the whole é fits and the s is lost.
    EXPECT_EQ(Build(e, 5), "Caf") << "never cut inside a character";
    EXPECT_EQ(Build(e, 6), "Caf\xC3\xA9");
    EXPECT_EQ(Build(e, 1), "");
    const DbEntry foo = Foo();
    EXPECT_EQ(Build(foo, 12), "Foo v1.2 (1");
}

TEST_F(NameBuilder, FlagAndPartTextsIntoBuffers)
{
    const DbEntry e = Foo();
    char buf[64];
    EXPECT_STREQ(krv_FlagText(buf, sizeof buf, e, true, false), "[cr ABC]");
    EXPECT_STREQ(krv_FlagText(buf, sizeof buf, e, false, true), "[a2][ac]");
    // With no buffer the text is still returned. The last argument selects the secondary tags,
    // whatever the one before it says.
    EXPECT_STREQ(krv_FlagText(nullptr, 0, e, true, true), "[a2][ac]");
    krv_PartText(buf, sizeof buf, e, "Disk");
    EXPECT_STREQ(buf, "Disk 1 of 2");
    DbEntry none{};
    // The buffer still holds "Disk 1 of 2", so an entry without a part has to clear it.
    krv_PartText(buf, sizeof buf, none, "Disk");
    EXPECT_STREQ(buf, "");
    // A secondary set that is empty still gives the genre code.
    DbEntry genre{};
    genre.iGenre = 16;
    EXPECT_STREQ(krv_FlagText(buf, sizeof buf, genre, true, true), "[sh]");
    EXPECT_STREQ(krv_FlagText(buf, sizeof buf, genre, true, false), "");
}

TEST_F(NameBuilder, UnitWords)
{
    // The position in the array is the media number. A number below the range falls back to
    // "File".
    const char* words[] = {"Disk", "File", "File", "Disc", "Disk", "Tape", "File", "File", "File"};
    for (int media = 0; media < 9; ++media)
        EXPECT_STREQ(MediaUnitWord(media), words[media]);
    EXPECT_STREQ(MediaUnitWord(-1), "File");
}
