#pragma once

// The header reader shared by all database formats and the reader of KDB bodies.
//
// A KDB text is header lines ("Key:  value", keys of exactly six characters, the value from
// the eighth character), a separator line beginning "--==--", then one record line per entry:
// fields separated by the sign "¬" (byte 0xAC in code page 1252 texts, C2 AC in UTF-8 texts),
// with a leading separator. The readers work in place on the caller's buffer through the
// shared line scanner (core/text_scan.h).

#include <cstddef>

#include "core/db_model.h"

// Result of krv_ReadHeader: which body follows.
enum class HeaderKind : int
{
    Kdb = 1,
    RomCenter = 2,
    ClrMame = 3,
    Error = 4,
};

// Reads the header of the database `text` (`length` bytes, followed by a NUL the caller
// owns) into the loaded header (LoadedHeader()), starting the shared line scanner on it.
// nNormType and nKdbVersion start at 0; other header fields keep what the caller set (the
// catalogue and the loader clear the header first). Returns 1 when a KDB body follows, 2 a
// RomCenter body, 3 a clrmamepro body, 4 for an empty text or an incompatible KDB version
// (message 25 with the version text).
[[nodiscard]] int krv_ReadHeader(char* text, size_t length);

// Reads the KDB body after the header: appends one entry per record line to the entry
// array, its files to the file array, and returns the number of records read. Lines not
// beginning with the separator give message 20 and are skipped. A large body is read in pieces
// of lines on up to eight threads; entries, files, text indices and messages are those of a
// reading line after line (the messages are given on the calling thread, in line order).
[[nodiscard]] int krv_ReadKdb();

// Lines per piece of a body read in pieces at once; 0 (the default) lets the reader choose
// (one piece for small bodies, one per thread for large ones). Tests force small pieces.
void SetKdbPieceLines(size_t lines);

// Applies one flag text to `entry`: the primary set (dwFlags), or with `secondary` the
// secondary set (dwFlags2); info bits, extra flags and the translation note can be set from
// either. `text` is UTF-8.
void krv_ParseFlags(DbEntry& entry, const char* text, bool secondary);

// Applies a part text "number|total|side" to wPart and cSide; an empty text leaves both 0.
void ParsePartText(DbEntry& entry, const char* text);

// The KDB format version a "KDBvs:" value names: 90 for "0.90", 92 for "0.92", else the
// decimal value, or 0 when that lies outside 94..99 (incompatible).
[[nodiscard]] int KdbVersionOf(const char* value);

// Number of named record fields of a format version: 18 up to 97, 21 for 98, 32 for 99.
[[nodiscard]] int KdbNamedFields(int version);
