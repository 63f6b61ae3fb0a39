#pragma once

// The process-wide settings record, its option bits, the settings file "Karvo.ini" (load,
// per-system load, save, emulator keys), the folder-pattern expansion and the built-in languages.
//
// The user-interface layer reads Settings() at the moment of use, on its own thread; the layers
// below read the copy a run takes (platform/current_run.h). Text fields are fixed character
// arrays inside the record. A folder, pattern or emulator setting longer than its field is
// refused, never cut (SetSetting): a cut folder loses its final "/" and would send files
// elsewhere. Paths use "/" as separator and folder texts end with "/"; "\" written on Windows is
// turned into "/" when a path is read from the file or expanded.

#include "platform/current_run.h"
#include "platform/settings_record.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The process-wide record, read and changed on the user-interface thread only. Before
// LoadSettings it holds the built-in values of ResetSettings. Its first use makes it the source
// of the defaults of platform/current_run.h.
CoreSettings& Settings();

// Puts the record back to its built-in values: every text empty except the default patterns and
// the name format, no option bits, warning level 0, language 0, columns built in, order 0..20.
void ResetSettings();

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

// The memory limit set at load when the settings hold none: a quarter of `available` (the
// physical memory available now), between 64 MiB and 0xFFFFFFFF bytes; 256 MiB when the
// system does not tell (0). A member larger than the limit is never read into memory.
[[nodiscard]] std::uint32_t DefaultMemoryLimit(std::uint64_t available);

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

// A setting refused because its text, or the folder it expands to, is longer than its field. The
// field is left empty; SaveSettings and SaveSystemFolder leave the key in Karvo.ini as it is;
// while a folder or pattern refusal stands, no rename or rebuild starts (RefuseRunForSettings),
// and while an emulator refusal stands, the emulator is not started. A refusal ends when its
// field is given a text again (one that fits).
enum class SettingKind
{
    Folder,   // folders and patterns: the runs depend on them
    Emulator, // the emulator's path and options: the launch depends on them
};

struct RefusedSetting
{
    std::string name;   // the setting as the user finds it: "[Default] Dir in Karvo.ini", "-q"
    std::size_t length; // bytes of the text given
    std::size_t limit;  // the most bytes the field holds
    const void* field;  // the field it was meant for
    SettingKind kind;
};

// Puts `text` into `field` (`capacity` bytes with the final NUL; with `path`, every "\" becomes
// "/") and ends a refusal of that field. A text that does not fit is refused under `name`: the
// field is emptied and false returned.
bool SetSetting(char* field, std::size_t capacity, std::string_view text, std::string_view name,
                bool path, SettingKind kind = SettingKind::Folder);
template <std::size_t N>
bool SetSetting(char (&field)[N], std::string_view text, std::string_view name, bool path,
                SettingKind kind = SettingKind::Folder)
{
    return SetSetting(field, N, text, name, path, kind);
}

// The refusals that stand, oldest first.
[[nodiscard]] std::vector<RefusedSetting> RefusedSettings(SettingKind kind);

// The line that says why `refused` stops the run: the setting, its length and its limit.
[[nodiscard]] std::string RefusalText(const RefusedSetting& refused);

// When a refusal of `kind` stands, says so for each (through the current run's message sink:
// for the batch in karvo.log and on standard error; also in automatic mode, since the run does
// not take place) and returns true: nothing may be renamed, moved or started.
[[nodiscard]] bool RefuseRunForSettings(SettingKind kind = SettingKind::Folder);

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

// Expands szSystemPattern into szSystemDir and szBackupPattern into szBackupDir. A folder that
// does not fit its field is refused (SetSetting), named after the system key.
void ExpandSystemFolders(std::string_view manufacturer, std::string_view system,
                         std::string_view version);

// The system set-up of a run that works on copies of the settings (a window's worker): the key
// as the record would hold it and the folders LoadSystemSettings and ExpandSystemFolders would
// put into it, made from `options` (home folder, default and backup patterns) and the [key] Dir
// of the home folder's Karvo.ini, without the record. A folder or pattern too long for its field
// leaves that folder empty and is added to `refused` (its field null) instead of the record's
// refusals.
[[nodiscard]] RunSystem SystemFoldersFor(const RunOptions& options, std::string_view key,
                                         std::string_view manufacturer, std::string_view system,
                                         std::string_view version,
                                         std::vector<RefusedSetting>& refused);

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
