#include "engine/rename.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/database.h"
#include "core/have_lists.h"
#include "core/identify_options.h"
#include "core/matching.h"
#include "core/name_builder.h"
#include "core/string_pool.h"
#include "core/text_encoding.h"
#include "engine/file_ops.h"
#include "engine/run_databases.h"
#include "fileaccess/file_content.h"
#include "platform/ini.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/settings_record.h"
#include "platform/walk.h"

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The counts of the last krv_Rename, and the request RequestRenameStop sets for it.
RenameCounts s_lastCounts;
StopRequest s_renameStop;

// The counts of the run in progress on this thread (RenameFolder).
thread_local RenameCounts* t_counts = nullptr;

// The standard names of the loaded entries, made when a run first needs a numbered retry, so
// that the retry never gives a file another entry's name. Cleared at the start of each run.
thread_local std::unordered_set<std::string> s_standardNames;
thread_local bool s_standardNamesMade = false;

// The working areas of the standard name and of the folders, in characters.
constexpr size_t kWorkChars = 500;
constexpr int kDefaultNameLimit = 128;

// The entry's standard name in the style the options choose, cut to the working area.
std::string StandardName(const DbEntry& e)
{
    char buffer[kWorkChars * 4 + 1];
    buffer[0] = '\0';
    (void)krv_BuildName(buffer, sizeof buffer, e);
    const std::string_view name(buffer);
    return std::string(name.substr(0, CutUtf8(name, kWorkChars, name.size())));
}

// The text from the last dot of a file name on (the dot included), or none.
std::string_view OwnExtension(std::string_view fileName)
{
    const size_t dot = fileName.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
}

// The extension of the entry's only file as the database names it (after its last dot), or
// none when the entry has several files, no name or no dot.
std::string_view DatabaseExtension(const DbEntry& e)
{
    if (e.nFiles != 1 || e.pFiles == nullptr || e.pFiles[0].pszName == nullptr)
        return {};
    const std::string_view name(e.pFiles[0].pszName);
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Appends an outside text as one folder level.
void AppendFolder(std::string& folder, std::string_view text)
{
    folder += SanitiseName(text);
    folder += '/';
}

// The files of entry e that the identified file brings to the collection: those it holds that
// are not present yet. A file of a single-file entry, and in the single-file mode a set found by
// its first file, bring the whole entry. Otherwise each record of the list fills the first file
// of the entry that it is and that nothing else has filled, so an archive holding disk 1 of a
// set of three brings disk 1 only; one part of a set found alone (mode 2) brings that part, and
// the part number the name carries follows the file it fills (an archive of several parts
// carries none). None: the file is a duplicate.
std::vector<uint32_t> FilesBrought(DbEntry& e, const DbFile* list, const MatchScope& scope)
{
    const int mode = scope.mode;
    std::vector<uint32_t> brought;
    if (e.nFiles == 1 || (mode == kMatchSingle && e.nFiles > 1))
    {
        for (uint32_t f = 0; f < e.nFiles; ++f)
            if (e.pFiles[f].bHave == 0)
                brought.push_back(f);
        return brought;
    }
    const bool byMd5 = scope.byMd5;
    std::vector<uint8_t> filled(e.nFiles, 0);
    for (uint32_t f = 0; f < e.nFiles; ++f)
        filled[f] = e.pFiles[f].bHave;
    size_t records = 0;
    for (size_t r = 0; list[r].crc != 0; ++r, ++records)
    {
        for (uint32_t f = 0; f < e.nFiles; ++f)
        {
            if (filled[f] == 0 && IsSameFile(e.pFiles[f], list[r], byMd5))
            {
                filled[f] = 1;
                brought.push_back(f);
                break;
            }
        }
    }
    if (mode == kMatchPartial && records == 1 && e.wPart != 0 && !brought.empty())
        e.wPart = static_cast<uint16_t>(((brought[0] + 1) & 0xFF) | ((e.nFiles & 0xFF) << 8));
    else if (mode == kMatchPartial && records > 1)
        e.wPart = 0; // named after the set, not after a part found in another file before
    return brought;
}

void RecordPresence(DbEntry& e, const std::vector<uint32_t>& brought)
{
    for (const uint32_t f : brought)
    {
        if (e.pFiles[f].bHave == 0)
        {
            e.pFiles[f].bHave = 1;
            ++e.nHave;
        }
    }
}

// Whether moving the file into `destination` would lose a symbolic link's target: the file is a
// link whose target is relative, and the destination is another folder. Logs the refusal.
bool LinkWouldBreak(const char* fileName, const char* folder, const std::string& destination)
{
    if (CurrentRun().options->Has(OPT_COPY_FILES))
        return false;
    const std::string path = std::string(folder) + fileName;
    struct stat link = {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
        return false;
    char first = '\0';
    if (::readlink(path.c_str(), &first, 1) != 1 || first == '/')
        return false;
    struct stat from = {};
    struct stat to = {};
    if (::stat(folder, &from) == 0 && ::stat(destination.c_str(), &to) == 0 &&
        from.st_dev == to.st_dev && from.st_ino == to.st_ino)
        return false;
    LogLine(kLogFailure, "Wrn: %s is a symbolic link with a relative target: not moved to %s",
            path.c_str(), destination.c_str());
    return true;
}

// The records of an identification list of several records that single-file matching finds an
// entry for (each looked up alone; none for a list of one record).
unsigned KnownMembers(const MatchScope& scope, const DbFile* list)
{
    unsigned known = 0;
    if (list[0].crc == 0 || list[1].crc == 0)
        return 0;
    for (size_t r = 0; list[r].crc != 0; ++r)
    {
        const DbFile one[2] = {list[r], DbFile()};
        if (!IsTerminator(FindEntryIn(scope, -1, one)))
            ++known;
    }
    return known;
}

// The name a new file of an entry takes: cut to the name length limit with OPT_ROMEO_LENGTHS
// (its own extension, added by PlaceFile, then fills the limit), made safe as a name.
std::string NewName(const char* fileName, std::string name)
{
    const RunOptions& o = *CurrentRun().options;
    const size_t limit = static_cast<size_t>(o.nameLimit > 0 ? o.nameLimit : kDefaultNameLimit);
    if (o.Has(OPT_ROMEO_LENGTHS) && Utf8Length(name) > limit)
    {
        const size_t extension = Utf8Length(OwnExtension(fileName));
        const size_t allowed = extension < limit ? limit - extension : 0;
        name.resize(CutUtf8(name, allowed, name.size()));
    }
    return SanitiseName(name);
}

// The folder a new file of the entry goes to: its own folder with OPT_IN_PLACE, else the system
// folder with the extension and country subfolders the options ask for.
std::string NewFolder(const char* folder, const DbEntry& e)
{
    const RunHandles& run = CurrentRun();
    const uint32_t options = run.options->globalOpts;
    if ((options & OPT_IN_PLACE) != 0)
        return folder;
    std::string destination = run.system->folder;
    const std::string_view extension = DatabaseExtension(e);
    if (!extension.empty() && (options & OPT_EXT_SUBDIRS) != 0)
        AppendFolder(destination, UpperAscii(extension));
    if ((options & OPT_LANG_SUBDIRS) != 0)
    {
        const std::string_view country = krv_GetField(e, 5);
        const std::string_view language = krv_GetField(e, 6);
        if (!country.empty())
            AppendFolder(destination, country);
        else if (!language.empty())
            AppendFolder(destination, language);
    }
    return destination;
}

// The path PlaceFile makes of `name` in `destination` for the file: its own extension is added
// unless the name already ends in it (any case).
std::string PlacedPath(const std::string& destination, const std::string& name,
                       const char* fileName)
{
    std::string path = destination + name;
    const std::string_view extension = OwnExtension(fileName);
    const size_t dot = name.rfind('.');
    if (!extension.empty() && (dot == std::string::npos ||
                               !EqualNamesNoCase(std::string_view(name).substr(dot), extension)))
        path += extension;
    return path;
}

// Whether two paths name the same file (however they are written: relative, absolute, through
// links).
bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first = {};
    struct stat second = {};
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Whether `name` (a candidate of the numbered retry, with the extension it was given) is the
// standard name of an entry of the loaded database, with or without that extension.
bool IsStandardName(std::string_view name)
{
    if (!s_standardNamesMade)
    {
        s_standardNamesMade = true;
        for (const DbEntry& e : EntryArray())
        {
            if (!IsTerminator(e))
                s_standardNames.insert(SanitiseName(StandardName(e)));
        }
    }
    const size_t dot = name.rfind('.');
    return s_standardNames.count(std::string(name)) != 0 ||
           (dot != std::string_view::npos &&
            s_standardNames.count(std::string(name.substr(0, dot))) != 0);
}

const RetrySkip s_skipStandardNames = IsStandardName;

// The name to log for a file placed at `placed` where `path` (PlacedPath of `name`) was asked
// for: `name` itself, or the name the numbered retry gave it, shown the same way (without the
// extension that placing added).
std::string GotName(const std::string& placed, const std::string& path, const std::string& name)
{
    if (placed.empty() || placed == path)
        return name;
    // `path` is the destination folder, `name` and the extension placing added.
    const size_t added = path.size() - path.rfind('/') - 1 - name.size();
    const std::string component = placed.substr(placed.rfind('/') + 1);
    return component.substr(0, component.size() >= added ? component.size() - added : 0);
}

// A file that already is where it would be placed: said like PlaceFile says it (message 16).
void LogAlreadyPlaced(const std::string& path)
{
    const char* format = MessageText(16);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    LogLine(kLogNote, format, path.c_str());
#pragma GCC diagnostic pop
}

// PlaceFile for the file in hand. From here on the run changes files: a move may leave a link the
// walk comes to later leading nowhere.
int PlaceCurrent(RunDatabases& databases, const char* fileName, const char* folder,
                 const char* newName, const std::string& destination, bool numberedRetry,
                 const RetrySkip* skip, std::string* placedPath)
{
    databases.FilesChanging();
    return PlaceFile(fileName, folder, newName, destination, numberedRetry, skip, placedPath);
}

void HandleDuplicate(RunDatabases& databases, const char* fileName, const char* folder,
                     const DbEntry& e, const std::string& name)
{
    const RunHandles& run = CurrentRun();
    const std::string source = std::string(folder) + fileName;
    if (run.options->Has(OPT_SCAN_RENAMES) &&
        SameFile(source, PlacedPath(NewFolder(folder, e), NewName(fileName, name), fileName)))
    {
        // The entry's own copy, where a new file of it would have been put: a run over the
        // system folder finds it again and must leave it there.
        LogAlreadyPlaced(source);
        ++t_counts->already;
        return;
    }
    const std::string target =
        run.options->Has(OPT_SCAN_DUPES) ? SanitiseName(name) : std::string(fileName);
    std::string dupes;
    (void)JoinFolder(dupes, run.system->folder, MessageText(4), kWorkChars, false);
    bool placed = true;
    if (run.options->Has(OPT_SCAN_RENAMES))
    {
        if (SameFile(source, PlacedPath(dupes, target, fileName)))
        {
            LogAlreadyPlaced(source);
            ++t_counts->already;
            return;
        }
        std::string placedPath;
        placed = !LinkWouldBreak(fileName, folder, dupes) &&
                 PlaceCurrent(databases, fileName, folder, target.c_str(), dupes, true,
                              &s_skipStandardNames, &placedPath) == 0;
        if (!placed)
        {
            LogLine(kLogFailure, "Wrn: duplicate %s not moved to %s", source.c_str(),
                    PlacedPath(dupes, target, fileName).c_str());
            ++t_counts->left;
            return;
        }
        databases.Placed(placedPath);
        LogLine(kLogDupe, "DUPE: %s\r\n -> %s", fileName,
                GotName(placedPath, PlacedPath(dupes, target, fileName), target).c_str());
        ++t_counts->duplicates;
        return;
    }
    LogLine(kLogDupe, "DUPE: %s\r\n -> %s", fileName, target.c_str());
    ++t_counts->duplicates;
}

void HandleNew(RunDatabases& databases, const char* fileName, const char* folder, DbEntry& e,
               std::string name, const std::vector<uint32_t>& brought)
{
    std::string placedPath;
    std::string shown = name;
    bool inPlace = false;
    if (CurrentRun().options->Has(OPT_SCAN_RENAMES))
    {
        name = NewName(fileName, name);
        const std::string destination = NewFolder(folder, e);
        const std::string source = std::string(folder) + fileName;
        if (SameFile(source, PlacedPath(destination, name, fileName)))
        {
            // Already in place (a run over the system folder without the have list, or a path
            // written another way than the folder's): recorded, and counted as in place.
            LogAlreadyPlaced(source);
            inPlace = true;
        }
        else if (LinkWouldBreak(fileName, folder, destination))
        {
            ++t_counts->left;
            return;
        }
        else if (const int err =
                     PlaceCurrent(databases, fileName, folder, name.c_str(), destination, false,
                                  &s_skipStandardNames, &placedPath);
                 err != 0)
        {
            // A failed move is logged where it fails; a failed copy is said here, the same way.
            if (CurrentRun().options->Has(OPT_COPY_FILES))
                LogLine(kLogFailure, "copy(): %s\nold: %s\nnew: %s",
                        err > 0 ? std::strerror(err) : "failed", source.c_str(),
                        PlacedPath(destination, name, fileName).c_str());
            ++t_counts->left;
            return;
        }
        if (!placedPath.empty())
            databases.Placed(placedPath);
        shown = GotName(placedPath, PlacedPath(destination, name, fileName), name);
    }
    LogLine(kLogResult, "%s\r\n -> %s", fileName, shown.c_str());
    RecordPresence(e, brought);
    ++(inPlace ? t_counts->already : t_counts->renamed);
}
} // namespace

int RenameOneFile(const char* fileName, const char* folder, std::uint32_t walkFlags,
                  std::intptr_t value, void* context)
{
    static_cast<void>(walkFlags);
    static_cast<void>(value);
    if (CurrentRun().StopRequested())
    {
        ++t_counts->skipped;
        return 0;
    }
    RunDatabases& databases = *static_cast<RunDatabases*>(context);
    databases.NewFile(folder, fileName);
    // The databases are asked in load order, each with the file read its own way; the first
    // that claims the file handles it. Those before it see the file as their own runs would: an
    // archive of single files records the members they know.
    DbEntry* claimed = nullptr;
    const DbFile* list = nullptr;
    size_t by = 0;
    bool identified = false;
    unsigned known = 0;
    for (size_t d = 0; d < databases.Count() && claimed == nullptr; ++d)
    {
        const DbFile* read = databases.Active(d) ? databases.List(d) : nullptr;
        if (read == nullptr || (read[0].crc == 0 && read[0].size == 0))
            continue;
        identified = true;
        const MatchScope& scope = databases.Scope(d);
        DbEntry& e = FindEntryIn(scope, -1, read);
        if (!IsTerminator(e))
        {
            claimed = &e;
            list = read;
            by = d;
        }
        else if (scope.mode == kMatchSingle)
        {
            known += KnownMembers(scope, read);
        }
    }
    if (!identified)
    {
        databases.PassOver(t_counts->passedOver);
        return 0;
    }
    ++t_counts->files;
    if (claimed == nullptr)
    {
        LogLine(kLogResult, "UNK: %s", fileName);
        if (known != 0)
        {
            LogLine(kLogResult,
                    "Wrn: %s holds %u files of entries (recorded as present); it "
                    "stays as it is",
                    fileName, known);
            ++t_counts->packed;
        }
        else
        {
            ++t_counts->unknown;
        }
        return 1;
    }
    DbEntry& e = *claimed;
    const RunHandles& current = CurrentRun();
    if (current.options->Has(OPT_ALL_DATS))
    {
        // Each file goes to the folders of its own entry's system.
        current.system->folder = Pool().Text(e.iSystemFolder);
        current.system->backupFolder = Pool().Text(e.iBackupFolder);
    }
    const std::vector<uint32_t> brought = FilesBrought(e, list, databases.Scope(by));
    const std::string name = StandardName(e);
    if (brought.empty())
        HandleDuplicate(databases, fileName, folder, e, name);
    else
        HandleNew(databases, fileName, folder, e, name, brought);
    return 1;
}

void RequestRenameStop()
{
    s_renameStop.Request();
}

void ClearRenameStop()
{
    s_renameStop.Clear();
}

const RenameCounts& LastRenameCounts()
{
    return s_lastCounts;
}

int krv_Rename(const char* folder)
{
    RunContext context = RunContext::FromCurrent();
    context.stop = &s_renameStop;
    s_lastCounts = RenameCounts();
    s_lastCounts = RenameFolder(context, folder);
    return s_lastCounts.end == RunEnd::Failed ? 1 : 0;
}

RenameCounts RenameFolder(RunContext& context, const char* folder)
{
    RunScope scope(context);
    RenameCounts counts;
    RenameCounts* const outer = t_counts;
    t_counts = &counts;
    struct Restore
    {
        RenameCounts* outer;
        ~Restore() { t_counts = outer; }
    } restore{outer};
    s_standardNames.clear();
    s_standardNamesMade = false;
    RunDatabases databases;
    if (!databases.Prepare("krv_Rename()"))
    {
        counts.end = RunEnd::Failed;
        return counts;
    }
    LogMd5MatchingOff();
    // The steps join the folder text and file names directly.
    std::string folderText = folder != nullptr ? folder : "";
    if (folderText.empty() || folderText.back() != '/')
        folderText += '/';
    // Listed while the match index is built and the scan cache read.
    std::optional<ListingAside> listing;
    if (databases.AnyActive())
        listing.emplace(folderText, nullptr, context.options.globalOpts);
    (void)BuildMatchIndex();
    databases.OpenScanCache(folderText.c_str(), context.options.Has(OPT_RECURSIVE), nullptr);
    if (listing)
    {
        const WalkListing walk = listing->Take(&counts.passedOver);
        databases.ReadAheadOf(walk, ReadAhead::WorkersFor(context.options.workers));
        StepWalk(walk, RenameOneFile, context.options.globalOpts, 0, &databases);
        databases.EndReadAhead(); // before the listing goes
    }
    databases.CloseScanCache(databases.AnyActive() && counts.skipped == 0);
    counts.fromCache = databases.FromScanCache();
    (void)krv_WriteLists();
    if (counts.skipped != 0)
        counts.end = RunEnd::Stopped;
    return counts;
}
