#pragma once

// Identification of one file: every member of the file (plain, gzip, zip, RAR) becomes a file
// record with its CRC32, size and, when it can matter, MD5, which the drivers match against the
// loaded database.

#include "fileaccess/file_record.h"

#include <cstdint>

class FileContent;

// What decides how members are identified: the caller takes it from its run's options and the
// database it works on (CurrentIdentifyOptions of core/identify_options.h).
struct IdentifyOptions
{
    std::int32_t compatibility = 0;     // 0 "ClrMame", 1 "RomCenter", 2 "Karvo"
    std::int32_t normalisationType = 0; // of the loaded database
    bool readContents = false;          // OPT_READ_CONTENTS: never trust archive directories
    bool md5 = false;                   // the database carries MD5 and OPT_MD5 is on
    std::uint32_t memoryLimit = 0;      // a member larger than this is never read; 0: no bound
};

// Identifies the file `fileName` in the folder `directory` (a folder text ending in "/", or null
// when `fileName` is the whole path) and returns the identification list: one record per member
// of non-zero size, in member order, then an all-zero ending record (CRC 0, no name). The list
// belongs to this module and stays valid until the next IdentifyFile or ClearIdentification.
// `content` is the run's content buffer; members are read into it unless the archive's own
// directory can be trusted (raw content format, OPT_READ_CONTENTS clear, directory valid).
// The program's own files ("karvo" followed by "." or nothing, any letter case) and files that
// cannot be opened give just the ending record. A file that looks like an archive but gives no
// member is identified as a plain file of its own bytes. A damaged member (its stored size more
// than its data can give, a gzip whose trailer does not match what it inflates to, content
// read whose CRC32 is not the one its archive stores, a read that fails) and a member larger
// than the memory limit are logged at level 1 and get a record that matches nothing: size 0
// and a CRC32 other than 0 and FFFFFFFF.
const DbFile* IdentifyFile(FileContent& content, const char* directory, const char* fileName,
                           const IdentifyOptions& options);

// Whether `fileName` names one of the program's own files ("karvo" followed by "." or nothing,
// any letter case), which identification never looks at.
[[nodiscard]] bool IsProgramFile(const char* fileName);

// The current identification list (just the ending record when nothing was identified).
[[nodiscard]] const DbFile* IdentificationList();

// Frees the identification list and its names.
void ClearIdentification();
