/*
 * Turns bytes, 32-bit values and checksums into hexadecimal text; CrcHex goes through Hex32 and so
 * keeps leading zeros.
 */
#include "tests/support/hex_text.h"

#include "fileaccess/crc32.h"

#include <cstdio>

std::string HexBytes(const void* data, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text;
    text.reserve(2 * size);
    for (std::size_t i = 0; i < size; ++i)
    {
        // High half first: 0xAC becomes "ac".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string Hex32(std::uint32_t value)
{
    // Room for eight digits and the closing NUL.
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

std::string CrcHex(const std::string& data)
{
    return Hex32(Crc32Update(data.data(), data.size(), 0));
}
