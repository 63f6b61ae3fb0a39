#pragma once

// Reader of RAR archives of the 1.5 - 2.x format family: lists the file headers of an archive
// and extracts one member by name into a caller's buffer, verifying its CRC32. Stored members and
// members packed with the RAR 2.0 method (multimedia mode included) are extracted; the older 1.5
// method is decoded as 2.0 as well and therefore fails its CRC check, as do encrypted members.
//
// Every call opens the archive by path and closes it before returning; no state is kept between
// calls, so calls do not interfere with each other.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// One file header of an archive, in archive order.
struct RarEntry
{
    // The stored name: at most 259 bytes of it, and up to its first zero byte (names with a
    // Unicode part keep only the plain part before it).
    std::string name;
    std::uint16_t nameSize = 0; // name size as stored in the header
    // Sizes of 4 GiB and more (headers with the large-file flag) are given as 0xFFFFFFFF; such a
    // member is never extracted, nor, in a solid archive, any member after it.
    std::uint32_t packedSize = 0;
    std::uint32_t unpackedSize = 0;
    // The unpacked size in full (64 bits with the large-file flag), as the directory gives it.
    std::uint64_t fullUnpackedSize = 0;
    std::uint8_t hostSystem = 0;
    std::uint32_t fileCrc = 0;
    std::uint32_t fileTime = 0;
    std::uint8_t unpackVersion = 0;
    std::uint8_t method = 0;
    std::uint32_t attributes = 0;
    RarEntry* next = nullptr; // owned by the list
};

// Frees a list made by ListRar, entry by entry. Null is allowed.
void FreeRarList(RarEntry* list);

struct RarListDeleter
{
    void operator()(RarEntry* list) const { FreeRarList(list); }
};
using RarList = std::unique_ptr<RarEntry, RarListDeleter>;

// Lists the file headers of the archive at `path`. The list is empty (null) when the file cannot
// be opened, does not start with the RAR marker, or has no main header; damaged blocks end it
// early. The listing also ends at an old-style sub-block (type 0x77). Sets `*length` to the number
// of entries when `length` is not null.
[[nodiscard]] RarList ListRar(const char* path, std::size_t* length = nullptr);

// Extracts the first member of the archive at `path` whose name matches `name` into `buffer`.
// Names match when they are equal after both are cut to 512 characters, every "\" and "/" is made
// "_" and ASCII letters are made upper case. In a solid archive every member before the target is
// decoded again. Fails (false) when no member matches, the member's unpacked size exceeds
// `capacity`, its version needed is outside 13..20 (or that of a member decoded before it), its
// data are damaged or end early, or its CRC32 differs from the header's. `size` receives the
// number of bytes delivered (the unpacked size on success). After a failure the buffer's content
// is unspecified. No password is ever used.
[[nodiscard]] bool ExtractRar(std::uint8_t* buffer, std::size_t capacity, std::uint32_t& size,
                              const char* name, const char* path);

// The form in which names are compared by ExtractRar (exposed for tests).
[[nodiscard]] std::string RarMatchName(const char* name);
