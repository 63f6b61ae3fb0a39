/*
 * Turns a folder tree into a flat, ordered list of matching names, then runs a callback over that
 * list. Each folder is handled in two passes: its entries are read, classified and sorted with the
 * directory open, then it is closed and the sorted entries are filtered, logged or descended into.
 * The listing owns the text, while its items only point into it, so it has to outlive every step.
 * Skipped entries are logged during listing; progress and callbacks belong to the second half,
 * which reads the current run.
 */
#include "platform/walk.h"

#include "platform/current_run.h"
#include "platform/messages.h"
#include "platform/settings_record.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace
{

// Folds A to Z only, whatever the locale: 'A' (65) becomes 'a' (97), and bytes from 128 up, such
// as parts of UTF-8 characters, stay as they are.
unsigned char LowerAscii(unsigned char c)
{
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
}

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};

enum class EntryKind
{
    File,
    Folder,
    Skipped, // not a file: passed over with a reason
    Other,   // a link to a folder: never walked into, nothing to say
};

// What a mode that is neither a file nor a folder is, for the line that says it was skipped.
const char* NotAFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe, not a file";
    if (S_ISSOCK(mode))
        return "a socket, not a file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device, not a file";
    return "not a file";
}

// What a directory entry is; symbolic links count as what they point to, except that links to
// folders are never walked into. For an entry that is skipped, `reason` says why.
EntryKind KindOf(int dirFd, const dirent& entry, std::string& reason)
{
    // The type readdir delivers saves a stat call per entry; some file systems report DT_UNKNOWN,
    // and only then is the entry looked up here.
    unsigned char type = entry.d_type;
    struct stat info = {};
    if (type == DT_UNKNOWN)
    {
        // Without AT_SYMLINK_NOFOLLOW a link would take its target's type, and a link to a folder
        // would be walked into as a real folder.
        if (::fstatat(dirFd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        {
            reason = std::strerror(errno);
            return EntryKind::Skipped;
        }
        type = S_ISDIR(info.st_mode)   ? DT_DIR
               : S_ISREG(info.st_mode) ? DT_REG
               : S_ISLNK(info.st_mode) ? DT_LNK
                                       : DT_UNKNOWN;
        if (type == DT_UNKNOWN)
        {
            reason = NotAFile(info.st_mode);
            return EntryKind::Skipped;
        }
    }
    if (type == DT_DIR)
    {
        return EntryKind::Folder;
    }
    if (type == DT_REG)
    {
        return EntryKind::File;
    }
    if (type == DT_LNK)
    {
        // Flags of 0 follow the link, so this fails for a dangling link or a loop of links.
        if (::fstatat(dirFd, entry.d_name, &info, 0) != 0)
        {
            reason = std::string("a symbolic link whose target cannot be reached: ") +
                     std::strerror(errno);
            return EntryKind::Skipped;
        }
        if (S_ISDIR(info.st_mode))
        {
            // Entering linked folders could recurse without end, for instance through a link to a
            // parent folder.
            return EntryKind::Other;
        }
        if (!S_ISREG(info.st_mode))
        {
            reason = std::string("a symbolic link to ") + NotAFile(info.st_mode);
            return EntryKind::Skipped;
        }
        return EntryKind::File;
    }
    if (type == DT_FIFO)
    {
        reason = NotAFile(S_IFIFO);
    }
    else if (type == DT_SOCK)
    {
        reason = NotAFile(S_IFSOCK);
    }
    else if (type == DT_CHR || type == DT_BLK)
    {
        reason = NotAFile(S_IFCHR);
    }
    else
    {
        reason = NotAFile(0);
    }
    return EntryKind::Skipped;
}

// Returns 1 for the folder itself, plus its matching files, plus the results of its subfolders:
// two files and a subfolder holding one file give 1 + 2 + (1 + 1) = 5. A folder that cannot be
// opened gives 0.
std::uint64_t ListFolder(const std::string& folder, const char* pattern, std::uint32_t walkFlags,
                         WalkListing& list, unsigned* skipped, bool top)
{
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
    if (!dir)
    {
        // The folder a run is given is checked before it starts; a subfolder is said here.
        if (skipped != nullptr && !top)
        {
            LogSkippedFile(folder, std::strerror(errno));
            ++*skipped;
        }
        return 0;
    }
    // The names (each followed by a NUL) in one block, their sort keys at the same places in
    // another; the reasons of the entries passed over apart.
    struct Entry
    {
        // Offsets rather than pointers, because `block` and `keys` may reallocate while entries
        // are still being added.
        std::uint32_t at;
        std::uint32_t length;
        EntryKind kind;
        std::uint32_t reason; // into `reasons`, for an entry passed over
    };
    std::vector<Entry> entries;
    std::string block;
    std::string keys;
    std::vector<std::string> reasons;
    const int dirFd = ::dirfd(dir.get());
    for (;;)
    {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr)
        {
            break;
        }
        // This test also drops "." and "..", which would otherwise send a recursive walk round in
        // circles.
        if (entry->d_name[0] == '.')
        {
            continue;
        }
        std::string reason;
        const EntryKind kind = KindOf(dirFd, *entry, reason);
        if (kind == EntryKind::Other)
        {
            continue;
        }
        const std::size_t length = std::strlen(entry->d_name);
        // `reasons.size()` is the index the reason gets if it is pushed just below, so it must be
        // taken before that push; other kinds do not use it.
        entries.push_back({static_cast<std::uint32_t>(block.size()),
                           static_cast<std::uint32_t>(length), kind,
                           static_cast<std::uint32_t>(reasons.size())});
        if (kind == EntryKind::Skipped)
        {
            reasons.push_back(std::move(reason));
        }
        // The extra byte copies the NUL. "B.zip" then "a.zip" stand at offsets 0 and 6, and the
        // keys take the same NUL so that one offset serves both blocks.
        block.append(entry->d_name, length + 1);
        for (std::size_t i = 0; i <= length; ++i)
        {
            keys.push_back(
                static_cast<char>(LowerAscii(static_cast<unsigned char>(entry->d_name[i]))));
        }
    }
    // Closing before the recursion keeps one directory open at a time, however deep the tree is.
    // `dirFd` is invalid from here on.
    dir.reset();
    const auto key = [&keys](const Entry& e)
    { return std::string_view(keys).substr(e.at, e.length); };
    const auto name = [&block](const Entry& e)
    { return std::string_view(block).substr(e.at, e.length); };
    // Entries come in the order of their keys compared as bytes (so a key that another starts
    // with comes first), entries of the same key in the order of their names' bytes.
    std::sort(entries.begin(), entries.end(),
              [&](const Entry& a, const Entry& b)
              {
                  // "a.zip" comes before "B.zip", although 'B' is the smaller byte; "A" and "a"
                  // share a key, so the names decide and "A" comes first.
                  const int order = key(a).compare(key(b));
                  return order != 0 ? order < 0 : name(a) < name(b);
              });

    // Appending to a deque leaves its existing elements in place, so these pointers survive what
    // the recursion adds. In a vector the strings could move, and short ones hold their characters
    // inside the object.
    const std::string* folderText = &list.folders.emplace_back(folder);
    // The items' names point into the block where the listing keeps it.
    const std::string& names = list.names.emplace_back(std::move(block));
    std::uint64_t count = 1;
    for (const Entry& entry : entries)
    {
        const std::string_view entryName = std::string_view(names).substr(entry.at, entry.length);
        if (entry.kind == EntryKind::Folder)
        {
            // The pattern is not applied to folder names, so a subfolder is entered whatever it is
            // called.
            if ((walkFlags & OPT_RECURSIVE) != 0)
            {
                std::string subfolder = folder;
                subfolder += entryName;
                subfolder += '/';
                count += ListFolder(subfolder, pattern, walkFlags, list, skipped, false);
            }
        }
        else if (entry.kind == EntryKind::Skipped)
        {
            // `data()` works as a C string here because the view ends right at a NUL in the block.
            if (skipped != nullptr && MatchesPattern(entryName.data(), pattern))
            {
                LogSkippedFile(folder + std::string(entryName), reasons[entry.reason]);
                ++*skipped;
            }
        }
        else if (MatchesPattern(entryName.data(), pattern))
        {
            list.items.push_back({entryName, folderText});
            ++count;
        }
    }
    return count;
}

} // namespace

bool MatchesPattern(const char* name, const char* pattern)
{
    if (pattern == nullptr || name == nullptr)
    {
        return true;
    }
    std::string_view p(pattern);
    // Only one leading "*" is dropped, so "*.zip" and ".zip" act alike; a later "*" is compared as
    // an ordinary character.
    if (!p.empty() && p.front() == '*')
    {
        p.remove_prefix(1);
    }
    if (p.empty())
    {
        return true;
    }
    const std::string_view n(name);
    const auto equalNoCase = [](std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
        {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            if (LowerAscii(static_cast<unsigned char>(a[i])) !=
                LowerAscii(static_cast<unsigned char>(b[i])))
            {
                return false;
            }
        }
        return true;
    };
    const auto first = static_cast<unsigned char>(p.front());
    const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
    if (letter)
    {
        // A plain suffix test: "*zip" accepts both "a.zip" and "azip".
        return n.size() >= p.size() && equalNoCase(n.substr(n.size() - p.size()), p);
    }
    // The exact-case search suffices because this character is not a letter. For "*.zip",
    // "a.b.zip" is compared from offset 3, while "a.zip.bak" yields ".bak" and fails.
    const std::size_t at = n.rfind(p.front());
    return at != std::string_view::npos && equalNoCase(n.substr(at), p);
}

void LogSkippedFile(const std::string& path, const std::string& reason)
{
    LogLine(kLogFailure, "Skipped %s: %s", path.c_str(), reason.c_str());
}

WalkListing ListWalk(const char* folder, const char* pattern, std::uint32_t walkFlags,
                     unsigned* skipped)
{
    WalkListing list;
    std::string root = folder != nullptr ? folder : "";
    // An empty text must stay empty: adding "/" would turn the current directory into the file
    // system's root.
    if (!root.empty() && root.back() != '/')
    {
        root += '/';
    }
    // A count of 0 means the top folder could not be opened; an empty one gives 1.
    list.count = ListFolder(root, pattern, walkFlags, list, skipped, true);
    return list;
}

void StepWalk(const WalkListing& listing, WalkStep step, std::uint32_t walkFlags,
              std::intptr_t value, void* context)
{
    const RunHandles& run = CurrentRun();
    // Read once before the loop, so that start, advance and finish stay paired even if a step
    // changes the options.
    const bool progress = run.options->Has(OPT_PROGRESS);
    if (progress)
    {
        // The total is the number of items, not `count`, which includes folders and would leave
        // the progress short of its end.
        run.progress->Start(0, listing.items.size());
    }
    for (const WalkListing::Item& item : listing.items)
    {
        // With no step given, the items are still counted through the progress.
        if (step != nullptr)
        {
            (void)step(item.name.data(), item.folder->c_str(), walkFlags, value, context);
        }
        if (progress)
        {
            run.progress->Advance(1);
        }
    }
    if (progress)
    {
        run.progress->Finish();
    }
}

std::uint64_t WalkFolder(const char* folder, WalkStep step, const char* pattern,
                         std::uint32_t walkFlags, std::intptr_t value, void* context,
                         unsigned* skipped)
{
    // The local listing lives until the steps are done, which keeps the texts handed to them
    // valid.
    const WalkListing listing = ListWalk(folder, pattern, walkFlags, skipped);
    StepWalk(listing, step, walkFlags, value, context);
    return listing.count;
}
