#pragma once

// The content buffer of a rename or rebuild run: one buffer, reused for every member that is
// read, the choice of the checksummed range for the database's content format, and the
// normalisation that brings a member into the layout the database was made from (copier
// headers, SMD interleaving, packed disk images).
//
// Order of use for each member: ReAllocate(memberSize), read into Data(), SetRange(size),
// Normalise(...) when the compatibility setting is not 0, then the digests over the range
// (RangeStart(), RangeLength()).

#include "fileaccess/content_kinds.h"
#include "platform/settings_record.h" // Compatibility

#include <cstddef>
#include <cstdint>
#include <memory>

// Where a content buffer reports the sizes it is asked for, instead of logging its own
// replacements: set by a reader that identifies files out of the run's order, so that the run
// logs the replacements a single buffer would have made in its order (FileContent::Follow).
class AllocationLog
{
public:
    virtual ~AllocationLog() = default;
    // ReAllocate was asked for n bytes.
    virtual void Asked(std::size_t n) = 0;
    // A decoded disk image of `size` bytes became the content.
    virtual void Decoded(std::size_t size) = 0;
};

class FileContent
{
public:
    // A content object for the given "Image:" number, with no buffer yet.
    explicit FileContent(std::int32_t imageNumber);

    // As the constructor, but never throws: when the object cannot be allocated, message 13
    // is raised and the result is empty (the caller stops its run).
    [[nodiscard]] static std::unique_ptr<FileContent> Create(std::int32_t imageNumber);

    FileContent(const FileContent&) = delete;
    FileContent& operator=(const FileContent&) = delete;

    // Releases the buffer.
    virtual ~FileContent();

    // Whether a member name or a database's type list is acceptable. Always true.
    [[nodiscard]] virtual bool Accepts(const char* text) const;

    // CRC32 of the checksummed range, continuing from `initial` (0 starts a new one).
    [[nodiscard]] virtual std::uint32_t Crc32(std::uint32_t initial) const;

    // Length of the checksummed range.
    [[nodiscard]] virtual std::size_t RangeLength() const;

    // Chooses the checksummed range of the member just read, for the content format, and
    // stores the record size (the range length chosen here) into `size`.
    virtual void SetRange(std::size_t& size);

    // The content format's header test used by SetRange (true for the formats without one).
    [[nodiscard]] virtual bool FormatTest() const;

    // MD5 of the checksummed range into 16 bytes.
    virtual void Md5(std::uint8_t digest[16]) const;

    // Makes the buffer hold n bytes of content and returns its start. The buffer is kept when
    // it is large enough and not beyond the memory limit of the settings (dwMemoryLimit, 0 =
    // none); otherwise it is replaced by one of exactly n bytes (logged at level 5). n = 0
    // releases it. When the allocation fails, message 13 is raised, the content size is 0 and
    // the result is null.
    std::uint8_t* ReAllocate(std::size_t n);

    // Sends every size ReAllocate is asked for to `log` (null: log the replacements as they
    // happen, the default). The buffer itself behaves the same either way.
    void SetAllocationLog(AllocationLog* log) { m_allocationLog = log; }

    // What a buffer of `capacity` bytes does when asked for n bytes under the current run's
    // memory limit: kept, or replaced by one of n bytes (logged at level 5, as ReAllocate logs
    // it). `capacity` becomes the capacity after the request, its allocation taken as granted.
    static void Follow(std::size_t& capacity, std::size_t n);
    // The same after a decoded disk image of `size` bytes became the content.
    static void FollowDecoded(std::size_t& capacity, std::size_t size);

    // Start of the buffer (null when there is none).
    [[nodiscard]] std::uint8_t* Data() { return m_buffer.get(); }
    [[nodiscard]] const std::uint8_t* Data() const { return m_buffer.get(); }

    // Start of the checksummed range, inside the buffer.
    [[nodiscard]] const std::uint8_t* RangeStart() const { return m_buffer.get() + m_rangeOffset; }
    // Offset of the checksummed range from the buffer start.
    [[nodiscard]] std::size_t RangeOffset() const { return m_rangeOffset; }

    // Number of valid bytes in the buffer, and the buffer's capacity.
    [[nodiscard]] std::size_t ContentSize() const { return m_contentSize; }
    [[nodiscard]] std::size_t Capacity() const { return m_capacity; }

    [[nodiscard]] ContentFormat Format() const { return m_format; }

    // The database header's "Multi:" value, kept here by the driver for the matcher.
    [[nodiscard]] std::int32_t MultiMode() const { return m_multiMode; }
    void SetMultiMode(std::int32_t multi) { m_multiMode = multi; }

    // Brings the content into the database's layout, for a compatibility setting (a
    // Compatibility value as a number) and the database's normalisation type. The result is the
    // checksummed range; the buffer may be rewritten or replaced. Setting 0 changes nothing;
    // under setting 2 DMS and MSA images are first replaced by their decoded disk images.
    void Normalise(std::int32_t compatibility, NormalisationType type);

private:
    // Replaces a DMS or MSA image by its decoded disk image. True when the content was such
    // an image (decodable or not), so nothing else is done to it.
    bool DecodeDiskImage();
    // Moves the range start h bytes further and shortens the range by h, never past the
    // content.
    void SkipHeader(std::size_t h);
    // Cuts the content and the range down to `size` bytes.
    void CutContent(std::size_t size);
    void NormaliseByType(NormalisationType type);
    void NormaliseGenesis();
    void NormaliseSnes();
    void DeinterleaveSmd();

    ContentFormat m_format;
    std::int32_t m_multiMode = 0;
    AllocationLog* m_allocationLog = nullptr;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_capacity = 0;
    std::size_t m_contentSize = 0;
    std::size_t m_rangeOffset = 0;
    std::size_t m_rangeLength = 0;
};
