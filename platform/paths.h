#pragma once

// Folder creation and joining, and the one function through which outside texts become path
// components. Paths use "/" as separator; a folder text ends with "/".

#include <cstddef>
#include <string>
#include <string_view>

// Longest file-name component and longest path the platform accepts, in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxPathBytes = 4095;

// Makes every folder along `path` up to its last "/" exist, outermost first; the text after the
// last "/" (a file name) is not created. Returns 1 when nothing had to be created, otherwise 1 or
// 0 for the success of the last creation attempted.
int MakeFolders(std::string_view path);

// result = folder + name + "/"; with `create`, MakeFolders on it (its result is returned, else
// 1). A result longer than `limit` is reported with message 9 but still used.
int JoinFolder(std::string& result, std::string_view folder, std::string_view name,
               std::size_t limit, bool create);
// The same, appending to `folder` itself.
int JoinFolder(std::string& folder, std::string_view name, std::size_t limit, bool create);

// Makes a text from a database or an archive safe as one path component: "/" and the control
// characters (below 0x20, NUL among them, and 0x7F) become "_", an empty text becomes "_", "."
// and ".." become "_" and "__", and the result is cut to kMaxNameBytes without splitting a UTF-8
// sequence.
std::string SanitiseName(std::string_view text);

// Makes a member name safe to write into an archive, so that no tool that unpacks it writes
// outside its folder: "\" separates components as "/" does, a leading drive ("C:") and leading
// separators are dropped, so are empty and "." components, ".." becomes "__", and control
// characters become "_" as in SanitiseName. A final separator (a folder member) stays; a name
// with nothing left becomes "_". A name that needs none of this comes back unchanged.
std::string SafeMemberName(std::string_view name);

// The program's own files, and the one place that names the folder each lives in: the log
// (karvo.log) and the database container (karvo.kdb) in the working folder, the settings
// (Karvo.ini) and the scan cache (karvo.scan) in the home folder given. The working folder is the
// current folder unless SetWorkingFolder named another, so a test or a window need not change the
// current folder.
enum class ProgramFile
{
    Log,
    Container,
    Settings,
    ScanCache,
};

// Names the working folder: a folder text ending in "/", or "" for the current folder.
void SetWorkingFolder(std::string_view folder);

// The path of `file`; `homeFolder` (a folder text, "" for the current folder) counts for the
// settings and the scan cache only.
[[nodiscard]] std::string ProgramFilePath(ProgramFile file, std::string_view homeFolder = {});

// Cuts `text` to at most `maxBytes` bytes without splitting a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);
