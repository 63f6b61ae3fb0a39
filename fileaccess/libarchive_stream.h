#pragma once

// 7z and RAR 5 archives as ArchiveStreams. The members, their sizes and their stored CRC32
// values come from the archive's own directory (fileaccess/archive_directory.h), which is read
// without touching member data; the content of a member is decoded by libarchive, which reads
// the archive front to back and is opened only when a member's content is asked for.
//
// An archive whose directory these readers do not take (a split 7z archive, a RAR 5 volume
// set, a damaged header that libarchive still reads) is listed through libarchive instead; its
// members then carry no stored CRC (directoryValid false) and are identified from content.
// Folders and symbolic links are not members; hard links and RAR 5 file copies are members
// with the content of the file they refer to. Encrypted members are listed but never read.

#include "fileaccess/archive_directory.h"
#include "fileaccess/archive_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

// Frees a libarchive read handle.
struct LibarchiveReadDeleter
{
    void operator()(archive* handle) const noexcept;
};
using LibarchiveReadPtr = std::unique_ptr<archive, LibarchiveReadDeleter>;

// The largest decoder memory (dictionary or model size) a member may ask for; members that need
// more are refused without decoding, so that a hostile header cannot make libarchive allocate
// gigabytes. In a 7z archive that counts what libarchive decodes on the way to the member too:
// the encoded headers and the members before it.
inline constexpr std::uint64_t kLibarchiveDecoderMemoryLimit = std::uint64_t(1) << 30;

class LibarchiveStream final : public ArchiveStream
{
public:
    // `kind` is ArchiveKind::SevenZip or ArchiveKind::Rar5.
    explicit LibarchiveStream(ArchiveKind kind);
    ~LibarchiveStream() override;

    // Reads the directory of the archive at `path` (and finds the other volumes of a set); true
    // when it could be listed at all.
    [[nodiscard]] bool Open(const char* path) override;
    [[nodiscard]] bool NextMember() override;
    // Decodes the current member into `buffer`; returns memberSize, or 0 when `capacity` is
    // short, the member is encrypted, needs too much decoder memory, is damaged, or its content
    // does not have the CRC32 the archive stores for it.
    [[nodiscard]] std::size_t ReadMember(void* buffer, std::size_t capacity) override;
    void CloseMembers() override;
    bool Rewind() override;

    // The volumes read, the first one first (one path unless the archive is a volume set).
    [[nodiscard]] const std::vector<std::string>& Volumes() const { return m_volumes; }
    // True when the members come from the archive's own directory (with stored CRCs).
    [[nodiscard]] bool FromDirectory() const { return m_fromDirectory; }

private:
    struct Member
    {
        std::size_t entry;     // index into m_entries
        std::size_t dataEntry; // the entry whose content it has (itself, or a link's target)
    };

    [[nodiscard]] LibarchiveReadPtr OpenReader() const;
    [[nodiscard]] bool ListThroughLibarchive();
    void BuildMembers();
    // Positions the libarchive reader at the header of entry `index` with its data unread.
    [[nodiscard]] bool PositionAt(std::size_t index);
    // Reads exactly `size` bytes of the current entry's data; false when there are fewer or more.
    [[nodiscard]] bool ReadData(void* buffer, std::size_t size);
    // Decodes and drops the rest of the current entry's data.
    [[nodiscard]] bool DrainData();

    std::vector<std::string> m_volumes;
    std::vector<DirectoryEntry> m_entries;
    std::vector<Member> m_members;
    std::size_t m_next = 0;
    const Member* m_current = nullptr;
    bool m_fromDirectory = false;

    LibarchiveReadPtr m_reader;
    archive_entry* m_readerEntry = nullptr; // owned by m_reader
    std::size_t m_readerIndex = 0;          // index of the entry whose header was read last
    bool m_readerAtData = false;            // that entry's data are still unread
};

// The other volumes that belong to the first volume `path`: "name.7z.001" continues in ".002",
// ".003", ...; "name.part1.rar" (any number of digits) in "name.part2.rar", ... as long as they
// exist. The result starts with `path` itself.
[[nodiscard]] std::vector<std::string> FindVolumes(const std::string& path);
