// Fuzz target for the scan cache reader. Each input is read as it is, then again with its body's
// CRC32 set right (so that the records behind the checksum are reached). A cache that reads
// must write back to the very same bytes, and read again to the same records.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/scan_cache.h"
#include "fileaccess/crc32.h"

namespace
{
constexpr std::size_t kHeaderBytes = 32;
constexpr std::size_t kCrcAt = 24;
constexpr std::size_t kProgramLengthAt = 28;

void Check(const std::string& bytes)
{
    ScanRecords records;
    if (ParseScanCache(bytes, records) != ScanFileFault::None)
    {
        if (!records.empty())
            std::abort();
        return;
    }
    const std::string again = SerialiseScanCache(records);
    if (again != bytes)
        std::abort();
    ScanRecords back;
    if (ParseScanCache(again, back) != ScanFileFault::None || !(back == records))
        std::abort();
    // Every list answers the reading it was made with.
    for (const auto& [path, record] : records)
    {
        for (const ScanList& list : record.lists)
        {
            if (!list.reading.Answers(list.reading) || list.members.empty() ||
                list.members.back().crc != 0)
                std::abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    Check(bytes);
    if (bytes.size() >= kHeaderBytes)
    {
        const auto at = [&bytes](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
        const std::size_t programLength = at(kProgramLengthAt) | (at(kProgramLengthAt + 1) << 8);
        const std::size_t bodyAt = kHeaderBytes + programLength;
        if (bodyAt <= bytes.size())
        {
            const std::uint32_t crc = Crc32Update(bytes.data() + bodyAt, bytes.size() - bodyAt, 0);
            for (int i = 0; i < 4; ++i)
                bytes[kCrcAt + i] = static_cast<char>(crc >> (8 * i));
            Check(bytes);
        }
    }
    return 0;
}
