/*
 * Remembers what files were identified as, keyed by absolute path and stamp, in one binary file,
 * so that an unchanged file need not be read again. Open reads that file whole, checks it and
 * builds a hash index of views into its bytes; the lists of a record are decoded when Record is
 * first asked for them. During the run Seen, Keep and Forget mark the loaded records and collect
 * new ones under one lock. Save merges both, sorted by path, and replaces the file unless the
 * result is what it already holds. ParseScanCache and SerialiseScanCache do the same conversion in
 * one go over a plain map.
 */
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
#include <thread>
#include <unistd.h>

namespace
{

constexpr char kMagic[8] = {'K', 'R', 'V', 'S', 'C', 'A', 'N', '\x1A'};
// To be raised with any change to the layout that WriteRecord writes and IndexBody and ReadList
// read: IndexFile turns down other numbers before it uses the lengths in the header.
constexpr std::uint32_t kFormatVersion = 1;
// Magic 8, version 4, record count 4, body length 8, CRC 4, program text length 4: 32 bytes.
// SerialiseRecords must fill exactly this many.
constexpr std::size_t kHeaderBytes = 32;

// Bounds of the reader; the writer never goes past them.
constexpr std::uint32_t kMaxPathBytes = 1u << 16;
// ProgramText has to fit in this, since IndexFile compares the stored text with the whole of it.
constexpr std::uint32_t kMaxProgramBytes = 64;
// The number of lists is stored in one byte, and IndexBody keeps an array of 255 readings for
// them.
constexpr std::size_t kMaxLists = 255;
// The length of a name is stored in 16 bits.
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

// Appends to a text it does not own, which has to outlive it. Numbers go out byte by byte, so the
// file does not depend on the byte order of the machine.
class Writer
{
public:
    explicit Writer(std::string& out) : m_out(out) {}
    void Byte(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v) { Little(v, 2); }
    void U32(std::uint32_t v) { Little(v, 4); }
    void U64(std::uint64_t v) { Little(v, 8); }
    void Bytes(const void* data, std::size_t n) { m_out.append(static_cast<const char*>(data), n); }

private:
    // The `n` low bytes of `v`, least significant first.
    void Little(std::uint64_t v, std::size_t n)
    {
        char bytes[8];
        // For example U16(0x1234) appends 0x34, then 0x12. `n` is at most 8, the size of the
        // buffer.
        for (std::size_t i = 0; i < n; ++i)
            bytes[i] = static_cast<char>(v >> (8 * i));
        m_out.append(bytes, n);
    }

    std::string& m_out;
};

// The order and widths here must mirror IndexBody (path and stamp) and ReadList (lists). The
// lengths are narrowed without a test, so the record has to have passed Writable first.
void WriteRecord(Writer& w, std::string_view path, const ScanRecord& record)
{
    w.U32(static_cast<std::uint32_t>(path.size()));
    w.Bytes(path.data(), path.size());
    w.U64(record.stamp.device);
    w.U64(record.stamp.inode);
    w.U64(record.stamp.size);
    // Times are signed; the bit pattern is stored and IndexBody casts it back, so a negative time
    // survives.
    w.U64(static_cast<std::uint64_t>(record.stamp.modifiedNs));
    w.U64(static_cast<std::uint64_t>(record.stamp.changedNs));
    // The count has to fit its byte: lists after the first 255 are left out.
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
            // The flag tells a member without a name from one whose name is empty: the first has
            // no length field, the second has a length of 0.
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
            // Digests are stored only for a list read with MD5; ReadList decides by the same flag
            // whether 16 bytes follow.
            if (list.reading.md5)
                w.Bytes(m.md5, sizeof m.md5);
        }
    }
}

// Whether the record can be written so that the reader takes it back as it is.
bool Writable(std::string_view path, const ScanRecord& record)
{
    // The test for an empty path has to come before path[0]. The other conditions are those
    // IndexBody puts on a path: one bad record in the file would make the reader refuse all of it.
    if (path.empty() || path.size() > kMaxPathBytes || path[0] != '/' ||
        path.find('\0') != std::string::npos || record.lists.empty())
        return false;
    for (const ScanList& list : record.lists)
    {
        // A list ends in an unnamed member with CRC 0, and no other member may have CRC 0. CRCs 5,
        // 7, 0 pass; 5, 7 fail here, and 5, 0, 7, 0 fail in the loop below at index 1.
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

// Reads one list, its way of reading into `r`; with `list` null its members are only checked and
// passed over.
bool ReadList(ByteCursor& in, ScanReading& r, ScanList* list)
{
    r.image = static_cast<std::int32_t>(in.U32());
    r.compatibility = static_cast<std::int32_t>(in.U32());
    r.normalisationType = static_cast<std::int32_t>(in.U32());
    const std::uint8_t flags = in.Byte();
    if ((flags & ~(kReadContents | kReadMd5)) != 0)
        return false;
    r.readContents = (flags & kReadContents) != 0;
    r.md5 = (flags & kReadMd5) != 0;
    const std::uint32_t count = in.U32();
    // The count is held against the bytes left before it sizes anything: with 230 bytes left and
    // 23 for the smallest member, at most 10 are accepted. Dividing avoids a product that could
    // overflow.
    if (!in.Ok() || count == 0 || count > in.Left() / kMinMemberBytes)
        return false;
    if (list != nullptr)
        list->members.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const std::uint8_t memberFlags = in.Byte();
        if ((memberFlags & ~kMemberNamed) != 0)
            return false;
        const bool named = memberFlags != 0;
        const std::uint8_t* name = nullptr;
        std::uint16_t length = 0;
        if (named)
        {
            length = in.U16();
            name = in.Take(length);
            if (name == nullptr || std::memchr(name, 0, length) != nullptr)
                return false;
        }
        // The 22 fixed bytes are taken in one piece so that one null test covers all their fields.
        // They are decoded below through a cursor of their own, as `in` has by then moved past the
        // digest too.
        const std::uint8_t* fixed = in.Take(4 + 8 + 8 + 1 + 1);
        const std::uint8_t* digest = r.md5 ? in.Take(16) : nullptr;
        if (fixed == nullptr || (r.md5 && digest == nullptr))
            return false;
        ByteCursor values(fixed, 4 + 8 + 8 + 1 + 1);
        const std::uint32_t crc = values.U32();
        // Every record but the last has a CRC; the last is the ending record.
        const bool last = i + 1 == count;
        if (last ? (crc != 0 || named) : crc == 0)
            return false;
        // The checking pass stops here. Both passes run through the same tests, so a list
        // IndexBody accepted decodes in DecodeRecord without a failure.
        if (list == nullptr)
            continue;
        ScanMember& m = list->members[i];
        m.named = named;
        if (named)
            m.name.assign(reinterpret_cast<const char*>(name), length);
        m.crc = crc;
        m.size = values.U64();
        m.nRange = values.U64();
        m.attr = values.Byte();
        m.have = values.Byte();
        if (digest != nullptr)
            std::memcpy(m.md5, digest, sizeof m.md5);
    }
    return true;
}

// Whether two of a record's `count` ways of reading are the same.
bool SameReadingTwice(const ScanReading* readings, std::size_t count)
{
    // Compares each reading with those before it; with one list there is nothing to compare.
    for (std::size_t l = 1; l < count; ++l)
        for (std::size_t k = 0; k < l; ++k)
            if (readings[k] == readings[l])
                return true;
    return false;
}

// Checks the body's `count` records and finds where each lies, without decoding their lists.
bool IndexBody(std::string_view body, std::uint32_t count, std::vector<ScanCache::Loaded>& loaded)
{
    const auto* base = reinterpret_cast<const std::uint8_t*>(body.data());
    ByteCursor in(base, body.size());
    // Room for the records the header announces, as many as the body can hold (a path of one
    // byte, its stamp, one list of one member).
    constexpr std::size_t kMinRecordBytes = 4 + 1 + 5 * 8 + 1 + 3 * 4 + 1 + 4 + kMinMemberBytes;
    // The count comes from the header, which the checksum does not cover, so it is bounded by the
    // body: a record takes at least 86 bytes, and a body of 8600 bytes reserves room for 100 at
    // most, whatever the header says.
    loaded.reserve(std::min<std::size_t>(count, in.Left() / kMinRecordBytes));
    std::string_view previous;
    ScanReading readings[255]; // of one record's lists
    for (std::uint32_t n = 0; n < count; ++n)
    {
        ScanCache::Loaded record;
        // Offsets are counted from the start of the body. Merged copies begin to end unchanged
        // into the next file, and DecodeRecord starts at `lists`.
        record.begin = body.size() - in.Left();
        const std::uint32_t length = in.U32();
        if (!in.Ok() || length == 0 || length > kMaxPathBytes)
            return false;
        const std::uint8_t* bytes = in.Take(length);
        if (bytes == nullptr || bytes[0] != '/' || std::memchr(bytes, 0, length) != nullptr)
            return false;
        const std::string_view path(reinterpret_cast<const char*>(bytes), length);
        // Sorted and unique, as the writer puts them.
        if (n != 0 && !(previous < path))
            return false;
        // A view into the body, not a copy: the bytes of the file have to stay where they are as
        // long as `loaded` is used.
        record.path = path;
        record.stamp.device = in.U64();
        record.stamp.inode = in.U64();
        record.stamp.size = in.U64();
        record.stamp.modifiedNs = static_cast<std::int64_t>(in.U64());
        record.stamp.changedNs = static_cast<std::int64_t>(in.U64());
        record.lists = body.size() - in.Left();
        const std::uint8_t lists = in.Byte();
        if (!in.Ok() || lists == 0)
            return false;
        for (std::uint8_t l = 0; l < lists; ++l)
            if (!ReadList(in, readings[l], nullptr))
                return false;
        if (SameReadingTwice(readings, lists))
            return false;
        record.end = body.size() - in.Left();
        // Kept for Open and Lookup only. It is not written to the file, as std::hash may give
        // other values in another build.
        record.hash = std::hash<std::string_view>()(path);
        previous = path;
        loaded.push_back(record);
    }
    // Bytes left after the announced records make the body invalid, just as too few do.
    return in.Ok() && in.Left() == 0;
}

// The lists of a record IndexBody checked.
void DecodeRecord(std::string_view body, const ScanCache::Loaded& loaded, ScanRecord& record)
{
    ByteCursor in(reinterpret_cast<const std::uint8_t*>(body.data()) + loaded.lists,
                  loaded.end - loaded.lists);
    record.stamp = loaded.stamp;
    record.lists.resize(in.Byte());
    for (ScanList& list : record.lists)
        (void)ReadList(in, list.reading, &list);
}

// Checks a whole cache file; on None `body` is its records and `loaded` says where each lies.
ScanFileFault IndexFile(std::string_view bytes, std::string_view& body,
                        std::vector<ScanCache::Loaded>& loaded)
{
    // On every fault `loaded` is empty, so callers can go on with it as a cache without records.
    loaded.clear();
    // A file shorter than the magic that agrees with it so far counts as cut off; an empty file
    // does too.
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
    // The program length is tested first, so that rest - programLength cannot wrap. With rest 100
    // and a program text of 30, a body length of 80 is a truncated file, and one of 60 leaves 10
    // bytes over, which the next test reports.
    if (programLength > kMaxProgramBytes || programLength > rest ||
        bodyLength > rest - programLength)
        return ScanFileFault::Truncated;
    if (bodyLength != rest - programLength)
        return ScanFileFault::Body; // bytes after the body
    const std::string_view program = bytes.substr(kHeaderBytes, programLength);
    if (program != ProgramText())
        return ScanFileFault::Program;
    body = bytes.substr(kHeaderBytes + programLength);
    if (Crc32Update(body.data(), body.size(), 0) != crc)
        return ScanFileFault::Checksum;
    if (!IndexBody(body, count, loaded))
    {
        loaded.clear();
        return ScanFileFault::Body;
    }
    return ScanFileFault::None;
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

// Whether a list read this way can serve for `wanted`. All must agree but MD5, where a list with
// digests also serves a reading without them, not the other way round.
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

// Decodes every record at once, where Open leaves that to Record. On a fault `records` comes back
// empty.
ScanFileFault ParseScanCache(std::string_view bytes, ScanRecords& records)
{
    records.clear();
    std::string_view body;
    std::vector<ScanCache::Loaded> loaded;
    const ScanFileFault fault = IndexFile(bytes, body, loaded);
    records.reserve(loaded.size());
    for (const ScanCache::Loaded& item : loaded)
        DecodeRecord(body, item, records[std::string(item.path)]);
    return fault;
}

namespace
{
// One record of the file to write: a record read at Open, as the bytes it was read as, or a
// record to serialise.
struct Outgoing
{
    // Points into the map key or the loaded bytes, which have to last until SerialiseRecords
    // returns.
    std::string_view path;
    // Null for a record carried over as `bytes`. Such a record skips the Writable test, having
    // passed IndexBody when it was loaded.
    const ScanRecord* record = nullptr;
    std::string_view bytes;
};

// The bytes of a cache file holding `records` (paths unique), sorted by path; records the reader
// would not take back are left out.
std::string SerialiseRecords(std::vector<Outgoing> records)
{
    // Done before the header is made, since the header counts the records that remain.
    records.erase(std::remove_if(records.begin(), records.end(),
                                 [](const Outgoing& r)
                                 { return r.record != nullptr && !Writable(r.path, *r.record); }),
                  records.end());
    // IndexBody demands strictly rising paths, so an unsorted file would be refused as damaged.
    std::sort(records.begin(), records.end(),
              [](const Outgoing& a, const Outgoing& b) { return a.path < b.path; });
    const std::string program = ProgramText();
    const std::size_t programLength = std::min(program.size(), std::size_t(kMaxProgramBytes));
    // Room for the header, which is filled in last because it holds the length and CRC of the
    // body.
    std::string out(kHeaderBytes, '\0');
    out.append(program.data(), programLength);
    Writer w(out);
    for (const Outgoing& r : records)
    {
        if (r.record != nullptr)
            WriteRecord(w, r.path, *r.record);
        else
            out.append(r.bytes);
    }
    const std::size_t bodyAt = kHeaderBytes + programLength;
    std::string header;
    Writer h(header);
    h.Bytes(kMagic, sizeof kMagic);
    h.U32(kFormatVersion);
    h.U32(static_cast<std::uint32_t>(records.size()));
    h.U64(out.size() - bodyAt);
    // The CRC covers the records alone, not the header or the program text.
    h.U32(Crc32Update(out.data() + bodyAt, out.size() - bodyAt, 0));
    h.U32(static_cast<std::uint32_t>(programLength));
    // The header is as long as the room kept for it, so the body does not move.
    out.replace(0, kHeaderBytes, header);
    return out;
}
} // namespace

std::string SerialiseScanCache(const ScanRecords& records)
{
    std::vector<Outgoing> all;
    all.reserve(records.size());
    for (const auto& [path, record] : records)
        all.push_back(Outgoing{path, &record, {}});
    return SerialiseRecords(std::move(all));
}

// Copies the list up to and including its ending record, known by CRC 0. There is no other bound,
// so `list` must not be null and must have that record: CRCs 5, 7, 0 give three members.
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

// The way back from ScanMembersOf. Without `md5` the digests stay zero, even when the list was
// read with them. An empty `members` gives no records: the loop tests i + 1 because size() - 1
// would wrap there.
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

// Whether the walk would have passed `path`. With root "/r/" and path "/r/s/a.zip" the inside is
// "s/a.zip": outside a walk that is not recursive, while in a recursive one "a.zip" is matched
// against the pattern. An empty root covers nothing.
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

ScanCache::~ScanCache() = default;

// Rebuilds everything without the lock, so no other thread may use the cache meanwhile. With
// `answer` false the records are still loaded: Known then finds none, but Save can carry them
// over. A missing file is no error; `existed` stays false.
ScanCache::Opened ScanCache::Open(const std::string& path, bool answer)
{
    Opened opened;
    m_path = path;
    m_answer = answer;
    m_fileValid = false;
    m_bytes.clear();
    m_body = {};
    m_loaded.clear();
    m_slots.clear();
    // Room for the whole file at once (read in pieces into a growing text, it would be copied
    // over and over).
    struct stat info = {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<std::uint64_t>(info.st_size) <= kMaxFileBytes)
        m_bytes.reserve(static_cast<std::size_t>(info.st_size) + 1);
    const int err = ReadWholeFile(path, m_bytes, kMaxFileBytes);
    if (err == ENOENT)
        return opened;
    opened.existed = true;
    if (err != 0)
    {
        opened.error = err;
        return opened;
    }
    // From here m_loaded and m_body point into m_bytes, which must not change until the next Open.
    opened.fault = IndexFile(m_bytes, m_body, m_loaded);
    m_fileValid = opened.fault == ScanFileFault::None;
    // The index: twice as many slots as records at least, a power of two.
    std::size_t slots = 16;
    // At most half the slots are filled, so each probe meets an empty one and ends. 100 records
    // get 256 slots.
    while (slots < 2 * m_loaded.size())
        slots *= 2;
    m_slots.assign(slots, 0);
    for (std::size_t n = 0; n < m_loaded.size(); ++n)
    {
        // The power of two lets a mask stand for the remainder. A taken slot sends the record on
        // to the next, wrapping at the end.
        std::size_t at = m_loaded[n].hash & (slots - 1);
        while (m_slots[at] != 0)
            at = (at + 1) & (slots - 1);
        // Slots hold the id plus one, as 0 marks an empty slot.
        m_slots[at] = static_cast<Id>(n + 1);
    }
    // Sized once and not grown later, so references that Record returns stay valid until the next
    // Open.
    m_decoded = std::make_unique<ScanRecord[]>(m_loaded.size());
    m_decodedState = std::make_unique<std::atomic<std::uint8_t>[]>(m_loaded.size());
    m_state.assign(m_loaded.size(), 0);
    return opened;
}

// Finds a path whatever its stamp and whatever `answer` was, as Keep and Forget need. Takes no
// lock: the index does not change after Open.
ScanCache::Id ScanCache::Lookup(std::string_view path, std::size_t hash) const
{
    // No index exists before Open, or when the file was missing or could not be read.
    if (m_slots.empty())
        return kNone;
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = hash & mask; m_slots[at] != 0; at = (at + 1) & mask)
    {
        const Id id = m_slots[at] - 1;
        if (m_loaded[id].hash == hash && m_loaded[id].path == path)
            return id;
    }
    return kNone;
}

// An older record of the same path counts as unknown when any part of the stamp differs.
ScanCache::Id ScanCache::Known(std::string_view path, const FileStamp& stamp) const
{
    if (!m_answer)
        return kNone;
    const Id id = Lookup(path, std::hash<std::string_view>()(path));
    return id != kNone && m_loaded[id].stamp == stamp ? id : kNone;
}

// Decodes on first use, from any thread. The state goes from 0 (not decoded) through 1 (being
// decoded) to 2 (ready). `id` must come from Known or Lookup and not be kNone.
const ScanRecord& ScanCache::Record(Id id) const
{
    std::atomic<std::uint8_t>& state = m_decodedState[id];
    if (state.load(std::memory_order_acquire) != 2)
    {
        std::uint8_t before = 0;
        // Only one thread gets from 0 to 1, so only one writes the record.
        if (state.compare_exchange_strong(before, 1, std::memory_order_acquire))
        {
            DecodeRecord(m_body, m_loaded[id], m_decoded[id]);
            // Pairs with the acquiring loads: a thread that sees 2 also sees the decoded lists.
            state.store(2, std::memory_order_release);
        }
        else
        {
            // Another thread decodes it (two paths of the walk are never one record, so this
            // is rare): a moment's wait.
            while (state.load(std::memory_order_acquire) != 2)
                std::this_thread::yield();
        }
    }
    return m_decoded[id];
}

// Prefers the list read exactly as asked; failing that, the first that Answers accepts, one with
// MD5 for a reading without. Null when neither is there. The result points into `record`.
const ScanList* ScanCache::Find(const ScanRecord& record, const ScanReading& reading)
{
    const ScanList* best = nullptr;
    for (const ScanList& list : record.lists)
    {
        if (list.reading == reading)
            return &list;
        if (best == nullptr && list.reading.Answers(reading))
            best = &list;
    }
    return best;
}

const ScanList* ScanCache::Find(std::string_view path, const FileStamp& stamp,
                                const ScanReading& reading) const
{
    const Id id = Known(path, stamp);
    return id == kNone ? nullptr : Find(Record(id), reading);
}

// Marks a loaded record as passed by the walk, so that Merged does not take its file for gone. It
// also undoes an earlier Forget.
void ScanCache::Seen(Id id)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    m_state[id] = static_cast<std::uint8_t>((m_state[id] | kSeen) & ~kForgotten);
}

// The new record takes the place of the loaded one and of any kept before for that path.
void ScanCache::Keep(const std::string& path, ScanRecord record)
{
    const Id id = Lookup(path, std::hash<std::string_view>()(path));
    const std::lock_guard<std::mutex> hold(m_lock);
    if (id != kNone)
        m_state[id] = static_cast<std::uint8_t>((m_state[id] | kKept) & ~kForgotten);
    m_kept[path] = std::move(record);
}

void ScanCache::Forget(const std::string& path)
{
    const Id id = Lookup(path, std::hash<std::string_view>()(path));
    const std::lock_guard<std::mutex> hold(m_lock);
    m_kept.erase(path);
    // Assigned, not added: the seen and kept marks go too, or Merged would skip the record as one
    // written from m_kept.
    if (id != kNone)
        m_state[id] = kForgotten;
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

// The contents of the next file, or an empty text with `asLoaded` true when nothing is to be
// written. With a null `scope` no record is dropped for not having been seen.
std::string ScanCache::Merged(const ScanWalkScope* scope, bool& asLoaded) const
{
    const std::lock_guard<std::mutex> hold(m_lock);
    std::vector<Outgoing> out;
    out.reserve(m_loaded.size() + m_kept.size());
    // The same records as the file holds: none dropped, every one kept the same as read.
    asLoaded = m_fileValid;
    for (std::size_t n = 0; n < m_loaded.size(); ++n)
    {
        const Loaded& item = m_loaded[n];
        const std::uint8_t state = m_state[n];
        if ((state & kKept) != 0)
            continue; // written from m_kept
        // A file the walk would have passed and did not pass is gone.
        if ((state & kForgotten) != 0 ||
            ((state & kSeen) == 0 && scope != nullptr && scope->Covers(item.path)))
        {
            asLoaded = false;
            continue;
        }
        // Copied as read, so records the run did not touch need no decoding.
        out.push_back(
            Outgoing{item.path, nullptr, m_body.substr(item.begin, item.end - item.begin)});
    }
    for (const auto& [path, record] : m_kept)
    {
        out.push_back(Outgoing{path, &record, {}});
        // Once one difference is found the rest are not compared, which saves decoding them.
        if (asLoaded)
        {
            const Id id = Lookup(path, std::hash<std::string_view>()(path));
            asLoaded = id != kNone && Record(id) == record;
        }
    }
    if (asLoaded)
        return {};
    if (!m_fileValid && out.empty())
    {
        // Nothing to remember: a missing file stays missing; a damaged one is replaced by an
        // empty cache.
        struct stat info = {};
        // lstat looks at the path itself, so a link without a target counts as being there.
        if (::lstat(m_path.c_str(), &info) != 0)
        {
            asLoaded = true;
            return {};
        }
    }
    return SerialiseRecords(std::move(out));
}

// Returns 0 or an error number. On an error before Replace the old cache file has not been
// touched.
int ScanCache::Save(const ScanWalkScope* scope)
{
    // Nothing is written when that is what the file already holds.
    bool asLoaded = false;
    const std::string bytes = Merged(scope, asLoaded);
    if (asLoaded)
        return 0;
    const std::size_t slash = m_path.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    // A new cache is for its owner alone; an existing one keeps its permission bits.
    mode_t mode = 0600;
    struct stat old = {};
    if (::stat(m_path.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 0777;
    TempFile file;
    if (const int err = file.Create(folder, "scan", mode); err != 0)
        return err;
    std::size_t written = 0;
    // write may take fewer bytes than asked or be interrupted by a signal, so it goes on from
    // where it got to.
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
    // Synced before the replacement, so that the cache's name does not come to stand for contents
    // not yet on disk.
    if (const int err = file.Sync(); err != 0)
        return err;
    return file.Replace(m_path);
}
