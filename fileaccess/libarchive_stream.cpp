/*
 * Lists and decodes the members of 7z archives and of the other kind handled here, RAR 5,
 * including sets split over several volumes. Open reads the archive's directory with the program's
 * own reader or, where that one cannot serve, walks the headers through libarchive; both fill
 * m_entries, from which BuildMembers derives the members to be handed out. NextMember then
 * publishes one member at a time in the member fields, and ReadMember decodes the current one, so
 * it needs a NextMember that returned true before it. Decoding goes through one libarchive reader
 * that can only move forward: PositionAt brings it to an entry by index and reopens the archive to
 * go back. For that reason m_entries must keep the order and number of libarchive's own entries.
 */
#include "fileaccess/libarchive_stream.h"

#include "fileaccess/crc32.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/read_progress.h"

#include <archive.h>
#include <archive_entry.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

// The amount libarchive reads from the volume files at a time.
constexpr std::size_t s_blockSize = 64 * 1024;

// libarchive 3.6 ends the process ("No memory") when a name conversion fails while errno says
// ENOMEM, which may still be left from an earlier allocation it refused (damaged data ask for
// nearly 2^64 bytes). Every header is therefore read with errno cleared.
int NextHeader(archive* reader, archive_entry** entry)
{
    // Starting from ARCHIVE_RETRY makes the loop run at least once. libarchive gives the same code
    // when an operation failed but may be tried again, so callers never see it; they have
    // ARCHIVE_OK, ARCHIVE_WARN, ARCHIVE_EOF and the harder failures to tell apart.
    int result = ARCHIVE_RETRY;
    while (result == ARCHIVE_RETRY)
    {
        errno = 0;
        result = archive_read_next_header(reader, entry);
    }
    return result;
}

// A folder or device of a matching name does not count as a volume. stat follows symbolic links,
// so a link to a regular file does.
bool FileExists(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The tail must be given in lower case, since only the letters of the text are folded. Folding
// covers A to Z alone and does not depend on the locale.
bool EndsWithNoCase(const std::string& text, const char* tail)
{
    const std::size_t n = std::strlen(tail);
    if (text.size() < n)
    {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i)
    {
        char c = text[text.size() - n + i];
        if (c >= 'A' && c <= 'Z')
        {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != tail[i])
        {
            return false;
        }
    }
    return true;
}

// The name given to members that the archive stores without one (as 7-Zip does for data
// compressed from standard input): the archive's file name without its last extension.
std::string UnnamedMemberName(const std::string& path)
{
    std::string name = PathFileName(path.c_str());
    // Only the last extension goes: "dump.bin.7z" gives "dump.bin", and the split archive
    // "dump.7z.001" gives "dump.7z". A dot in first place is kept, so that ".7z" does not become
    // an empty name.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot != 0)
    {
        name.resize(dot);
    }
    return name;
}

} // namespace

void LibarchiveReadDeleter::operator()(archive* handle) const noexcept
{
    archive_read_free(handle);
}

// Gives the volumes in reading order, beginning with the path itself, which is taken for the first
// volume whatever its number. The search counts upwards and stops at the first missing file, so
// volumes after a gap are not found. A name that fits neither pattern gives just the path.
std::vector<std::string> FindVolumes(const std::string& path)
{
    std::vector<std::string> volumes{path};
    if (EndsWithNoCase(path, ".001"))
    {
        // The dot stays in the base: "set.7z.001" leaves "set.7z.", to which "002", "003" and so
        // on are added.
        const std::string base = path.substr(0, path.size() - 3);
        for (unsigned n = 2; n <= 999; ++n)
        {
            char number[8];
            std::snprintf(number, sizeof number, "%03u", n);
            std::string next = base + number;
            if (!FileExists(next))
            {
                break;
            }
            volumes.push_back(std::move(next));
        }
        return volumes;
    }
    if (!EndsWithNoCase(path, ".rar"))
    {
        return volumes;
    }
    // "name.partNN.rar": the digits before ".rar", after ".part".
    const std::size_t digitsEnd = path.size() - 4;
    // Worked on "name.part02.rar", 15 characters long: digitsEnd is 11, the walk back stops at 9,
    // and width is 2. The text before position 9 is "name.part", which passes the test for
    // ".part".
    std::size_t digitsStart = digitsEnd;
    while (digitsStart > 0 && path[digitsStart - 1] >= '0' && path[digitsStart - 1] <= '9')
    {
        --digitsStart;
    }
    const std::size_t width = digitsEnd - digitsStart;
    // The bound of six digits keeps the number within range of strtoul and of the small buffer
    // below.
    if (width == 0 || width > 6 || !EndsWithNoCase(path.substr(0, digitsStart), ".part"))
    {
        return volumes;
    }
    const unsigned long first = std::strtoul(path.substr(digitsStart, width).c_str(), nullptr, 10);
    // Numbers are padded to the width found in the first name, so "part01" is followed by
    // "part02". The width is a minimum: after "part99" comes "part100". At most 9999 further
    // volumes are looked for.
    for (unsigned long n = first + 1; n < first + 10000; ++n)
    {
        char number[16];
        std::snprintf(number, sizeof number, "%0*lu", static_cast<int>(width), n);
        std::string next = path.substr(0, digitsStart) + number + path.substr(digitsEnd);
        if (!FileExists(next))
        {
            break;
        }
        volumes.push_back(std::move(next));
    }
    return volumes;
}

LibarchiveStream::LibarchiveStream(ArchiveKind kind) : ArchiveStream(kind, true) {}

LibarchiveStream::~LibarchiveStream() = default;

// Gives a new reader standing before the first header, or null after a failure. Just the format of
// this stream's kind is enabled, so libarchive cannot take the file for an archive of another
// type.
LibarchiveReadPtr LibarchiveStream::OpenReader() const
{
    LibarchiveReadPtr reader(archive_read_new());
    if (!reader)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(s_blockSize));
        return nullptr;
    }
    const int support = Kind() == ArchiveKind::SevenZip
                            ? archive_read_support_format_7zip(reader.get())
                            : archive_read_support_format_rar5(reader.get());
    if (support != ARCHIVE_OK)
    {
        return nullptr;
    }
    std::vector<const char*> names;
    names.reserve(m_volumes.size() + 1);
    for (const std::string& volume : m_volumes)
    {
        names.push_back(volume.c_str());
    }
    // archive_read_open_filenames takes no count; the null pointer ends its list. The volumes are
    // then read as one continuous input.
    names.push_back(nullptr);
    errno = 0;
    if (archive_read_open_filenames(reader.get(), names.data(), s_blockSize) != ARCHIVE_OK)
    {
        LogLine(kLogDetail, "Arch: %s: %s", m_volumes.front().c_str(),
                archive_error_string(reader.get()) ? archive_error_string(reader.get()) : "?");
        return nullptr;
    }
    return reader;
}

// Returns true only when at least one member can be handed out. Everything remembered of an
// earlier archive is dropped first, so one object can serve several files in turn.
bool LibarchiveStream::Open(const char* path)
{
    m_volumes.assign(1, path);
    m_entries.clear();
    m_members.clear();
    m_next = 0;
    m_current = nullptr;
    m_reader.reset();
    m_fromDirectory = false;
    memberName = "";

    InputFile file;
    if (!file.Open(path))
    {
        return false;
    }
    ArchiveDirectory directory =
        Kind() == ArchiveKind::SevenZip ? ReadSevenZipDirectory(file) : ReadRar5Directory(file);
    file.Close();
    // Volume numbers count from 0, so the log adds one: number 1 is shown as volume 2. Refusing
    // later volumes keeps the members of a set from being listed once for each of its files.
    if (directory.multiVolume && directory.volumeNumber > 0)
    {
        // A later volume of a set: its members belong to the set, which is read from its first
        // volume.
        LogLine(
            kLogDetail, "Arch: %s is volume %u of a volume set", path,
            static_cast<unsigned>(std::min<std::uint64_t>(directory.volumeNumber + 1, UINT_MAX)));
        return false;
    }
    if (directory.multiVolume || EndsWithNoCase(m_volumes.front(), ".001"))
    {
        m_volumes = FindVolumes(path);
    }
    // The directory is taken as the full list only for a single volume; the directory of a set's
    // first file cannot speak for the members in the others.
    if (directory.result == DirectoryResult::Ok && m_volumes.size() == 1)
    {
        m_entries = std::move(directory.entries);
        m_fromDirectory = true;
        const std::string unnamed = UnnamedMemberName(m_volumes.front());
        // libarchive decodes a 7z archive's encoded headers before any member, and the data of
        // every member before the one read are decoded on the way (see PositionAt): reading a
        // member needs the largest decoder memory of all of them.
        std::uint64_t onTheWay = directory.headerDecoderMemory;
        // The running maximum follows archive order. With 8 MiB for the header and members needing
        // 16, 64 and 1 MiB, the values become 16, 64 and 64: the third member is charged for the
        // second, which must be decoded to reach it.
        for (DirectoryEntry& e : m_entries)
        {
            if (e.name.empty())
            {
                e.name = unnamed;
            }
            if (Kind() == ArchiveKind::SevenZip)
            {
                onTheWay = std::max(onTheWay, e.decoderMemory);
                e.decoderMemory = onTheWay;
            }
        }
    }
    else
    {
        if (directory.result != DirectoryResult::Ok)
        {
            LogLine(kLogDetail, "Arch: %s: %s", path, directory.reason.c_str());
        }
        // Only what the directory reader leaves alone goes to libarchive: damaged headers are
        // refused here, since libarchive's own checks of them are weaker (some make it abort).
        const bool listable = directory.result == DirectoryResult::Unsupported ||
                              (directory.result == DirectoryResult::Ok && m_volumes.size() > 1) ||
                              (Kind() == ArchiveKind::SevenZip && m_volumes.size() > 1);
        // This must come before ListThroughLibarchive, since reading the first header already
        // makes libarchive decode the archive's header, with the memory that takes.
        if (listable && directory.headerDecoderMemory > kLibarchiveDecoderMemoryLimit)
        {
            LogLine(kLogFailure, "Arch: %s needs %llu MiB to decode its header", path,
                    static_cast<unsigned long long>(directory.headerDecoderMemory >> 20));
            return false;
        }
        if (!listable || !ListThroughLibarchive())
        {
            LogLine(kLogFailure, "Arch: %s cannot be listed (%s)", path,
                    directory.result == DirectoryResult::Encrypted ? "encrypted"
                                                                   : directory.reason.c_str());
            return false;
        }
    }
    BuildMembers();
    return !m_members.empty();
}

// Appends one record for each header libarchive gives. m_fromDirectory stays false on this path,
// so NextMember never marks such members as having a valid directory, and their contents have to
// be read.
bool LibarchiveStream::ListThroughLibarchive()
{
    LibarchiveReadPtr reader = OpenReader();
    if (!reader)
    {
        return false;
    }
    const std::string unnamed = UnnamedMemberName(m_volumes.front());
    bool listed = true;
    while (true)
    {
        archive_entry* entry = nullptr;
        const int result = NextHeader(reader.get(), &entry);
        if (result == ARCHIVE_EOF)
        {
            break;
        }
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN)
        {
            const char* why = archive_error_string(reader.get());
            LogLine(kLogDetail, "Arch: %s: %s", m_volumes.front().c_str(), why ? why : "?");
            // An error after some entries keeps those already listed; an error on the very first
            // header makes the listing fail.
            listed = !m_entries.empty();
            break;
        }
        DirectoryEntry record;
        const char* name = archive_entry_pathname_utf8(entry);
        // The UTF-8 form is null when the stored name cannot be converted; the name is then taken
        // in the form the plain call gives.
        if (name == nullptr)
        {
            name = archive_entry_pathname(entry);
        }
        record.name = name != nullptr && *name != '\0' ? name : unnamed;
        record.size = archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0
                          ? static_cast<std::uint64_t>(archive_entry_size(entry))
                          : 0;
        record.encrypted = archive_entry_is_data_encrypted(entry) != 0;
        const char* hardlink = archive_entry_hardlink_utf8(entry);
        if (hardlink == nullptr)
        {
            hardlink = archive_entry_hardlink(entry);
        }
        switch (archive_entry_filetype(entry))
        {
        case AE_IFREG:
        case 0: // no attributes stored
            // A hard link carries no data of its own, so it becomes a Copy, which BuildMembers
            // ties to the entry holding the data.
            record.type = hardlink != nullptr ? DirectoryEntryType::Copy : DirectoryEntryType::File;
            break;
        case AE_IFDIR:
            record.type = DirectoryEntryType::Folder;
            break;
        default:
            record.type = hardlink != nullptr ? DirectoryEntryType::Copy : DirectoryEntryType::Link;
            break;
        }
        if (hardlink != nullptr)
        {
            record.linkTarget = hardlink;
        }
        // Folders and links are stored too, though they never become members: PositionAt finds an
        // entry by counting headers, and leaving one out would shift each index after it.
        m_entries.push_back(std::move(record));
    }
    return listed;
}

// Makes one member of each file and of each copy whose target is found, pairing the entry that
// gives the name with the entry that gives the data. For a plain file both indexes are the same.
void LibarchiveStream::BuildMembers()
{
    m_members.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i)
    {
        const DirectoryEntry& e = m_entries[i];
        if (e.type == DirectoryEntryType::File)
        {
            m_members.push_back({i, i});
            continue;
        }
        if (e.type != DirectoryEntryType::Copy)
        {
            continue;
        }
        // The latest earlier file of the target's name.
        std::size_t target = i;
        // The search runs from i - 1 down to 0. With entries "a", "b", "a" and then a copy of "a",
        // the target is index 2, not 0. A target equal to i means that nothing was found.
        for (std::size_t j = i; j-- > 0;)
        {
            if (m_entries[j].type == DirectoryEntryType::File && m_entries[j].name == e.linkTarget)
            {
                target = j;
                break;
            }
        }
        if (target == i)
        {
            LogLine(kLogDetail, "Arch: %s: the link %s refers to no earlier member",
                    m_volumes.front().c_str(), e.name.c_str());
            continue;
        }
        m_members.push_back({i, target});
    }
}

// Steps to the next member and fills the public fields without decoding anything. The name points
// into m_entries, so it holds only until the next Open. After the last member m_current is null,
// which makes ReadMember return 0.
bool LibarchiveStream::NextMember()
{
    m_current = nullptr;
    while (m_next < m_members.size())
    {
        const Member& member = m_members[m_next++];
        const DirectoryEntry& e = m_entries[member.entry];
        const DirectoryEntry& data = m_entries[member.dataEntry];
        // A copy takes its size, CRC32 and encryption state from the data entry; only the name is
        // its own.
        const std::uint64_t size = member.entry == member.dataEntry ? e.size : data.size;
        m_current = &member;
        memberName = e.name.c_str();
        memberSize = size;
        memberCrc = data.hasCrc ? data.crc : 0;
        directoryValid = m_fromDirectory && data.hasCrc && !data.encrypted;
        return true;
    }
    memberName = "";
    return false;
}

// Leaves the reader at the start of the data of entry `index`. A reader at entry 2 asked for 5
// reads headers 3, 4 and 5; asked for 1, it is opened anew and counts from 0. Reading members in
// order thus takes one pass, while a copy that refers back costs a reopening.
bool LibarchiveStream::PositionAt(std::size_t index)
{
    if (m_reader && m_readerEntry != nullptr && m_readerIndex == index && m_readerAtData)
    {
        return true;
    }
    // An equal index also gets here when the entry's data have been touched already, since
    // libarchive cannot return to their start.
    if (!m_reader || m_readerEntry == nullptr || m_readerIndex >= index)
    {
        m_reader = OpenReader();
        m_readerEntry = nullptr;
        if (!m_reader)
        {
            return false;
        }
    }
    while (m_readerEntry == nullptr || m_readerIndex < index)
    {
        // libarchive 3.6 loses its place when it skips a member of a solid 7z block itself
        // ("Truncated 7-Zip file body"): the data of a 7z member passed over are decoded here.
        if (m_readerEntry != nullptr && m_readerAtData && Kind() == ArchiveKind::SevenZip &&
            !DrainData())
        {
            m_reader.reset();
            m_readerEntry = nullptr;
            return false;
        }
        archive_entry* entry = nullptr;
        const int result = NextHeader(m_reader.get(), &entry);
        if (result != ARCHIVE_OK && result != ARCHIVE_WARN)
        {
            const char* why = archive_error_string(m_reader.get());
            LogLine(kLogDetail, "Arch: %s: %s", m_volumes.front().c_str(),
                    result == ARCHIVE_EOF ? "fewer entries than listed" : (why ? why : "?"));
            m_reader.reset();
            m_readerEntry = nullptr;
            return false;
        }
        m_readerIndex = m_readerEntry == nullptr ? 0 : m_readerIndex + 1;
        m_readerEntry = entry;
        m_readerAtData = true;
    }
    // The directory and libarchive must agree on the entry, else the data belong to another.
    const DirectoryEntry& e = m_entries[index];
    // An entry for which libarchive states no size takes the listed one and so passes the
    // comparison; ReadData still checks the real length.
    const std::uint64_t size = archive_entry_size_is_set(m_readerEntry)
                                   ? static_cast<std::uint64_t>(archive_entry_size(m_readerEntry))
                                   : e.size;
    // Entries without attributes have no file type (0).
    const auto type = archive_entry_filetype(m_readerEntry);
    if ((type != AE_IFREG && type != 0) || size != e.size)
    {
        LogLine(kLogDetail, "Arch: %s: entry %u is not what the directory says",
                m_volumes.front().c_str(), static_cast<unsigned>(index));
        return false;
    }
    return true;
}

// Decodes the rest of the current entry and throws it away, returning false when the data cannot
// be decoded.
bool LibarchiveStream::DrainData()
{
    m_readerAtData = false;
    unsigned char scratch[16384];
    while (true)
    {
        errno = 0;
        const la_ssize_t got = archive_read_data(m_reader.get(), scratch, sizeof scratch);
        if (got == 0)
        {
            return true;
        }
        if (got < 0)
        {
            const char* why = archive_error_string(m_reader.get());
            LogLine(kLogDetail, "Arch: %s: %s", m_volumes.front().c_str(), why ? why : "?");
            return false;
        }
    }
}

// Succeeds only when the entry gives exactly `size` bytes. On failure the buffer may already hold
// part of the data.
bool LibarchiveStream::ReadData(void* buffer, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    // Cleared before the first read, so that an entry read in part is never taken for an untouched
    // one by PositionAt.
    m_readerAtData = false;
    ReadProgress progress(size);
    while (done < size)
    {
        errno = 0;
        const std::size_t want = std::min<std::size_t>(size - done, ReadProgress::Piece());
        const la_ssize_t got = archive_read_data(m_reader.get(), out + done, want);
        if (got <= 0)
        {
            const char* why = archive_error_string(m_reader.get());
            LogLine(kLogDetail, "Arch: %s: %s", m_volumes.front().c_str(),
                    got == 0 ? "member data end early" : (why ? why : "?"));
            // After a decoding error the reader is dropped and the next read starts with a new
            // one. Data that merely end early leave it usable for later entries.
            if (got < 0)
            {
                m_reader.reset();
                m_readerEntry = nullptr;
            }
            return false;
        }
        done += static_cast<std::size_t>(got);
        progress.Reached(done);
    }
    // Nothing may follow the stated size, and the decoder must end cleanly (libarchive checks
    // the RAR 5 checksums there).
    unsigned char extra[1];
    errno = 0;
    const la_ssize_t more = archive_read_data(m_reader.get(), extra, sizeof extra);
    if (more != 0)
    {
        const char* why = archive_error_string(m_reader.get());
        LogLine(kLogDetail, "Arch: %s: %s", m_volumes.front().c_str(),
                more > 0 ? "member data longer than stated" : (why ? why : "?"));
        m_reader.reset();
        m_readerEntry = nullptr;
        return false;
    }
    return true;
}

// Returns the member's full size or 0, never a partial count; an empty member gives 0 as well. The
// refusals that need no decoding come first, so the memory limit is checked before libarchive
// allocates for the data.
std::size_t LibarchiveStream::ReadMember(void* buffer, std::size_t capacity)
{
    if (m_current == nullptr || buffer == nullptr || capacity < memberSize)
    {
        return 0;
    }
    const DirectoryEntry& e = m_entries[m_current->entry];
    const DirectoryEntry& data = m_entries[m_current->dataEntry];
    if (data.encrypted)
    {
        LogLine(kLogFailure, "Arch: %s in %s is encrypted", e.name.c_str(),
                m_volumes.front().c_str());
        return 0;
    }
    if (data.dataDamaged)
    {
        LogLine(kLogFailure, "Arch: %s in %s is damaged", e.name.c_str(),
                m_volumes.front().c_str());
        return 0;
    }
    if (data.decoderMemory > kLibarchiveDecoderMemoryLimit)
    {
        LogLine(kLogFailure, "Arch: %s in %s needs %llu MiB to decode", e.name.c_str(),
                m_volumes.front().c_str(),
                static_cast<unsigned long long>(data.decoderMemory >> 20));
        return 0;
    }
    if (!PositionAt(m_current->dataEntry) || !ReadData(buffer, memberSize))
    {
        LogLine(kLogFailure, "Arch: %s in %s cannot be read", e.name.c_str(),
                m_volumes.front().c_str());
        return 0;
    }
    // The comparison is made on the decoded bytes, so data that decode without an error but differ
    // from what was stored are still refused.
    if (data.hasCrc && Crc32Update(buffer, static_cast<std::size_t>(memberSize), 0) != data.crc)
    {
        LogLine(kLogFailure, "Arch: %s in %s does not have its stored CRC32", e.name.c_str(),
                m_volumes.front().c_str());
        return 0;
    }
    return static_cast<std::size_t>(memberSize);
}

// Ends the handing out of members and frees the reader. NextMember and Rewind return false from
// here until another Open.
void LibarchiveStream::CloseMembers()
{
    m_current = nullptr;
    m_members.clear();
    m_next = 0;
    memberName = "";
    m_reader.reset();
    m_readerEntry = nullptr;
}

// Starts again at the first member without listing anew. The reader is left where it stands, as
// PositionAt reopens it when an earlier entry is wanted.
bool LibarchiveStream::Rewind()
{
    m_current = nullptr;
    m_next = 0;
    return !m_members.empty();
}
