#pragma once

// The presence cache (".db") and the have and miss lists ("_have.txt", "_miss.txt") of a
// system, in the reports folder of the home folder.
//
// Cache: "MD5" and a zero byte, then the 16-byte digest of every present file (every file of a
// complete entry, the files found so far of a partial one), when the database carries MD5;
// otherwise "CRC" and a zero byte, then every such file's CRC32 as 4 bytes, least significant
// first. Older caches are the CRC32 values alone, without the
// header. Lists: UTF-8 text with CR LF line ends, headed by messages 2 and 3; control characters
// of the names in them are written as the log writes them ("\x0A", PrintableText).
//
// Every file is written to a temporary file beside it, flushed and then renamed over the old
// one, so a failed or interrupted write leaves the previous cache or list complete.

#include <string>
#include <string_view>

// Writes the cache and both lists of the loaded database; with OPT_ALL_DATS one set per run of
// entries with the same system key. The names in the lists are standard names: OPT_NAME_GAME
// and OPT_NAME_CUSTOM are off while they are built and restored afterwards. Nothing is written
// when no file at all is present (single form). Returns 1 when files were written, else 0.
int krv_WriteLists();

// Reads the cache of the database just loaded (system key of the settings) unless
// OPT_CLEAR_HAVE is set, marks every file record whose checksum it holds as present and sets
// every entry's nHave to its number of present files. Returns 1 when a cache was read, else 0.
int krv_ReadHaveList();

// Installs krv_WriteLists and krv_ReadHaveList as the operations krv_FreeData and the loader
// call (core/database.h). The program does this at start-up; it is also done when this module
// is linked in.
void InstallHaveListOperations();

// The reports folder: the home folder joined with message 5 (a folder text ending in "/").
[[nodiscard]] std::string ReportsFolder();

// The path of one of the files of system `systemKey` in `reportsFolder`: the key made safe as a
// file name, followed by `suffix` (".db", "_have.txt" or "_miss.txt").
[[nodiscard]] std::string ListPath(const std::string& reportsFolder, std::string_view systemKey,
                                   std::string_view suffix);

// The limit of the present and of the missing file counts of the single form.
inline constexpr unsigned long kListFileLimit = 512000;
