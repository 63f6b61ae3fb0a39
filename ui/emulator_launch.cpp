/*
 * Finds the file of a catalogue entry, unpacks its archive into a per-user folder and starts an
 * emulator on the result as a process of its own. LaunchEmulator runs the steps in order and stops
 * at the first that fails, with the status set for it; the other functions are its steps and share
 * no state except through arguments and results. Member names go through SafeMemberPath before
 * WriteUnpackedMember sees them, because the writer walks the path it is given without judging it.
 * The program is run from an argument list, without a shell, so the command text is built
 * separately from the same inputs.
 */
#include "ui/emulator_launch.h"

#include "engine/file_ops.h"
#include "fileaccess/archive_stream.h"
#include "platform/file_ops.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef CLOSE_RANGE_CLOEXEC
// Fallback for headers that lack the name. With this flag close_range marks descriptors
// close-on-exec instead of closing them at once, so the child can still write to the report pipe
// when exec fails.
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

namespace
{

// Closes the directory on every return path. unique_ptr does not call its deleter for a null
// pointer, so a failed opendir needs no test here.
struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::string ErrorText(int error)
{
    // Copied into a string at once, since a later strerror call may reuse the buffer.
    return std::strerror(error);
}

// The name after the last "/" of a path (the whole text when it has none).
std::string_view FileNamePart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

// Returns the path of a regular file called standardName plus a dot and anything after it, or an
// empty text when there is none or the folder cannot be read. Names are appended to the folder
// directly, so a non-empty folder must end with "/". For "Game", both "Game.adf" and "Game.v2.zip"
// match, but "Game 2.adf" does not.
std::string FindEntryFile(std::string_view folder, std::string_view standardName)
{
    std::string path(folder);
    if (path.empty())
        path = "./";
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir)
        return {};
    std::vector<std::string> matches;
    while (const dirent* item = ::readdir(dir.get()))
    {
        const std::string_view name = item->d_name;
        // The length test comes first so that the index just past the standard name is valid in
        // the dot test below.
        if (name.size() <= standardName.size() ||
            name.compare(0, standardName.size(), standardName))
            continue;
        if (name[standardName.size()] != '.')
            continue;
        struct stat info
        {
        };
        const std::string full = path + std::string(name);
        // stat follows links, so a link to a regular file counts, while a folder with a matching
        // name is passed over.
        if (::stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        matches.emplace_back(name);
    }
    if (matches.empty())
        return {};
    // readdir gives names in no fixed order; sorting makes the choice repeatable. With "Game.zip"
    // and "Game.adf" present, "Game.adf" is taken.
    std::sort(matches.begin(), matches.end());
    return path + matches.front();
}

// Makes or reuses the unpack folder of the effective user and returns it with a trailing "/", or
// returns an empty text with the reason in error. For "/tmp/" and user 1000 the result is
// "/tmp/KARVO-1000/". An existing folder is accepted only after the checks below, since in a
// shared temporary folder another user may have made the name first.
std::string PrivateUnpackFolder(std::string_view tempFolder, std::string& error)
{
    std::string base(tempFolder);
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (base.empty())
        base = ".";
    const uid_t uid = ::geteuid();
    const std::string folder = base + "/KARVO-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    {
        error = folder + ": " + ErrorText(errno);
        return {};
    }
    // Open without following a link, then check what was opened: its type, owner and mode.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.Valid())
    {
        // With O_NOFOLLOW and O_DIRECTORY together, a link can be reported as either of these two
        // codes.
        error = folder + ": " +
                (errno == ELOOP || errno == ENOTDIR
                     ? std::string("not a folder of its own (a link or a file)")
                     : ErrorText(errno));
        return {};
    }
    struct stat info
    {
    };
    if (::fstat(fd.Get(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        error = folder + ": not a folder";
        return {};
    }
    // Checked on the open descriptor, not the path, so the answer is about the very folder that
    // was opened even if the name is changed meanwhile.
    if (info.st_uid != uid)
    {
        error = folder + ": owned by another user";
        return {};
    }
    // Any group or other bit is removed: mode 0755 leaves 0055 under the mask and is set to 0700,
    // while 0700 leaves 0 and needs no change.
    if ((info.st_mode & 0077) != 0 && ::fchmod(fd.Get(), 0700) != 0)
    {
        error = folder + ": open to other users and cannot be closed (" + ErrorText(errno) + ")";
        return {};
    }
    return folder + "/";
}

// Turns a member name into a relative path that stays below the unpack folder: both slashes
// separate, and empty, "." and ".." parts are dropped, which also removes a leading "/". With
// parts that SanitiseName leaves alone, "../disk\./a.adf" becomes "disk/a.adf". A name with
// nothing left becomes "_", so the writer has a file name.
std::string SafeMemberPath(std::string_view memberName)
{
    std::string result;
    std::size_t start = 0;
    while (start <= memberName.size())
    {
        std::size_t end = memberName.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = memberName.size();
        const std::string_view part = memberName.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..")
        {
            if (!result.empty())
                result += '/';
            result += SanitiseName(part);
        }
        start = end + 1;
    }
    return result.empty() ? std::string("_") : result;
}

// Creates the folders of relativePath one at a time and opens each relative to the descriptor of
// the one before, refusing links at every step, so a link planted inside the folder cannot lead
// the write elsewhere. Folders that already exist are reused and an existing file is overwritten.
// False may leave folders or a partly written file behind.
bool WriteUnpackedMember(const std::string& folderPath, const std::string& relativePath,
                         const void* data, std::size_t size)
{
    UniqueFd dir(::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.Valid())
        return false;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t slash = relativePath.find('/', start);
        if (slash == std::string::npos)
            break;
        const std::string part = relativePath.substr(start, slash - start);
        if (::mkdirat(dir.Get(), part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        UniqueFd next(
            ::openat(dir.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next.Valid())
            return false;
        dir = std::move(next);
        start = slash + 1;
    }
    const std::string name = relativePath.substr(start);
    // O_NONBLOCK keeps the open from hanging on a pipe of that name; the fstat check then refuses
    // whatever is not a regular file.
    UniqueFd file(::openat(dir.Get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                           0600));
    if (!file.Valid())
        return false;
    struct stat info
    {
    };
    if (::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return WriteAll(file.Get(), data, size) == 0 && file.Reset() == 0;
}

// Splits option text by shell-like quoting, without expanding variables or patterns. Adjacent
// pieces join into one word: -a "b c"d gives "-a" and "b cd". A quote left open runs to the end of
// the text, and a lone backslash at the end is dropped.
std::vector<std::string> SplitShellWords(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    // Kept apart from the word's text so that '' or "" still yields an empty word.
    bool inWord = false;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
        {
            if (inWord)
                words.push_back(std::move(word));
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'')
        {
            const std::size_t close = text.find('\'', i + 1);
            const std::size_t end = close == std::string_view::npos ? text.size() : close;
            word.append(text.substr(i + 1, end - i - 1));
            i = end;
        }
        else if (c == '"')
        {
            for (++i; i < text.size() && text[i] != '"'; ++i)
            {
                // Inside double quotes a backslash escapes only these four characters; before
                // others it stays, so "C:\dir" keeps its backslash.
                if (text[i] == '\\' && i + 1 < text.size() &&
                    std::strchr("\"\\$`", text[i + 1]) != nullptr)
                    ++i;
                word += text[i];
            }
        }
        else if (c == '\\')
        {
            if (i + 1 < text.size())
                word += text[++i];
        }
        else
        {
            word += c;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

// True when there is a driver name and the program's file name begins with "mess" in either case:
// "/usr/bin/MESS64" qualifies, "/opt/mess/run" does not, because only the part after the last "/"
// counts.
bool UsesDriverName(std::string_view emulatorPath, std::string_view driverName)
{
    if (driverName.empty())
        return false;
    const std::string_view name = FileNamePart(emulatorPath);
    if (name.size() < 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
    {
        const char c = name[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != "mess"[i])
            return false;
    }
    return true;
}

// Gives the command as one text, without the emulator path. The file is quoted only when it
// contains a space, and the options are appended unsplit; the process itself is started from
// BuildArguments.
std::string BuildCommandText(std::string_view emulatorPath, std::string_view driverName,
                             std::string_view file, std::string_view options)
{
    std::string text;
    if (UsesDriverName(emulatorPath, driverName))
    {
        text.append(driverName);
        text += ' ';
    }
    if (file.find(' ') != std::string_view::npos)
    {
        text += '"';
        text.append(file);
        text += '"';
    }
    else
    {
        text.append(file);
    }
    if (!options.empty())
    {
        text += ' ';
        text.append(options);
    }
    return text;
}

std::vector<std::string> BuildArguments(std::string_view emulatorPath, std::string_view driverName,
                                        std::string_view file, std::string_view options)
{
    std::vector<std::string> argv;
    argv.emplace_back(emulatorPath);
    if (UsesDriverName(emulatorPath, driverName))
        argv.emplace_back(driverName);
    // The file is a single argument whatever spaces it holds, so it needs no quotes here; only the
    // options are split.
    argv.emplace_back(file);
    for (std::string& word : SplitShellWords(options))
        argv.push_back(std::move(word));
    return argv;
}

// Forks twice and waits until the program has been executed or has failed to, not until it ends.
// On failure error holds the system's text for the reason.
bool StartDetachedProcess(const std::vector<std::string>& argv, std::string& error)
{
    if (argv.empty() || argv.front().empty())
    {
        error = ErrorText(ENOENT);
        return false;
    }
    // Everything the children use is prepared here: after fork only async-signal-safe calls.
    std::vector<char*> args;
    // The pointers refer to the strings of argv, which must stay unchanged until the fork; execv
    // needs the closing null.
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int reportPipe[2];
    // The pipe is close-on-exec: a successful exec closes the last write end and the parent reads
    // end of file, while a failed one sends its errno through it.
    if (::pipe2(reportPipe, O_CLOEXEC) != 0)
    {
        error = ErrorText(errno);
        return false;
    }
    UniqueFd readEnd(reportPipe[0]);
    UniqueFd writeEnd(reportPipe[1]);

    const pid_t child = ::fork();
    if (child < 0)
    {
        error = ErrorText(errno);
        return false;
    }
    if (child == 0)
    {
        // The middle child starts the program in a new session and ends at once, so the
        // program is adopted by init and Karvo never has to wait for it.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0)
            ::_exit(grandchild < 0 ? 127 : 0);
        // The signal mask and ignored signals survive exec, so they are put back to their defaults
        // for the program.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::signal(SIGHUP, SIG_DFL);
        // No descriptor but the standard three reaches the program.
        ::close_range(3u, ~0u, CLOSE_RANGE_CLOEXEC);
        ::execv(args[0], args.data());
        const int code = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(reportPipe[1], &code, sizeof code);
        ::_exit(127);
    }
    // The parent's own write end must be closed before the read below, which would otherwise never
    // see end of file.
    writeEnd.Reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
    {
    }
    int code = 0;
    ssize_t got;
    do
        got = ::read(readEnd.Get(), &code, sizeof code);
    while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof code))
    {
        error = ErrorText(code);
        return false;
    }
    // Nothing is written to the pipe when the second fork fails; the middle child's exit code 127
    // is then the only sign of it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        error = ErrorText(EAGAIN);
        return false;
    }
    return true;
}

LaunchResult LaunchEmulator(const EmulatorRequest& request)
{
    LaunchResult result;
    result.foundFile = FindEntryFile(request.systemFolder, request.standardName);
    if (result.foundFile.empty())
    {
        result.status = LaunchStatus::FileNotFound;
        return result;
    }
    std::unique_ptr<ArchiveStream> archive =
        OpenArchive(result.foundFile.c_str(), request.compatibility);
    if (!archive)
    {
        result.status = LaunchStatus::OpenFailed;
        return result;
    }
    std::string error;
    result.unpackFolder = PrivateUnpackFolder(request.tempFolder, error);
    if (result.unpackFolder.empty())
    {
        result.status = LaunchStatus::UnpackRefused;
        result.detail = error;
        return result;
    }
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t capacity = 0;
    // Every member that can be read is unpacked, and the last one written becomes the file to run.
    // Members that are empty, unreadable or cannot be written are skipped without ending the
    // launch.
    while (archive->NextMember())
    {
        const std::size_t size = archive->memberSize;
        if (size == 0)
            continue;
        if (size > capacity)
        {
            // The buffer grows only when needed: sizes 100, 300 and 200 allocate twice. After a
            // failed allocation the capacity is 0, so the next non-empty member tries again.
            buffer.reset(new (std::nothrow) unsigned char[size]);
            capacity = buffer ? size : 0;
            if (!buffer)
                continue;
        }
        const std::size_t got = archive->ReadMember(buffer.get(), capacity);
        if (got == 0)
            continue;
        const std::string relative = SafeMemberPath(archive->memberName);
        if (WriteUnpackedMember(result.unpackFolder, relative, buffer.get(), got))
            result.fileToRun = result.unpackFolder + relative;
    }
    archive.reset();

    result.commandText = BuildCommandText(request.emulatorPath, request.driverName,
                                          result.fileToRun, request.emulatorOptions);
    result.argv = BuildArguments(request.emulatorPath, request.driverName, result.fileToRun,
                                 request.emulatorOptions);
    if (!StartDetachedProcess(result.argv, result.detail))
    {
        result.status = LaunchStatus::StartFailed;
        return result;
    }
    result.status = LaunchStatus::Started;
    return result;
}
