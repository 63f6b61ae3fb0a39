#include "core/database.h"

#include <cstring>

#include "core/text_encoding.h"

namespace
{
PodArray<DbEntry> s_entries;
PodArray<DbFile> s_files;
TextArena s_fileNames;
DbHeader s_header;
std::vector<LoadedDatabase> s_databases;
HaveListOperation s_writeLists = nullptr;
HaveListOperation s_readHaveList = nullptr;

constexpr const char* s_fieldTitles[kFieldCount] = {
    "Name",  "Version", "Date",  "Publisher", "System",  "Country",  "Language",
    "Flags", "Part",    "Label", "Hacked",    "Cracked", "Trained",  "Modified",
    "Fixed", "Virus",   "Alt",   "Bad",       "Genre",   "Comments",
};

DbEntry TerminatorEntry()
{
    DbEntry end{};
    end.nIndex = -1;
    return end;
}

} // namespace

PodArray<DbEntry>& EntryArray()
{
    return s_entries;
}

PodArray<DbFile>& FileArray()
{
    return s_files;
}

TextArena& FileNameStore()
{
    return s_fileNames;
}

DbHeader& LoadedHeader()
{
    return s_header;
}

const std::vector<LoadedDatabase>& LoadedDatabases()
{
    return s_databases;
}

void RecordLoadedDatabase(size_t first, size_t end)
{
    while (!s_databases.empty() && s_databases.back().end > first)
        s_databases.pop_back();
    if (end > first)
        s_databases.push_back(LoadedDatabase{first, end, s_header});
}

void ForgetLoadedDatabases()
{
    s_databases.clear();
}

const DbHeader& HeaderAt(size_t position)
{
    for (size_t d = 0; d + 1 < s_databases.size(); ++d)
        if (position >= s_databases[d].first && position < s_databases[d].end)
            return s_databases[d].header;
    return s_header;
}

const DbHeader& HeaderOf(const DbEntry& e)
{
    return e.nIndex < 0 ? s_header : HeaderAt(static_cast<size_t>(e.nIndex));
}

void ClearHeader()
{
    s_header = DbHeader{};
}

void SetHeaderText(char* field, size_t bytes, size_t maxChars, std::string_view text)
{
    if (bytes == 0)
        return;
    const size_t len = CutUtf8(text, maxChars, bytes - 1);
    std::memcpy(field, text.data(), len);
    field[len] = '\0';
}

size_t EntryCount()
{
    const size_t n = s_entries.Size();
    return n > 0 && IsTerminator(s_entries[n - 1]) ? n - 1 : n;
}

DbEntry& krv_GetEntry(size_t position)
{
    // The array always ends with a terminator, also after a load that read no body.
    if (s_entries.Empty() || !IsTerminator(s_entries.Back()))
    {
        if (s_entries.Empty())
            s_header.nDatKind = static_cast<int32_t>(DatKind::None);
        if (!s_entries.Append(TerminatorEntry()))
        {
            static DbEntry s_fallback;
            s_fallback = TerminatorEntry();
            return s_fallback;
        }
    }
    const size_t last = s_entries.Size() - 1;
    return s_entries[position < last ? position : last];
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
    return s_writeLists != nullptr ? s_writeLists() : 0;
}

int CallReadHaveList()
{
    return s_readHaveList != nullptr ? s_readHaveList() : 0;
}
