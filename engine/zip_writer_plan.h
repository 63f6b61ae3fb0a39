#pragma once

// Deciding, member by member, what one pass of a merge does, before anything is written.
// Internal to the zip writer.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/zip_writer_format.h"

// What a pass does with one member of its archive.
enum class MemberFate : std::uint8_t
{
    Copy,     // written to the new archive
    Unlisted, // not chosen (MERGE_ONLY_LISTED); stays where it is
    Dropped,  // chosen to go (MERGE_DROP_LISTED)
    Present,  // its name is already in the new archive with the same CRC32 and size
    Clash,    // its name is already in the new archive with other data; stays where it is
    Damaged,  // its local header or data cannot be read; stays where it is
};

struct MemberPlan
{
    MemberFate fate = MemberFate::Unlisted;
    bool listed = false; // after MERGE_INVERT
    std::string newName; // the name it is written under, when not its own
    ZipLocalInfo local;  // read for members to copy
};

// The names the new archive will hold, with the CRC32 and size of each.
class PlannedNames
{
public:
    struct Data
    {
        std::uint32_t crc32;
        std::uint32_t size;
    };
    void Add(const std::string& name, const ZipDirEntry& entry);
    const Data* Find(const std::string& name) const;

private:
    std::unordered_map<std::string, Data> m_names;
};

struct PassPlan
{
    std::vector<MemberPlan> members; // one per member of the directory, in its order
    unsigned outCount = 0;           // members that were not listed
    unsigned copies = 0;             // members with fate Copy
    std::uint64_t bytes = 0;         // what the copies add to the archive, directory included
};

// Plans one pass over dir with flags. names holds what the new archive already receives and
// gets the names this pass adds. Every name is planned as it will be written: made safe to
// unpack (SafeMemberName), so a member of an unsafe name is compared under its safe one.
void PlanPass(const ZipArchiveIn& in, const ZipDirectory& dir, const ZipItem* items, unsigned flags,
              PlannedNames& names, PassPlan& plan);

// Under which name a member copied after all is written.
enum class MemberName : std::uint8_t
{
    Safe, // made safe to unpack, as every member written into a new archive
    Own,  // as it is (a source shrunk to the members that stay keeps them as they were)
};

// Makes member i of a planned pass a copy after all (it was dropped, but nothing replaced it).
void PlanCopyAfterAll(const ZipArchiveIn& in, const ZipDirectory& dir, std::size_t i,
                      PlannedNames& names, PassPlan& plan, MemberName rule);

// Writes the members with fate Copy to out and appends their records to list.
void WritePass(const ZipArchiveIn& in, const ZipDirectory& dir, const PassPlan& plan,
               ZipArchiveOut& out, ZipDirList& list);

// Bytes a member adds to an archive: local header, name, data, descriptor, central header.
std::uint64_t MemberBytes(const ZipDirEntry& entry, std::size_t nameLength,
                          const ZipLocalInfo& local);

// True when an archive of these members and bytes can be written without zip64 records.
bool FitsWithoutZip64(std::uint64_t members, std::uint64_t bytes);

// Reports an archive that would need zip64 records; nothing is written.
void ReportZip64(const std::string& path);

// Reads an archive's directory; false (after the message) when it cannot be used. A missing
// directory is reported with message 29 and leaves found false.
[[nodiscard]] bool ReadDirectoryFor(const ZipArchiveIn& in, ZipDirectory& dir, bool& found);
