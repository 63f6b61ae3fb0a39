#pragma once

// The in-memory database model: the entry record, the file record, the flag sets, the header
// of the loaded database and the catalogue entry. All records are plain and fixed-size so that
// they sit by value in contiguous arrays (see core/database.h).

#include <cstddef>
#include <cstdint>

#include "core/string_pool.h"
#include "fileaccess/file_record.h"

// A flag set: two words W0 and W1 holding one count per flag (see FlagField in
// core/db_tables.h). Read as one 64-bit value, W0 is the low half.
struct FlagSet
{
    uint32_t w[2];

    [[nodiscard]] uint64_t Bits() const { return w[0] | (static_cast<uint64_t>(w[1]) << 32); }
    [[nodiscard]] bool Empty() const { return w[0] == 0 && w[1] == 0; }
};

// One catalogued item: a game, demo or program image. Text fields are StringPool indices.
struct DbEntry
{
    TextIndex iName;
    TextIndex iVersion;
    TextIndex iPublisher;
    TextIndex iDate;
    TextIndex iLanguage;
    TextIndex iCountry;
    TextIndex iSystem;
    TextIndex iLabel;
    TextIndex iComments;
    TextIndex iAltNote;
    TextIndex iBadNote;
    TextIndex iCrackNote;
    TextIndex iFixNote;
    TextIndex iHackNote;
    TextIndex iModNote;
    TextIndex iTrainNote;
    TextIndex iTransNote;
    TextIndex iVirusNote;
    int32_t iGenre;          // 0 none, 1..21 (GenreCode/GenreName); others read as none
    TextIndex iSystemFolder; // expanded system folder of the database the entry came from
    TextIndex iBackupFolder; // expanded backup folder of that database
    TextIndex iSystemKey;    // "manufacturer system" of that database
    uint32_t dwInfo;         // InfoBits: demo kind, licence, status, video, hidden
    FlagSet dwFlags;         // primary flag set
    FlagSet dwFlags2;        // secondary flag set
    uint32_t dwExtFlags;     // ExtFlag bits, shown with the secondary set
    TextIndex iIntroNote;
    TextIndex iSlowNote;
    TextIndex iVidNote;
    TextIndex iSndNote;
    TextIndex iSoNote;
    TextIndex iCpNote;
    TextIndex iCNote;
    DbFile* pFiles;    // first file record in the file array; set by the index pass
    uint32_t nFiles;   // number of file records (may be 0)
    int32_t nIndex;    // position in the entry array from 0; -1 marks the terminator
    uint32_t crcFirst; // CRC of the first file as read, checked by the index pass
    uint16_t wPart;    // low byte: part number, high byte: number of parts; 0 = no part
    char cSide;        // side letter, 0 = none
    uint32_t nHave;    // number of the entry's files known to be present
};

// Complete: every file present (an entry without files is complete).
[[nodiscard]] inline bool IsComplete(const DbEntry& e)
{
    return e.nHave == e.nFiles;
}
[[nodiscard]] inline bool IsPartial(const DbEntry& e)
{
    return e.nHave > 0 && e.nHave < e.nFiles;
}
[[nodiscard]] inline bool IsMissing(const DbEntry& e)
{
    return e.nHave == 0 && e.nFiles != 0;
}
[[nodiscard]] inline bool IsTerminator(const DbEntry& e)
{
    return e.nIndex == -1;
}

// Kind of the loaded database (DbHeader::nDatKind).
enum class DatKind : int32_t
{
    None = 0,
    Kdb = 1,
    RomCenter = 2,
    ClrMame = 3,
};

// Capacities of the header texts, in characters (UTF-8 sequences are never cut). The arrays
// hold up to four bytes per character plus the NUL.
inline constexpr size_t kSystemChars = 99;
inline constexpr size_t kMnftrChars = 99;
inline constexpr size_t kTypesChars = 99;
inline constexpr size_t kVersionChars = 19;
inline constexpr size_t kAuthorChars = 74;
inline constexpr size_t kMessChars = 11;

constexpr size_t TextBytes(size_t chars)
{
    return chars * 4 + 1;
}

// Header values of the database read last. Every header read starts from a cleared record.
struct DbHeader
{
    char szSystem[TextBytes(kSystemChars)];   // system name (manufacturer prefix removed)
    char szMnftr[TextBytes(kMnftrChars)];     // manufacturer; "_Dat" when none is named
    char szTypes[TextBytes(kTypesChars)];     // accepted file extensions, blank-separated
    char szVersion[TextBytes(kVersionChars)]; // database version
    char szAuthor[TextBytes(kAuthorChars)];   // author, maybe with <address>
    char szMess[TextBytes(kMessChars)];       // emulator driver name
    int32_t nImage;                           // ContentFormat
    int32_t nMedia;                           // MediaType
    int32_t nMulti;      // matching mode: 0 single, 1 multi-file, 2 multi-file with partial sets
    int32_t nKdbVersion; // 90, 92, 94..99; 0 when the text names none
    int32_t nDatKind;    // DatKind
    uint8_t bHasMd5;     // 1 when every file carries an MD5 digest
    int32_t nNormType;   // NormalisationType
};

// One available database. Texts are owned by the catalogue.
struct CatalogueEntry
{
    const char* pszName;    // member name, or dat file name without ".dat"; null: terminator
    const char* pszGroup;   // manufacturer when headers were read, "_Dat" for dats, or null
    const char* pszVersion; // database version when headers were read, or null
    int32_t nMedia;         // media type when headers were read, else 0
    uint8_t bInContainer;   // 1: member of the container, 0: loose dat file
    int32_t nIndex;         // 1-based position, the number krv_LoadData takes
    const char* pszFile;    // loose dat file: its name in "_Dat" as on disk; else null
};
