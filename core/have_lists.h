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
//
// Placement journal (".jnl" beside the cache): a run appends a record for every file it places
// (one write each, so a killed process keeps every record it wrote), and removes the journal
// once the cache is written. The next load of that system's cache marks the files the journal
// names as present, each only when its record is whole, names a file of this database with the
// same checksums, and the file is still where it was put with its size (a zip member: the
// archive still holds a member of that name, size and CRC32). A journal whose header is damaged
// or names another system or database is removed unread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_model.h"

// Writes the cache and both lists of the loaded database; with OPT_ALL_DATS one set per run of
// entries with the same system key. The names in the lists are standard names: OPT_NAME_GAME
// and OPT_NAME_CUSTOM are off while they are built and restored afterwards. Nothing is written
// when no file at all is present (single form). Returns 1 when files were written, else 0.
int krv_WriteLists();

// Reads the cache of the database just loaded (system key of the settings) unless
// OPT_CLEAR_HAVE is set, marks every file record whose checksum it holds as present, then what
// the placement journal names (also with OPT_CLEAR_HAVE), and sets every entry's nHave to its
// number of present files. Returns 1 when a cache was read, else 0.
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

// Records in the journal of the entry's system that the files `files` of entry `e` (positions
// in e.pFiles) now lie at `path`, `size` bytes; with a `member` name, as that member of the zip
// archive at `path`, `size` bytes uncompressed with CRC32 `memberCrc`. One write for the batch.
struct JournalFile
{
    uint32_t file = 0;  // position in e.pFiles
    std::string member; // empty: the file at the path is the placed file
    uint64_t size = 0;  // of the file, or of the member uncompressed
    uint32_t memberCrc = 0;
};
// With `withdrawn`, the placements of these files at `path` journalled before are taken back
// (the move or merge failed).
void JournalPlacement(const DbEntry& e, const std::string& path,
                      const std::vector<JournalFile>& files, bool withdrawn = false);

// After presence was reset (a fresh have list), marks again what the journals of the databases
// loaded now name and still find in place, as the load does.
void RestoreJournalledPresence();

// The limit of the present and of the missing file counts of the single form.
inline constexpr unsigned long kListFileLimit = 512000;
