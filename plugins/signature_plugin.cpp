// The signature plug-ins. One source serves both libraries; the build picks the constants with
// KARVO_PLUGIN_LYNX or KARVO_PLUGIN_MARLO. A signature is the CRC-32 of the file with its
// copier header handled the way the library's system needs, so that images with and without
// the header get the same value.
#include "plugins/signature_plugin.h"

#include "fileaccess/crc32.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace
{

// What differs between the libraries.
struct PluginConstants
{
    const char* name;      // GetPlugInName
    const char* extension; // handed out by GetSignature
    // The header is handled only when the file is longer than this many bytes.
    std::size_t headerSize;
    // Bytes at the start left out of both the checksum and the size reported.
    std::size_t skipLength;
    // When not empty: the header is handled only when these bytes stand at magicOffset.
    std::string_view magic;
    std::size_t magicOffset;
    // Bytes taken as 0 for the checksum (they still count in the size).
    std::size_t blankOffset;
    std::size_t blankLength;
};

#if defined(KARVO_PLUGIN_LYNX)
// Lynx images may carry a 64-byte header; there is no signature test.
constexpr PluginConstants s_plugin{"Lynx", ".lnx", 64, 64, {}, 0, 0, 0};
#elif defined(KARVO_PLUGIN_MARLO)
// Atari 7800 images carry a 128-byte header with "ATARI7800" at byte 1; the 32 bytes from
// offset 11 (the cartridge title, which differs between otherwise equal dumps) do not count.
constexpr PluginConstants s_plugin{"Atari 7800", ".a78", 128, 0, "ATARI7800", 1, 11, 32};
#else
#error "Define KARVO_PLUGIN_LYNX or KARVO_PLUGIN_MARLO"
#endif

constexpr const char* s_author = "The Karvo developers";
constexpr const char* s_interfaceVersion = "2.50";
constexpr const char* s_dllType = "romcenter signature calculator";

// The file is read in blocks of this size; the header decisions are taken on the first block,
// which therefore has to hold the whole header plus one byte.
constexpr std::size_t s_blockSize = 16384;
static_assert(s_plugin.headerSize < s_blockSize);
static_assert(s_plugin.skipLength <= s_plugin.headerSize);
static_assert(s_plugin.blankOffset + s_plugin.blankLength <= s_plugin.headerSize);
static_assert(s_plugin.magicOffset + s_plugin.magic.size() <= s_plugin.headerSize);

// The result text: 8 hexadecimal digits and the NUL, overwritten by every signature call.
char s_signature[9];

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

struct Signature
{
    std::uint32_t crc;
    std::uint64_t size;
};

// Fills data with up to capacity bytes; a shorter count means the end of the file or an error.
std::size_t ReadBlock(std::FILE* file, unsigned char* data, std::size_t capacity)
{
    std::size_t count = 0;
    while (count < capacity)
    {
        const std::size_t got = std::fread(data + count, 1, capacity - count, file);
        if (got == 0)
        {
            break;
        }
        count += got;
    }
    return count;
}

bool HasMagic(const unsigned char* data)
{
    return s_plugin.magic.empty() || std::memcmp(data + s_plugin.magicOffset, s_plugin.magic.data(),
                                                 s_plugin.magic.size()) == 0;
}

// Checksums the whole file with the header handling applied. Nothing when reading fails.
std::optional<Signature> ComputeSignature(std::FILE* file)
{
    unsigned char block[s_blockSize];
    std::size_t count = ReadBlock(file, block, s_blockSize);
    if (std::ferror(file))
    {
        return std::nullopt;
    }
    // A full first block means there is at least that much, so the file is longer than the
    // header; a shorter one is the whole file.
    std::size_t start = 0;
    if (count > s_plugin.headerSize && HasMagic(block))
    {
        std::memset(block + s_plugin.blankOffset, 0, s_plugin.blankLength);
        start = s_plugin.skipLength;
    }
    std::uint64_t total = count;
    std::uint32_t crc = Crc32Update(block + start, count - start, 0);
    while (count == s_blockSize)
    {
        count = ReadBlock(file, block, s_blockSize);
        if (std::ferror(file))
        {
            return std::nullopt;
        }
        crc = Crc32Update(block, count, crc);
        total += count;
    }
    return Signature{crc, total - start};
}

} // namespace

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetPlugInName(void)
{
    return s_plugin.name;
}

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetDescription(void)
{
    return "";
}

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetAuthor(void)
{
    return s_author;
}

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetEmail(void)
{
    return "";
}

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetWebPage(void)
{
    return "";
}

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetVersion(void)
{
    return "";
}

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetDllInterfaceVersion(void)
{
    return s_interfaceVersion;
}

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetDllType(void)
{
    return s_dllType;
}

KARVO_PLUGIN_EXPORT const char* KARVO_PLUGIN_CALL GetSignature(const char* path,
                                                               const char* /*unused*/,
                                                               const char** extension,
                                                               uint64_t* size, uint32_t* first,
                                                               uint32_t* second)
{
    if (first != nullptr)
    {
        *first = 0;
    }
    if (second != nullptr)
    {
        *second = 0;
    }
    if (path == nullptr)
    {
        return nullptr;
    }
    FilePtr file(std::fopen(path, "rb"));
    if (!file)
    {
        return nullptr;
    }
    const std::optional<Signature> signature = ComputeSignature(file.get());
    file.reset();
    if (!signature)
    {
        return nullptr;
    }
    if (size != nullptr)
    {
        *size = signature->size;
    }
    std::snprintf(s_signature, sizeof s_signature, "%08x", static_cast<unsigned>(signature->crc));
    if (extension != nullptr)
    {
        *extension = s_plugin.extension;
    }
    return s_signature;
}
