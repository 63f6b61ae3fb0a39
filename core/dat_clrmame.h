#pragma once

// The clrmamepro dat reader: the header block "clrmamepro ( ... )" and the body of
// "game ( ... )" blocks with their "rom ( ... )" lines. Both continue the process-wide line
// scanner (core/text_scan.h) that the header reader started.

#include <cstdint>

struct DatabaseText;

// True when `line` is "game (", "machine (", "resource (" or "set (" (any case): the line that
// opens the first set of files ends the header of a clrmamepro dat.
[[nodiscard]] bool OpensClrMameSet(const char* line);

// Reads the header block whose opening line "clrmamepro (" the line scanner returned last,
// up to the line ")" alone: "name" sets the system name, "version" and "author" their header
// texts (any case, each cut to its capacity); other keys are ignored. Each line's first
// character (its indentation) is dropped and any further blanks and tabs are skipped.
void ReadClrMameHeader(char* openingLine);

// Reads the body after the header's first line that opens a set into the entry and file arrays and
// returns the number of entries appended. A block opened by "game", "machine", "resource" or
// "set" is one entry, appended at its closing ")" alone on a line (blanks and tabs around it
// allowed); its name is the value of its own "description", else of its own "name". A block
// nested in it ("rom (" with one key and value per line up to its own ")") belongs to it: a
// rom block gives one file, read as a rom line; other nested blocks are skipped. Roms marked
// nodump are left out of the entry's files. Sets nDatKind to clrmamepro; bHasMd5 stays 1 while
// every rom carries an MD5 digest. Stops with the entries so far when memory runs out (message 13).
[[nodiscard]] int krv_ReadClrMameDat();

// The same for the loader's text of a dat file, which the header reader read: while a large
// body is read in pieces, the parts read are given back to the system (DatabaseText::source
// reads them again when the body must be read in one pass after all; a file that changed
// meanwhile gives a log line and no entries). The text is not whole afterwards.
[[nodiscard]] int krv_ReadClrMameDat(DatabaseText& text);

// The values of one "rom ( ... )" line; texts point into the line.
struct RomLine
{
    const char* name = nullptr; // null: none or empty
    uint64_t size = 0;
    uint32_t crc = 0;          // as written; 0 when none
    const char* md5 = nullptr; // MD5 text, null: none
    bool noDump = false;       // "flags nodump" (or "status nodump"): no dump exists
};

// Reads `rest`, the text after the keyword "rom" and its blank, as "( key value ... )" pairs:
// name, size (decimal), crc (hexadecimal, "0x" allowed), md5 (the key in lower case), merge
// and "flags" or "status" (the value "nodump" marks a rom of which no dump exists); values of
// other keys ("sha1", "serial" ...) are skipped. Cuts `rest` into words in place.
[[nodiscard]] RomLine ReadRomLine(char* rest);
