#pragma once

// What the directory readers of 7z and RAR 5 archives deliver: one record per entry of the
// archive, in the order in which libarchive lists the same archive, with the sizes and CRC32
// values the archive stores. The content itself is read through libarchive
// (fileaccess/libarchive_stream.h); these readers only parse headers, never member data.

#include "fileaccess/input_file.h"

#include <cstdint>
#include <string>
#include <vector>

enum class DirectoryEntryType : std::int32_t
{
    File = 0,   // a regular file with data of its own (possibly none, size 0)
    Folder = 1, // a directory
    Link = 2,   // a symbolic link or junction: its data are a target path, not content
    Copy = 3,   // a hard link or file copy: the content of the earlier member `linkTarget`
};

struct DirectoryEntry
{
    std::string name; // as libarchive names the entry (UTF-8)
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
    bool hasCrc = false;    // the archive stores the CRC32 of the content
    bool encrypted = false; // the member's data are encrypted
    DirectoryEntryType type = DirectoryEntryType::File;
    std::string linkTarget; // Copy: the name of the member whose content this one has
    // The member's packed data are inconsistent (a RAR 5 block running past them): never read.
    bool dataDamaged = false;
    // The largest dictionary or model memory the member's decoders ask for (0 when unknown).
    std::uint64_t decoderMemory = 0;
};

// The outcome of a directory reader. Anything but Ok means that the list is not used: the
// archive is then listed through libarchive alone, without stored CRCs.
enum class DirectoryResult : std::int32_t
{
    Ok = 0,
    Unsupported = 1, // a valid archive with a feature these readers leave to libarchive
    Encrypted = 2,   // the headers themselves are encrypted: nothing can be listed
    Damaged = 3,     // the headers are inconsistent or cut short
};

struct ArchiveDirectory
{
    DirectoryResult result = DirectoryResult::Damaged;
    std::string reason; // for the log, when result is not Ok
    std::vector<DirectoryEntry> entries;
    bool multiVolume = false; // RAR 5: the archive is one volume of a set
    std::uint64_t volumeNumber = 0;
    // 7z: the largest dictionary or model memory the coders of its encoded headers ask for
    // (whoever reads the archive front to back decodes them first); also when the directory is
    // not Ok, as far as the encoded headers could be read.
    std::uint64_t headerDecoderMemory = 0;
};

// Reads the directory of the 7z archive in `file` (its signature header at offset 0).
[[nodiscard]] ArchiveDirectory ReadSevenZipDirectory(const InputFile& file);

// Reads the file headers of the RAR 5 archive in `file` (its signature at offset 0).
[[nodiscard]] ArchiveDirectory ReadRar5Directory(const InputFile& file);
