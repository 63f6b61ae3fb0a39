/*
 * Merges the first member of each update archive into the container, one archive after another in
 * the order given. The name read from the archive's directory becomes the list that both sets of
 * merge flags refer to: the container drops that member and the update supplies it. Each file adds
 * to exactly one of merged, failed and skipped, and a failure does not end the loop.
 */
#include "engine/db_update.h"

#include "engine/zip_writer.h"
#include "engine/zip_writer_format.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{
// The merge flags of an update: the container keeps every member but the one replaced, and the
// update file gives only that member and is deleted afterwards.
constexpr unsigned kContainerFlags = MERGE_TARGET | MERGE_DROP_LISTED | MERGE_DELETE_FILE;
constexpr unsigned kUpdateFlags = MERGE_ONLY_LISTED | MERGE_DELETE_FILE;
// Pins the combined values, so renumbering a MERGE_ flag in a way that changes either one stops
// the build.
static_assert(kContainerFlags == 35 && kUpdateFlags == 36);

// The name of the first member of the update file, or false when it has none to give.
bool FirstMemberName(const std::string& path, std::string& name)
{
    auto in = ZipArchiveIn::Open(path);
    if (in == nullptr)
    {
        ReportMessage(kMsgCannotOpenFile, path.c_str());
        return false;
    }
    ZipDirectory dir;
    switch (ReadZipDirectory(*in, dir))
    {
    case ZipDirStatus::Ok:
        break;
    case ZipDirStatus::NotFound:
        ReportMessage(kMsgNoCentralDirectory);
        return false;
    case ZipDirStatus::Zip64:
    case ZipDirStatus::NoMemory:
        return false;
    }
    // front() on an empty list is undefined, so an archive without members has to leave here.
    if (dir.members.empty())
    {
        return false;
    }
    name = dir.members.front().name;
    return true;
}
} // namespace

UpdateCounts UpdateDatabase(RunContext& context, std::span<const std::string> updateFiles,
                            const std::string& containerPath)
{
    RunScope scope(context);
    const bool progress = context.options.Has(OPT_PROGRESS);
    if (progress)
    {
        context.progress->Start(0, updateFiles.size());
    }
    const std::string folder = FolderOf(containerPath);
    const std::string container = NameOf(containerPath);
    UpdateCounts counts;
    for (const std::string& update : updateFiles)
    {
        // Goes on instead of leaving the loop, so that the remaining files are counted: with five
        // files and a stop that comes during the second and stays set, skipped ends at 3.
        if (context.StopRequested())
        {
            ++counts.skipped;
            counts.end = RunEnd::Stopped;
            continue;
        }
        std::string member;
        bool merged = FirstMemberName(update, member);
        if (merged)
        {
            // The entry borrows the text of member, which must stay unchanged until MergeZip
            // returns.
            const ZipItem items[2] = {{member.c_str(), nullptr, 0}, {}};
            // Only a positive result counts as merged; zero and negative ones are failures.
            merged = MergeZip(update, folder, container, items, kContainerFlags, kUpdateFlags) > 0;
        }
        ++(merged ? counts.merged : counts.failed);
        if (progress)
        {
            context.progress->Advance(1);
        }
    }
    if (progress)
    {
        context.progress->Finish();
    }
    return counts;
}

// Only the merged count survives here; a caller that must tell a stop from a failure needs the
// other overload.
int UpdateDatabase(std::span<const std::string> updateFiles, const std::string& containerPath)
{
    RunContext context = RunContext::FromCurrent();
    return static_cast<int>(UpdateDatabase(context, updateFiles, containerPath).merged);
}
