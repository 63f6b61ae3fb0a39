#pragma once

// The Logiqx XML dat reader (<datafile> with <header> and <game> or <machine> elements holding
// <rom> elements), parsed with expat in one streaming pass over the database text.

#include <cstddef>
#include <cstdint>
#include <string_view>

struct DatabaseText;

// Kind that the dat-kind test of the loader gives a Logiqx XML dat (next to 1 KDB, 2 RomCenter,
// 3 clrmamepro and 4 error of krv_ReadHeader).
inline constexpr int kReadKindLogiqx = 5;

// DbHeader::nDatKind of a loaded Logiqx XML dat (after 1 KDB, 2 RomCenter, 3 clrmamepro).
inline constexpr int32_t kDatKindLogiqx = 4;

// True when `text` begins (after a byte-order mark and white space) with an XML declaration,
// a <!DOCTYPE datafile ...> or a <datafile> element.
[[nodiscard]] bool IsLogiqxDat(std::string_view text);

// Reads the <header> of the dat in `text` (`length` bytes; the text is not changed): <name>
// sets the system name, <version> and <author> their header texts, <clrmamepro header="...">
// naming the Lynx, Atari 7800, NES or SNES header detector and <romcenter plugin="..."> choose
// the normalisation type. A system name holding " DMS" chooses the DMS type as in every
// database. Returns kReadKindLogiqx.
int krv_ReadLogiqxHeader(const char* text, size_t length);

// Reads every <game> and <machine> element of the dat (at any depth, outside <header>) into
// the entry and file arrays and returns the number of entries appended. An entry is named by
// its <description>, else by its name attribute; each <rom> gives a file with its name
// (compressed against the entry name), size, crc (0 or none stored as 0xFFFFFFFF) and md5.
// Sets nDatKind to Logiqx; bHasMd5 stays 1 while every rom carries an MD5 digest. Text that
// is not well-formed XML gives message 20 with its line, column and expat's reason; the
// entries completed before it stay. Memory running out gives message 13 and ends the reading.
[[nodiscard]] int krv_ReadLogiqxDat(const char* text, size_t length);

// The same for the loader's text of a dat file: while a large body is read in pieces, the
// parts read are given back to the system (DatabaseText::source reads them again when the
// body must be read in one pass after all; a file that changed meanwhile gives a log line
// and no entries). The text is not whole afterwards.
[[nodiscard]] int krv_ReadLogiqxDat(DatabaseText& text);
