#pragma once

// The header reader shared by all database formats and the reader of KDB bodies.
//
// A KDB text is header lines ("Key:  value", keys of exactly six characters, the value from
// the eighth character), a separator line beginning "--==--", then one record line per entry:
// fields separated by the sign "¬" (byte 0xAC in code page 1252 texts, C2 AC in UTF-8 texts),
// with a leading separator. The readers work in place on the caller's buffer through the
// shared line scanner (core/text_scan.h).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/db_model.h"
#include "core/text_encoding.h"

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

// The same for a text whose encoding is given (not detected over `text`).
[[nodiscard]] int krv_ReadHeader(char* text, size_t length, TextEncoding encoding);

// Reads the KDB body after the header: appends one entry per record line to the entry
// array, its files to the file array, and returns the number of records read. Lines not
// beginning with the separator give message 20 and are skipped. A large body is read in pieces
// of lines on up to eight threads; entries, files, text indices and messages are those of a
// reading line after line (the messages are given on the calling thread, in line order).
[[nodiscard]] int krv_ReadKdb();

// Lines per piece of a body read in pieces; 0 (the default) lets the reader choose (one piece
// for small bodies, pieces of about 1 MiB read on threads for large ones). Tests force small
// pieces; with any forced size the pieces are read on threads.
void SetKdbPieceLines(size_t lines);

// Reads a KDB database while its text arrives piece by piece, in order (a container member as it
// is inflated): the header once its separator line "--==--" is there, then the body in pieces of
// whole lines as they become whole, each piece's bytes freed once its records are placed. What
// it gives equals what the header reader and krv_ReadKdb give on the whole text, messages and
// their order included (the messages go to the current run's sink, on a thread of the reader's
// own for the body: the caller holds them back until it knows the text was sound). The
// encoding is that of the whole text: where it is not given, the reader takes the text as UTF-8
// while all it has seen is, and when a later piece is not, it stops and asks to be run again
// with the encoding known (Outcome::Restart).
class KdbStream
{
public:
    enum class Outcome
    {
        Read,        // the database was read: `records` as krv_ReadKdb returns them
        Failed,      // the text was not delivered whole; what the reading gave is to be undone
        NotStreamed, // no KDB body follows the header (or no separator line came soon): the
                     // text is to be read whole; the header read, if any, is to be undone
        Restart,     // the text is not UTF-8 after all: undo, and read again with code page 1252
    };

    // Reads the header from a copy of the text's start (NUL-terminated, `length` bytes) in
    // `encoding` and returns its kind (HeaderKind); only a KDB kind has its body read here.
    // Called once at most, on the calling thread, before any record is read.
    using HeaderReader = std::function<int(char* text, size_t length, TextEncoding encoding)>;

    // A text of `textBytes` bytes (used to size the arrays; 0 when unknown); `encoding` is given
    // when it is known.
    KdbStream(uint64_t textBytes, std::optional<TextEncoding> encoding, HeaderReader readHeader);
    ~KdbStream();
    KdbStream(const KdbStream&) = delete;
    KdbStream& operator=(const KdbStream&) = delete;

    // The next bytes of the text. False when the reader takes no more (its outcome is known
    // already: NotStreamed or Restart); the delivery may stop then.
    [[nodiscard]] bool Feed(const char* data, size_t size);

    // Ends the reading once the delivery has ended, `delivered` telling whether the whole text
    // came and was sound (its checksum right). Waits for the body's threads.
    [[nodiscard]] Outcome End(bool delivered, int& records);

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

// How a KdbStream cuts what it is given (the process's settings; tests make them small): each
// delivery is taken in parts of at most `chunkBytes` bytes (0: as delivered), and a piece is cut
// once `pieceBytes` bytes are there (0: the reader's own size; SetKdbPieceLines cuts pieces of
// that many lines instead).
struct KdbStreamCutting
{
    size_t chunkBytes = 0;
    size_t pieceBytes = 0;
};
KdbStreamCutting& KdbStreamSettings();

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
