#pragma once

// The fixed vocabularies behind the numbers of the database model: flag layouts with their
// tags, info bits, genres, media types, normalisation types and content formats.

#include "fileaccess/content_kinds.h"

#include <cstdint>

#include "core/db_model.h"

// The flags of a flag set, in bit order. Each holds a count: 0 absent, 1 present, n >= 2
// present with number n.
enum class Flag : int
{
    Alternate = 0,
    BadDump = 1,
    Cracked = 2,
    Fixed = 3,
    Hacked = 4,
    Modified = 5,
    Trained = 6,
    Translation = 7,
    Virus = 8,
    Verified = 9,
    Overdump = 10,
    Pirate = 11,
    Underdump = 12,
};
inline constexpr int kFlagCount = 13;

// Layout and texts of one flag. `shift` counts in the 64-bit view of the set (W0 low), so
// shift 32 and up lies in W1; no field crosses the word boundary.
struct FlagField
{
    const char* name;         // short English name ("cracked")
    unsigned shift;           // first bit in the 64-bit view
    unsigned width;           // number of bits
    const char* tag;          // tag for count 1, e.g. "[cr]"
    const char* numberedTag;  // printf form for counts >= 2, e.g. "[cr%d]"; null: none
    TextIndex DbEntry::*note; // note field, or null
    const char* menuItem;     // item of the list's "Show" menu
};

// Layout of `flag` (table in bit order).
[[nodiscard]] const FlagField& FlagInfo(Flag flag);

// The count stored for `flag` in `set`.
[[nodiscard]] unsigned GetFlag(const FlagSet& set, Flag flag);

// Stores `count` for `flag`, cut to the field's width (only the low bits are kept).
void SetFlag(FlagSet& set, Flag flag, unsigned count);

// Mask of the bits of `flag` in the 64-bit view of a set.
[[nodiscard]] uint64_t FlagMaskBits(Flag flag);

// The extra flags (DbEntry::dwExtFlags), in bit order.
enum class ExtFlag : int
{
    IntroDemo = 0,
    Slowdown = 1,
    Vid = 2,
    Snd = 3,
    So = 4,
    CopyProtected = 5,
    C = 6,
};
inline constexpr int kExtFlagCount = 7;

struct ExtFlagField
{
    const char* name;
    unsigned shift;
    unsigned width;
    const char* tag;
    const char* numberedTag; // null: the flag has no numbered form
    TextIndex DbEntry::*note;
    const char* menuItem; // null: not in the "Show" menu
};

[[nodiscard]] const ExtFlagField& ExtFlagInfo(ExtFlag flag);
[[nodiscard]] unsigned GetExtFlag(uint32_t extFlags, ExtFlag flag);
void SetExtFlag(uint32_t& extFlags, ExtFlag flag, unsigned count);

// Info bits (DbEntry::dwInfo).
namespace InfoBits
{
inline constexpr unsigned kDemoShift = 0;    // 0 none, 1 demo, 2 playable preview, 3 none
inline constexpr unsigned kLicenceShift = 2; // 0 none, 1 PD, 2 FW, 3 SW
inline constexpr unsigned kStatusShift = 4;  // 0 none, 1 alpha, 2 beta, 3 proto
inline constexpr unsigned kVideoShift = 6;   // 0 none, 1 PAL, 2 NTSC, 3 PAL-NTSC
inline constexpr uint32_t kHidden = 0x100;   // left out of the list and of the missing list
} // namespace InfoBits

[[nodiscard]] inline unsigned DemoKind(uint32_t info)
{
    return (info >> InfoBits::kDemoShift) & 3;
}
[[nodiscard]] inline unsigned Licence(uint32_t info)
{
    return (info >> InfoBits::kLicenceShift) & 3;
}
[[nodiscard]] inline unsigned DevStatus(uint32_t info)
{
    return (info >> InfoBits::kStatusShift) & 3;
}
[[nodiscard]] inline unsigned VideoStandard(uint32_t info)
{
    return (info >> InfoBits::kVideoShift) & 3;
}
[[nodiscard]] inline bool IsHidden(uint32_t info)
{
    return (info & InfoBits::kHidden) != 0;
}

// Texts of the info fields; the empty text for "none" (and for demo kind 3).
[[nodiscard]] const char* DemoKindText(uint32_t info);
[[nodiscard]] const char* LicenceText(uint32_t info);
[[nodiscard]] const char* DevStatusText(uint32_t info);
[[nodiscard]] const char* VideoStandardText(uint32_t info);

// Genres: two-letter code for names, long name for display. 0 and numbers outside 1..21 give
// the empty text.
inline constexpr int kGenreCount = 22; // including 0
[[nodiscard]] const char* GenreCode(int genre);
[[nodiscard]] const char* GenreName(int genre);

// Media types (DbHeader::nMedia).
enum class MediaType : int32_t
{
    DiskImage = 0,
    Rom = 1,
    Cartridge = 2,
    CdRom = 3,
    HardDisk = 4,
    Tape = 5,
    Multi = 6,
    Audio = 7,
};
// "Disk Image", "Rom" ...; the empty text outside 0..7.
[[nodiscard]] const char* MediaName(int media);
// Unit word of part texts: "Disk" (0, 4), "Disc" (3), "Tape" (5), "File" otherwise.
[[nodiscard]] const char* MediaUnitWord(int media);

inline constexpr int kContentFormatCount = 6;
// "Raw (No Header)", "Atari 7800 (obsolete)" ...; the empty text outside 0..5.
[[nodiscard]] const char* ContentFormatName(int format);
// The format a header number selects: values outside 0..5 are raw.
[[nodiscard]] ContentFormat ToContentFormat(int32_t image);
