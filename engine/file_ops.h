#pragma once

// Placing files under new names and the rename primitive (folder creation and joining, and the
// one function through which outside texts become path components, are in platform/paths.h).
//
// Paths use "/" as separator; a folder text ends with "/". No operation here ever replaces an
// existing file: a move or copy onto a name that exists fails (or, with the numbered retry, picks
// the first free numbered name). The low-level operations come from FileOps() of
// platform/file_ops.h, so tests can inject failures.

#include "platform/paths.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The numbered retry passes over a candidate for which this returns true; it is given the
// candidate's name component (with its extension), e.g. another entry's standard name.
using RetrySkip = std::function<bool(std::string_view name)>;

// Moves or copies `fileName` from `folder` into `destFolder` under `newName` (or under the file
// name's last component when newName is null). The file name's extension (from its last dot) is
// appended unless the new name already ends in it (any case). A file that already has its target
// path is left alone (message 16 is logged at level 4). Moves use RenameFile with the numbered
// retry when OPT_ROMEO_LENGTHS is set; copies (OPT_COPY_FILES) never overwrite and use the
// numbered retry when `numberedRetry` is set; the retry passes over the names `skip` refuses.
// Missing destination folders are created. Returns 0 on success, non-zero on failure; on
// success `placedPath` (when given) receives the path the file has now.
[[nodiscard]] int PlaceFile(std::string_view fileName, std::string_view folder, const char* newName,
                            std::string_view destFolder, bool numberedRetry,
                            const RetrySkip* skip = nullptr, std::string* placedPath = nullptr);

// Moves `oldPath` to `newPath` without ever replacing an existing file. A name component longer
// than kMaxNameBytes is cut (keeping its extension, never inside a UTF-8 sequence; logged at
// level 1). Across volumes the file is copied and the original deleted. When the target exists
// and `numberedRetry` is set, a digit "0", "1" ... "9" is inserted before the name's last dot
// (a name without a dot is not retried) until one works, passing over the names `skip`
// refuses. Other failures without the retry are logged at level 1. `newPath` is changed in
// place by the cut and by the retry. Returns 0 on success, non-zero on failure.
[[nodiscard]] int RenameFile(std::string_view oldPath, std::string& newPath, bool numberedRetry,
                             const RetrySkip* skip = nullptr);

// Copies `oldPath` to `newPath` without replacing anything, with the same long-name cut and
// numbered retry as RenameFile (the source stays in place). Returns 0 on success.
[[nodiscard]] int CopyFileNoReplace(std::string_view oldPath, std::string& newPath,
                                    bool numberedRetry, const RetrySkip* skip = nullptr);

// Removes the temporary files that an earlier, killed run of ours left in `folder` (a folder text
// ending with "/"): our own hidden names only, regular files older than this process. Each folder
// is looked at once per process; a removal is logged at level 4.
void RemoveOurStaleTemporaries(std::string_view folder);
