/*
 * Puts test entries straight into the process-wide entry, file and string stores, then runs the
 * index pass over them. LoadMemoryDb drops the loaded data, sets the header fields and hands over
 * to AppendMemoryDb, which can also be called alone to extend what is loaded.
 */
#include "tests/support/memory_db.h"

#include <cstring>

#include "core/database.h"
#include "core/db_tables.h"
#include "core/loader.h"
#include "core/string_pool.h"

DbFile MakeFile(uint32_t crc, uint32_t size, const char* name, uint8_t md5Salt)
{
    DbFile f{};
    f.crc = crc;
    f.size = size;
    // The index term makes the four repeats of the CRC differ: CRC 0x11223344, size 0 and salt 0
    // give 0x44 at byte 0 and 0x33 ^ 0x25 = 0x16 at byte 1.
    for (int i = 0; i < 16; ++i)
        f.md5[i] = static_cast<uint8_t>((crc >> ((i % 4) * 8)) ^ (size >> ((i % 3) * 8)) ^
                                        (i * 37) ^ md5Salt);
    f.pszName = name;
    return f;
}

void AppendMemoryDb(const std::vector<MemoryEntry>& entries)
{
    PodArray<DbEntry>& array = EntryArray();
    // A terminator left in place would sit between the old entries and the new ones.
    if (!array.Empty() && IsTerminator(array.Back()))
        array.PopBack();
    const size_t before = array.Size();
    for (const MemoryEntry& m : entries)
    {
        DbEntry e{};
        e.iName = Pool().Intern(m.name.c_str());
        e.iCountry = Pool().Intern(m.country.c_str());
        e.iLanguage = Pool().Intern(m.language.c_str());
        e.dwInfo = m.dwInfo;
        SetFlag(e.dwFlags, Flag::BadDump, m.badDump);
        e.nFiles = static_cast<uint32_t>(m.files.size());
        e.crcFirst = m.files.empty() ? 0 : m.files[0].crc;
        for (DbFile f : m.files)
        {
            // The copy lets the caller's name text go away afterwards; a null name stays null.
            if (f.pszName != nullptr)
                f.pszName = FileNameStore().Copy(f.pszName);
            (void)FileArray().Append(f);
        }
        (void)array.Append(e);
    }
    (void)krv_IndexData(before);
}

void LoadMemoryDb(const std::vector<MemoryEntry>& entries, int multi, bool hasMd5)
{
    krv_FreeData(false);
    EntryArray().Clear();
    DbHeader& h = LoadedHeader();
    h.nMulti = multi;
    h.bHasMd5 = hasMd5 ? 1 : 0;
    h.nDatKind = static_cast<int32_t>(DatKind::Kdb);
    AppendMemoryDb(entries);
}

std::vector<DbFile> IdList(std::vector<DbFile> records)
{
    records.push_back(DbFile{});
    return records;
}
