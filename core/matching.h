#pragma once

// Looking identified files up in the loaded database, and clearing the presence state.
//
// An identification list is a sequence of DbFile records ended by the first record whose CRC is
// 0 (fileaccess/identify.h). The search returns the first entry in database order after a start
// position that fits the list under the database's matching mode; searching again after the
// entry found gives the next one.
//
// Behind the search sits an index from (CRC32, size) and from MD5 to the ascending positions of
// the entries whose files carry them, built on first use after a load. It gives exactly the
// entries the plain scan over all entries would give, in the same order. The index is dropped by
// InvalidateMatchIndex, which the loader and krv_FreeData call; it is also rebuilt when the
// arrays have changed size or moved.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/database.h"
#include "core/db_model.h"

// Matching modes (DbHeader::nMulti). Any other value searches like MultiFile.
inline constexpr int kMatchSingle = 0;    // single files
inline constexpr int kMatchMultiFile = 1; // multi-file sets
inline constexpr int kMatchPartial = 2;   // multi-file sets that may be found one part at a time

// Searches the entries after position `start` (-1: from the first entry) for the first one that
// fits the identification `list` under `mode`, and returns it, or the terminator when none does.
// - mode 0, one record: the first entry whose first file is the same file as the record;
// - mode 0, several records: for each record in turn (the first searched from start + 1, the
//   others from the first entry) the first entry whose first file is the same file; when that
//   file is not yet present it is marked present and the entry's nHave grows by 1. The result is
//   always the terminator;
// - mode 2, one record: the first entry holding a file that is the same file; its wPart becomes
//   the matching file's position (from 1) in the low byte and the entry's number of files in the
//   high byte;
// - every other case: the first entry in which every record is the same file as some file of the
//   entry (the entry may hold more files; two records may match one file).
// Entries without files never match. When nothing is loaded the terminator is created.
DbEntry& krv_FindEntry(int start, const DbFile* list, int mode);

// Where a search looks and how it compares: the entries at positions [first, end), the matching
// mode, and whether files are compared by their MD5 digests.
struct MatchScope
{
    size_t first;
    size_t end;
    int mode;
    bool byMd5;
};

// krv_FindEntry within a scope: the same search, over the scope's entries after `start`, in its
// mode and comparison. The mode 0 search of several records looks for the later records from
// the scope's first entry.
DbEntry& FindEntryIn(const MatchScope& scope, int start, const DbFile* list);

// Every entry, in `mode`, compared as MatchByMd5 says.
[[nodiscard]] MatchScope WholeDatabaseScope(int mode);

// One database of those loaded together, with the header it was read with: its own matching
// mode and comparison.
[[nodiscard]] MatchScope ScopeOf(const LoadedDatabase& database, const DbHeader& header);

// The scopes of the loaded databases in load order (each with its own header's mode and
// comparison); one scope over every entry in the loaded header's mode when none was recorded.
[[nodiscard]] std::vector<MatchScope> LoadedScopes();

// Clears the presence state: nHave of every entry (and wPart of the entries of mode 2
// databases) and bHave of every file record.
void krv_ResetHave();

// True when matching compares MD5 digests: the loaded database (or the one of `header`) carries
// MD5 and OPT_MD5 is set.
[[nodiscard]] bool MatchByMd5();
[[nodiscard]] bool MatchByMd5(const DbHeader& header);

// When OPT_MD5 asks for MD5 matching and a loaded database cannot give it (some of its files
// carry no MD5 digest), says so in the log at level 1 for that database, with the number of
// such files: its files are then compared by CRC32 and size. The rename and rebuild runs call
// it once at their start.
void LogMd5MatchingOff();

// The "same file" test: with `byMd5` the digests are equal; otherwise the CRCs are equal and the
// database file's size equals the record's size or, when the record knows it, the length of its
// checksummed range.
[[nodiscard]] bool IsSameFile(const DbFile& dbFile, const DbFile& record, bool byMd5);

// Drops the index; the next search builds it again.
void InvalidateMatchIndex();

// Builds the index for the database as loaded now. Returns false when the memory for it is not
// available: the searches then scan all entries, with the same results.
bool BuildMatchIndex();

// Turns the index off (searches scan all entries) or back on. For tests and measurements.
void SetMatchIndexEnabled(bool enabled);
