#pragma once

// Checksums and digests as the tests write and compare them: lower-case hexadecimal digits.

#include <cstddef>
#include <cstdint>
#include <string>

// Two digits a byte.
std::string HexBytes(const void* data, std::size_t size);

// A 32-bit value (a CRC32) as eight digits.
std::string Hex32(std::uint32_t value);

// The CRC32 of `data` as eight digits.
std::string CrcHex(const std::string& data);
