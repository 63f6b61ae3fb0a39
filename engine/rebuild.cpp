#include "engine/rebuild.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "core/database.h"
#include "core/have_lists.h"
#include "core/identify_options.h"
#include "core/matching.h"
#include "core/name_builder.h"
#include "core/string_pool.h"
#include "engine/file_ops.h"
#include "engine/run_databases.h"
#include "engine/zip_writer.h"
#include "fileaccess/archive_stream.h"
#include "fileaccess/file_content.h"
#include "fileaccess/identify.h"
#include "fileaccess/zip_reader.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/outlets.h"
#include "platform/settings_record.h"
#include "platform/walk.h"

namespace
{
// Room for a standard name: 260 characters of up to four bytes each.
constexpr std::size_t kStandardNameBytes = 260 * 4 + 1;

// What the central directory of an archive says about one member name.
struct MemberFacts
{
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    unsigned count = 0; // members of that name
};
using MemberTable = std::unordered_map<std::string, MemberFacts>;

// Reads the member names of the zip archive at path with their CRC32 and size. An archive that
// cannot be read gives an empty table.
MemberTable ReadMembers(const std::string& path)
{
    MemberTable table;
    ZipReaderPtr reader = OpenZip(path.c_str());
    if (!reader)
    {
        return table;
    }
    while (const ZipEntry* entry = NextZipEntry(*reader))
    {
        MemberFacts& facts = table[entry->name];
        facts.crc = entry->crc;
        facts.size = entry->uncompressedSize;
        ++facts.count;
    }
    return table;
}

// One archive under rebuild.
struct ArchiveRun
{
    std::string sourcePath;
    const DbFile* records = nullptr; // the identification list
    std::size_t count = 0;           // its records before the ending one
    std::vector<std::uint8_t> taken; // per record: its member has left, or must not be moved
    unsigned zipFlags = 0;
    bool sourceRead = false;
    // The source's directory, read before the first merge that needs it; members that stay keep
    // their names and data, so it holds for every later merge from the same source.
    MemberTable sourceMembers;
};

// A member chosen for one entry: the record it was identified as and the file it fills.
struct Pick
{
    std::size_t record;
    DbFile* file;
};

// The names the files of an entry get inside its set archive under a renaming option: the
// database name (OPT_ZIPNAME_SHORT), or the standard name followed by the extension of the
// database name (OPT_ZIPNAME_FULL, and for database names that are an extension only). A file
// without a database name keeps its member's name. A name that two files of the set would
// share is given to neither: each then takes its database name when no other file has or gets
// that one, else keeps its member's name, so that no member is refused for a clash of names.
class SetMemberNames
{
public:
    SetMemberNames(const DbEntry& e, const std::string& standard)
    {
        const bool full = CurrentRun().options->Has(OPT_ZIPNAME_FULL);
        m_planned.resize(e.nFiles);
        m_own.resize(e.nFiles);
        for (std::uint32_t j = 0; j < e.nFiles; ++j)
        {
            const char* name = e.pFiles[j].pszName;
            if (name == nullptr || name[0] == '\0')
            {
                continue;
            }
            m_own[j] = SanitiseName(name);
            ++m_ownCount[m_own[j]];
            m_planned[j] = !full && name[0] != '.' ? m_own[j] : WithExtension(standard, name);
            ++m_plannedCount[m_planned[j]];
        }
    }

    // The name for file j of the entry, filled by the member identified as `record`.
    std::string For(std::uint32_t j, const DbFile& record) const
    {
        const std::string& planned = m_planned[j];
        if (planned.empty())
        {
            return record.pszName;
        }
        if (m_plannedCount.at(planned) == 1)
        {
            return planned;
        }
        const std::string& own = m_own[j];
        if (own[0] != '.' && m_ownCount.at(own) == 1 && m_plannedCount.count(own) == 0)
        {
            return own;
        }
        return record.pszName;
    }

private:
    static std::string WithExtension(const std::string& standard, const char* name)
    {
        const char* dot = std::strrchr(name, '.');
        const std::string_view extension = dot == nullptr ? std::string_view() : dot;
        if (extension.size() >= kMaxNameBytes)
        {
            return SanitiseName(extension);
        }
        std::string out(CutUtf8(standard, kMaxNameBytes - extension.size()));
        out.append(extension);
        return SanitiseName(out);
    }

    std::vector<std::string> m_planned; // per file; empty: the member keeps its name
    std::vector<std::string> m_own;     // per file: its database name made safe
    std::unordered_map<std::string, unsigned> m_plannedCount;
    std::unordered_map<std::string, unsigned> m_ownCount;
};

// True when the set archive holds the member that item names, under the name it was to get
// (made safe to unpack, as the zip writer writes it), with the data it was identified with: the
// CRC32 and size of the record when they came from the source's directory, else those the
// source's directory gave for that member (read before the merge; a name that several source
// members share cannot be told apart).
bool Arrived(const ArchiveRun& run, const ZipItem& item, const DbFile& record,
             const MemberTable& target)
{
    const char* name = item.srcName;
    if ((run.zipFlags & MERGE_RENAME_LISTED) != 0 && item.newName != nullptr)
    {
        name = item.newName;
    }
    const auto there = target.find(SafeMemberName(name));
    if (there == target.end())
    {
        return false;
    }
    if (record.nRange == 0)
    {
        return there->second.crc == record.crc && there->second.size == record.size;
    }
    const auto src = run.sourceMembers.find(item.srcName);
    return src != run.sourceMembers.end() && src->second.count == 1 &&
           there->second.crc == src->second.crc && there->second.size == src->second.size;
}

// Whether two readings of one archive list the same members (by name, in the same order).
bool SameMembers(const DbFile* a, const DbFile* b, std::size_t countA, std::size_t countB)
{
    if (countA != countB)
    {
        return false;
    }
    for (std::size_t r = 0; r < countA; ++r)
    {
        const char* x = a[r].pszName;
        const char* y = b[r].pszName;
        if ((x == nullptr) != (y == nullptr) || (x != nullptr && std::strcmp(x, y) != 0))
        {
            return false;
        }
    }
    return true;
}

// The state of the rebuild in progress on this thread: its counts and the destination folder
// made last, which is not made again for every entry.
struct RebuildState
{
    RebuildCounts counts;
    std::string madeFolder;
};
thread_local RebuildState* t_rebuild = nullptr;

// The counts of the last krv_Rebuild.
RebuildCounts s_lastCounts;

// Moves the members of the archive that belong to entry e, from record `first` on, into e's set
// archive, comparing files as its database does (`byMd5`). False when memory for the member list
// ran out (message 13).
bool HandleEntry(ArchiveRun& run, DbEntry& e, std::size_t first, bool byMd5)
{
    char standard[kStandardNameBytes] = {};
    krv_BuildName(standard, sizeof standard, e);
    const std::string standardName = standard;
    std::string destFolder = Pool().Text(e.iSystemFolder);
    if (!destFolder.empty() && destFolder.back() != '/')
    {
        destFolder += '/';
    }
    std::string zipName(CutUtf8(standardName, kMaxNameBytes - 4));
    zipName.append(".zip");
    zipName = SanitiseName(zipName);

    const std::size_t slots = static_cast<std::size_t>(e.nFiles) + 1;
    std::unique_ptr<ZipItem[]> items(new (std::nothrow) ZipItem[slots]);
    if (!items)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(slots * sizeof(ZipItem)));
        return false;
    }
    std::unique_ptr<std::string[]> newNames(new (std::nothrow) std::string[slots]);
    std::unique_ptr<Pick[]> picks(new (std::nothrow) Pick[slots]);
    if (!newNames || !picks)
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(slots * (sizeof(std::string) + sizeof(Pick))));
        return false;
    }

    std::unique_ptr<SetMemberNames> setNames;
    if (run.zipFlags != 0)
    {
        setNames = std::make_unique<SetMemberNames>(e, standardName);
    }

    // Collect: each record fills the first file of e that it is and that is not yet present.
    std::size_t n = 0;
    for (std::size_t r = first; r < run.count && n + 1 < slots; ++r)
    {
        const DbFile& record = run.records[r];
        if (run.taken[r] != 0 || record.pszName == nullptr || record.pszName[0] == '\0')
        {
            continue; // moved already, or a member that cannot be named in a list
        }
        for (std::uint32_t j = 0; j < e.nFiles; ++j)
        {
            DbFile& file = e.pFiles[j];
            if (file.bHave != 0 || !IsSameFile(file, record, byMd5))
            {
                continue;
            }
            file.bHave = 1;
            ++e.nHave;
            items[n].srcName = record.pszName;
            if (run.zipFlags != 0)
            {
                newNames[n] = setNames->For(j, record);
                items[n].newName = newNames[n].c_str();
            }
            else
            {
                items[n].newName = record.pszName;
            }
            picks[n] = {r, &file};
            ++n;
            break;
        }
    }
    items[n] = ZipItem{};

    if (n != 0)
    {
        const bool placed = destFolder == t_rebuild->madeFolder || MakeFolders(destFolder) != 0;
        t_rebuild->madeFolder = placed ? destFolder : std::string();
        MemberTable target;
        if (placed)
        {
            const RunHandles& current = CurrentRun();
            if (current.options->Has(OPT_ALL_DATS))
            {
                // A damaged set archive goes to the backup folder of the entry's own system.
                current.system->backupFolder = Pool().Text(e.iBackupFolder);
            }
            bool digested = false; // some member was identified from its content
            for (std::size_t i = 0; i < n; ++i)
            {
                digested = digested || run.records[picks[i].record].nRange != 0;
            }
            if (digested && !run.sourceRead)
            {
                run.sourceMembers = ReadMembers(run.sourcePath);
                run.sourceRead = true;
            }
            static_cast<void>(MergeZip(run.sourcePath, destFolder, zipName, items.get(),
                                       MERGE_TARGET | run.zipFlags,
                                       MERGE_ONLY_LISTED | run.zipFlags));
            target = ReadMembers(destFolder + zipName);
        }
        // Presence stays only for what the set archive really holds now.
        for (std::size_t i = 0; i < n; ++i)
        {
            if (placed && Arrived(run, items[i], run.records[picks[i].record], target))
            {
                run.taken[picks[i].record] = 1;
                ++t_rebuild->counts.moved;
            }
            else
            {
                picks[i].file->bHave = 0;
                --e.nHave;
                ++t_rebuild->counts.failed;
            }
        }
        if (IsComplete(e))
        {
            ++t_rebuild->counts.completed;
        }
    }
    if (e.nHave > e.nFiles)
    {
        e.nHave = e.nFiles;
    }
    return true;
}

// Why the file at `path` gives a rebuild nothing to take members from, or null when it is a zip
// archive with members (or cannot be opened at all, which PassOver says with the system's
// reason): a rebuild takes zip archives only, and a damaged one is never read as anything else.
const char* NoZipMembers(const std::string& path)
{
    struct stat info = {};
    if (::stat(path.c_str(), &info) != 0 || info.st_size == 0)
    {
        return nullptr; // said by PassOver: what keeps it from being opened, or that it is empty
    }
    const std::unique_ptr<ArchiveStream> stream = OpenArchive(path.c_str(), 0);
    if (!stream)
    {
        return nullptr;
    }
    if (stream->Kind() != ArchiveKind::Zip)
    {
        return "not a zip archive";
    }
    if (!stream->NextMember())
    {
        return "a zip archive that gives no member (damaged, cut short, or empty)";
    }
    return nullptr;
}
} // namespace

int RebuildOneArchive(const char* fileName, const char* folder, std::uint32_t /*walkFlags*/,
                      std::intptr_t /*value*/, void* context)
{
    auto& databases = *static_cast<RunDatabases*>(context);
    if (CurrentRun().StopRequested())
    {
        ++t_rebuild->counts.skipped;
        return 0;
    }
    databases.NewFile(folder, fileName);
    ArchiveRun run;
    const unsigned opts = CurrentRun().options->globalOpts;
    run.zipFlags = (opts & (OPT_ZIPNAME_FULL | OPT_ZIPNAME_SHORT)) != 0 ? MERGE_RENAME_LISTED : 0;
    run.sourcePath = std::string(folder != nullptr ? folder : "") + fileName;
    if (const char* reason = IsProgramFile(fileName) ? nullptr : NoZipMembers(run.sourcePath);
        reason != nullptr)
    {
        LogSkippedFile(run.sourcePath, reason);
        ++t_rebuild->counts.passedOver;
        return 0;
    }

    // The databases in load order, each with the archive read its own way: a member one of them
    // has moved is gone for those after it.
    bool started = false;
    std::vector<std::uint8_t> known;
    for (std::size_t d = 0; d < databases.Count(); ++d)
    {
        const DbFile* records = databases.Active(d) ? databases.List(d) : nullptr;
        if (records == nullptr)
        {
            continue;
        }
        std::size_t count = 0;
        while (records[count].crc != 0)
        {
            ++count;
        }
        if (!started)
        {
            if (count == 0)
            {
                databases.PassOver(t_rebuild->counts.passedOver);
                return 0;
            }
            started = true;
            run.count = count;
            run.taken.assign(count, 0);
            known.assign(count, 0);
            // Members are moved by name: a member whose name another member of the archive
            // shares could leave with the other one's data, so neither of them is moved.
            std::unordered_map<std::string_view, std::size_t> firstOfName;
            for (std::size_t r = 0; r < count; ++r)
            {
                const char* name = records[r].pszName;
                if (name == nullptr)
                {
                    continue;
                }
                const auto [it, added] = firstOfName.emplace(name, r);
                if (!added)
                {
                    run.taken[it->second] = 1;
                    run.taken[r] = 1;
                }
            }
            ++t_rebuild->counts.archives;
            t_rebuild->counts.members += static_cast<unsigned>(count);
        }
        else if (!SameMembers(run.records, records, run.count, count))
        {
            LogLine(kLogDetail, "%s: members read differently for another database; skipped",
                    run.sourcePath.c_str());
            continue;
        }
        run.records = records;
        const MatchScope& scope = databases.Scope(d);
        const DbEntry* lastHandled = nullptr;
        for (std::size_t s = 0; s < run.count; ++s)
        {
            if (CurrentRun().StopRequested())
            {
                // Every set archive written so far is complete; the members not yet looked at
                // stay.
                t_rebuild->counts.stoppedInside = true;
                break;
            }
            const DbFile alone[2] = {run.records[s], DbFile{}};
            for (DbEntry* e = &FindEntryIn(scope, -1, alone); !IsTerminator(*e);
                 e = &FindEntryIn(scope, e->nIndex, alone))
            {
                known[s] = 1;
                if (e != lastHandled && e->nHave != e->nFiles)
                {
                    if (!HandleEntry(run, *e, s, scope.byMd5))
                    {
                        return 0;
                    }
                    lastHandled = e;
                }
            }
        }
    }
    if (!started)
    {
        databases.PassOver(t_rebuild->counts.passedOver);
        return 0;
    }
    // Members of no entry, when every database has looked at every member.
    for (std::size_t r = 0; r < known.size() && !t_rebuild->counts.stoppedInside; ++r)
    {
        t_rebuild->counts.unknown += known[r] == 0 ? 1 : 0;
    }
    return 1;
}

const RebuildCounts& LastRebuildCounts()
{
    return s_lastCounts;
}

int krv_Rebuild(const char* folder)
{
    RunContext context = RunContext::FromCurrent();
    s_lastCounts = RebuildCounts();
    s_lastCounts = RebuildFolder(context, folder);
    return s_lastCounts.end == RunEnd::Failed ? 1 : 0;
}

RebuildCounts RebuildFolder(RunContext& context, const char* folder)
{
    RunScope scope(context);
    RebuildState state;
    RebuildState* const outer = t_rebuild;
    t_rebuild = &state;
    struct Restore
    {
        RebuildState* outer;
        ~Restore() { t_rebuild = outer; }
    } restore{outer};
    RunDatabases databases;
    if (!databases.Prepare("krv_Rebuild()"))
    {
        state.counts.end = RunEnd::Failed;
        return state.counts;
    }
    LogMd5MatchingOff();
    ResetZipWriteFailures();
    static_cast<void>(BuildMatchIndex());
    if (databases.AnyActive())
    {
        if (context.options.Has(OPT_CLEAR_HAVE) || context.messages->Ask(MessageText(93)))
        {
            krv_ResetHave();
        }
        const std::uint32_t walkFlags = context.options.globalOpts & OPT_RECURSIVE;
        // Listed while the scan cache is read.
        ListingAside aside(folder != nullptr ? folder : "", "*.zip", walkFlags);
        databases.OpenScanCache(folder, context.options.Has(OPT_RECURSIVE), "*.zip");
        const WalkListing listing = aside.Take(&state.counts.passedOver);
        // Set archives are written and source archives shrunk as the run goes: each archive is
        // looked at in its turn.
        databases.FilesChanging();
        databases.ReadAheadOf(listing, ReadAhead::WorkersFor(context.options.workers));
        StepWalk(listing, RebuildOneArchive, walkFlags, 0, &databases);
        databases.EndReadAhead(); // before the listing goes
        databases.CloseScanCache(state.counts.skipped == 0 && !state.counts.stoppedInside);
        state.counts.fromCache = databases.FromScanCache();
    }
    static_cast<void>(krv_WriteLists());
    if (state.counts.skipped != 0 || state.counts.stoppedInside)
    {
        state.counts.end = RunEnd::Stopped;
    }
    return state.counts;
}
