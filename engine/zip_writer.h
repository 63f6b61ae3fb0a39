#pragma once

// The zip writer: moves members between zip archives byte for byte (nothing is ever
// compressed or decompressed), rewriting local headers and the central directory.
//
// Safety: a merge never leaves a member only in a half-written file. The new archive is
// written completely under a temporary name, closed, and only then put in place (replacing an
// old target in one atomic rename); only after that is the source deleted or shrunk, and a
// shrunk source is written the same way. A source member that did not reach the new archive
// stays in the source. Archives that would need zip64 are refused.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/zip_writer_io.h"

// Flags of one pass of a merge (one word for the old target, one for the source). A member is
// "listed" when its name equals the srcName of an item of the list.
inline constexpr unsigned MERGE_TARGET = 0x01;        // marks the pass over the target
inline constexpr unsigned MERGE_DROP_LISTED = 0x02;   // listed members are not copied
inline constexpr unsigned MERGE_ONLY_LISTED = 0x04;   // unlisted members are not copied
inline constexpr unsigned MERGE_RENAME_LISTED = 0x08; // listed members take their newName
inline constexpr unsigned MERGE_DELETE_FILE = 0x20;   // the pass's file goes afterwards
inline constexpr unsigned MERGE_INVERT = 0x80;        // listed and unlisted trade places

// One member to move. A list is an array ended by an item whose srcName is null. Names are
// compared byte for byte (case counts). The caller owns the texts.
struct ZipItem
{
    const char* srcName = nullptr; // member name in the source archive
    const char* newName = nullptr; // name in the target when renaming; null keeps srcName
    std::uint8_t reserved = 0;     // always 0
};

// The central directory record of one member written to an archive under construction.
struct ZipDirEntry
{
    std::uint16_t versionMadeBy = 0;
    std::uint16_t versionNeeded = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t modTime = 0;
    std::uint16_t modDate = 0;
    std::uint32_t crc32 = 0;
    std::uint32_t compressedSize = 0;
    std::uint32_t uncompressedSize = 0;
    std::uint16_t internalAttributes = 0;
    std::uint32_t externalAttributes = 0;
    std::uint32_t localOffset = 0; // where its local header was written
    std::string name;              // the name as written
};

// The central directory of an archive under construction, in write order.
class ZipDirList
{
public:
    void Add(ZipDirEntry entry) { m_entries.push_back(std::move(entry)); }
    const std::vector<ZipDirEntry>& Entries() const { return m_entries; }
    std::size_t Size() const { return m_entries.size(); }
    void Clear() { m_entries.clear(); }

private:
    std::vector<ZipDirEntry> m_entries;
};

// Appends the chosen members of source to output and to list, in the source's central
// directory order. Every member is written under a name safe to unpack (SafeMemberName of its
// own or its new name; a name that needs nothing keeps every byte). A member whose name (as
// read, before renaming) or whose new name is already in list, both taken as written, is not
// copied again. outCount receives the number of members that were not listed
// (after MERGE_INVERT). Returns the number of members appended; 0 also when the source has no
// readable central directory (message 29). A failed write leaves output not Good().
unsigned CopyZipMembers(const ZipArchiveIn& source, ZipArchiveOut& output, ZipDirList& list,
                        const ZipItem* items, unsigned& outCount, unsigned flags);

// Writes the central directory of list and the end record at the end of output; returns the
// number of members. Output must still be closed (and is not Good() when a write failed).
unsigned FinishZip(ZipArchiveOut& output, const ZipDirList& list);

// Moves the chosen members of the archive at sourcePath into destFolder + targetName (a folder
// text ending with '/'), creating it or adding to the members it has. The new archive holds
// only names safe to unpack, as CopyZipMembers writes them; a source shrunk to the members that
// stay keeps their names as they were. Returns the number of
// members of the target afterwards, or 0 when the merge stopped early (then nothing changed,
// or the finished new archive was kept under its temporary name, message 8).
int MergeZip(std::string_view sourcePath, std::string_view destFolder, std::string_view targetName,
             const ZipItem* items, unsigned targetFlags, unsigned sourceFlags);

// How many temporary archives could not be created or written since the last reset (a full disk,
// a folder without write permission). Each is logged with the system's reason; the first of each
// reason is also shown through the message outlet.
unsigned ZipWriteFailures();
// Starts the count afresh (a rebuild run does at its start).
void ResetZipWriteFailures();
