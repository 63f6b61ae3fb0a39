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

// The identification list: records in member order, then the ending record. The names are
// owned by s_names.
std::vector<DbFile> s_list;
std::vector<std::unique_ptr<char[]>> s_names;
std::string s_path; // reused for every file

const DbFile s_ending{};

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

// Checksums the current member of `stream` piece by piece into `record`.
void HashInPieces(ArchiveStream& stream, bool md5, DbFile& record)
{
    std::uint32_t crc = 0;
    Md5 digest;
    bool first = true;
    // A failed read leaves the checksums of what was read; they then match nothing.
    static_cast<void>(stream.ReadMemberPieces(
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
        }));
    if (md5)
    {
        digest.Finish(record.md5);
    }
    record.crc = crc;
    record.size = stream.memberSize;
    record.nRange = stream.memberSize;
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

void ClearIdentification()
{
    s_list.clear();
    s_names.clear();
}

const DbFile* IdentificationList()
{
    return s_list.empty() ? &s_ending : s_list.data();
}

const DbFile* IdentifyFile(FileContent& content, const char* directory, const char* fileName,
                           const IdentifyOptions& options)
{
    ClearIdentification();
    if (IsOwnFile(fileName))
    {
        s_list.push_back(s_ending);
        return s_list.data();
    }
    s_path.assign(directory ? directory : "");
    s_path.append(fileName);

    std::unique_ptr<ArchiveStream> stream = OpenArchive(s_path.c_str(), options.compatibility);
    if (stream)
    {
        const bool trustDirectory = !options.readContents && content.Format() == ContentFormat::Raw;
        const auto type = static_cast<NormalisationType>(options.normalisationType);
        while (stream->NextMember())
        {
            if (stream->memberSize == 0 || !content.Accepts(stream->memberName))
            {
                continue;
            }
            DbFile record{};
            const std::size_t nameLength = std::strlen(stream->memberName);
            if (nameLength != 0)
            {
                std::unique_ptr<char[]> name(new (std::nothrow) char[nameLength + 1]);
                if (!name)
                {
                    ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(nameLength + 1));
                    break;
                }
                std::memcpy(name.get(), stream->memberName, nameLength + 1);
                record.pszName = name.get();
                s_names.push_back(std::move(name));
            }
            if (trustDirectory && stream->directoryValid)
            {
                record.crc = stream->memberCrc;
                record.size = stream->memberSize;
            }
            else if (stream->memberSize > s_wholeReadLimit)
            {
                HashInPieces(*stream, options.md5, record);
            }
            else
            {
                std::uint8_t* data = content.ReAllocate(stream->memberSize);
                if (data != nullptr)
                {
                    // A member that cannot be read (encrypted, damaged, an unsupported method)
                    // is checksummed as whatever the read left: partial output over zeros,
                    // never what an earlier member left in the buffer, which would give that
                    // member's checksum again.
                    if (stream->Kind() != ArchiveKind::Plain)
                    {
                        std::memset(data, 0, stream->memberSize);
                    }
                    static_cast<void>(stream->ReadMember(data, stream->memberSize));
                }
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
            }
            if (record.size == 0)
            {
                record.size = stream->memberSize;
            }
            s_list.push_back(record);
        }
    }
    s_list.push_back(s_ending);
    return s_list.data();
}
