#pragma once

// The record of one file's checksums: a file of a database entry, or one identified member of a
// scanned file.

#include <cstdint>

// One file of an entry, or one identified member of a scanned file: both compare field by
// field.
struct DbFile
{
    uint8_t md5[16];     // MD5 digest; all zero when none is known
    uint32_t crc;        // CRC32
    uint64_t size;       // size in bytes
    uint8_t bAttr;       // per-file byte from the database; first content byte when scanned
    uint8_t bHave;       // 1 once the file is known to be present
    uint64_t nRange;     // scanned: length of the checksummed range (differs from size when
                         // normalisation skipped a header or decoded an image); 0 in database
                         // records and when not known
    const char* pszName; // file name, or null; owned by the list holding the record
};
