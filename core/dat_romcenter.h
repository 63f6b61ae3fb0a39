#pragma once

// The RomCenter dat reader: the header keys and the body of "¬"-separated file lines after
// "[GAMES]". Both work on the lines of the process-wide line scanner (core/text_scan.h).

// Handles a header line that starts with one of the RomCenter keys (case-sensitive):
// "refname=" sets the system name, "Author=" the author, "Version=" the version (each cut to
// its capacity) and "plugin=" the normalisation type by the plug-in table
// (core/dat_plugins.h). Returns true when `line` held one of these keys.
bool ReadRomCenterKey(const char* line);

// Reads the body after "[GAMES]" up to a line "[RESOURCES]" or the end into the entry and
// file arrays and returns the number of entries appended. Each line is one file:
// ¬parent¬parent description¬game¬game description¬file¬crc¬size¬romof¬merge¬...
// Consecutive lines of one game (fields 2 to 4 equal) make one entry, named by its game
// description, else by the parent description. The entry collected last is appended even
// without files, so an empty body gives one nameless entry. Sets nDatKind to RomCenter and
// bHasMd5 to 0. Lines of another form give message 20 and are skipped.
[[nodiscard]] int krv_ReadRomCenterDat();
