/*
 * Builds and cleans path text, and creates folders through FileOps(). JoinFolder appends a
 * component as given and can pass the joined text to MakeFolders, so outside names have to go
 * through SanitiseName or SafeMemberName first. A mutex-guarded working folder is the one piece of
 * state kept here; SetWorkingFolder writes it and ProgramFilePath reads it.
 */
#include "platform/paths.h"

#include "platform/file_ops.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

#include <cerrno>
#include <mutex>

namespace
{

bool IsContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// What no path component may hold: the separator and the control characters (NUL among them).
bool IsUnsafeInName(char c)
{
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return c == '/' || byte < 0x20 || byte == 0x7F;
}

bool IsAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
    {
        return text;
    }
    std::size_t end = maxBytes;
    // text[end] is the first byte dropped; while it continues a sequence, the cut moves back to
    // that sequence's lead byte. "aé" (3 bytes) cut to 2 gives "a".
    while (end > 0 && IsContinuationByte(static_cast<unsigned char>(text[end])))
    {
        --end;
    }
    return text.substr(0, end);
}

int MakeFolders(std::string_view path)
{
    int result = 1;
    std::size_t slash = path.find('/');
    while (slash != std::string_view::npos)
    {
        // An empty prefix is the root of an absolute path, a prefix ending in "/" a doubled
        // separator; neither is created.
        if (slash > 0 && path[slash - 1] != '/')
        {
            const std::string prefix(path.substr(0, slash));
            if (FileOps().exists(prefix.c_str()) != 0)
            {
                const int err = FileOps().makeFolder(prefix.c_str());
                // EEXIST counts as success because the folder may appear between the check and the
                // creation. Later prefixes overwrite the result, so an outer failure does not stop
                // the walk.
                result = err == 0 || err == EEXIST ? 1 : 0;
            }
        }
        slash = path.find('/', slash + 1);
    }
    return result;
}

int JoinFolder(std::string& result, std::string_view folder, std::string_view name,
               std::size_t limit, bool create)
{
    // Same data and size means the caller is extending result itself, so no copy is needed.
    // Otherwise folder is copied before result changes, as it may view part of result.
    if (folder.data() != result.data() || folder.size() != result.size())
    {
        std::string joined(folder);
        result.swap(joined);
    }
    result.append(name);
    result.push_back('/');
    const int ok = create ? MakeFolders(result) : 1;
    if (result.size() > limit)
    {
        ReportMessage(kMsgNameTooLong, result.c_str());
    }
    return ok;
}

int JoinFolder(std::string& folder, std::string_view name, std::size_t limit, bool create)
{
    return JoinFolder(folder, folder, name, limit, create);
}

std::string SanitiseName(std::string_view text)
{
    // Cutting first is enough: the replacements below swap one byte for one byte, so the length
    // cannot grow.
    std::string name(CutUtf8(text, kMaxNameBytes));
    for (char& c : name)
    {
        if (IsUnsafeInName(c))
        {
            c = '_';
        }
    }
    if (name.empty() || name == ".")
    {
        name = "_";
    }
    else if (name == "..")
    {
        name = "__";
    }
    return name;
}

std::string SafeMemberName(std::string_view name)
{
    const bool folder = !name.empty() && (name.back() == '/' || name.back() == '\\');
    std::string safe;
    safe.reserve(name.size());
    std::size_t start = 0;
    // "C:\..\a//b" becomes "__/a/b": the drive leaves an empty component, which is skipped like
    // the one between the doubled separators. The drive goes before the ".." test, so "C:.." also
    // ends as "__".
    while (start <= name.size())
    {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos)
        {
            end = name.size();
        }
        std::string_view component = name.substr(start, end - start);
        start = end + 1;
        // Nothing may begin with a drive ("C:x" is x in the current folder of drive C).
        while (safe.empty() && component.size() >= 2 && IsAsciiLetter(component[0]) &&
               component[1] == ':')
        {
            component.remove_prefix(2);
        }
        if (component.empty() || component == ".")
        {
            continue;
        }
        if (!safe.empty())
        {
            safe.push_back('/');
        }
        if (component == "..")
        {
            safe += "__";
            continue;
        }
        for (const char c : component)
        {
            safe.push_back(IsUnsafeInName(c) ? '_' : c);
        }
    }
    if (safe.empty())
    {
        return "_";
    }
    if (folder)
    {
        safe.push_back('/');
    }
    return safe;
}

namespace
{
// Guards s_workingFolder; ProgramFilePath holds it while copying the text into its result.
std::mutex s_workingFolderLock;
std::string s_workingFolder;
} // namespace

void SetWorkingFolder(std::string_view folder)
{
    const std::lock_guard<std::mutex> hold(s_workingFolderLock);
    s_workingFolder.assign(folder);
}

std::string ProgramFilePath(ProgramFile file, std::string_view homeFolder)
{
    switch (file)
    {
    case ProgramFile::Log:
    case ProgramFile::Container:
    {
        const std::lock_guard<std::mutex> hold(s_workingFolderLock);
        return s_workingFolder + (file == ProgramFile::Log ? kLogFileName : "karvo.kdb");
    }
    case ProgramFile::Settings:
        return std::string(homeFolder) + "Karvo.ini";
    case ProgramFile::ScanCache:
        return std::string(homeFolder) + "karvo.scan";
    }
    return {};
}
