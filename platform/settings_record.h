#pragma once

// The settings record, its option bits and the built-in values: the one record of option values
// the user-interface layer keeps (ui/settings.h: Settings(), filled from "Karvo.ini"). A run
// copies the values it needs when it starts (platform/current_run.h); the layers below the user
// interface read only that copy.
//
// Text fields are fixed character arrays inside the record; a longer text is cut to fit (never
// inside a UTF-8 sequence) by SetText. Paths use "/" as separator and folder texts end with "/".

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

// Capacities of the text fields, in bytes including the terminating NUL.
inline constexpr std::size_t kSettingsTextSize = 260; // name format, system key
inline constexpr std::size_t kPathSize = 4096;        // folders, patterns, emulator path
inline constexpr std::size_t kEmuOptsReadSize = 300;  // EmuOpts is read up to 299 characters

// Option bits of CoreSettings::dwGlobalOpts (bit number in the comment). Bits not listed here
// are never set.
inline constexpr std::uint32_t OPT_SHOW_HAVE = 1u << 0;        // list shows complete entries
inline constexpr std::uint32_t OPT_SHOW_MISSING = 1u << 1;     // list shows incomplete entries
inline constexpr std::uint32_t OPT_LOGFILE = 1u << 3;          // stored and shown only
inline constexpr std::uint32_t OPT_SCREENSHOTS = 1u << 4;      // information pane loads PNGs
inline constexpr std::uint32_t OPT_SOUNDS = 1u << 5;           // stored and shown only
inline constexpr std::uint32_t OPT_PROGRESS = 1u << 6;         // walk drives the progress window
inline constexpr std::uint32_t OPT_SCAN_DUPES = 1u << 7;       // scan renames duplicates
inline constexpr std::uint32_t OPT_SCAN_RENAMES = 1u << 9;     // scan renames games
inline constexpr std::uint32_t OPT_RECURSIVE = 1u << 10;       // walk subfolders
inline constexpr std::uint32_t OPT_COPY_FILES = 1u << 12;      // copy instead of move
inline constexpr std::uint32_t OPT_NAME_GAME = 1u << 13;       // "Game Name" naming
inline constexpr std::uint32_t OPT_NAME_CUSTOM = 1u << 14;     // "Custom" naming
inline constexpr std::uint32_t OPT_CLEAR_HAVE = 1u << 15;      // start with an empty have list
inline constexpr std::uint32_t OPT_AUTOMATIC = 1u << 16;       // numbered messages dropped
inline constexpr std::uint32_t OPT_MAKE_LISTS = 1u << 18;      // write have/miss lists
inline constexpr std::uint32_t OPT_FIRST_RUN_BIT19 = 1u << 19; // kept by the Options dialog
inline constexpr std::uint32_t OPT_HELP = 1u << 21;            // end at once
inline constexpr std::uint32_t OPT_ALL_DATS = 1u << 22;        // every catalogue system in turn
inline constexpr std::uint32_t OPT_MD5 = 1u << 23;             // compute MD5 too
inline constexpr std::uint32_t OPT_ZIPNAME_FULL = 1u << 24;    // rename inside zips: full name
inline constexpr std::uint32_t OPT_ZIPNAME_SHORT = 1u << 25;   // rename inside zips: 8.1 names
inline constexpr std::uint32_t OPT_REBUILD = 1u << 26;         // batch rebuilds
inline constexpr std::uint32_t OPT_ROMEO_LENGTHS = 1u << 27;   // Romeo file lengths
inline constexpr std::uint32_t OPT_IN_PLACE = 1u << 28;        // rename in place
inline constexpr std::uint32_t OPT_READ_CONTENTS = 1u << 29;   // hash every member
inline constexpr std::uint32_t OPT_EXT_SUBDIRS = 1u << 30;     // extension subfolders
inline constexpr std::uint32_t OPT_LANG_SUBDIRS = 1u << 31;    // language / country subfolders

// Option bits of the very first start (bits 0, 1, 6, 9, 18, 19).
inline constexpr std::uint32_t kFirstRunGlobalOpts = 0xC0243;

// Bits the Options dialog keeps as they are when it is confirmed.
inline constexpr std::uint32_t kOptionsDialogKeeps =
    OPT_SHOW_HAVE | OPT_SHOW_MISSING | (1u << 17) | OPT_FIRST_RUN_BIT19;

// The first-run warning level (log threshold).
inline constexpr int kFirstRunWarningLevel = 3;

// Number of entry-list columns stored in "Position" and "Columns" (20 columns and a final slot).
inline constexpr std::size_t kColumnSlots = 21;

// The built-in column widths of the entry list (the last slot is always 0).
inline constexpr std::uint16_t kBuiltInColumnWidths[kColumnSlots] = {
    192, 64, 128, 64, 64, 72, 72, 72, 72, 128, 128, 128, 128, 128, 72, 72, 72, 72, 72, 0, 0};

// Compatibility settings (CoreSettings::iCompatibility).
enum class Compatibility : int
{
    ClrMame = 0,
    RomCenter = 1,
    Karvo = 2,
};

struct CoreSettings
{
    char szNameFmt[kSettingsTextSize];    // 1  name format of the name builder
    char szHomeDir[kPathSize];            // 2  current directory plus "/"; value of %t
    char szSystemPattern[kPathSize];      // 3  folder pattern of the loaded system
    char szDefaultPattern[kPathSize];     // 4  pattern used when a system has none
    char szSystemDir[kPathSize];          // 5  field 3 expanded
    char szBackupDir[kPathSize];          // 6  field 7 expanded
    char szBackupPattern[kPathSize];      // 7  where the engine puts backups
    char szIncomingDir[kPathSize];        // 8  source folder of batch runs and "All"
    char szSystemKey[kSettingsTextSize];  // 9  "<manufacturer> <system>" of the loaded system
    std::int32_t iNameLimit;              // 10 fixed 128
    std::int32_t iCompatibility;          // 11 Compatibility as a number
    std::int32_t iWarningLevel;           // 12 log threshold 0..5
    std::uint32_t dwMemoryLimit;          // 13 content buffer reuse bound in bytes
    std::uint32_t dwGlobalOpts;           // 14 OPT_* bits
    std::uint32_t dwFlagMask[2];          // 15 entry flag filter, low word first
    std::int32_t iLanguage;               // 16 language index 0..4
    std::uint8_t bChanged;                // 17 [Options] must be written at exit
    char szEmuPath[kPathSize];            // 18 emulator program
    std::unique_ptr<char[]> pszEmuOpts;   // 19 emulator options, null when absent
    std::uint8_t bEmuChanged;             // 20 [Default] emulator keys must be written
    std::uint8_t bPosition[kColumnSlots]; // display order of the list's columns
    std::uint16_t wColumns[kColumnSlots]; // widths of the list's columns (0 = hidden)
    std::uint32_t dwWorkers;              // threads that read files ahead: 0 one per core
    std::uint8_t bNoScanCache;            // runs read every file: "ScanCache=0" in [Options], -u
};

// The most threads that read files ahead of a run; a setting or option beyond it is cut to it.
inline constexpr std::uint32_t kMaxWorkers = 256;

// A worker count as written in the settings or on the command line: negative counts as 0 (one
// per core), more than kMaxWorkers as kMaxWorkers.
[[nodiscard]] constexpr std::uint32_t ClampWorkers(std::int64_t n)
{
    return n < 0 ? 0 : n > kMaxWorkers ? kMaxWorkers : static_cast<std::uint32_t>(n);
}

// The built-in folder patterns and name format.
inline constexpr const char* kDefaultFolderPattern = "%t%m/%s/";
inline constexpr const char* kDefaultBackupPattern = "%t%m/%s/backup/";
inline constexpr const char* kDefaultNameFormat =
    "%n <v%v ><(%d) ><(%y)><(%p)><(%s)><(%i)><(%c)><(%?)><(%b)>%f<(%m)>%g<(%l)><[%e]>";

// Copies text into a fixed field, cut to the field's capacity without splitting a UTF-8
// sequence. Returns false when the text had to be cut.
bool SetText(char* field, std::size_t capacity, std::string_view text);
template <std::size_t N> bool SetText(char (&field)[N], std::string_view text)
{
    return SetText(field, N, text);
}

// Turns every "\" into "/" in place (paths written on Windows).
void ToForwardSlashes(char* text);
