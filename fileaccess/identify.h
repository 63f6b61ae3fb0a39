#pragma once

// Identification of one file: every member of the file (plain, gzip, zip, RAR) becomes a file
// record with its CRC32, size and, when it can matter, MD5, which the drivers match against the
// loaded database.

#include "fileaccess/file_record.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class FileContent;

// The revision of what identification gives for a file. Raise it with every change that makes
// IdentifyFile give another list for some file (a decoder fixed, a member format added, a rule
// of trust changed): lists remembered by an earlier revision (the scan cache of
// engine/scan_cache.h) are then read again instead of being trusted.
inline constexpr std::uint32_t kIdentificationRevision = 1;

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

// What identification found in one file: one record per member of non-zero size, in member
// order, then an all-zero ending record (CRC 0, size 0, no name). The object owns the member
// names the records point at; it can be moved (the records keep their names), not copied.
class Identification
{
public:
    Identification() : m_records(1, DbFile{}) {}
    Identification(Identification&&) noexcept = default;
    Identification& operator=(Identification&&) noexcept = default;
    Identification(const Identification&) = delete;
    Identification& operator=(const Identification&) = delete;
    ~Identification() = default;

    // The records, ending with the all-zero record; never null.
    [[nodiscard]] const DbFile* List() const { return m_records.data(); }
    // Number of records before the ending one.
    [[nodiscard]] std::size_t Count() const { return m_records.size() - 1; }

    // Appends a record with its own copy of `name` (null: the member has no name) before the
    // ending record. False when memory for the name ran out (message 13): nothing is added.
    bool Add(const DbFile& record, const char* name);

private:
    std::vector<DbFile> m_records;
    std::vector<std::unique_ptr<char[]>> m_names;
};

// Identifies the file at `path`: every member of non-zero size becomes a record. `content` is
// the caller's content buffer; members are read into it unless the archive's own directory can
// be trusted (raw content format, OPT_READ_CONTENTS clear, directory valid). The result depends
// on nothing but the file, `options` and the content format: never on what the buffer held
// before. The program's own files ("karvo" followed by "." or nothing, any letter case, told by
// the last component of `path`) and files that cannot be opened give no records. A file that
// looks like an archive but gives no member is identified as a plain file of its own bytes. A
// damaged member (its stored size more than its data can give, a gzip whose trailer does not
// match what it inflates to, content read whose CRC32 is not the one its archive stores, a read
// that fails) and a member larger than the memory limit are logged at level 1 and get a record
// that matches nothing: size 0 and a CRC32 other than 0 and FFFFFFFF. Several threads may
// identify at once, each with its own content buffer.
[[nodiscard]] Identification IdentifyFile(FileContent& content, const std::string& path,
                                          const IdentifyOptions& options);

// Whether `fileName` names one of the program's own files ("karvo" followed by "." or nothing,
// any letter case), which identification never looks at.
[[nodiscard]] bool IsProgramFile(const char* fileName);
