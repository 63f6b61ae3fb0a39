#pragma once

// Reading a large dat body in pieces on several threads. The body is cut at line starts that
// open a top-level set of files; each piece is read into a database of its own on one of up
// to eight threads, and the pieces are joined into the current database in file order as soon
// as each is ready: entries and files appended, each piece's texts interned into the current
// string pool in the order that piece interned them (so every text gets the index a reading in
// one pass gives it), file names taken over without copying. A piece that meets anything out
// of the ordinary (text that is not well-formed, a block still open at its end, memory running
// out) makes the whole body be read again in one pass, so that what is loaded and every message
// are those of the one-pass reading. The text of a dat file is given back to the system part by
// part as the pieces that read it are joined (TextRelease).

#include <cstddef>
#include <functional>
#include <vector>

#include "core/container.h"
#include "core/database.h"

// When and how a body is read in pieces. Small dats (the common case) are read in one pass.
struct PieceSettings
{
    size_t parallelFrom = size_t{8} << 20; // bodies of fewer bytes are read in one pass
    size_t pieceBytes = size_t{256} << 10; // a piece ends at the first cut at or after this
    // Threads at most, the calling one included (the process-wide settings start with no more
    // than the processors there are).
    unsigned threads = 8;
    // A text that can be read again from its file is given back to the system in parts of at
    // least this many bytes as its pieces are joined (TextRelease).
    size_t releaseBytes = size_t{2} << 20;
};

// The process-wide settings (tests make pieces small to compare the two readings).
PieceSettings& DatPieceSettings();

// Positions [begin, end) of each piece of `text` (offsets from `text`), cut at the first line
// start at or after every `pieceBytes` for which `isCut` is true; `isCut` sees the line from
// its first byte (not NUL-terminated: it must look no further than `limit`). One piece when
// no cut is found.
struct PieceSpan
{
    size_t begin;
    size_t end;
};
[[nodiscard]] std::vector<PieceSpan>
CutIntoPieces(const char* text, size_t begin, size_t end, size_t pieceBytes,
              const std::function<bool(const char* line, const char* limit)>& isCut);

// What reading one piece gave. `usable` false: the body must be read in one pass instead.
struct PieceOutcome
{
    int count = 0;
    bool usable = true;
};

// Reads piece `number` (from 0) into the database made current for it (empty, its header
// cleared with bHasMd5 1).
using PieceReader = std::function<PieceOutcome(size_t number)>;

// Reads `pieces` pieces with `read` on up to `threads` threads and joins them into the current
// database in order; the joined pieces' bHasMd5 is and-ed into the current header, and
// `joined(number)` (when given) is called after each piece has been joined. Returns the
// entries appended, or -1 when a piece was not usable (the current database is then as it
// was). Memory running out while joining: message 13 and the entries joined so far.
[[nodiscard]] int ReadInPieces(size_t pieces, unsigned threads, const PieceReader& read,
                               const std::function<void(size_t number)>& joined = {});

// Gives the text of a body read in pieces back to the system as the pieces are joined, so that
// a large dat's text and the database made of it are not held whole at the same time. Every
// piece reads the text's first `keep` bytes (the document's start) and its own part; the parts
// of the pieces joined are read again only when the body has to be read in one pass after all,
// and PutBack reads them from the text's file first. A text whose file is not open (a container
// member) is kept whole.
class TextRelease
{
public:
    TextRelease(DatabaseText& text, size_t keep);
    TextRelease(const TextRelease&) = delete;
    TextRelease& operator=(const TextRelease&) = delete;

    // No part of the text before `offset` will be read again: gives back the whole pages from
    // `keep` up to it once releaseBytes (DatPieceSettings) of them have gathered.
    void ReleaseBefore(size_t offset);

    // Reads every part given back from the file again. False when the file no longer has the
    // text's length or cannot be read: the text is then not whole.
    [[nodiscard]] bool PutBack();

private:
    DatabaseText& m_text;
    const size_t m_keep;
    size_t m_released; // [m_keep, m_released) given back
};
