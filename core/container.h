#pragma once

// Reading database texts whole: members of the database container "karvo.kdb" (any archive
// kind the archive streams read) and loose dat files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "fileaccess/input_file.h"

// The folder of loose dat files under the home folder, and their extension.
inline constexpr const char* kDatFolder = "_Dat";

// Frees the memory of a database text (AllocateText).
struct TextMemoryDeleter
{
    void operator()(char* text) const noexcept;
};

// A database text read whole into memory, followed by a NUL (not counted in `length`).
// `source` is the file it was read from as it is (ReadWholeFile), kept open with the text so
// that parts of it can be read again; not open for a container member.
struct DatabaseText
{
    std::unique_ptr<char[], TextMemoryDeleter> data;
    size_t length = 0;
    InputFile source;
};

// Calls `visit(memberName, text)` for every member of the container at `path`, in the
// archive's order. With `readText` each member is read whole first (`text` is null when it
// could not be read); otherwise `text` is always null. Returns false when the container
// cannot be opened (nothing is visited then).
bool ForEachContainerMember(const char* path, bool readText,
                            const std::function<void(const char* name, DatabaseText* text)>& visit);

// Reads member number `position` (from 1) of the container at `path` into `text` and gives
// its name. False when there is no container, it has fewer members, or the member cannot be
// read.
[[nodiscard]] bool ReadContainerMember(const char* path, int position, DatabaseText& text,
                                       std::string& memberName);

// How a reading of a container member in pieces ended.
enum class MemberPieces
{
    Delivered, // every byte was delivered and the member's CRC32 is right
    Failed,    // no container, no such member, damaged or wrong data, or the sink stopped it
    NotPieces, // the container is no zip archive: its members are read whole
};

// Delivers member number `position` (from 1) of the container at `path` to `sink` piece by
// piece while it is read (a deflated member as it is inflated, in pieces of at most 1 MiB),
// after `opened(name, size)` has been told its name and stated size. The CRC32 is computed as
// the pieces come and compared at the end. Nothing of the member is held beyond a piece.
[[nodiscard]] MemberPieces
ReadContainerMemberPieces(const char* path, int position,
                          const std::function<void(const char* name, uint64_t size)>& opened,
                          const std::function<bool(const char* data, size_t size)>& sink);

// Reads the file at `path` whole into `text`; false when it cannot be opened or read.
// Allocation failure reports message 13. A file of `partsFrom` bytes or more is read in
// `parts` parts at once, each on a thread of its own (no more threads than the processor has).
// The file stays open as the text's `source`.
[[nodiscard]] bool ReadWholeFile(const char* path, DatabaseText& text);

// How ReadWholeFile reads large files (the process's settings; tests make them small).
struct WholeFileReading
{
    size_t partsFrom = size_t{8} << 20;
    unsigned parts = 8;
};
WholeFileReading& WholeFileReadSettings();

// Reads at most the first `limit` bytes of the file at `path` into `text`: all of a shorter
// file (`whole` true), else up to and with the last line end among them (the whole `limit`
// bytes when there is none), so that no line and no UTF-8 sequence is cut. False when it cannot
// be read.
[[nodiscard]] bool ReadFileStart(const char* path, size_t limit, DatabaseText& text, bool& whole);

// Allocates `length` + 1 bytes for a text (the last one a NUL); message 13 and false when
// the memory is not available.
[[nodiscard]] bool AllocateText(DatabaseText& text, size_t length);
