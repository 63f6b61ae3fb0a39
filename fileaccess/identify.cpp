#include "fileaccess/identify.h"

#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "fileaccess/file_content.h"
#include "fileaccess/md5.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace
{

// Digests are taken piece by piece over the range, so that each piece is still in the cache
// when MD5 reads it after CRC32 did.
constexpr std::size_t s_hashPiece = std::size_t(256) << 10;

std::uint32_t HashRange(const std::uint8_t* data, std::size_t length, std::uint8_t* md5Out)
{
    if (md5Out == nullptr)
    {
        return Crc32Update(data, length, 0);
    }
    std::uint32_t crc = 0;
    Md5 md5;
    for (std::size_t at = 0; at < length; at += s_hashPiece)
    {
        const std::size_t n = std::min(s_hashPiece, length - at);
        crc = Crc32Update(data + at, n, crc);
        md5.Append(data + at, n);
    }
    md5.Finish(md5Out);
    return crc;
}

// Members above this size are not held in memory: they are checksummed piece by piece as they
// stand (no header is skipped and nothing is normalised: the layouts that normalisation knows
// are those of cartridge and floppy images, far smaller than this).
constexpr std::uint64_t s_wholeReadLimit = std::uint64_t(1) << 30;

// Checksums the current member of `stream` piece by piece into `record`; false when it could
// not be read whole.
bool HashInPieces(ArchiveStream& stream, bool md5, DbFile& record)
{
    std::uint32_t crc = 0;
    Md5 digest;
    bool first = true;
    const bool whole = stream.ReadMemberPieces(
        [&](const unsigned char* data, std::size_t size)
        {
            if (first && size != 0)
            {
                record.bAttr = data[0];
                first = false;
            }
            for (std::size_t at = 0; at < size; at += s_hashPiece)
            {
                const std::size_t n = std::min(s_hashPiece, size - at);
                crc = Crc32Update(data + at, n, crc);
                if (md5)
                {
                    digest.Append(data + at, n);
                }
            }
            return true;
        });
    if (md5)
    {
        digest.Finish(record.md5);
    }
    record.crc = crc;
    record.size = stream.memberSize;
    record.nRange = stream.memberSize;
    return whole;
}

bool IsOwnFile(const char* name)
{
    static constexpr char s_own[] = "karvo";
    for (std::size_t i = 0; i < 5; ++i)
    {
        const char c = name[i];
        const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        if (lower != s_own[i])
        {
            return false;
        }
    }
    return name[5] == '.' || name[5] == '\0';
}

} // namespace

bool Identification::Add(const DbFile& record, const char* name)
{
    DbFile added = record;
    added.pszName = nullptr;
    const std::size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    if (nameLength != 0)
    {
        std::unique_ptr<char[]> copy(new (std::nothrow) char[nameLength + 1]);
        if (!copy)
        {
            ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(nameLength + 1));
            return false;
        }
        std::memcpy(copy.get(), name, nameLength + 1);
        added.pszName = copy.get();
        m_names.push_back(std::move(copy));
    }
    m_records.back() = added;
    m_records.push_back(DbFile{});
    return true;
}

namespace
{

// Makes `record` a damaged member's: it matches no file of any database (size 0 with a CRC that
// no empty file has, no MD5).
void MarkDamaged(DbFile& record, std::uint32_t computedCrc)
{
    record.crc = computedCrc != 0 && computedCrc != 0xFFFFFFFFu ? computedCrc : 1;
    record.size = 0;
    record.nRange = 0;
    std::memset(record.md5, 0, sizeof record.md5);
}

enum class Members
{
    None,       // the stream gave no member
    AllDamaged, // every member it gave was damaged
    Identified,
};

// Identifies the members of `stream` into `found`.
Members IdentifyMembers(ArchiveStream& stream, FileContent& content, const IdentifyOptions& options,
                        Identification& found)
{
    const bool trustDirectory = !options.readContents && content.Format() == ContentFormat::Raw;
    const auto type = static_cast<NormalisationType>(options.normalisationType);
    bool anyMember = false;
    bool anySound = false;
    while (stream.NextMember())
    {
        anyMember = true;
        if (stream.memberSize == 0 || !content.Accepts(stream.memberName))
        {
            continue;
        }
        DbFile record{};
        const bool useDirectory = trustDirectory && stream.directoryValid;
        // A gzip member taken by its trailer is inflated once to see that the trailer is true.
        std::uint32_t computed = 0;
        bool damaged = !stream.CheckMember(useDirectory, computed);
        if (!damaged && useDirectory)
        {
            record.crc = stream.memberCrc;
            record.size = stream.memberSize;
        }
        else if (!damaged && options.memoryLimit != 0 && stream.memberSize > options.memoryLimit &&
                 stream.Kind() != ArchiveKind::Plain && stream.Kind() != ArchiveKind::Zip)
        {
            LogLine(kLogFailure,
                    "Wrn: %s: member %s of %llu bytes is larger than the memory limit of %u "
                    "bytes and is not read",
                    stream.Path().c_str(), stream.memberName,
                    static_cast<unsigned long long>(stream.memberSize), options.memoryLimit);
            MarkDamaged(record, 0);
            anySound = true; // not damaged, only not read
            if (!found.Add(record, stream.memberName))
            {
                break;
            }
            continue;
        }
        else if (!damaged &&
                 (stream.memberSize > s_wholeReadLimit ||
                  (options.memoryLimit != 0 && stream.memberSize > options.memoryLimit)))
        {
            // Plain files and zip members are read in pieces, never held whole.
            const bool read = HashInPieces(stream, options.md5, record);
            computed = record.crc;
            damaged = !read || (stream.directoryValid && computed != stream.memberCrc);
        }
        else if (!damaged)
        {
            std::uint8_t* data = content.ReAllocate(stream.memberSize);
            if (data != nullptr && stream.Kind() != ArchiveKind::Plain)
            {
                // A failed read leaves its partial output over zeros, never what an earlier
                // member left in the buffer.
                std::memset(data, 0, stream.memberSize);
            }
            const std::size_t got =
                data != nullptr ? stream.ReadMember(data, stream.memberSize) : 0;
            const bool read = data != nullptr && got == stream.memberSize;
            if (data != nullptr && got < stream.memberSize && stream.Kind() == ArchiveKind::Plain)
            {
                // A plain read tells how far it came: the rest is zeros, not what the buffer
                // held before (the result never depends on what was read earlier).
                std::memset(data + got, 0, stream.memberSize - got);
            }
            if (data != nullptr)
            {
                computed = Crc32Update(data, stream.memberSize, 0);
            }
            // What was read must be what the archive says it stored.
            damaged = !read || (stream.directoryValid && computed != stream.memberCrc);
            if (!damaged)
            {
                std::size_t size = 0;
                content.SetRange(size);
                if (options.compatibility != 0)
                {
                    content.Normalise(options.compatibility, type);
                }
                record.crc = HashRange(content.RangeStart(), content.RangeLength(),
                                       options.md5 ? record.md5 : nullptr);
                record.bAttr = content.ContentSize() != 0 ? content.Data()[0] : 0;
                record.size = size;
                // Matching also accepts the length of what was checksummed.
                record.nRange = content.RangeLength();
                if (record.size == 0)
                {
                    record.size = stream.memberSize;
                }
            }
        }
        if (damaged)
        {
            if (stream.directoryValid)
            {
                LogLine(kLogFailure, "Wrn: damaged member %s of %s: stored CRC %08X, computed %08X",
                        stream.memberName, stream.Path().c_str(), stream.memberCrc, computed);
            }
            else
            {
                LogLine(kLogFailure, "Wrn: damaged member %s of %s: it cannot be read whole",
                        stream.memberName, stream.Path().c_str());
            }
            MarkDamaged(record, computed);
        }
        anySound = anySound || !damaged;
        if (!found.Add(record, stream.memberName))
        {
            break;
        }
    }
    if (!anyMember)
        return Members::None;
    return anySound ? Members::Identified : Members::AllDamaged;
}

} // namespace

Identification IdentifyFile(FileContent& content, const std::string& path,
                            const IdentifyOptions& options)
{
    Identification found;
    const std::size_t slash = path.rfind('/');
    if (IsOwnFile(path.c_str() + (slash == std::string::npos ? 0 : slash + 1)))
    {
        return found;
    }
    std::unique_ptr<ArchiveStream> stream = OpenArchive(path.c_str(), options.compatibility);
    const Members members =
        stream ? IdentifyMembers(*stream, content, options, found) : Members::None;
    if (stream && ((members == Members::None && stream->Kind() != ArchiveKind::Plain) ||
                   (members == Members::AllDamaged && stream->Kind() == ArchiveKind::Gzip)))
    {
        // It looks like an archive but gives no member, or a gzip file whose one member does
        // not inflate to what its trailer says (a damaged archive, or bytes that begin with a
        // signature by chance): it is identified as the file it is.
        LogLine(kLogDetail, "Wrn: %s is no readable archive; identified as a plain file",
                path.c_str());
        found = Identification();
        stream = OpenPlainFile(path.c_str());
        if (stream)
        {
            static_cast<void>(IdentifyMembers(*stream, content, options, found));
        }
    }
    return found;
}

bool IsProgramFile(const char* fileName)
{
    return fileName != nullptr && IsOwnFile(fileName);
}
