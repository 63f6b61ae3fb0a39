#pragma once

// A loaded database: one entry array, one file array (with the storage of its file names), one
// string pool (core/string_pool.h), the header of the database read last and the match index
// built over them. The functions below work on the current database of the calling thread: the
// one of the innermost DatabaseScope, else the process-wide one. A second database (a database
// update, a test, a window's worker) is a Database object made current with a DatabaseScope;
// two threads with two databases never share anything here.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_model.h"
#include "core/pod_array.h"
#include "core/string_pool.h"
#include "core/text_arena.h"

// One database of those loaded together (several in an All Dats run): its entries, positions
// [first, end) of the entry array, and its header as it was when its body had been read.
struct LoadedDatabase
{
    size_t first;
    size_t end;
    DbHeader header;
};

class Database
{
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    PodArray<DbEntry> entries;
    PodArray<DbFile> files;
    TextArena fileNames;
    StringPool pool;
    DbHeader header{};
    std::vector<LoadedDatabase> loaded; // the databases loaded together, in load order
    std::shared_ptr<void> matchIndex;   // core/matching.cpp's indexes over the arrays
};

// The database of the calling thread's innermost DatabaseScope, else the process-wide one.
Database& CurrentDatabase();

// Makes `database` the current one of this thread until the scope closes (scopes nest).
class DatabaseScope
{
public:
    explicit DatabaseScope(Database& database);
    ~DatabaseScope();
    DatabaseScope(const DatabaseScope&) = delete;
    DatabaseScope& operator=(const DatabaseScope&) = delete;

private:
    Database* m_outer;
};

// The entry array, in database order; after a load it ends with the terminator entry
// (all zero, nIndex -1). Readers append to it; nothing sorts it.
PodArray<DbEntry>& EntryArray();

// The file array: every entry's files, block after block in entry order. DbEntry::pFiles
// points into it and is valid only after the index pass (krv_IndexData).
PodArray<DbFile>& FileArray();

// Owner of the file names of the file array (DbFile::pszName); emptied by krv_FreeData.
TextArena& FileNameStore();

// The header of the database read (or catalogued) last.
DbHeader& LoadedHeader();

// The databases loaded since the last krv_FreeData, in load order (in an All Dats run the
// catalogue's order). The index pass records each one.
[[nodiscard]] const std::vector<LoadedDatabase>& LoadedDatabases();

// Records the entries [first, end) as one database with the header loaded now; databases
// recorded before that reach beyond `first` are forgotten (their entries were dropped).
void RecordLoadedDatabase(size_t first, size_t end);

// Forgets the recorded databases (krv_FreeData does).
void ForgetLoadedDatabases();

// The header of the database that the entry at `position` came from: the one loaded last is
// LoadedHeader() itself, and so is the header of an entry no recorded database holds.
[[nodiscard]] const DbHeader& HeaderAt(size_t position);

// The header of the database `e` came from (HeaderAt its position; LoadedHeader() for the
// terminator).
[[nodiscard]] const DbHeader& HeaderOf(const DbEntry& e);

// Clears the header: texts empty, numbers 0.
void ClearHeader();

// Copies `text` into a header text field of `bytes` bytes, cut to `maxChars` characters
// without cutting a UTF-8 sequence.
void SetHeaderText(char* field, size_t bytes, size_t maxChars, std::string_view text);
template <size_t N> void SetHeaderText(char (&field)[N], size_t maxChars, std::string_view text)
{
    SetHeaderText(field, N, maxChars, text);
}

// The entry at `position` (from 0). The position equal to the number of entries gives the
// terminator, and so do positions beyond it; when nothing is loaded nDatKind becomes 0. The
// array itself is never changed: without a terminator at its end (a load that read no body),
// the terminator given is a blank one of this thread.
DbEntry& krv_GetEntry(size_t position);

// Number of entries before the terminator (0 when nothing is loaded).
[[nodiscard]] size_t EntryCount();

// Display text of column `column` (0 "Name" .. 19 "Comments") of `entry`. Columns 7 (flags)
// and 8 (part) are built in a buffer of this thread that its next such call overwrites. Any
// other column: message 80 with the number, and null.
[[nodiscard]] const char* krv_GetField(const DbEntry& entry, int column);

// The same text as the caller's own ("" where krv_GetField gives null), so that two fields can
// be compared (a sort over a column).
[[nodiscard]] std::string FieldText(const DbEntry& entry, int column);

// Title of column `column` of the entry list ("Name", "Version" ...), or null outside 0..19.
[[nodiscard]] const char* FieldTitle(int column);
inline constexpr int kFieldCount = 20;

// Frees the loaded database: with `writeLists` and OPT_MAKE_LISTS the have and miss lists
// are written first; every file name is freed and both arrays are emptied (their capacity is
// kept). The string pool is cleared in every case; header and catalogue stay. Returns 1.
int krv_FreeData(bool writeLists);

// The have-list module (presence cache and have/miss lists) installs its two operations here;
// while none are installed, loading reads no presence and freeing writes no lists.
using HaveListOperation = int (*)();
void SetHaveListOperations(HaveListOperation writeLists, HaveListOperation readHaveList);
// Calls the installed operations; 0 when none is installed.
int CallWriteLists();
int CallReadHaveList();
