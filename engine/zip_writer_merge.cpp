// MergeZip: the order of a merge is chosen so that an interruption at any point leaves every
// member complete in at least one finished archive:
//   1. the source is opened and its directory read; failure changes nothing;
//   2. the old target's directory is read; both passes are planned member by member;
//   3. the new archive is written under a temporary name in the target's folder and closed;
//   4. an old target that is not carried over completely is first copied to the backup folder
//      (under a temporary name, then moved to its name there);
//   5. the new archive takes the target's name (one atomic rename over an old target);
//   6. only then is the source deleted, or shrunk to the members that stay, the shrunk archive
//      being written under a temporary name beside it and renamed over it in turn.

#include <cerrno>
#include <cstring>
#include <set>

#include "engine/file_ops.h"
#include "engine/zip_writer.h"
#include "engine/zip_writer_plan.h"
#include "platform/current_run.h"
#include "platform/file_ops.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace
{
unsigned s_writeFailures = 0;
std::set<int> s_shownFailures; // the reasons already shown through the message outlet

// A temporary archive that could not be created: message 30, with the system's reason.
void ReportCreateFailure(const std::string& tried, int err)
{
    ++s_writeFailures;
    const std::string text = tried + " (" + std::strerror(err != 0 ? err : EIO) + ")";
    ReportMessage(kMsgTempZipFailed, text.c_str());
}

// A temporary archive that was created but could not be written: the system's reason, in the
// log every time and through the message outlet the first time for each reason (a full disk
// would otherwise ask to close one box per set).
void ReportWriteFailure(const ZipArchiveOut& out)
{
    ++s_writeFailures;
    const int err = out.Error() != 0 ? out.Error() : EIO;
    const std::string text =
        FormatText("Err: Can't write temp zipfile %s: %s", out.Path().c_str(), std::strerror(err));
    LogLine(kLogFailure, "%s", text.c_str());
    const RunHandles& run = CurrentRun();
    if (!run.options->Has(OPT_AUTOMATIC) && s_shownFailures.insert(err).second)
    {
        RunMessage message;
        message.code = 30;
        message.arguments = {out.Path(), std::strerror(err)};
        message.text = text;
        run.messages->Message(message);
    }
}

// Creates a temporary archive in folder, creating the folder first when it is missing.
std::unique_ptr<ZipArchiveOut> CreateTempIn(const std::string& folder, std::string& tried)
{
    auto out = ZipArchiveOut::CreateTemp(folder, tried);
    if (out == nullptr && errno == ENOENT)
    {
        MakeFolders(folder);
        out = ZipArchiveOut::CreateTemp(folder, tried);
    }
    return out;
}

// True when every member of the old target is in the new archive or was replaced on purpose.
bool CarriedOver(const PassPlan& plan)
{
    if (plan.copies == 0)
    {
        return false; // nothing of it is kept: it goes to the backup folder, as a whole
    }
    for (const MemberPlan& mp : plan.members)
    {
        if (mp.fate != MemberFate::Copy && mp.fate != MemberFate::Dropped &&
            mp.fate != MemberFate::Present)
        {
            return false;
        }
    }
    return true;
}

// Copies the old target into the backup folder under its own name (or the first free numbered
// variant of it). The copy is written under a temporary name first, so no half-written file
// ever carries a final name; the target itself stays where it is until the new archive
// replaces it.
bool BackUpTarget(const ZipArchiveIn& target)
{
    std::string folder = CurrentRun().system->backupFolder;
    if (folder.empty())
    {
        folder = FolderOf(target.Path());
    }
    else if (folder.back() != '/')
    {
        folder += '/';
    }
    std::string backupPath = folder + NameOf(target.Path());
    std::string tried;
    auto copy = CreateTempIn(folder, tried);
    if (copy == nullptr)
    {
        ReportCreateFailure(tried, errno);
        return false;
    }
    copy->CopyFrom(target, 0, target.Size());
    if (!copy->Close())
    {
        ReportWriteFailure(*copy);
        return false;
    }
    int err = CheckZipEffect(ZipEffect::Rename, backupPath);
    if (err == 0)
    {
        err = copy->PutInPlace(backupPath);
    }
    if (err == EEXIST)
    {
        // The name is taken: the first free numbered variant of it, from a name of its own.
        copy->Keep();
        err = RenameFile(copy->Path(), backupPath, true);
        if (err != 0)
        {
            FileOps().removeFile(copy->Path().c_str());
        }
    }
    if (err != 0)
    {
        ReportMessage(kMsgRenameFailed, target.Path().c_str(), backupPath.c_str());
        return false;
    }
    return true;
}

// What becomes of the members of the source after the new archive is in place.
struct SourceOutcome
{
    bool anyStays = false; // some member must stay in the source
    bool damaged = false;  // a member that stays cannot be copied into a shrunk source
};

SourceOutcome WhatStays(const PassPlan& plan, unsigned flags)
{
    SourceOutcome outcome;
    for (const MemberPlan& mp : plan.members)
    {
        switch (mp.fate)
        {
        case MemberFate::Copy:
        case MemberFate::Present:
        case MemberFate::Dropped:
            break;
        case MemberFate::Unlisted:
            outcome.anyStays = outcome.anyStays || (flags & MERGE_DELETE_FILE) == 0;
            break;
        case MemberFate::Clash:
            outcome.anyStays = true;
            break;
        case MemberFate::Damaged:
            outcome.anyStays = true;
            outcome.damaged = true;
            break;
        }
    }
    return outcome;
}

// Rewrites the source with the members that stay, in their order and under their names.
void ShrinkSource(const ZipArchiveIn& source, const ZipDirectory& dir, const PassPlan& moved,
                  unsigned flags)
{
    PlannedNames names;
    PassPlan rest;
    rest.members.resize(dir.members.size());
    for (std::size_t i = 0; i < dir.members.size(); ++i)
    {
        MemberFate fate = moved.members[i].fate;
        bool stays = fate == MemberFate::Clash ||
                     (fate == MemberFate::Unlisted && (flags & MERGE_DELETE_FILE) == 0);
        rest.members[i].fate = MemberFate::Dropped;
        if (stays)
        {
            PlanCopyAfterAll(source, dir, i, names, rest, MemberName::Own);
            if (rest.members[i].fate != MemberFate::Copy)
            {
                return; // cannot be copied after all: the source stays as it is
            }
        }
    }
    if (!FitsWithoutZip64(rest.copies, rest.bytes))
    {
        ReportZip64(source.Path());
        return;
    }
    std::string tried;
    auto out = ZipArchiveOut::CreateTemp(FolderOf(source.Path()), tried);
    if (out == nullptr)
    {
        ReportCreateFailure(tried, errno);
        return;
    }
    ZipDirList list;
    WritePass(source, dir, rest, *out, list);
    FinishZip(*out, list);
    if (!out->Close())
    {
        ReportWriteFailure(*out);
        return;
    }
    if (int err = ReplaceArchive(*out, source.Path()); err != 0)
    {
        LogLine(kLogFailure, "rename(): %s\nold: %s\nnew: %s", std::strerror(err),
                out->Path().c_str(), source.Path().c_str());
        ReportMessage(kMsgRenameFailed, out->Path().c_str(), source.Path().c_str());
        return; // the temporary archive goes; the source still holds everything
    }
}

void DisposeOfSource(const ZipArchiveIn& source, const ZipDirectory& dir, const PassPlan& plan,
                     unsigned flags)
{
    SourceOutcome outcome = WhatStays(plan, flags);
    if (!outcome.anyStays)
    {
        int err = CheckZipEffect(ZipEffect::Remove, source.Path());
        if (err == 0)
        {
            err = FileOps().removeFile(source.Path().c_str());
        }
        if (err != 0)
        {
            LogLine(kLogFailure, "remove(): %s\nfile: %s", std::strerror(err),
                    source.Path().c_str());
        }
        return;
    }
    if (outcome.damaged)
    {
        LogLine(kLogFailure, "zip: %s kept as it is: a member that stays cannot be copied",
                source.Path().c_str());
        return;
    }
    ShrinkSource(source, dir, plan, flags);
}
} // namespace

namespace
{
constexpr int kMergeAttempts = 3;

int MergeOnce(const std::string& srcPath, const std::string& folder, const std::string& targetPath,
              const ZipItem* items, unsigned targetFlags, unsigned sourceFlags, bool* again);

// Opens the source and the target (which need not exist) and locks both against other runs, in
// one order (device, then inode) so that two runs never wait for each other in a circle. An
// archive that another run replaced or created while this one waited is opened again. False
// (message 14 said) when the source, or a target that exists, cannot be opened.
bool OpenLocked(const std::string& srcPath, const std::string& targetPath,
                std::unique_ptr<ZipArchiveIn>& source, std::unique_ptr<ZipArchiveIn>& target)
{
    for (;;)
    {
        source = ZipArchiveIn::Open(srcPath);
        if (source == nullptr)
        {
            ReportMessage(kMsgCannotOpenFile, srcPath.c_str());
            return false;
        }
        target = ZipArchiveIn::Open(targetPath);
        if (target == nullptr && errno != ENOENT)
        {
            ReportMessage(kMsgCannotOpenFile, targetPath.c_str());
            return false;
        }
        ZipArchiveIn* order[2] = {source.get(), target.get()};
        if (order[1] != nullptr && order[1]->SameFileAs(*order[0]))
        {
            order[1] = nullptr; // one file: one lock
        }
        else if (order[1] != nullptr && order[1]->Identity() < order[0]->Identity())
        {
            std::swap(order[0], order[1]);
        }
        for (ZipArchiveIn* archive : order)
        {
            if (archive != nullptr)
            {
                // A file system without locks leaves the merge unlocked, as before.
                static_cast<void>(AdvisoryLock::LockDescriptor(archive->Descriptor(), true));
            }
        }
        const bool targetSame = target != nullptr ? target->StillAt(targetPath)
                                                  : FileOps().exists(targetPath.c_str()) != 0;
        if (source->StillAt(srcPath) && targetSame)
        {
            return true;
        }
    }
}
} // namespace

unsigned ZipWriteFailures()
{
    return s_writeFailures;
}

void ResetZipWriteFailures()
{
    s_writeFailures = 0;
    s_shownFailures.clear();
}

int MergeZip(std::string_view sourcePath, std::string_view destFolder, std::string_view targetName,
             const ZipItem* items, unsigned targetFlags, unsigned sourceFlags)
{
    const std::string srcPath(sourcePath);
    std::string folder(destFolder);
    if (!folder.empty() && folder.back() != '/')
    {
        folder += '/';
    }
    const std::string targetPath = folder + std::string(targetName);
    // Temporaries that a killed run left in the folders this merge writes into go first.
    RemoveOurStaleTemporaries(folder);
    RemoveOurStaleTemporaries(FolderOf(srcPath));

    // Another run may create the target between the look and the move into place: the merge
    // then starts again with that target.
    for (int attempt = 0;; ++attempt)
    {
        bool again = false;
        const int count = MergeOnce(srcPath, folder, targetPath, items, targetFlags, sourceFlags,
                                    attempt < kMergeAttempts ? &again : nullptr);
        if (!again)
        {
            return count;
        }
    }
}

namespace
{
int MergeOnce(const std::string& srcPath, const std::string& folder, const std::string& targetPath,
              const ZipItem* items, unsigned targetFlags, unsigned sourceFlags, bool* again)
{
    // 1. The source and the old target, opened and locked against other runs: when the source
    // cannot be read, nothing is touched.
    std::unique_ptr<ZipArchiveIn> source;
    std::unique_ptr<ZipArchiveIn> target;
    if (!OpenLocked(srcPath, targetPath, source, target))
    {
        return 0;
    }
    if (target != nullptr && target->SameFileAs(*source))
    {
        ZipDirectory dir;
        bool found = false;
        return ReadDirectoryFor(*source, dir, found) && found ? static_cast<int>(dir.members.size())
                                                              : 0; // already where it belongs
    }
    ZipDirectory srcDir;
    bool srcFound = false;
    if (!ReadDirectoryFor(*source, srcDir, srcFound) || !srcFound)
    {
        return 0;
    }

    // 2. The old target's directory, when there is one.
    ZipDirectory tgtDir;
    bool tgtFound = false;
    if (target != nullptr && !ReadDirectoryFor(*target, tgtDir, tgtFound))
    {
        return 0;
    }

    // 3. Plan both passes. A target member dropped for replacement stays when the source
    // brings nothing of its name.
    PlannedNames names;
    PassPlan tgtPlan;
    PassPlan srcPlan;
    if (tgtFound)
    {
        PlanPass(*target, tgtDir, items, targetFlags, names, tgtPlan);
    }
    PlanPass(*source, srcDir, items, sourceFlags, names, srcPlan);
    for (std::size_t i = 0; i < tgtPlan.members.size(); ++i)
    {
        if (tgtPlan.members[i].fate == MemberFate::Dropped &&
            names.Find(SafeMemberName(tgtDir.members[i].name)) == nullptr)
        {
            PlanCopyAfterAll(*target, tgtDir, i, names, tgtPlan, MemberName::Safe);
        }
    }
    if (srcPlan.copies == 0)
    {
        // Nothing new for the target, which stays as it is. Source members that it already
        // holds with the same data may still leave the source.
        bool anyLeaves = false;
        for (const MemberPlan& mp : srcPlan.members)
        {
            anyLeaves = anyLeaves || mp.fate == MemberFate::Present;
        }
        if (anyLeaves)
        {
            target.reset();
            DisposeOfSource(*source, srcDir, srcPlan, sourceFlags);
        }
        return static_cast<int>(tgtFound ? tgtDir.members.size() : 0);
    }
    if (!FitsWithoutZip64(tgtPlan.copies + srcPlan.copies, tgtPlan.bytes + srcPlan.bytes))
    {
        ReportZip64(targetPath);
        return 0;
    }
    const bool backUpTarget = target != nullptr && !CarriedOver(tgtPlan);

    // 4. Write the new archive completely under a temporary name.
    std::string tried;
    auto out = CreateTempIn(folder, tried);
    if (out == nullptr)
    {
        ReportCreateFailure(tried, errno);
        return 0;
    }
    ZipDirList list;
    if (tgtFound)
    {
        WritePass(*target, tgtDir, tgtPlan, *out, list);
    }
    WritePass(*source, srcDir, srcPlan, *out, list);
    const unsigned count = FinishZip(*out, list);
    if (!out->Close())
    {
        ReportWriteFailure(*out);
        return 0;
    }

    // 5. Put it in place.
    if (target != nullptr)
    {
        if (backUpTarget && !BackUpTarget(*target))
        {
            return 0;
        }
        if (!target->StillAt(targetPath))
        {
            // Something else changed the target while it was merged: what it holds now is not
            // what was read, so it is not replaced.
            LogLine(kLogFailure, "zip: %s changed while it was merged; left as it is",
                    targetPath.c_str());
            ReportMessage(kMsgRenameFailed, out->Path().c_str(), targetPath.c_str());
            return 0;
        }
        if (int err = ReplaceArchive(*out, targetPath); err != 0)
        {
            out->Keep(); // the finished archive stays under its temporary name
            LogLine(kLogFailure, "rename(): %s\nold: %s\nnew: %s", std::strerror(err),
                    out->Path().c_str(), targetPath.c_str());
            ReportMessage(kMsgRenameFailed, out->Path().c_str(), targetPath.c_str());
            return 0;
        }
    }
    else
    {
        int err = CheckZipEffect(ZipEffect::Rename, targetPath);
        if (err == 0)
        {
            err = out->PutInPlace(targetPath);
        }
        if (err == EEXIST && again != nullptr)
        {
            *again = true; // another run made the target meanwhile: merge into that one
            return 0;
        }
        if (err != 0)
        {
            out->Keep(); // the finished archive stays under its temporary name
            LogLine(kLogFailure, "rename(): %s\nold: %s\nnew: %s", std::strerror(err),
                    out->Path().c_str(), targetPath.c_str());
            ReportMessage(kMsgRenameFailed, out->Path().c_str(), targetPath.c_str());
            return 0;
        }
    }

    // 6. Only now the source loses what it gave.
    DisposeOfSource(*source, srcDir, srcPlan, sourceFlags);
    return static_cast<int>(count);
}
} // namespace
