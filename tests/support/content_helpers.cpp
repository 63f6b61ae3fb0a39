/*
 * Loads fixture bytes, plain or gzip, from the test data folder, copies them into a content buffer
 * and computes zlib CRC-32 values for tests to compare.
 */
#include "tests/support/content_helpers.h"

#include "fileaccess/file_content.h"

#include <zlib.h>

#include <cstring>
#include <fstream>
#include <iterator>

Bytes ReadTestData(const std::string& relative)
{
    std::ifstream in(std::string(KARVO_TEST_DATA) + "/" + relative, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes ReadGzipTestData(const std::string& relative)
{
    const std::string path = std::string(KARVO_TEST_DATA) + "/" + relative;
    gzFile file = gzopen(path.c_str(), "rb");
    if (file == nullptr)
    {
        return {};
    }
    Bytes out;
    std::uint8_t chunk[65536];
    int got = 0;
    while ((got = gzread(file, chunk, sizeof chunk)) > 0)
    {
        out.insert(out.end(), chunk, chunk + got);
    }
    gzclose(file);
    // gzread returns a negative number on a read error, so a damaged file gives an empty vector
    // rather than the part decompressed so far.
    return got < 0 ? Bytes() : out;
}

void LoadContent(FileContent& content, const Bytes& bytes)
{
    std::uint8_t* data = content.ReAllocate(bytes.size());
    // The copy is skipped for an empty vector, whose data() may be null.
    if (data != nullptr && !bytes.empty())
    {
        std::memcpy(data, bytes.data(), bytes.size());
    }
}

std::uint32_t RangeCrc(const FileContent& content)
{
    return static_cast<std::uint32_t>(
        crc32(0, content.RangeStart(), static_cast<uInt>(content.RangeLength())));
}

std::uint32_t BytesCrc(const Bytes& bytes)
{
    return static_cast<std::uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
}
