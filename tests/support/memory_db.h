#pragma once

// Test helper: a database put straight into the process-wide model, without any text to parse.

#include <cstdint>
#include <string>
#include <vector>

#include "core/db_model.h"

// A file record with the given CRC and size, a digest derived from both (so that equal CRC and
// size give equal digests unless `md5Salt` differs) and an optional name.
DbFile MakeFile(uint32_t crc, uint32_t size, const char* name = nullptr, uint8_t md5Salt = 0);

// One entry of a memory database: its name and files; the other fields stay empty.
struct MemoryEntry
{
    std::string name{};
    std::vector<DbFile> files{};
    std::string country{};
    std::string language{};
    uint32_t dwInfo = 0;
    uint32_t badDump = 0; // count of the bad-dump flag in the primary set
};

// Frees the loaded database and loads `entries` in order as a KDB database with the given
// matching mode and MD5 state (bHasMd5), then runs the index pass. Names are copied.
void LoadMemoryDb(const std::vector<MemoryEntry>& entries, int multi = 0, bool hasMd5 = false);

// Appends `entries` to the loaded database as a further database loaded in "All Dats" mode
// (stamped with the current system folder, backup folder and system key).
void AppendMemoryDb(const std::vector<MemoryEntry>& entries);

// An identification list: the records followed by the ending record.
std::vector<DbFile> IdList(std::vector<DbFile> records);
