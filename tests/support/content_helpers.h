#pragma once

// Helpers for the tests of the content buffer and the disk-image decoders.

#include <cstdint>
#include <string>
#include <vector>

class FileContent;

using Bytes = std::vector<std::uint8_t>;

// The bytes of a file under tests/data (empty when it cannot be read).
Bytes ReadTestData(const std::string& relative);

// The bytes of a gzip file under tests/data, decompressed (empty when it cannot be read).
Bytes ReadGzipTestData(const std::string& relative);

// Puts `bytes` into the content as a member read from an archive would be.
void LoadContent(FileContent& content, const Bytes& bytes);

// CRC32 (zlib) of the content's checksummed range and of a byte vector.
std::uint32_t RangeCrc(const FileContent& content);
std::uint32_t BytesCrc(const Bytes& bytes);
