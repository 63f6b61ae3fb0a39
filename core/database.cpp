/*
 * Holds the process-wide database and finds the one each thread works on. The accessors go through
 * CurrentDatabase, which follows the thread's t_current pointer and falls back to
 * s_processDatabase when no scope is open. Loading code fills the arrays and header through these
 * accessors, then records the range of entries with a copy of the header, so that HeaderAt can
 * later tell which header belongs to an entry. The have-list operations are the exception: they
 * are shared by all databases and threads.
 */
#include "core/database.h"

#include <cstring>

#include "core/text_encoding.h"

namespace
{
Database s_processDatabase;
thread_local Database* t_current = nullptr;
HaveListOperation s_writeLists = nullptr;
HaveListOperation s_readHaveList = nullptr;

constexpr const char* s_fieldTitles[kFieldCount] = {
    "Name",  "Version", "Date",  "Publisher", "System",  "Country",  "Language",
    "Flags", "Part",    "Label", "Hacked",    "Cracked", "Trained",  "Modified",
    "Fixed", "Virus",   "Alt",   "Bad",       "Genre",   "Comments",
};

// The index -1 marks the end of the entries; HeaderOf relies on it being negative.
DbEntry TerminatorEntry()
{
    DbEntry end{};
    end.nIndex = -1;
    return end;
}

} // namespace

Database& CurrentDatabase()
{
    return t_current != nullptr ? *t_current : s_processDatabase;
}

// Saves the pointer that was current before, which is what lets scopes nest. The database must
// outlive the scope, and the scope must close on the thread that opened it, innermost first.
DatabaseScope::DatabaseScope(Database& database) : m_outer(t_current)
{
    t_current = &database;
}

DatabaseScope::~DatabaseScope()
{
    t_current = m_outer;
}

PodArray<DbEntry>& EntryArray()
{
    return CurrentDatabase().entries;
}

PodArray<DbFile>& FileArray()
{
    return CurrentDatabase().files;
}

TextArena& FileNameStore()
{
    return CurrentDatabase().fileNames;
}

StringPool& Pool()
{
    return CurrentDatabase().pool;
}

DbHeader& LoadedHeader()
{
    return CurrentDatabase().header;
}

const std::vector<LoadedDatabase>& LoadedDatabases()
{
    return CurrentDatabase().loaded;
}

void RecordLoadedDatabase(size_t first, size_t end)
{
    Database& db = CurrentDatabase();
    // With [0,10) and [10,25) recorded, a call for [10,30) removes the second, as 25 is beyond 10,
    // keeps the first and adds [10,30). An empty range only removes.
    while (!db.loaded.empty() && db.loaded.back().end > first)
        db.loaded.pop_back();
    if (end > first)
        db.loaded.push_back(LoadedDatabase{first, end, db.header});
}

void ForgetLoadedDatabases()
{
    CurrentDatabase().loaded.clear();
}

const DbHeader& HeaderAt(size_t position)
{
    const Database& db = CurrentDatabase();
    // The last recorded database is left out on purpose: its entries get the live header, so
    // changes made to that header after recording are seen.
    for (size_t d = 0; d + 1 < db.loaded.size(); ++d)
        if (position >= db.loaded[d].first && position < db.loaded[d].end)
            return db.loaded[d].header;
    return db.header;
}

const DbHeader& HeaderOf(const DbEntry& e)
{
    return e.nIndex < 0 ? CurrentDatabase().header : HeaderAt(static_cast<size_t>(e.nIndex));
}

void ClearHeader()
{
    LoadedHeader() = DbHeader{};
}

void SetHeaderText(char* field, size_t bytes, size_t maxChars, std::string_view text)
{
    // Returns before `bytes - 1` could wrap around. That subtraction keeps one byte free for the
    // closing NUL.
    if (bytes == 0)
        return;
    const size_t len = CutUtf8(text, maxChars, bytes - 1);
    std::memcpy(field, text.data(), len);
    field[len] = '\0';
}

size_t EntryCount()
{
    const PodArray<DbEntry>& entries = EntryArray();
    const size_t n = entries.Size();
    // The terminator counts only as the last element, so the result is also right while a load has
    // not added one yet.
    return n > 0 && IsTerminator(entries[n - 1]) ? n - 1 : n;
}

DbEntry& krv_GetEntry(size_t position)
{
    Database& db = CurrentDatabase();
    PodArray<DbEntry>& entries = db.entries;
    if (entries.Empty())
        db.header.nDatKind = static_cast<int32_t>(DatKind::None);
    const size_t count = EntryCount();
    if (position < count)
        return entries[position];
    if (count < entries.Size())
        return entries[count]; // the terminator at the end of the array
    // No terminator in the array: a blank one, set again at every call so that a caller that
    // wrote into it never sees its own change.
    thread_local DbEntry t_end;
    t_end = TerminatorEntry();
    return t_end;
}

const char* FieldTitle(int column)
{
    return column >= 0 && column < kFieldCount ? s_fieldTitles[column] : nullptr;
}

void SetHaveListOperations(HaveListOperation writeLists, HaveListOperation readHaveList)
{
    s_writeLists = writeLists;
    s_readHaveList = readHaveList;
}

int CallWriteLists()
{
    // Without an installed operation the result is 0, so callers need no test of their own.
    return s_writeLists != nullptr ? s_writeLists() : 0;
}

int CallReadHaveList()
{
    return s_readHaveList != nullptr ? s_readHaveList() : 0;
}
