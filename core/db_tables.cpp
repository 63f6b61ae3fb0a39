/*
 * Turns the packed numbers of the database model into counts and display texts by way of constant
 * tables. The flag functions pick a row by enum value, then shift and mask the stored bits by that
 * row's layout, so the rows must stay in the order of the enums. The text functions index small
 * arrays: the two-bit info fields cannot leave theirs, while genre, media and format numbers are
 * range-checked and fall back to a neutral result. No state changes here, so the calls need no
 * order.
 */
#include "core/db_tables.h"

namespace
{
// In bit order; the fields follow each other without gaps.
constexpr FlagField s_flags[kFlagCount] = {
    {"alternate", 0, 5, "[a]", "[a%d]", &DbEntry::iAltNote, "Alt"},
    {"bad dump", 5, 4, "[b]", "[b%d]", &DbEntry::iBadNote, "Bad"},
    {"cracked", 9, 3, "[cr]", "[cr%d]", &DbEntry::iCrackNote, "Cracked"},
    {"fixed", 12, 4, "[f]", "[f%d]", &DbEntry::iFixNote, "Fixed"},
    {"hacked", 16, 4, "[h]", "[h%d]", &DbEntry::iHackNote, "Hacks"},
    {"modified", 20, 4, "[m]", "[m%d]", &DbEntry::iModNote, "Modified"},
    {"trained", 24, 4, "[t]", "[t%d]", &DbEntry::iTrainNote, "Trained"},
    {"translation", 28, 4, "[tr]", "[tr%d]", &DbEntry::iTransNote, "Translations"},
    {"virus", 32, 2, "[v]", "[v%d]", &DbEntry::iVirusNote, "Virus"},
    {"verified", 34, 1, "[!]", nullptr, nullptr, "Verified"},
    {"overdump", 35, 4, "[o]", "[o%d]", nullptr, "Overdump"},
    {"pirate", 39, 4, "[p]", "[p%d]", nullptr, "Pirates"},
    {"underdump", 43, 4, "[u]", "[u%d]", nullptr, "Underdump"},
};

// The fields fill bits 0 to 18 of a single 32-bit word without gaps, so a further one would start
// at shift 19.
constexpr ExtFlagField s_extFlags[kExtFlagCount] = {
    {"intro demo", 0, 1, "[introdemo]", nullptr, &DbEntry::iIntroNote, "Intro demos"},
    {"slowdown", 1, 1, "[sl]", nullptr, &DbEntry::iSlowNote, "Slowdown"},
    {"vid", 2, 10, "[vid]", "[vid%d]", &DbEntry::iVidNote, nullptr},
    {"snd", 12, 2, "[snd]", "[snd%d]", &DbEntry::iSndNote, nullptr},
    {"so", 14, 2, "[so]", "[so%d]", &DbEntry::iSoNote, nullptr},
    {"copy protected", 16, 1, "[cp]", nullptr, &DbEntry::iCpNote, "Copy Protected"},
    {"c", 17, 2, "[c]", "[c%d]", &DbEntry::iCNote, nullptr},
};

// The position is the number kept in DbEntry::iGenre, so this table and s_genreNames must keep the
// same order: 13 gives "ra" here and "racing" there.
constexpr const char* s_genreCodes[kGenreCount] = {
    "",   "ac", "ad", "bu", "bo", "ca", "cs", "ed", "fi", "gg", "ma",
    "pl", "pu", "ra", "rp", "rm", "sh", "si", "ss", "sp", "st", "ta",
};

constexpr const char* s_genreNames[kGenreCount] = {
    "",           "action",        "adventure",    "beat'em up",
    "boardgames", "cardgame",      "casino games", "educational",
    "fighting",   "God game",      "maze",         "platform",
    "puzzle",     "racing",        "rpg",          "resource managment",
    "shooter",    "simulation",    "sidescroller", "sports",
    "strategy",   "textadventure",
};

// Four texts per two-bit field, one for each value the mask can yield; this is why the lookups
// below need no range check.
constexpr const char* s_demoTexts[4] = {"", "demo", "playable preview", ""};
constexpr const char* s_licenceTexts[4] = {"", "PD", "FW", "SW"};
constexpr const char* s_statusTexts[4] = {"", "alpha", "beta", "proto"};
constexpr const char* s_videoTexts[4] = {"", "PAL", "NTSC", "PAL-NTSC"};

constexpr const char* s_mediaNames[8] = {
    "Disk Image", "Rom", "Cartridge", "CD-ROM", "Hard disk", "Tape", "Multi", "Audio",
};

constexpr const char* s_formatNames[kContentFormatCount] = {
    "Raw (No Header)",   "Atari 7800 (obsolete)", "Amiga (obsolete)",
    "Infocom Z-Machine", "MOD (Audio)",           "PSID (Audio)",
};

uint64_t FieldMask(unsigned width)
{
    // The width must stay below 64, since a shift by the full word size is undefined. Width 4
    // gives 15.
    return (uint64_t{1} << width) - 1;
}
} // namespace

const FlagField& FlagInfo(Flag flag)
{
    // No range check: the caller must pass a named enumerator, not a cast number.
    return s_flags[static_cast<int>(flag)];
}

uint64_t FlagMaskBits(Flag flag)
{
    const FlagField& f = FlagInfo(flag);
    return FieldMask(f.width) << f.shift;
}

unsigned GetFlag(const FlagSet& set, Flag flag)
{
    const FlagField& f = FlagInfo(flag);
    // Joining both words first lets fields in W1 be read like the others: w[1] = 4 is bit 34, so
    // Verified gives 1.
    return static_cast<unsigned>((set.Bits() >> f.shift) & FieldMask(f.width));
}

void SetFlag(FlagSet& set, Flag flag, unsigned count)
{
    const FlagField& f = FlagInfo(flag);
    const uint64_t mask = FieldMask(f.width) << f.shift;
    // Widening the count before the shift keeps fields at shift 32 and up defined. The mask
    // protects the neighbouring fields: for the three-bit Cracked, 9 is stored as 1 and 8 as 0,
    // which reads as absent.
    const uint64_t bits = (set.Bits() & ~mask) | ((uint64_t{count} << f.shift) & mask);
    set.w[0] = static_cast<uint32_t>(bits);
    set.w[1] = static_cast<uint32_t>(bits >> 32);
}

const ExtFlagField& ExtFlagInfo(ExtFlag flag)
{
    return s_extFlags[static_cast<int>(flag)];
}

unsigned GetExtFlag(uint32_t extFlags, ExtFlag flag)
{
    const ExtFlagField& f = ExtFlagInfo(flag);
    return static_cast<unsigned>((extFlags >> f.shift) & FieldMask(f.width));
}

void SetExtFlag(uint32_t& extFlags, ExtFlag flag, unsigned count)
{
    const ExtFlagField& f = ExtFlagInfo(flag);
    // Narrowing to 32 bits loses nothing as long as every field ends below bit 32.
    const auto mask = static_cast<uint32_t>(FieldMask(f.width) << f.shift);
    extFlags = (extFlags & ~mask) | ((count << f.shift) & mask);
}

const char* DemoKindText(uint32_t info)
{
    return s_demoTexts[DemoKind(info)];
}
const char* LicenceText(uint32_t info)
{
    // With info 0x24 this gives 1, "PD", while DevStatusText reads 2, "beta", from the same word.
    return s_licenceTexts[Licence(info)];
}
const char* DevStatusText(uint32_t info)
{
    return s_statusTexts[DevStatus(info)];
}
const char* VideoStandardText(uint32_t info)
{
    return s_videoTexts[VideoStandard(info)];
}

const char* GenreCode(int genre)
{
    return genre >= 0 && genre < kGenreCount ? s_genreCodes[genre] : "";
}

const char* GenreName(int genre)
{
    return genre >= 0 && genre < kGenreCount ? s_genreNames[genre] : "";
}

const char* MediaName(int media)
{
    return media >= 0 && media < 8 ? s_mediaNames[media] : "";
}

const char* MediaUnitWord(int media)
{
    switch (media)
    {
    case 0:
    case 4:
        return "Disk";
    case 3:
        return "Disc";
    case 5:
        return "Tape";
    // Also taken by numbers outside the media types, so the result is never empty.
    default:
        return "File";
    }
}

const char* ContentFormatName(int format)
{
    return format >= 0 && format < kContentFormatCount ? s_formatNames[format] : "";
}

ContentFormat ToContentFormat(int32_t image)
{
    // The cast comes only after the range check, so a header number such as -1 or 7 becomes Raw.
    return image >= 0 && image < kContentFormatCount ? static_cast<ContentFormat>(image)
                                                     : ContentFormat::Raw;
}
