#include "engine/file_ops.h"

#include "platform/current_run.h"
#include "platform/file_ops.h"
#include "platform/messages.h"
#include "platform/temp_file.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace
{

bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        const auto lx = static_cast<unsigned char>(x >= 'A' && x <= 'Z' ? x + 32 : x);
        const auto ly = static_cast<unsigned char>(y >= 'A' && y <= 'Z' ? y + 32 : y);
        if (lx != ly)
        {
            return false;
        }
    }
    return true;
}

// Offset of the name component of a path (just past its last "/").
std::size_t NameStart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// Offset of the last dot inside the name component, or npos.
std::size_t NameDot(std::string_view path)
{
    const std::size_t start = NameStart(path);
    const std::size_t dot = path.rfind('.');
    return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

// Extensions longer than this are not kept whole by the long-name cut.
constexpr std::size_t kKeptExtension = 64;

// Cuts an over-long name component of `path` to the longest a name may be, keeping the name's
// extension. Returns true when something was cut. The folder part is never shortened and a name
// is never cut further to make a long folder fit: such a path is refused (PathTooLong).
bool CutLongName(std::string& path)
{
    const std::size_t start = NameStart(path);
    const std::size_t budget = kMaxNameBytes;
    const std::size_t nameBytes = path.size() - start;
    if (nameBytes <= budget)
    {
        return false;
    }
    std::string_view name(path.data() + start, nameBytes);
    std::string_view extension;
    const std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= kKeptExtension &&
        name.size() - dot < budget)
    {
        extension = name.substr(dot);
    }
    const std::string_view stem =
        CutUtf8(name.substr(0, name.size() - extension.size()), budget - extension.size());
    std::string cut(path, 0, start);
    cut.append(stem);
    cut.append(extension);
    path.swap(cut);
    return true;
}

void ApplyLongNameCut(std::string& newPath)
{
    if (CutLongName(newPath))
    {
        LogLine(kLogFailure, "rename(): New name too long %s", newPath.c_str());
    }
}

// Whether `newPath` is longer than a path may be: then nothing is moved or copied there (the
// name is not cut to nothing to make room), and the line says so.
bool PathTooLong(const std::string& oldPath, const std::string& newPath)
{
    if (newPath.size() <= kMaxPathBytes)
    {
        return false;
    }
    LogLine(kLogFailure, "rename(): New path too long (%zu bytes, at most %zu)\nold: %s\nnew: %s",
            newPath.size(), kMaxPathBytes, oldPath.c_str(), newPath.c_str());
    return true;
}

// One placement attempt: a move (with the cross-volume copy) or a copy. Returns 0 or errno.
int MoveOnce(const std::string& oldPath, const std::string& newPath)
{
    const int err = FileOps().moveNoReplace(oldPath.c_str(), newPath.c_str());
    if (err != EXDEV)
    {
        return err;
    }
    const int copyErr = FileOps().copyNoReplace(oldPath.c_str(), newPath.c_str());
    if (copyErr != 0)
    {
        return copyErr;
    }
    const int removeErr = FileOps().removeFile(oldPath.c_str());
    if (removeErr != 0)
    {
        // The file is complete at its new place; the original stays where it was.
        LogLine(kLogFailure, "rename(): %s\nold: %s\nnew: %s", std::strerror(removeErr),
                oldPath.c_str(), newPath.c_str());
    }
    return 0;
}

int CopyOnce(const std::string& oldPath, const std::string& newPath)
{
    return FileOps().copyNoReplace(oldPath.c_str(), newPath.c_str());
}

using Attempt = int (*)(const std::string& oldPath, const std::string& newPath);

// Inserts "0", "1" ... "9" before the name's last dot and tries each name, passing over those
// `skip` names (another entry's standard name). A name already at the longest a component may
// be loses its last character before the dot (a UTF-8 sequence whole) to make room for the
// digit. Returns 0 on the first success, with `newPath` the name the file got.
int NumberedRetry(const std::string& oldPath, std::string& newPath, Attempt attempt,
                  const RetrySkip* skip)
{
    const std::size_t start = NameStart(newPath);
    std::size_t dot = NameDot(newPath);
    if (dot == std::string::npos || dot == start)
    {
        return -1;
    }
    std::string base = newPath;
    if (base.size() - start >= kMaxNameBytes)
    {
        std::size_t first = dot - 1;
        while (first > start && IsContinuationByte(static_cast<unsigned char>(base[first])))
        {
            --first;
        }
        if (first == start)
        {
            return -1;
        }
        base.erase(first, dot - first);
        dot = first;
    }
    for (char digit = '0'; digit <= '9'; ++digit)
    {
        std::string candidate = base;
        candidate.insert(dot, 1, digit);
        if (skip != nullptr && *skip && (*skip)(std::string_view(candidate).substr(start)))
        {
            continue;
        }
        if (attempt(oldPath, candidate) == 0)
        {
            newPath.swap(candidate);
            return 0;
        }
    }
    return -1;
}

} // namespace

int RenameFile(std::string_view oldPathText, std::string& newPath, bool numberedRetry,
               const RetrySkip* skip)
{
    const std::string oldPath(oldPathText);
    ApplyLongNameCut(newPath);
    if (PathTooLong(oldPath, newPath))
    {
        return ENAMETOOLONG;
    }
    const int err = MoveOnce(oldPath, newPath);
    if (err == 0)
    {
        return 0;
    }
    if (!numberedRetry)
    {
        LogLine(kLogFailure, "rename(): %s\nold: %s\nnew: %s", std::strerror(err), oldPath.c_str(),
                newPath.c_str());
        return err;
    }
    return NumberedRetry(oldPath, newPath, MoveOnce, skip);
}

int CopyFileNoReplace(std::string_view oldPathText, std::string& newPath, bool numberedRetry,
                      const RetrySkip* skip)
{
    const std::string oldPath(oldPathText);
    ApplyLongNameCut(newPath);
    if (PathTooLong(oldPath, newPath))
    {
        return ENAMETOOLONG;
    }
    const int err = CopyOnce(oldPath, newPath);
    if (err == 0)
    {
        return 0;
    }
    if (!numberedRetry)
    {
        return err;
    }
    return NumberedRetry(oldPath, newPath, CopyOnce, skip);
}

void RemoveOurStaleTemporaries(std::string_view folder)
{
    // Once per folder and process: what an earlier, killed run left there goes. Runs on several
    // threads share the record; the first to claim a folder cleans it (outside the lock: the
    // others need not wait, since what they make there is newer than this process).
    static std::mutex s_lock;
    static std::set<std::string, std::less<>> s_cleaned;
    std::string name(folder);
    {
        const std::lock_guard<std::mutex> hold(s_lock);
        if (!s_cleaned.insert(name).second)
        {
            return;
        }
    }
    const int removed = RemoveStaleTemporaries(name, ProcessStartTime());
    if (removed > 0)
    {
        LogLine(kLogNote, "Removed %d temporary files left by an earlier run in %s", removed,
                name.c_str());
    }
}

int PlaceFile(std::string_view fileName, std::string_view folder, const char* newName,
              std::string_view destFolder, bool numberedRetry, const RetrySkip* skip,
              std::string* placedPath)
{
    std::string oldPath(folder);
    oldPath.append(fileName);

    (void)MakeFolders(destFolder);
    RemoveOurStaleTemporaries(destFolder);

    std::string newPath(destFolder);
    if (newName != nullptr)
    {
        newPath.append(newName);
    }
    else
    {
        newPath.append(fileName.substr(NameStart(fileName)));
    }

    const std::size_t fileDot = NameDot(fileName);
    if (fileDot != std::string_view::npos)
    {
        const std::string_view extension = fileName.substr(fileDot);
        const std::size_t newDot = NameDot(newPath);
        if (newDot == std::string::npos ||
            !EqualNoCase(std::string_view(newPath).substr(newDot), extension))
        {
            newPath.append(extension);
        }
    }

    if (oldPath == newPath)
    {
        const char* format = MessageText(16);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
        LogLine(kLogNote, format, oldPath.c_str());
#pragma GCC diagnostic pop
        if (placedPath != nullptr)
        {
            *placedPath = newPath;
        }
        return 0;
    }

    const std::uint32_t options = CurrentRun().options->globalOpts;
    const int result = (options & OPT_COPY_FILES) == 0
                           ? RenameFile(oldPath, newPath, (options & OPT_ROMEO_LENGTHS) != 0, skip)
                           : CopyFileNoReplace(oldPath, newPath, numberedRetry, skip);
    if (result == 0 && placedPath != nullptr)
    {
        *placedPath = newPath;
    }
    return result;
}
