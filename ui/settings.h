#pragma once

// The process-wide settings record, its option bits, the settings file "Karvo.ini" (load,
// per-system load, save, emulator keys), the folder-pattern expansion and the built-in languages.
//
// Every subsystem reads Settings() at the moment of use; only the user-interface thread touches
// it. Text fields are fixed character arrays inside the record; a longer text is cut to fit
// (never inside a UTF-8 sequence) by SetText. Paths use "/" as separator and folder texts end with
// "/"; "\" written on Windows is turned into "/" when a path is read from the file or expanded.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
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
};

// The process-wide record. Before LoadSettings it holds the built-in values of ResetSettings.
CoreSettings& Settings();

// Puts the record back to its built-in values: every text empty except the default patterns and
// the name format, no option bits, warning level 0, language 0, columns built in, order 0..20.
void ResetSettings();

// Copies text into a fixed field, cut to the field's capacity without splitting a UTF-8
// sequence. Returns false when the text had to be cut.
bool SetText(char* field, std::size_t capacity, std::string_view text);
template <std::size_t N> bool SetText(char (&field)[N], std::string_view text)
{
    return SetText(field, N, text);
}

// Turns every "\" into "/" in place (paths written on Windows).
void ToForwardSlashes(char* text);

// The settings file of the home folder: szHomeDir followed by "Karvo.ini".
std::string SettingsFilePath();

// Fills the record from "Karvo.ini" in the current directory (which becomes the home folder).
// Keys that are absent or empty keep their values and mark the record as changed, so the file is
// completed at the next save. A missing, unreadable or damaged file gives the defaults.
void LoadSettings();

// The values of the very first start, when no option bits were stored: GlobalOpts 0xC0243, both
// FlagMask words all ones, warning level 3. Returns false (changing nothing) when option bits are
// already set.
bool ApplyFirstRunDefaults();

// Reads the per-system folder pattern and emulator keys for szSystemKey; the caller expands the
// patterns afterwards (ExpandSystemFolders).
void LoadSystemSettings();

// Writes [Options] and [Default] Dir when bChanged is set, then the [Default] emulator keys when
// bEmuChanged is set. Keys, sections and comments the program does not know are kept. Returns
// false when the file could not be written (the old file is then left as it was).
[[nodiscard]] bool SaveSettings();

// Writes szSystemPattern as [szSystemKey] Dir when it differs from the default pattern.
[[nodiscard]] bool SaveSystemFolder();

// Reads <section>/EmuPath and EmuOpts into the record, falling back to [Default] for a section
// other than "Default"; clears bEmuChanged.
void ReadEmulatorKeys(std::string_view section);

// Writes the emulator path and options to <section>, each only when non-empty; clears
// bEmuChanged.
[[nodiscard]] bool WriteEmulatorKeys(std::string_view section);

// Sets the emulator option text (empty = absent). Returns false when the copy could not be
// allocated (message 13 has then been reported and the option text is absent).
bool SetEmulatorOptions(std::string_view text);

// The values of the pattern codes %m, %s, %t and %v.
struct PatternValues
{
    std::string_view manufacturer; // %m
    std::string_view system;       // %s
    std::string_view home;         // %t
    std::string_view version;      // %v
};

// Expands a folder pattern: "%m", "%s", "%t", "%v" (any case) give their values, "%%" gives
// "%", any other code gives nothing, a "%" at the very end ends the text. Every "\" of the result
// becomes "/".
std::string ExpandPattern(std::string_view pattern, const PatternValues& values);

// Expands szSystemPattern into szSystemDir and szBackupPattern into szBackupDir.
void ExpandSystemFolders(std::string_view manufacturer, std::string_view system,
                         std::string_view version);

// The built-in languages.
inline constexpr int kLanguageCount = 5;

struct Language
{
    int index;           // 0..4
    const char* name;    // the language's own name (message 0 of its row), UTF-8
    const char* isoCode; // the POSIX locale prefix that selects it, "" for English
};

// The language table, index order.
const Language& LanguageAt(int index);

// The language index a POSIX locale name selects ("nl_NL.UTF-8" gives 1, "de" gives 3; anything
// but nl, es, de and fr gives 0).
int LanguageFromLocale(std::string_view locale);

// The language index of the user's locale: the first non-empty of LC_ALL, LC_MESSAGES, LANG.
int UserLanguage();
