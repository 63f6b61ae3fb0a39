#pragma once

// Shared by the dat reader tests: an emptied database before and after each test, a dat text
// read through the header reader and the body reader of its kind, the numbered messages
// recorded instead of shown (OutletRecorder), and the log written into a temporary current
// folder (TempCurrentDir).

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.h"
#include "core/string_pool.h"
#include "tests/support/outlet_recorder.h"

// Reads `text` as a whole database: the header reader, then the body reader of the kind it
// gives (a Logiqx XML dat is recognised first, as the loader does). Returns the number of
// entries the body reader gave, or -1 when the text has no body of a known kind. The text
// lives in `buffer`, which the readers cut up in place.
int ReadDatText(std::string_view text, std::vector<char>& buffer);

// The file records of `entry`, at their place in the file array (the entries before it own
// the records before them).
const DbFile* FilesOf(size_t entryPosition);

class DatTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads a dat text (see ReadDatText); the result is kept in m_count.
    int Read(std::string_view text);

    // The entry at `position` and its `file`-th file.
    const DbEntry& Entry(size_t position) { return EntryArray()[position]; }
    const DbFile& File(size_t position, size_t file) { return FilesOf(position)[file]; }
    std::string Name(size_t position) { return Pool().Text(Entry(position).iName); }

    // Everything written to the log so far.
    std::string LogText() const;

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
    std::vector<char> m_buffer;
    int m_count = 0;
};

// Empties the entry and file arrays, the file names, the string pool and the header.
void ForgetDatabase();

// The text of a file of tests/data (empty when it cannot be read).
std::string ReadDataText(const std::string& relativePath);

// The MD5 digest of a file record as 32 lower-case hexadecimal digits, empty when all zero.
std::string Md5Hex(const DbFile& file);
