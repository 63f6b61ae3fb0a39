#include "engine/scan_cache.h"

#include "fileaccess/byte_cursor.h"
#include "fileaccess/crc32.h"
#include "platform/file_ops.h"
#include "platform/temp_file.h"
#include "platform/version.h"
#include "platform/walk.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

constexpr char kMagic[8] = {'K', 'R', 'V', 'S', 'C', 'A', 'N', '\x1A'};
constexpr std::uint32_t kFormatVersion = 1;
constexpr std::size_t kHeaderBytes = 32;

// Bounds of the reader; the writer never goes past them.
constexpr std::uint32_t kMaxPathBytes = 1u << 16;
constexpr std::uint32_t kMaxProgramBytes = 64;
constexpr std::size_t kMaxLists = 255;
constexpr std::size_t kMaxNameBytes = 0xFFFF;
// The smallest member: flags, CRC, size, range, attribute and presence bytes.
constexpr std::size_t kMinMemberBytes = 1 + 4 + 8 + 8 + 1 + 1;
// The largest file the reader takes.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 32;

constexpr std::uint8_t kReadContents = 1;
constexpr std::uint8_t kReadMd5 = 2;
constexpr std::uint8_t kMemberNamed = 1;

// The program version and the identification revision: a cache written by another program or
// revision is not used.
std::string ProgramText()
{
    return std::string(KarvoVersion()) + " identification " +
           std::to_string(kIdentificationRevision);
}

class Writer
{
public:
    explicit Writer(std::string& out) : m_out(out) {}
    void Byte(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v)
    {
        Byte(static_cast<std::uint8_t>(v));
        Byte(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U64(std::uint64_t v)
    {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Bytes(const void* data, std::size_t n) { m_out.append(static_cast<const char*>(data), n); }

private:
    std::string& m_out;
};

void WriteRecord(Writer& w, const std::string& path, const ScanRecord& record)
{
    w.U32(static_cast<std::uint32_t>(path.size()));
    w.Bytes(path.data(), path.size());
    w.U64(record.stamp.device);
    w.U64(record.stamp.inode);
    w.U64(record.stamp.size);
    w.U64(static_cast<std::uint64_t>(record.stamp.modifiedNs));
    w.U64(static_cast<std::uint64_t>(record.stamp.changedNs));
    const std::size_t lists = std::min(record.lists.size(), kMaxLists);
    w.Byte(static_cast<std::uint8_t>(lists));
    for (std::size_t l = 0; l < lists; ++l)
    {
        const ScanList& list = record.lists[l];
        w.U32(static_cast<std::uint32_t>(list.reading.image));
        w.U32(static_cast<std::uint32_t>(list.reading.compatibility));
        w.U32(static_cast<std::uint32_t>(list.reading.normalisationType));
        w.Byte(static_cast<std::uint8_t>((list.reading.readContents ? kReadContents : 0) |
                                         (list.reading.md5 ? kReadMd5 : 0)));
        w.U32(static_cast<std::uint32_t>(list.members.size()));
        for (const ScanMember& m : list.members)
        {
            w.Byte(m.named ? kMemberNamed : 0);
            if (m.named)
            {
                w.U16(static_cast<std::uint16_t>(m.name.size()));
                w.Bytes(m.name.data(), m.name.size());
            }
            w.U32(m.crc);
            w.U64(m.size);
            w.U64(m.nRange);
            w.Byte(m.attr);
            w.Byte(m.have);
            if (list.reading.md5)
                w.Bytes(m.md5, sizeof m.md5);
        }
    }
}

// Whether the record can be written so that the reader takes it back as it is.
bool Writable(const std::string& path, const ScanRecord& record)
{
    if (path.empty() || path.size() > kMaxPathBytes || path[0] != '/' ||
        path.find('\0') != std::string::npos || record.lists.empty())
        return false;
    for (const ScanList& list : record.lists)
    {
        if (list.members.empty() || list.members.back().crc != 0 || list.members.back().named)
            return false;
        for (std::size_t i = 0; i < list.members.size(); ++i)
        {
            const ScanMember& m = list.members[i];
            if ((i + 1 < list.members.size() && m.crc == 0) || m.name.size() > kMaxNameBytes ||
                m.name.find('\0') != std::string::npos || (!m.named && !m.name.empty()))
                return false;
        }
    }
    return true;
}

bool ReadList(ByteCursor& in, ScanList& list)
{
    ScanReading& r = list.reading;
    r.image = static_cast<std::int32_t>(in.U32());
    r.compatibility = static_cast<std::int32_t>(in.U32());
    r.normalisationType = static_cast<std::int32_t>(in.U32());
    const std::uint8_t flags = in.Byte();
    if ((flags & ~(kReadContents | kReadMd5)) != 0)
        return false;
    r.readContents = (flags & kReadContents) != 0;
    r.md5 = (flags & kReadMd5) != 0;
    const std::uint32_t count = in.U32();
    if (!in.Ok() || count == 0 || count > in.Left() / kMinMemberBytes)
        return false;
    list.members.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        ScanMember& m = list.members[i];
        const std::uint8_t memberFlags = in.Byte();
        if ((memberFlags & ~kMemberNamed) != 0)
            return false;
        m.named = memberFlags != 0;
        if (m.named)
        {
            const std::uint16_t length = in.U16();
            const std::uint8_t* name = in.Take(length);
            if (name == nullptr || std::memchr(name, 0, length) != nullptr)
                return false;
            m.name.assign(reinterpret_cast<const char*>(name), length);
        }
        m.crc = in.U32();
        m.size = in.U64();
        m.nRange = in.U64();
        m.attr = in.Byte();
        m.have = in.Byte();
        if (r.md5)
        {
            const std::uint8_t* digest = in.Take(sizeof m.md5);
            if (digest == nullptr)
                return false;
            std::memcpy(m.md5, digest, sizeof m.md5);
        }
        // Every record but the last has a CRC; the last is the ending record.
        const bool last = i + 1 == count;
        if (!in.Ok() || (last ? (m.crc != 0 || m.named) : m.crc == 0))
            return false;
    }
    return true;
}

bool ReadBody(ByteCursor& in, std::uint32_t count, ScanRecords& records)
{
    // Room for the records the header announces, as many as the body can hold (a path of one
    // byte, its stamp, one list of one member).
    constexpr std::size_t kMinRecordBytes = 4 + 1 + 5 * 8 + 1 + 3 * 4 + 1 + 4 + kMinMemberBytes;
    records.reserve(std::min<std::size_t>(count, in.Left() / kMinRecordBytes));
    std::string previous;
    for (std::uint32_t n = 0; n < count; ++n)
    {
        const std::uint32_t length = in.U32();
        if (!in.Ok() || length == 0 || length > kMaxPathBytes)
            return false;
        const std::uint8_t* bytes = in.Take(length);
        if (bytes == nullptr || bytes[0] != '/' || std::memchr(bytes, 0, length) != nullptr)
            return false;
        std::string path(reinterpret_cast<const char*>(bytes), length);
        // Sorted and unique, as the writer puts them.
        if (n != 0 && !(previous < path))
            return false;
        ScanRecord record;
        record.stamp.device = in.U64();
        record.stamp.inode = in.U64();
        record.stamp.size = in.U64();
        record.stamp.modifiedNs = static_cast<std::int64_t>(in.U64());
        record.stamp.changedNs = static_cast<std::int64_t>(in.U64());
        const std::uint8_t lists = in.Byte();
        if (!in.Ok() || lists == 0)
            return false;
        record.lists.resize(lists);
        for (std::uint8_t l = 0; l < lists; ++l)
        {
            if (!ReadList(in, record.lists[l]))
                return false;
            for (std::uint8_t k = 0; k < l; ++k)
                if (record.lists[k].reading == record.lists[l].reading)
                    return false;
        }
        previous = path;
        records.emplace(std::move(path), std::move(record));
    }
    return in.Ok() && in.Left() == 0;
}

} // namespace

ScanReading ScanReading::Of(std::int32_t image, const IdentifyOptions& options)
{
    ScanReading r;
    r.image = image;
    r.compatibility = options.compatibility;
    r.normalisationType = options.normalisationType;
    r.readContents = options.readContents;
    r.md5 = options.md5;
    return r;
}

bool ScanReading::Answers(const ScanReading& wanted) const
{
    return image == wanted.image && compatibility == wanted.compatibility &&
           normalisationType == wanted.normalisationType && readContents == wanted.readContents &&
           (md5 || !wanted.md5);
}

const char* ScanFileFaultText(ScanFileFault fault)
{
    switch (fault)
    {
    case ScanFileFault::None:
        return "valid";
    case ScanFileFault::Truncated:
        return "truncated";
    case ScanFileFault::Foreign:
        return "not a scan cache";
    case ScanFileFault::Version:
        return "another format version";
    case ScanFileFault::Program:
        return "written by another program version or identification revision";
    case ScanFileFault::Checksum:
        return "damaged (checksum)";
    case ScanFileFault::Body:
        return "damaged (records)";
    }
    return "damaged";
}

ScanFileFault ParseScanCache(std::string_view bytes, ScanRecords& records)
{
    records.clear();
    if (bytes.size() < sizeof kMagic)
        return bytes == std::string_view(kMagic, bytes.size()) ? ScanFileFault::Truncated
                                                               : ScanFileFault::Foreign;
    if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return ScanFileFault::Foreign;
    if (bytes.size() < kHeaderBytes)
        return ScanFileFault::Truncated;
    ByteCursor header(reinterpret_cast<const std::uint8_t*>(bytes.data()) + sizeof kMagic,
                      kHeaderBytes - sizeof kMagic);
    const std::uint32_t version = header.U32();
    const std::uint32_t count = header.U32();
    const std::uint64_t bodyLength = header.U64();
    const std::uint32_t crc = header.U32();
    const std::uint32_t programLength = header.U32();
    if (version != kFormatVersion)
        return ScanFileFault::Version;
    const std::size_t rest = bytes.size() - kHeaderBytes;
    if (programLength > kMaxProgramBytes || programLength > rest ||
        bodyLength > rest - programLength)
        return ScanFileFault::Truncated;
    if (bodyLength != rest - programLength)
        return ScanFileFault::Body; // bytes after the body
    const std::string_view program = bytes.substr(kHeaderBytes, programLength);
    if (program != ProgramText())
        return ScanFileFault::Program;
    const std::string_view body = bytes.substr(kHeaderBytes + programLength);
    if (Crc32Update(body.data(), body.size(), 0) != crc)
        return ScanFileFault::Checksum;
    ByteCursor in(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
    if (!ReadBody(in, count, records))
    {
        records.clear();
        return ScanFileFault::Body;
    }
    return ScanFileFault::None;
}

namespace
{
// The bytes of a cache file holding the records `records` point to (paths unique), sorted by
// path; records the reader would not take back are left out.
std::string SerialiseRecords(std::vector<const ScanRecords::value_type*> records)
{
    std::vector<const ScanRecords::value_type*> sorted;
    sorted.reserve(records.size());
    for (const auto* item : records)
        if (Writable(item->first, item->second))
            sorted.push_back(item);
    std::sort(sorted.begin(), sorted.end(),
              [](const auto* a, const auto* b) { return a->first < b->first; });
    std::string body;
    Writer w(body);
    for (const auto* item : sorted)
        WriteRecord(w, item->first, item->second);

    const std::string program = ProgramText();
    const std::size_t programLength = std::min(program.size(), std::size_t(kMaxProgramBytes));
    std::string out;
    out.reserve(kHeaderBytes + programLength + body.size());
    Writer h(out);
    h.Bytes(kMagic, sizeof kMagic);
    h.U32(kFormatVersion);
    h.U32(static_cast<std::uint32_t>(sorted.size()));
    h.U64(body.size());
    h.U32(Crc32Update(body.data(), body.size(), 0));
    h.U32(static_cast<std::uint32_t>(programLength));
    h.Bytes(program.data(), programLength);
    out += body;
    return out;
}
} // namespace

std::string SerialiseScanCache(const ScanRecords& records)
{
    std::vector<const ScanRecords::value_type*> all;
    all.reserve(records.size());
    for (const auto& item : records)
        all.push_back(&item);
    return SerialiseRecords(std::move(all));
}

std::vector<ScanMember> ScanMembersOf(const DbFile* list)
{
    std::vector<ScanMember> members;
    for (std::size_t i = 0;; ++i)
    {
        const DbFile& f = list[i];
        ScanMember m;
        const bool last = f.crc == 0;
        m.named = !last && f.pszName != nullptr;
        if (m.named)
            m.name = f.pszName;
        m.crc = f.crc;
        m.size = f.size;
        m.nRange = f.nRange;
        m.attr = f.bAttr;
        m.have = f.bHave;
        std::memcpy(m.md5, f.md5, sizeof m.md5);
        members.push_back(std::move(m));
        if (last)
            return members;
    }
}

Identification ScanMembersToIdentification(const std::vector<ScanMember>& members, bool md5)
{
    Identification found;
    // The last member is the ending record, which the identification has of its own.
    for (std::size_t i = 0; i + 1 < members.size(); ++i)
    {
        const ScanMember& m = members[i];
        DbFile f{};
        f.crc = m.crc;
        f.size = m.size;
        f.nRange = m.nRange;
        f.bAttr = m.attr;
        f.bHave = m.have;
        if (md5)
            std::memcpy(f.md5, m.md5, sizeof f.md5);
        (void)found.Add(f, m.named ? m.name.c_str() : nullptr);
    }
    return found;
}

bool ScanWalkScope::Covers(std::string_view path) const
{
    if (root.empty() || path.size() <= root.size() || path.substr(0, root.size()) != root)
        return false;
    const std::string_view inside = path.substr(root.size());
    const std::size_t slash = inside.rfind('/');
    if (slash != std::string_view::npos && !recursive)
        return false;
    const std::string name(slash == std::string_view::npos ? inside : inside.substr(slash + 1));
    return MatchesPattern(name.c_str(), pattern);
}

ScanCache::Opened ScanCache::Open(const std::string& path, bool answer)
{
    Opened opened;
    m_path = path;
    m_answer = answer;
    m_fileValid = false;
    m_loaded.clear();
    std::string bytes;
    const int err = ReadWholeFile(path, bytes, kMaxFileBytes);
    if (err == ENOENT)
        return opened;
    opened.existed = true;
    if (err != 0)
    {
        opened.error = err;
        return opened;
    }
    opened.fault = ParseScanCache(bytes, m_loaded);
    m_fileValid = opened.fault == ScanFileFault::None;
    return opened;
}

const ScanRecord* ScanCache::Known(const std::string& path, const FileStamp& stamp) const
{
    if (!m_answer)
        return nullptr;
    const auto found = m_loaded.find(path);
    return found != m_loaded.end() && found->second.stamp == stamp ? &found->second : nullptr;
}

const ScanList* ScanCache::Find(const std::string& path, const FileStamp& stamp,
                                const ScanReading& reading) const
{
    const ScanRecord* record = Known(path, stamp);
    if (record == nullptr)
        return nullptr;
    // The list of exactly this reading first, else one with MD5 that also answers it.
    const ScanList* best = nullptr;
    for (const ScanList& list : record->lists)
    {
        if (list.reading == reading)
            return &list;
        if (best == nullptr && list.reading.Answers(reading))
            best = &list;
    }
    return best;
}

void ScanCache::Seen(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_seen.insert(path);
    m_forgotten.erase(path);
}

void ScanCache::Keep(const std::string& path, ScanRecord record)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_forgotten.erase(path);
    m_kept[path] = std::move(record);
}

void ScanCache::Forget(const std::string& path)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_kept.erase(path);
    m_seen.erase(path);
    m_forgotten.insert(path);
}

void ScanCache::CountAnswered()
{
    const std::lock_guard<std::mutex> hold(m_lock);
    ++m_answered;
}

unsigned ScanCache::Answered() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_answered;
}

std::size_t ScanCache::KeptCount() const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    return m_kept.size();
}

std::vector<const ScanRecords::value_type*> ScanCache::Merged(const ScanWalkScope* scope,
                                                              bool& asLoaded) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    std::vector<const ScanRecords::value_type*> out;
    out.reserve(m_loaded.size() + m_kept.size());
    for (const auto& item : m_loaded)
    {
        const std::string& path = item.first;
        if (m_forgotten.count(path) != 0 || m_kept.count(path) != 0)
            continue;
        if (scope != nullptr && scope->Covers(path) && m_seen.count(path) == 0)
            continue; // a file the walk would have passed is gone
        out.push_back(&item);
    }
    // The same records as the file holds: none dropped, every one kept the same as read.
    asLoaded = m_fileValid && out.size() + m_kept.size() == m_loaded.size();
    for (const auto& item : m_kept)
    {
        out.push_back(&item);
        if (asLoaded)
        {
            const auto loaded = m_loaded.find(item.first);
            asLoaded = loaded != m_loaded.end() && loaded->second == item.second;
        }
    }
    return out;
}

int ScanCache::Save(const ScanWalkScope* scope)
{
    // Nothing is written when that is what the file already holds.
    bool asLoaded = false;
    const std::vector<const ScanRecords::value_type*> merged = Merged(scope, asLoaded);
    if (asLoaded)
        return 0;
    if (!m_fileValid && merged.empty())
    {
        // Nothing to remember: a missing file stays missing; a damaged one is replaced by an
        // empty cache.
        struct stat info = {};
        if (::lstat(m_path.c_str(), &info) != 0)
            return 0;
    }
    const std::string bytes = SerialiseRecords(merged);
    const std::size_t slash = m_path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    mode_t mode = 0600;
    struct stat old = {};
    if (::stat(m_path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 0777;
    TempFile file;
    if (const int err = file.Create(folder, "scan", mode); err != 0)
        return err;
    std::size_t written = 0;
    while (written < bytes.size())
    {
        const ssize_t n =
            ::write(file.Descriptor(), bytes.data() + written, bytes.size() - written);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    if (const int err = file.Sync(); err != 0)
        return err;
    return file.Replace(m_path);
}
