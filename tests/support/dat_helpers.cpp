/*
 * Carries a dat text from a string into the process-wide database for tests. The fixture resets
 * that shared state around each test, and Read hands the text to the header reader and then to the
 * body reader that fits. Lookups afterwards go straight to the global arrays.
 */
#include "tests/support/dat_helpers.h"

#include "core/dat_clrmame.h"
#include "core/dat_logiqx.h"
#include "core/dat_romcenter.h"
#include "core/kdb_reader.h"
#include "tests/support/content_helpers.h"
#include "tests/support/hex_text.h"
#include "tests/support/kdb_helpers.h"
#include "ui/settings.h"

void ForgetDatabase()
{
    EntryArray().Clear();
    FileArray().Clear();
    FileNameStore().Clear();
    Pool().Clear();
    ClearHeader();
}

int ReadDatText(std::string_view text, std::vector<char>& buffer)
{
    buffer.assign(text.begin(), text.end());
    buffer.push_back('\0');
    char* data = buffer.data();
    // The length leaves out the NUL just added.
    const size_t length = buffer.size() - 1;
    if (IsLogiqxDat(std::string_view(data, length)))
    {
        (void)krv_ReadLogiqxHeader(data, length);
        return krv_ReadLogiqxDat(data, length);
    }
    switch (krv_ReadHeader(data, length))
    {
    case static_cast<int>(HeaderKind::RomCenter):
        return krv_ReadRomCenterDat();
    case static_cast<int>(HeaderKind::ClrMame):
        return krv_ReadClrMameDat();
    case static_cast<int>(HeaderKind::Kdb):
        return krv_ReadKdb();
    default:
        return -1;
    }
}

const DbFile* FilesOf(size_t entryPosition)
{
    // Files lie in entry order, so the start is a sum: with 2 and 3 files in entries 0 and 1,
    // entry 2 starts at 5.
    size_t first = 0;
    for (size_t i = 0; i < entryPosition; ++i)
        first += EntryArray()[i].nFiles;
    return FileArray().Data() + first;
}

void DatTest::SetUp()
{
    ResetDatabaseState();
    // Set after the reset, which also resets the settings and would undo it.
    Settings().iWarningLevel = 5;
}

void DatTest::TearDown()
{
    ResetDatabaseState();
}

int DatTest::Read(std::string_view text)
{
    m_count = ReadDatText(text, m_buffer);
    return m_count;
}

std::string DatTest::LogText() const
{
    return m_dir.Read("karvo.log");
}

std::string ReadDataText(const std::string& relativePath)
{
    Bytes bytes = ReadTestData(relativePath);
    return std::string(bytes.begin(), bytes.end());
}

std::string Md5Hex(const DbFile& file)
{
    for (uint8_t byte : file.md5)
    {
        if (byte != 0)
        {
            return HexBytes(file.md5, sizeof file.md5);
        }
    }
    return {};
}
