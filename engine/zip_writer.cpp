/*
 * Copies members from one zip archive into another without recompressing them, in two steps: first
 * a plan that settles the fate of each member, then the writing. CopyZipMembers reads the source
 * directory, fills PlannedNames with the names already in the output, lets PlanPass decide, checks
 * that the result fits a zip without zip64, and only then calls WritePass. Because the plan knows
 * its size in bytes, a pass that would not fit ends before it writes anything. The ZipDirList
 * gathers the entries of all passes, and FinishZip writes them as the central directory, so it has
 * to come after the last pass.
 */
#include "engine/zip_writer.h"

#include <cstring>

#include "engine/zip_writer_plan.h"
#include "platform/current_run.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/paths.h"

namespace
{
// The array ends at the item whose srcName is null, and a null array holds no items. When a name
// is listed twice, the first item wins.
const ZipItem* FindItem(const ZipItem* items, const std::string& name)
{
    for (const ZipItem* item = items; item != nullptr && item->srcName != nullptr; ++item)
    {
        if (name == item->srcName)
        {
            return item;
        }
    }
    return nullptr;
}

bool IsAscii(const std::string& text)
{
    // The loop variable must be unsigned: where plain char is signed, bytes from 0x80 up would be
    // negative and pass the test.
    for (unsigned char c : text)
    {
        if (c >= 0x80)
        {
            return false;
        }
    }
    return true;
}

// Compares contents by CRC and uncompressed size only. The same name with the same pair means the
// member is already there; if either differs, the two clash.
MemberFate FateOfNameTaken(const PlannedNames::Data& there, const ZipDirEntry& member)
{
    return there.crc32 == member.crc32 && there.size == member.uncompressedSize
               ? MemberFate::Present
               : MemberFate::Clash;
}

// Reads the member's local header and, when its data can be copied, plans the copy under
// `name`: the name `asked` for it made safe to unpack (said in the log when that changes it).
void PlanCopy(const ZipArchiveIn& in, const ZipDirEntry& member, std::string_view asked,
              const std::string& name, PlannedNames& names, PassPlan& plan, MemberPlan& mp)
{
    if (!ReadLocalHeader(in, member, mp.local))
    {
        LogLine(1, "zip: member %s of %s is damaged and stays there", member.name.c_str(),
                in.Path().c_str());
        // A damaged member returns before names.Add, so its name stays free for a later member.
        mp.fate = MemberFate::Damaged;
        return;
    }
    if (name != asked && asked == member.name)
    {
        LogLine(kLogFailure, "Wrn: zip: member %s of %s is written as %s, a name safe to unpack",
                member.name.c_str(), in.Path().c_str(), name.c_str());
    }
    else if (name != asked)
    {
        LogLine(kLogFailure,
                "Wrn: zip: member %s of %s is written as %s, a name safe to unpack, not as %s",
                member.name.c_str(), in.Path().c_str(), name.c_str(), std::string(asked).c_str());
    }
    mp.fate = MemberFate::Copy;
    // newName is filled only when the name changes; WritePass takes an empty one to mean that the
    // member keeps its own.
    if (name != member.name)
    {
        mp.newName = name;
    }
    // Must come after ReadLocalHeader, since mp.local tells whether a descriptor is to be counted.
    // Adding the name here makes later members of the same pass see it as taken.
    plan.bytes += MemberBytes(member, name.size(), mp.local);
    names.Add(name, member);
    ++plan.copies;
}

// Counts the central headers still to be written for members already in the list. Their local
// headers and data are part of the output position.
std::uint64_t DirectoryBytes(const ZipDirList& list)
{
    std::uint64_t bytes = 0;
    for (const ZipDirEntry& e : list.Entries())
    {
        bytes += kZipCentralHeaderSize + e.name.size();
    }
    return bytes;
}
} // namespace

// ---- planning

void PlannedNames::Add(const std::string& name, const ZipDirEntry& entry)
{
    // emplace leaves an existing name as it is, so later members are compared with the first
    // holder of the name.
    m_names.emplace(name, Data{entry.crc32, entry.uncompressedSize});
}

const PlannedNames::Data* PlannedNames::Find(const std::string& name) const
{
    auto it = m_names.find(name);
    return it == m_names.end() ? nullptr : &it->second;
}

std::uint64_t MemberBytes(const ZipDirEntry& entry, std::size_t nameLength,
                          const ZipLocalInfo& local)
{
    // The name counts twice because the local and the central header each store it: a name of 9
    // bytes adds 18.
    return kZipLocalHeaderSize + kZipCentralHeaderSize + 2 * std::uint64_t{nameLength} +
           entry.compressedSize + (KeepsDescriptor(local) ? kZipDataDescriptorSize : 0);
}

bool FitsWithoutZip64(std::uint64_t members, std::uint64_t bytes)
{
    // The end record is added because it too must lie within the limit. Both limits are themselves
    // allowed.
    return members <= kMaxMembers && bytes + kZipEndRecordSize <= kMaxOffset;
}

void ReportZip64(const std::string& path)
{
    // Logged like a numbered message: at level 0, and not at all in automatic mode.
    if (CurrentRun().options->Has(OPT_AUTOMATIC))
    {
        return;
    }
    LogLine(0, "Err: %s would need zip64 (4 GiB or 65535 members), left unchanged", path.c_str());
}

// Gives two answers: false when the directory cannot be used, and `found` for whether there is
// one. An archive without a central directory is reported but returns true with `found` false.
bool ReadDirectoryFor(const ZipArchiveIn& in, ZipDirectory& dir, bool& found)
{
    found = false;
    switch (ReadZipDirectory(in, dir))
    {
    case ZipDirStatus::Ok:
        found = true;
        return true;
    case ZipDirStatus::NotFound:
        ReportMessage(kMsgNoCentralDirectory);
        return true;
    case ZipDirStatus::Zip64:
        ReportZip64(in.Path());
        return false;
    case ZipDirStatus::NoMemory:
        return false;
    }
    return false;
}

void PlanPass(const ZipArchiveIn& in, const ZipDirectory& dir, const ZipItem* items, unsigned flags,
              PlannedNames& names, PassPlan& plan)
{
    // The plan starts empty, but `names` is kept as passed in, so names from the output or an
    // earlier plan still count. plan.members runs parallel to dir.members by index.
    plan = PassPlan{};
    plan.members.resize(dir.members.size());
    for (std::size_t i = 0; i < dir.members.size(); ++i)
    {
        const ZipDirEntry& member = dir.members[i];
        MemberPlan& mp = plan.members[i];
        const ZipItem* item = FindItem(items, member.name);
        mp.listed = item != nullptr;
        if ((flags & MERGE_INVERT) != 0)
        {
            mp.listed = !mp.listed;
            item = nullptr; // members listed by inversion have no item to rename them
        }
        // Names are compared as they are written: made safe to unpack.
        std::string_view asked = member.name;
        std::string writeName = SafeMemberName(asked);
        // A member whose name is taken is settled before the listing flags are looked at, so it
        // does not count in outCount. Of two members "a.bin" with equal CRC and size, the first is
        // copied and the second is Present.
        if (const PlannedNames::Data* there = names.Find(writeName))
        {
            mp.fate = FateOfNameTaken(*there, member);
            continue;
        }
        if (!mp.listed)
        {
            // Counts unlisted members whether or not they are copied: without MERGE_ONLY_LISTED
            // they go on to PlanCopy below.
            ++plan.outCount;
            if ((flags & MERGE_ONLY_LISTED) != 0)
            {
                mp.fate = MemberFate::Unlisted;
                continue;
            }
        }
        else
        {
            if ((flags & MERGE_DROP_LISTED) != 0)
            {
                mp.fate = MemberFate::Dropped;
                continue;
            }
            if ((flags & MERGE_RENAME_LISTED) != 0 && item != nullptr && item->newName != nullptr &&
                member.name != item->newName)
            {
                asked = item->newName;
                writeName = SafeMemberName(asked);
                // Zip headers store the name length in 16 bits, so a longer new name cannot be
                // written.
                if (writeName.size() > 0xFFFF)
                {
                    mp.fate = MemberFate::Clash;
                    continue;
                }
                // The first lookup was for the member's own name; the new one may be taken as well
                // and needs its own check.
                if (const PlannedNames::Data* there = names.Find(writeName))
                {
                    mp.fate = FateOfNameTaken(*there, member);
                    continue;
                }
            }
        }
        PlanCopy(in, member, asked, writeName, names, plan, mp);
    }
}

// Plans member `i` again as a copy, whatever fate it had, without looking at flags or taken names.
// PlanPass must have sized plan.members for the same directory before.
void PlanCopyAfterAll(const ZipArchiveIn& in, const ZipDirectory& dir, std::size_t i,
                      PlannedNames& names, PassPlan& plan, MemberName rule)
{
    const ZipDirEntry& member = dir.members[i];
    PlanCopy(in, member, member.name,
             rule == MemberName::Safe ? SafeMemberName(member.name) : member.name, names, plan,
             plan.members[i]);
}

void WritePass(const ZipArchiveIn& in, const ZipDirectory& dir, const PassPlan& plan,
               ZipArchiveOut& out, ZipDirList& list)
{
    for (std::size_t i = 0; i < dir.members.size() && out.Good(); ++i)
    {
        const MemberPlan& mp = plan.members[i];
        if (mp.fate != MemberFate::Copy)
        {
            continue;
        }
        const ZipDirEntry& member = dir.members[i];
        ZipDirEntry entry = member;
        std::uint16_t localFlags = mp.local.flags;
        // The data descriptor is not copied: both headers carry the CRC and sizes instead.
        // Only an encrypted member keeps it, since its password check depends on bit 3.
        const bool descriptor = KeepsDescriptor(mp.local);
        if (descriptor)
        {
            // The flag is set in the central entry as well, so that both headers announce the
            // descriptor written after the data.
            entry.flags |= kZipFlagDataDescriptor;
        }
        else
        {
            localFlags &= static_cast<std::uint16_t>(~kZipFlagDataDescriptor);
            entry.flags &= static_cast<std::uint16_t>(~kZipFlagDataDescriptor);
        }
        if (!mp.newName.empty())
        {
            entry.name = mp.newName;
            // Bit 11 of the flags marks a name as UTF-8. A plain ASCII name reads the same either
            // way, so its flags are left alone.
            if (!IsAscii(entry.name))
            {
                localFlags |= kZipFlagUtf8;
                entry.flags |= kZipFlagUtf8;
            }
        }
        // Must be read before WriteLocalHeader moves the position. The cast to 32 bits relies on
        // the caller having checked the plan with FitsWithoutZip64.
        entry.localOffset = static_cast<std::uint32_t>(out.Position());
        WriteLocalHeader(out, mp.local, localFlags, entry);
        out.CopyFrom(in, mp.local.dataOffset, member.compressedSize);
        if (descriptor)
        {
            WriteDescriptor(out, entry);
        }
        list.Add(std::move(entry));
    }
}

// ---- the public passes

unsigned CopyZipMembers(const ZipArchiveIn& source, ZipArchiveOut& output, ZipDirList& list,
                        const ZipItem* items, unsigned& outCount, unsigned flags)
{
    // Set first, so that each early return leaves it at 0 together with a result of 0.
    outCount = 0;
    ZipDirectory dir;
    bool found = false;
    if (!ReadDirectoryFor(source, dir, found) || !found)
    {
        return 0;
    }
    PlannedNames names;
    // Names already in the output take part in the planning, so a member written by an earlier
    // pass is not copied twice.
    for (const ZipDirEntry& e : list.Entries())
    {
        names.Add(e.name, e);
    }
    PassPlan plan;
    PlanPass(source, dir, items, flags, names, plan);
    // Adds what is written, the central headers owed for it, and the new copies with theirs. With
    // 10 members in the list and 5 planned, 15 are checked against the limit.
    if (!FitsWithoutZip64(list.Size() + plan.copies,
                          output.Position() + DirectoryBytes(list) + plan.bytes))
    {
        ReportZip64(output.Path());
        return 0;
    }
    WritePass(source, dir, plan, output, list);
    outCount = plan.outCount;
    // This is the number planned. WritePass stops early when the output goes bad, so whether all
    // were written shows in output.Good().
    return plan.copies;
}

unsigned FinishZip(ZipArchiveOut& output, const ZipDirList& list)
{
    // The central directory starts where the last member ended. Its size is the distance moved
    // while writing it: from 5000 to 5200 gives offset 5000 and size 200 for the end record.
    const std::uint64_t offset = output.Position();
    for (const ZipDirEntry& e : list.Entries())
    {
        WriteCentralHeader(output, e);
    }
    const std::uint64_t size = output.Position() - offset;
    const auto count = static_cast<std::uint32_t>(list.Size());
    WriteEndRecord(output, count, static_cast<std::uint32_t>(size),
                   static_cast<std::uint32_t>(offset));
    return count;
}
