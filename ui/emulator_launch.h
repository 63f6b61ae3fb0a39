#pragma once

// Starting the configured emulator on an entry: the entry's file is found in the system folder by
// its standard name, every member of it (a plain file is one member; gzip, zip and RAR files give
// theirs) is unpacked into the user's own unpack folder, and the emulator is started on the last
// member written, without a shell and without waiting for it.
//
// The command-line text is what the log shows ("EMU: Creating process, commandline:"): the driver
// name when the emulator's file name begins with "mess" and the database names a driver, the file
// (in double quotes when it holds a blank) and the options. The process itself gets an argument
// vector: the emulator path, the driver name when it applies, the file, then the options split
// into words as a shell would split them (quotes keep words together; nothing is expanded).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What a launch needs to know, gathered by the caller from the settings, the loaded database's
// header and the chosen entry.
struct EmulatorRequest
{
    std::string systemFolder;       // the expanded system folder, ending in "/"
    std::string standardName;       // the entry's standard name, without extension
    std::string emulatorPath;       // the emulator program
    std::string emulatorOptions;    // the user's options, may be empty
    std::string driverName;         // the database header's emulator driver name, may be empty
    std::string tempFolder;         // the temporary folder (TempFolder()), without a final "/"
    std::int32_t compatibility = 1; // how gzip files are opened (2: as plain files)
};

enum class LaunchStatus : int
{
    Started = 0,       // the emulator was started
    FileNotFound = 1,  // nothing named "<standard name>.<extension>" in the system folder
    OpenFailed = 2,    // the file could not be opened or the buffer not created
    UnpackRefused = 3, // the unpack folder is not the user's own private folder
    StartFailed = 4,   // the emulator could not be started
};

struct LaunchResult
{
    LaunchStatus status = LaunchStatus::OpenFailed;
    std::string foundFile;         // the file found in the system folder (full path)
    std::string unpackFolder;      // the private unpack folder, ending in "/"
    std::string fileToRun;         // the last member written (full path), empty when none
    std::string commandText;       // the logged command-line text
    std::vector<std::string> argv; // what the process was given
    std::string detail;            // the system's error text of a failure
};

// The first file of `folder` (in byte order of the names) whose name is `standardName` followed
// by "." and an extension without a further "/". The name is compared literally: brackets and
// other pattern characters in it match only themselves. Empty when there is none.
std::string FindEntryFile(std::string_view folder, std::string_view standardName);

// The user's own unpack folder below `tempFolder`: "<tempFolder>/KARVO-<uid>/". Created with mode
// 0700 when missing; an existing one must be a real folder (no symbolic link is followed) owned by
// this user and not open to others. Returns the folder with a final "/", or empty with `error`
// set when it cannot be made or is not the user's own.
std::string PrivateUnpackFolder(std::string_view tempFolder, std::string& error);

// The relative path below the unpack folder that member name `memberName` is written to: "\" and
// "/" separate components, empty, "." and ".." components are dropped, every component goes
// through the path-component sanitiser. Never empty ("_" when nothing is left).
std::string SafeMemberPath(std::string_view memberName);

// Writes `size` bytes of `data` to `relativePath` below the open folder `folderPath`, creating
// the folders along it inside; no symbolic link is followed anywhere below the folder, and an
// existing file of that name is overwritten. Returns false when the file could not be written.
bool WriteUnpackedMember(const std::string& folderPath, const std::string& relativePath,
                         const void* data, std::size_t size);

// Splits an option text into words as a POSIX shell does without expanding anything: blanks,
// tabs and line ends separate words; '...' keeps everything literally; "..." keeps everything
// but a backslash before ", \, $ or ` (which is dropped); a backslash outside quotes keeps the
// next character. An unclosed quote runs to the end of the text.
std::vector<std::string> SplitShellWords(std::string_view text);

// True when the driver name is used: it is not empty and the emulator path's file name begins
// with "mess" in any letter case.
bool UsesDriverName(std::string_view emulatorPath, std::string_view driverName);

// The logged command-line text for running `file`.
std::string BuildCommandText(std::string_view emulatorPath, std::string_view driverName,
                             std::string_view file, std::string_view options);

// The argument vector for running `file`.
std::vector<std::string> BuildArguments(std::string_view emulatorPath, std::string_view driverName,
                                        std::string_view file, std::string_view options);

// Starts `argv[0]` with `argv` as its arguments, in the current folder and environment, without a
// shell, and does not wait for it (the process is detached, so it leaves no zombie behind).
// Returns false with `error` set (the system's text) when it could not be started.
bool StartDetachedProcess(const std::vector<std::string>& argv, std::string& error);

// The whole launch: find, unpack, build, start. When no member could be written the emulator is
// still started, with an empty file argument. The caller reports message 14 for FileNotFound
// (with the system folder and the standard name), message 91 for StartFailed, and logs the
// command text at level 3 when it is not empty.
LaunchResult LaunchEmulator(const EmulatorRequest& request);
