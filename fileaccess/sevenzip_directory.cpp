// The directory of a 7z archive: the signature header, the (possibly LZMA-compressed) header
// it points to, its streams information (folders, their coders, unpack sizes and CRCs, the
// sub-streams of solid folders) and the files information (names, empty streams, attributes).
// Only headers are decoded here; member data are left to libarchive.

#include "fileaccess/archive_directory.h"
#include "fileaccess/byte_cursor.h"
#include "fileaccess/crc32.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{

// Turns the directory of an archive into a flat list of DirectoryEntry, going from fixed header to
// record stream to per-file entries. ReadSevenZipDirectory checks the 32-byte start block and
// loads the header, then hands encoded headers to DecodeHeaderFolder until a plain one appears.
// ReadStreamsInfo reduces folders to an ordered list of sub-streams, and ReadFilesInfo pairs those
// with the files by position alone, so streams must be parsed before files. The parsers share one
// HeaderReader whose failure state is checked after groups of reads, not after each one. Counts
// are limited before they size a container.
constexpr unsigned char s_signature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
constexpr std::size_t s_signatureHeaderSize = 32;
// Bounds that keep a hostile header from asking for gigabytes: a header of at most 64 MiB
// (decoded), at most 2^20 files, folders and streams (archives beyond that are refused).
constexpr std::uint64_t s_maxHeaderSize = std::uint64_t(64) << 20;
constexpr std::uint64_t s_maxItems = std::uint64_t(1) << 20;
// Limits how often a header may unpack to another encoded header. Levels 0 to 3 are decoded; a
// fifth encoded header is reported as having no header record.
constexpr int s_maxEncodedLevels = 4;
constexpr std::uint64_t s_maxPosition = std::uint64_t(1) << 62; // offsets beyond any file
// Applies to the coders of one folder and also to its input and output streams, both per coder and
// in total. Sums of such small values cannot wrap.
constexpr std::uint64_t s_maxCoders = 64;

// Property identifiers of the header.
enum : std::uint64_t
{
    // Doubles as the terminator of a section and of the property lists, so the parsers below
    // compare against it wherever a list may stop.
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kName = 0x11,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
};

// Coder identifiers, as their bytes read big-endian.
constexpr std::uint64_t s_coderCopy = 0x00;
constexpr std::uint64_t s_coderLzma = 0x030101;
constexpr std::uint64_t s_coderLzma2 = 0x21;
constexpr std::uint64_t s_coderPpmd = 0x030401;
constexpr std::uint64_t s_coderAes = 0x06F10701;

constexpr std::uint32_t s_attributeDirectory = 0x10;
// When this bit is set, the upper 16 bits of the attribute word hold a Unix file mode.
constexpr std::uint32_t s_attributeUnixExtension = 0x8000;

// The 7z header's fields over a byte cursor.
class HeaderReader : public ByteCursor
{
public:
    using ByteCursor::ByteCursor;

    // The header's variable-length number: the leading one bits of the first byte count the
    // little-endian bytes that follow; the rest of the first byte is the value's top part.
    std::uint64_t Number()
    {
        // Example: the bytes 81 23 give 0x123. The top bit of 81 is set, so 23 becomes the low
        // byte; the next bit is clear, so the remaining bits (value 1) are placed above it,
        // shifted by 8. A first byte below 0x80 is the value itself, and FF is followed by eight
        // full bytes.
        const std::uint8_t first = Byte();
        std::uint64_t value = 0;
        std::uint8_t mask = 0x80;
        for (int i = 0; i < 8; ++i)
        {
            if ((first & mask) == 0)
            {
                const std::uint64_t high = first & (mask - 1u);
                return value | (high << (8 * i));
            }
            value |= std::uint64_t(Byte()) << (8 * i);
            mask = static_cast<std::uint8_t>(mask >> 1);
        }
        return value;
    }

    // A count of items that each take at least one byte of what is left.
    std::uint64_t Count()
    {
        const std::uint64_t n = Number();
        // Callers allocate by this count, so a number larger than the remaining bytes is refused
        // here, before a vector is sized by it.
        if (n > Left())
        {
            Fail();
            return 0;
        }
        return n;
    }

    // A bit vector of `n` bits, the first bit the top bit of the first byte.
    std::vector<bool> Bits(std::uint64_t n)
    {
        // Rounds up to whole bytes: 10 bits need 2 bytes. A failure returns an empty vector, so
        // callers compare its size with the expected one or loop over its actual size.
        if ((n + 7) / 8 > Left())
        {
            Fail();
            return {};
        }
        std::vector<bool> bits(static_cast<std::size_t>(n));
        std::uint8_t byte = 0;
        for (std::size_t i = 0; i < bits.size(); ++i)
        {
            if (i % 8 == 0)
            {
                byte = Byte();
            }
            // The first item is the highest bit: the byte A0 marks items 0 and 2 of its group of
            // eight.
            bits[i] = (byte & (0x80 >> (i % 8))) != 0;
        }
        return bits;
    }

    // "All defined" byte, else a bit vector: which of `n` items are present.
    std::vector<bool> Defined(std::uint64_t n)
    {
        if (Byte() != 0)
        {
            // With the "all defined" byte no vector follows that would prove the count plausible.
            // The limit ties the allocation to the bytes left; the values themselves, four bytes
            // each for CRCs and attributes, are then checked by the cursor as they are read.
            if (n > Left() * 8 + 8)
            {
                Fail();
                return {};
            }
            return std::vector<bool>(static_cast<std::size_t>(n), true);
        }
        return Bits(n);
    }
};

// One step of a folder's decoding chain. A coder has one input and one output unless its flags
// byte announces explicit counts.
struct Coder
{
    std::uint64_t id = 0;
    std::uint64_t inStreams = 1;
    std::uint64_t outStreams = 1;
    std::vector<std::uint8_t> properties;
};

// A group of coders that unpacks to one continuous output, which may hold several files one after
// another. The bind pairs connect coder outputs to coder inputs, numbered across all coders of the
// folder. subStreams stays 1 when the archive gives no count, and may be 0 when it does.
struct Folder
{
    std::vector<Coder> coders;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bindPairs; // (in index, out index)
    std::uint64_t packedStreams = 1;
    std::vector<std::uint64_t> unpackSizes; // one per coder output
    bool hasCrc = false;
    std::uint32_t crc = 0;
    std::uint64_t subStreams = 1;

    // The size of the folder's final output: the one output no bind pair consumes.
    [[nodiscard]] std::uint64_t UnpackSize() const
    {
        // ReadFolder stores one bind pair fewer than there are outputs, so at least one output is
        // left unbound. Example: sizes {100, 120} with output 1 bound give 100. If repeated pairs
        // leave several unbound, the highest index wins; 0 is returned only for a folder without
        // outputs.
        for (std::size_t i = unpackSizes.size(); i-- > 0;)
        {
            const bool bound = std::any_of(bindPairs.begin(), bindPairs.end(),
                                           [i](const auto& pair) { return pair.second == i; });
            if (!bound)
            {
                return unpackSizes[i];
            }
        }
        return 0;
    }
};

// The piece of a folder's output that belongs to one file. `folder` is an index into
// StreamsInfo::folders, through which ReadFilesInfo finds the coders.
struct SubStream
{
    std::uint64_t size = 0;
    bool hasCrc = false;
    std::uint32_t crc = 0;
    std::size_t folder = 0;
};

// The parsed streams section. packPosition counts from the end of the 32-byte signature header.
// subStreams are in folder order, and files with data take them in exactly that order.
struct StreamsInfo
{
    std::uint64_t packPosition = 0;
    std::vector<std::uint64_t> packSizes;
    std::vector<Folder> folders;
    std::vector<SubStream> subStreams;
};

// Parses the coder chain of one folder. The unpack sizes are only given room here; ReadStreamsInfo
// fills them later, because the archive lists them after the last folder.
bool ReadFolder(HeaderReader& r, Folder& folder)
{
    const std::uint64_t coders = r.Number();
    if (coders == 0 || coders > s_maxCoders)
    {
        return false;
    }
    std::uint64_t inTotal = 0;
    std::uint64_t outTotal = 0;
    for (std::uint64_t i = 0; i < coders && r.Ok(); ++i)
    {
        Coder coder;
        const std::uint8_t flags = r.Byte();
        // The low four bits give the length of the coder identifier, 0x10 announces explicit
        // stream counts and 0x20 a property block.
        const unsigned idSize = flags & 0x0F;
        if ((flags & 0x80) != 0 || idSize > 8)
        {
            return false; // alternative methods are not used by any writer
        }
        const std::uint8_t* id = r.Take(idSize);
        for (unsigned b = 0; id != nullptr && b < idSize; ++b)
        {
            // The bytes 03 01 01 become 0x030101, the value of s_coderLzma.
            coder.id = (coder.id << 8) | id[b];
        }
        if ((flags & 0x10) != 0)
        {
            coder.inStreams = r.Number();
            coder.outStreams = r.Number();
            if (coder.inStreams > s_maxCoders || coder.outStreams > s_maxCoders)
            {
                return false;
            }
        }
        if ((flags & 0x20) != 0)
        {
            const std::uint64_t size = r.Count();
            const std::uint8_t* properties = r.Take(size);
            if (properties != nullptr)
            {
                coder.properties.assign(properties, properties + size);
            }
        }
        inTotal += coder.inStreams;
        outTotal += coder.outStreams;
        folder.coders.push_back(std::move(coder));
    }
    // outTotal is tested for zero first, so outTotal - 1 cannot wrap. The last condition keeps the
    // subtraction for packedStreams below from wrapping too.
    if (!r.Ok() || outTotal == 0 || inTotal > s_maxCoders || outTotal > s_maxCoders ||
        inTotal < outTotal - 1)
    {
        return false;
    }
    for (std::uint64_t i = 0; i + 1 < outTotal; ++i)
    {
        const std::uint64_t in = r.Number();
        const std::uint64_t out = r.Number();
        if (in >= inTotal || out >= outTotal)
        {
            return false;
        }
        folder.bindPairs.emplace_back(in, out);
    }
    // Inputs not fed by another coder read packed data. Example: 7 inputs and 4 outputs need 3
    // bind pairs and leave 4 packed streams.
    folder.packedStreams = inTotal - (outTotal - 1);
    // The input indices are stored only when there is more than one packed stream. They are
    // range-checked and dropped, but must be read to keep the cursor in step.
    if (folder.packedStreams > 1)
    {
        for (std::uint64_t i = 0; i < folder.packedStreams; ++i)
        {
            if (r.Number() >= inTotal)
            {
                return false;
            }
        }
    }
    // The length set here tells ReadStreamsInfo how many size numbers to read for this folder.
    folder.unpackSizes.resize(static_cast<std::size_t>(outTotal));
    return r.Ok();
}

// Reads CRCs of `n` items into `crcs`/`defined`.
void ReadDigests(HeaderReader& r, std::uint64_t n, std::vector<bool>& defined,
                 std::vector<std::uint32_t>& crcs)
{
    defined = r.Defined(n);
    // Both vectors keep the same length, with 0 for items without a CRC. If the presence vector
    // could not be read, both are empty and the reader's failure state carries the error.
    crcs.assign(defined.size(), 0);
    for (std::size_t i = 0; i < defined.size() && r.Ok(); ++i)
    {
        if (defined[i])
        {
            crcs[i] = r.U32();
        }
    }
}

// Reads three optional sections in fixed order: packed streams, folders, sub-streams. `id` always
// holds the record type read ahead, so an absent section simply leaves it for the next test. On
// success subStreams is filled whether or not the archive describes sub-streams.
bool ReadStreamsInfo(HeaderReader& r, StreamsInfo& info)
{
    std::uint64_t id = r.Number();
    if (id == kPackInfo)
    {
        info.packPosition = r.Number();
        const std::uint64_t streams = r.Count();
        if (streams > s_maxItems)
        {
            return false;
        }
        id = r.Number();
        if (id == kSize)
        {
            for (std::uint64_t i = 0; i < streams && r.Ok(); ++i)
            {
                info.packSizes.push_back(r.Number());
            }
            id = r.Number();
        }
        if (id == kCrc)
        {
            std::vector<bool> defined;
            std::vector<std::uint32_t> crcs;
            // The CRCs of packed streams are not kept; reading them moves the cursor to the next
            // record.
            ReadDigests(r, streams, defined, crcs);
            id = r.Number();
        }
        // Without a size record packSizes stays empty, so the section is accepted only when it
        // also announced zero streams.
        if (id != kEnd || info.packSizes.size() != streams)
        {
            return false;
        }
        id = r.Number();
    }
    if (id == kUnpackInfo)
    {
        if (r.Number() != kFolder)
        {
            return false;
        }
        const std::uint64_t folders = r.Count();
        if (folders > s_maxItems || r.Byte() != 0)
        {
            return false; // folders stored in another stream: never written
        }
        info.folders.resize(static_cast<std::size_t>(folders));
        for (Folder& folder : info.folders)
        {
            if (!ReadFolder(r, folder))
            {
                return false;
            }
        }
        if (r.Number() != kCodersUnpackSize)
        {
            return false;
        }
        // A second pass is needed because the sizes of all folders follow the last folder
        // description.
        for (Folder& folder : info.folders)
        {
            for (std::uint64_t& size : folder.unpackSizes)
            {
                size = r.Number();
            }
        }
        id = r.Number();
        if (id == kCrc)
        {
            std::vector<bool> defined;
            std::vector<std::uint32_t> crcs;
            ReadDigests(r, folders, defined, crcs);
            // Runs to the size of `defined`, not to `folders`, because a failed read leaves the
            // vector empty. That failure is caught by the check at the end of the function.
            for (std::size_t i = 0; i < defined.size(); ++i)
            {
                info.folders[i].hasCrc = defined[i];
                info.folders[i].crc = crcs[i];
            }
            id = r.Number();
        }
        if (id != kEnd)
        {
            return false;
        }
        id = r.Number();
    }
    if (id == kSubStreamsInfo)
    {
        id = r.Number();
        if (id == kNumUnpackStream)
        {
            // These counts size subStreams, and a count takes few bytes however large it is, so
            // each one and their total are limited by the input left. The test on the single count
            // also catches a value so large that adding it wrapped the total.
            std::uint64_t total = 0;
            for (Folder& folder : info.folders)
            {
                folder.subStreams = r.Number();
                total += folder.subStreams;
                if (folder.subStreams > r.Left() * 8 + 1 ||
                    total > r.Left() * 8 + info.folders.size())
                {
                    return false;
                }
            }
            id = r.Number();
        }
        for (std::size_t f = 0; f < info.folders.size(); ++f)
        {
            const Folder& folder = info.folders[f];
            std::uint64_t sum = 0;
            // Sizes are stored for every sub-stream of a folder but the last, which gets the rest.
            // Example: a folder of 1000 bytes with three sub-streams stores 300 and 500, and the
            // last becomes 200. A folder with one sub-stream stores no size, so the size record is
            // demanded only inside this loop.
            for (std::uint64_t j = 1; j < folder.subStreams; ++j)
            {
                if (id != kSize)
                {
                    return false;
                }
                SubStream sub;
                sub.size = r.Number();
                sub.folder = f;
                sum += sub.size;
                // A sum smaller than its newest addend has wrapped around. Without this test a
                // wrapped sum could pass the comparison with the folder size below.
                if (sum < sub.size || !r.Ok())
                {
                    return false;
                }
                info.subStreams.push_back(sub);
            }
            // A folder with no sub-streams adds nothing to the list, so no file can refer to it.
            if (folder.subStreams != 0)
            {
                const std::uint64_t unpack = folder.UnpackSize();
                if (unpack < sum)
                {
                    return false;
                }
                SubStream last;
                last.size = unpack - sum;
                last.folder = f;
                info.subStreams.push_back(last);
            }
        }
        // The loop consumed the sizes without reading on, so `id` still names the size record; the
        // next record type is fetched here.
        if (id == kSize)
        {
            id = r.Number();
        }
        // CRCs are listed for the sub-streams that do not take their folder's CRC.
        std::uint64_t needed = 0;
        for (const Folder& folder : info.folders)
        {
            // A folder with a single sub-stream and its own CRC already covers that file, so no
            // digest is stored for it. Example: one such folder and another with 3 sub-streams
            // need 3 digests, not 4.
            if (!(folder.subStreams == 1 && folder.hasCrc))
            {
                needed += folder.subStreams;
            }
        }
        std::vector<bool> defined;
        std::vector<std::uint32_t> crcs;
        while (id != kEnd && r.Ok())
        {
            if (id != kCrc)
            {
                return false;
            }
            ReadDigests(r, needed, defined, crcs);
            id = r.Number();
        }
        // `sub` walks all sub-streams in the order they were pushed above, while `next` walks only
        // the stored digests. They drift apart at each folder that supplies its own CRC.
        // Sub-streams left without a digest keep hasCrc false.
        std::size_t next = 0;
        std::size_t sub = 0;
        for (const Folder& folder : info.folders)
        {
            for (std::uint64_t j = 0; j < folder.subStreams; ++j, ++sub)
            {
                if (folder.subStreams == 1 && folder.hasCrc)
                {
                    info.subStreams[sub].hasCrc = true;
                    info.subStreams[sub].crc = folder.crc;
                }
                else if (next < defined.size())
                {
                    info.subStreams[sub].hasCrc = defined[next];
                    info.subStreams[sub].crc = crcs[next];
                    ++next;
                }
            }
        }
        // The end marker just seen closed the sub-streams section; this reads the one that must
        // close the whole streams information.
        id = r.Number();
    }
    else
    {
        // Without a sub-streams section each folder holds exactly one stream, with the folder's
        // own size and CRC.
        for (std::size_t f = 0; f < info.folders.size(); ++f)
        {
            SubStream sub;
            sub.size = info.folders[f].UnpackSize();
            sub.hasCrc = info.folders[f].hasCrc;
            sub.crc = info.folders[f].crc;
            sub.folder = f;
            info.subStreams.push_back(sub);
        }
    }
    return r.Ok() && id == kEnd;
}

// The dictionary or model memory the folder's decoders ask for.
std::uint64_t DecoderMemory(const Folder& folder)
{
    // Takes the largest need of any one coder, not the sum. Coders not listed here, or with too
    // few property bytes, count as 0.
    std::uint64_t memory = 0;
    for (const Coder& coder : folder.coders)
    {
        const std::vector<std::uint8_t>& p = coder.properties;
        std::uint64_t need = 0;
        if (coder.id == s_coderLzma && p.size() >= 5)
        {
            // The first property byte is skipped; the next four are the dictionary size, low byte
            // first. Example: 00 00 10 00 is 0x100000, or 1 MiB.
            need = std::uint64_t(p[1]) | (std::uint64_t(p[2]) << 8) | (std::uint64_t(p[3]) << 16) |
                   (std::uint64_t(p[4]) << 24);
        }
        else if (coder.id == s_coderLzma2 && !p.empty())
        {
            // One byte encodes sizes of the form 2^n or 3*2^(n-1). Example: 24 gives 2 << 23, or
            // 16 MiB, and 25 gives 3 << 23, or 24 MiB. From 40 on the result is 4 GiB - 1.
            need = p[0] >= 40 ? 0xFFFFFFFFu : (std::uint64_t(2 | (p[0] & 1)) << (p[0] / 2 + 11));
        }
        else if (coder.id == s_coderPpmd && p.size() >= 5)
        {
            need = std::uint64_t(p[1]) | (std::uint64_t(p[2]) << 8) | (std::uint64_t(p[3]) << 16) |
                   (std::uint64_t(p[4]) << 24);
        }
        memory = std::max(memory, need);
    }
    return memory;
}

// One AES coder anywhere in the chain is enough, since the folder's output then depends on a key.
bool IsEncrypted(const Folder& folder)
{
    return std::any_of(folder.coders.begin(), folder.coders.end(),
                       [](const Coder& coder) { return coder.id == s_coderAes; });
}

// Deleter for the options that lzma_properties_decode allocates. With a null allocator liblzma
// uses malloc, so free is the matching release.
struct LzmaFilterOptions
{
    void operator()(void* options) const noexcept { std::free(options); }
};

// Decodes the one folder of an encoded header into `out`. Copy, LZMA and LZMA2 folders of one
// coder are decoded; other coders give Unsupported (or Encrypted for AES).
DirectoryResult DecodeHeaderFolder(const InputFile& file, const StreamsInfo& info,
                                   std::vector<std::uint8_t>& out, std::string& reason)
{
    if (info.folders.size() != 1 || info.packSizes.empty())
    {
        reason = "encoded header without a single folder";
        return DirectoryResult::Damaged;
    }
    const Folder& folder = info.folders[0];
    if (IsEncrypted(folder))
    {
        reason = "encrypted header";
        return DirectoryResult::Encrypted;
    }
    if (folder.coders.size() != 1 || folder.packedStreams != 1)
    {
        reason = "header coded with several coders";
        return DirectoryResult::Unsupported;
    }
    const Coder& coder = folder.coders[0];
    const std::uint64_t unpackSize = folder.UnpackSize();
    const std::uint64_t packSize = info.packSizes[0];
    // Both sizes come from the archive and are limited before the two buffers are allocated.
    if (unpackSize == 0 || unpackSize > s_maxHeaderSize || packSize > s_maxHeaderSize)
    {
        reason = "header size out of range";
        return DirectoryResult::Damaged;
    }
    // Pack positions start after the signature header: position 1000 is file offset 1032. A huge
    // position may wrap this sum, but the condition below rejects such a position before it looks
    // at the sum.
    const std::uint64_t packOffset = s_signatureHeaderSize + info.packPosition;
    const std::int64_t length = file.Length();
    if (info.packPosition > s_maxPosition || length < 0 ||
        packOffset + packSize > static_cast<std::uint64_t>(length))
    {
        reason = "packed header past the end of the file";
        return DirectoryResult::Damaged;
    }
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(packSize));
    if (file.ReadAt(static_cast<std::int64_t>(packOffset), packed.data(), packed.size()) !=
        packed.size())
    {
        reason = "packed header past the end of the file";
        return DirectoryResult::Damaged;
    }
    out.assign(static_cast<std::size_t>(unpackSize), 0);
    if (coder.id == s_coderCopy)
    {
        // Extra packed bytes are tolerated; only the first unpackSize bytes are copied.
        if (packSize < unpackSize)
        {
            reason = "stored header cut short";
            return DirectoryResult::Damaged;
        }
        std::memcpy(out.data(), packed.data(), out.size());
    }
    else if (coder.id == s_coderLzma || coder.id == s_coderLzma2)
    {
        // A 7z folder holds bare LZMA data without a container header, so the raw decoder is used
        // and its settings come from the coder's properties. liblzma expects the filter list to
        // end with LZMA_VLI_UNKNOWN.
        lzma_filter filters[2] = {};
        filters[0].id = coder.id == s_coderLzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2;
        filters[1].id = LZMA_VLI_UNKNOWN;
        if (lzma_properties_decode(&filters[0], nullptr, coder.properties.data(),
                                   coder.properties.size()) != LZMA_OK)
        {
            reason = "bad LZMA properties in the header";
            return DirectoryResult::Damaged;
        }
        // Takes ownership at once, so every later return frees the options. They must live until
        // lzma_raw_decoder has read them.
        std::unique_ptr<void, LzmaFilterOptions> options(filters[0].options);
        // Nothing beyond the header's own length is ever referred to: the dictionary need not
        // be larger, whatever the properties claim.
        auto* lzma = static_cast<lzma_options_lzma*>(filters[0].options);
        // Example: a header of 20000 bytes that claims a 64 MiB dictionary is decoded with 20000
        // bytes. The floor of 4096 is the smallest dictionary liblzma accepts.
        lzma->dict_size = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(lzma->dict_size, std::max<std::uint64_t>(unpackSize, 4096)));
        lzma_stream stream = LZMA_STREAM_INIT;
        if (lzma_raw_decoder(&stream, filters) != LZMA_OK)
        {
            reason = "LZMA decoder not available";
            return DirectoryResult::Unsupported;
        }
        stream.next_in = packed.data();
        stream.avail_in = packed.size();
        stream.next_out = out.data();
        stream.avail_out = out.size();
        lzma_ret result = LZMA_OK;
        // Ends as soon as the output is full and does not wait for LZMA_STREAM_END, because raw
        // LZMA data may carry no end marker.
        while (stream.avail_out != 0 && result == LZMA_OK)
        {
            const std::size_t before = stream.avail_in + stream.avail_out;
            result = lzma_code(&stream, LZMA_RUN);
            // A pass that neither took input nor gave output cannot get further, which is the case
            // when the packed data end early.
            if (stream.avail_in + stream.avail_out == before)
            {
                break;
            }
        }
        // Success means the output was filled, whatever the last return code was. lzma_end runs on
        // both outcomes, so the decoder's memory is released before the error return as well.
        const bool complete = stream.avail_out == 0;
        lzma_end(&stream);
        if (!complete)
        {
            reason = "damaged LZMA data in the header";
            return DirectoryResult::Damaged;
        }
    }
    else
    {
        reason = "header coder not supported";
        return DirectoryResult::Unsupported;
    }
    if (folder.hasCrc && Crc32Update(out.data(), out.size(), 0) != folder.crc)
    {
        reason = "header CRC mismatch";
        return DirectoryResult::Damaged;
    }
    return DirectoryResult::Ok;
}

// Appends one code point as one to four bytes, with six bits in each continuation byte. Example:
// 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& text, std::uint32_t c)
{
    if (c < 0x80)
    {
        text += static_cast<char>(c);
    }
    else if (c < 0x800)
    {
        text += static_cast<char>(0xC0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        text += static_cast<char>(0xF0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Zero-terminated UTF-16LE names, one per file, as UTF-8.
bool ReadNames(HeaderReader& r, std::vector<std::string>& names)
{
    // The caller sizes `names` to the number of files, and exactly that many terminated names must
    // be present. A terminator right away gives an empty name.
    for (std::string& name : names)
    {
        while (true)
        {
            std::uint32_t c = r.Byte();
            c |= std::uint32_t(r.Byte()) << 8;
            if (!r.Ok())
            {
                return false;
            }
            if (c == 0)
            {
                break;
            }
            if (c >= 0xD800 && c < 0xDC00)
            {
                std::uint32_t low = r.Byte();
                low |= std::uint32_t(r.Byte()) << 8;
                if (low < 0xDC00 || low >= 0xE000)
                {
                    return false;
                }
                // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            }
            AppendUtf8(name, c);
        }
    }
    return true;
}

// Works in two phases: property records are first collected into arrays indexed by file, then
// merged with the sub-streams into entries. The split is needed because an entry's fields come
// from separate records. Entries are appended during the second phase, so the caller must discard
// them on failure.
DirectoryResult ReadFilesInfo(HeaderReader& r, const StreamsInfo& streams,
                              std::vector<DirectoryEntry>& entries, std::string& reason)
{
    const std::uint64_t files = r.Count();
    if (files > s_maxItems)
    {
        reason = "more files than this reader takes";
        return DirectoryResult::Damaged;
    }
    // These defaults describe an archive without the matching record: each file has data and none
    // has attributes.
    std::vector<bool> emptyStream(static_cast<std::size_t>(files), false);
    std::vector<bool> emptyFile;
    std::vector<std::string> names(static_cast<std::size_t>(files));
    std::vector<std::uint32_t> attributes(static_cast<std::size_t>(files), 0);
    std::vector<bool> hasAttributes(static_cast<std::size_t>(files), false);
    std::size_t emptyCount = 0;
    while (r.Ok())
    {
        const std::uint64_t type = r.Number();
        if (type == kEnd)
        {
            break;
        }
        const std::uint64_t size = r.Number();
        const std::uint8_t* data = r.Take(size);
        if (data == nullptr)
        {
            break;
        }
        // Each property gets a reader limited to its own bytes, so a malformed one cannot read
        // into the next record. The outer reader already stands behind it, which is also how
        // unhandled types are skipped.
        HeaderReader property(data, static_cast<std::size_t>(size));
        switch (type)
        {
        case kEmptyStream:
            emptyStream = property.Bits(files);
            emptyCount =
                static_cast<std::size_t>(std::count(emptyStream.begin(), emptyStream.end(), true));
            break;
        case kEmptyFile:
            // Holds one bit per file without a stream, not per file, so its length is known only
            // after the empty-stream record has been read.
            emptyFile = property.Bits(emptyCount);
            break;
        case kName:
            // A nonzero first byte means that the names are kept in another stream, which is
            // refused here.
            if (property.Byte() != 0 || !ReadNames(property, names))
            {
                property.Fail();
            }
            break;
        case kWinAttributes:
        {
            hasAttributes = property.Defined(files);
            if (property.Byte() != 0)
            {
                property.Fail();
            }
            for (std::size_t i = 0; i < hasAttributes.size() && property.Ok(); ++i)
            {
                if (hasAttributes[i])
                {
                    attributes[i] = property.U32();
                }
            }
            break;
        }
        default:
            break; // times, start positions, padding: not needed here
        }
        // The bit readers return an empty vector on failure. Checking the sizes here guarantees
        // that the merge below can index both vectors by file.
        if (!property.Ok() || emptyStream.size() != files || (hasAttributes.size() != files))
        {
            reason = "damaged file property";
            return DirectoryResult::Damaged;
        }
    }
    if (!r.Ok())
    {
        reason = "file properties cut short";
        return DirectoryResult::Damaged;
    }
    // Two cursors split the files: `stream` advances for files with data, `empty` for the others.
    // Example: with empty-stream bits 0,1,0,1 and empty-file bits 1,0, files 0 and 2 take
    // sub-streams 0 and 1, file 1 is an empty file and file 3 a folder.
    std::size_t stream = 0;
    std::size_t empty = 0;
    entries.reserve(static_cast<std::size_t>(files));
    for (std::size_t i = 0; i < files; ++i)
    {
        DirectoryEntry entry;
        entry.name = std::move(names[i]);
        const std::uint32_t attribute = hasAttributes[i] ? attributes[i] : 0;
        if (!emptyStream[i])
        {
            if (stream >= streams.subStreams.size())
            {
                reason = "more files than streams";
                return DirectoryResult::Damaged;
            }
            const SubStream& sub = streams.subStreams[stream++];
            const Folder& folder = streams.folders[sub.folder];
            entry.size = sub.size;
            entry.hasCrc = sub.hasCrc;
            entry.crc = sub.crc;
            // Encryption and memory belong to the folder, so files packed together report the same
            // values.
            entry.encrypted = IsEncrypted(folder);
            entry.decoderMemory = DecoderMemory(folder);
        }
        else
        {
            const bool isFile = empty < emptyFile.size() && emptyFile[empty];
            ++empty;
            entry.type = isFile ? DirectoryEntryType::File : DirectoryEntryType::Folder;
        }
        // Attributes are applied last and override the type derived from the empty-stream bits.
        // The directory bit takes precedence over a Unix link mode.
        if ((attribute & s_attributeDirectory) != 0)
        {
            entry.type = DirectoryEntryType::Folder;
        }
        else if ((attribute & s_attributeUnixExtension) != 0 &&
                 ((attribute >> 16) & 0170000) == 0120000)
        {
            // The upper half of the attribute is the Unix mode, whose file type 0120000 is a
            // symbolic link. Example: 0xA1FF8000 >> 16 is 0xA1FF, octal 0120777.
            entry.type = DirectoryEntryType::Link;
        }
        entries.push_back(std::move(entry));
    }
    // Files and sub-streams are matched only by order, so a leftover stream shows that the two
    // lists do not belong together.
    if (stream != streams.subStreams.size())
    {
        reason = "streams without files";
        return DirectoryResult::Damaged;
    }
    return DirectoryResult::Ok;
}

} // namespace

// Reports failures through `result` and `reason` instead of throwing them itself. The start block
// is verified before its offset and size are used, and the header's CRC before the header is
// parsed.
ArchiveDirectory ReadSevenZipDirectory(const InputFile& file)
{
    ArchiveDirectory directory;
    std::uint8_t start[s_signatureHeaderSize];
    if (file.ReadAt(0, start, sizeof start) != sizeof start ||
        std::memcmp(start, s_signature, sizeof s_signature) != 0)
    {
        directory.reason = "no 7z signature header";
        return directory;
    }
    // Reads eight bytes low byte first, regardless of the host's byte order, by shifting in the
    // highest byte first.
    auto le64 = [&start](std::size_t at)
    {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i)
        {
            value = (value << 8) | start[at + static_cast<std::size_t>(i)];
        }
        return value;
    };
    const std::uint32_t startCrc = std::uint32_t(start[8]) | (std::uint32_t(start[9]) << 8) |
                                   (std::uint32_t(start[10]) << 16) |
                                   (std::uint32_t(start[11]) << 24);
    const std::uint64_t headerOffset = le64(12);
    const std::uint64_t headerSize = le64(20);
    const std::uint32_t headerCrc = std::uint32_t(start[28]) | (std::uint32_t(start[29]) << 8) |
                                    (std::uint32_t(start[30]) << 16) |
                                    (std::uint32_t(start[31]) << 24);
    if (start[6] != 0)
    {
        directory.reason = "unknown 7z format version";
        return directory;
    }
    // The start CRC covers the 20 bytes from offset 12: header offset, header size and header CRC.
    if (Crc32Update(start + 12, 20, 0) != startCrc)
    {
        directory.reason = "start header CRC mismatch";
        return directory;
    }
    if (headerSize == 0)
    {
        directory.result = DirectoryResult::Ok; // an archive without entries
        return directory;
    }
    const std::int64_t length = file.Length();
    // Size and offset are limited before they are added, so the sum stays below 2^64 and the
    // comparison with the file length is meaningful.
    if (headerSize > s_maxHeaderSize || headerOffset > s_maxPosition || length < 0 ||
        s_signatureHeaderSize + headerOffset + headerSize > static_cast<std::uint64_t>(length))
    {
        directory.reason = "header past the end of the file";
        return directory;
    }
    std::vector<std::uint8_t> header(static_cast<std::size_t>(headerSize));
    if (file.ReadAt(static_cast<std::int64_t>(s_signatureHeaderSize + headerOffset), header.data(),
                    header.size()) != header.size() ||
        Crc32Update(header.data(), header.size(), 0) != headerCrc)
    {
        directory.reason = "header CRC mismatch";
        return directory;
    }
    // Each pass parses the current `header`: an encoded one is replaced by its decoded content and
    // parsed again, a plain one ends the loop with a return.
    for (int level = 0;; ++level)
    {
        HeaderReader r(header.data(), header.size());
        const std::uint64_t id = r.Number();
        if (id == kEncodedHeader && level < s_maxEncodedLevels)
        {
            StreamsInfo info;
            if (!ReadStreamsInfo(r, info))
            {
                directory.reason = "damaged encoded header";
                return directory;
            }
            // Recorded before decoding, so the caller learns the memory need even when decoding
            // fails. Over several levels the largest value is kept.
            for (const Folder& folder : info.folders)
            {
                directory.headerDecoderMemory =
                    std::max(directory.headerDecoderMemory, DecoderMemory(folder));
            }
            std::vector<std::uint8_t> decoded;
            directory.result = DecodeHeaderFolder(file, info, decoded, directory.reason);
            if (directory.result != DirectoryResult::Ok)
            {
                return directory;
            }
            // The reader of this pass points into the old buffer, so it must not be used after the
            // move; the next pass makes a new one.
            header = std::move(decoded);
            continue;
        }
        // Set in advance so that the error returns below need only give a reason; Ok is stored
        // once the final end marker has been seen.
        directory.result = DirectoryResult::Damaged;
        if (id != kHeader)
        {
            directory.reason = "no header record";
            return directory;
        }
        std::uint64_t type = r.Number();
        if (type == kArchiveProperties)
        {
            // Archive properties are pairs of type and sized data, skipped one by one. The test of
            // r.Ok() ends the loop when the data run out before an end marker.
            while (r.Ok())
            {
                if (r.Number() == kEnd)
                {
                    break;
                }
                static_cast<void>(r.Take(r.Number()));
            }
            type = r.Number();
        }
        if (type == kAdditionalStreamsInfo)
        {
            // Parsed only to move past it; its content is dropped when the block ends.
            StreamsInfo additional;
            if (!ReadStreamsInfo(r, additional))
            {
                directory.reason = "damaged additional streams";
                return directory;
            }
            type = r.Number();
        }
        // Stays empty when the archive has no main streams. ReadFilesInfo then accepts only files
        // marked as having no stream.
        StreamsInfo main;
        if (type == kMainStreamsInfo)
        {
            if (!ReadStreamsInfo(r, main))
            {
                directory.reason = "damaged streams information";
                return directory;
            }
            type = r.Number();
        }
        if (type == kFilesInfo)
        {
            const DirectoryResult files =
                ReadFilesInfo(r, main, directory.entries, directory.reason);
            if (files != DirectoryResult::Ok)
            {
                // Removes entries added before the error, so a failed directory never carries a
                // partial list.
                directory.entries.clear();
                return directory;
            }
            type = r.Number();
        }
        else if (!main.subStreams.empty())
        {
            directory.reason = "streams without files";
            return directory;
        }
        if (!r.Ok() || type != kEnd)
        {
            directory.entries.clear();
            directory.reason = "header does not end where it should";
            return directory;
        }
        directory.result = DirectoryResult::Ok;
        return directory;
    }
}
