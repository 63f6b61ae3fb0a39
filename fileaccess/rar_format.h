#pragma once

// Constants of the RAR 1.5 - 2.x archive format: block layout and the tables of the RAR 2.0
// compression method. All multi-byte header fields are little-endian.

#include <array>
#include <cstddef>
#include <cstdint>

namespace rar
{

// The marker block every archive starts with: "Rar!" 0x1A 0x07 0x00.
inline constexpr std::array<std::uint8_t, 7> kMarker = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
inline constexpr std::size_t kMarkerSize = kMarker.size();

// Block types.
inline constexpr std::uint8_t kBlockMain = 0x73;
inline constexpr std::uint8_t kBlockFile = 0x74;
inline constexpr std::uint8_t kBlockOldSub = 0x77; // ends the member enumeration
inline constexpr std::uint8_t kBlockEnd = 0x7B;

// Every block starts with CRC (2), type (1), flags (2), header size (2).
inline constexpr std::size_t kBlockHeadSize = 7;
// Block flag: a 4-byte added size follows at offset 7, and that much data follows the header.
inline constexpr std::uint16_t kFlagAddedSize = 0x8000;

// The main header: the 13 bytes that are read of it.
inline constexpr std::size_t kMainHeadSize = 13;
inline constexpr std::uint16_t kMainSolid = 0x0008;

// The fixed part of a file header; the name follows.
inline constexpr std::size_t kFileHeadSize = 32;
inline constexpr std::uint16_t kFileEncrypted = 0x0004;
inline constexpr std::uint16_t kFileSolid = 0x0010;
// Sizes of 4 GiB and more: the high 32 bits of the packed and the unpacked size follow the fixed
// part (in that order), and the name comes after them.
inline constexpr std::uint16_t kFileLarge = 0x0100;
inline constexpr std::size_t kFileHeadHighSizes = 8;
inline constexpr std::size_t kFileHeadPackedSize = 7;
inline constexpr std::size_t kFileHeadUnpackedSize = 11;
inline constexpr std::size_t kFileHeadHostSystem = 15;
inline constexpr std::size_t kFileHeadCrc = 16;
inline constexpr std::size_t kFileHeadTime = 20;
inline constexpr std::size_t kFileHeadVersion = 24;
inline constexpr std::size_t kFileHeadMethod = 25;
inline constexpr std::size_t kFileHeadNameSize = 26;
inline constexpr std::size_t kFileHeadAttributes = 28;
// Name bytes kept of a file header; the rest of a longer name is ignored.
inline constexpr std::size_t kMaxNameBytes = 259;
// Names are compared on at most this many characters when extracting.
inline constexpr std::size_t kMaxCompareName = 512;

inline constexpr std::uint8_t kMethodStored = 0x30;
inline constexpr std::uint8_t kMinVersion = 13;
inline constexpr std::uint8_t kMaxVersion = 20;

// The sliding window of the decoder.
inline constexpr std::uint32_t kWindowSize = 1u << 20;
inline constexpr std::uint32_t kWindowMask = kWindowSize - 1;

// Alphabet sizes of the RAR 2.0 method.
inline constexpr std::size_t kMainCodes = 298; // 256 literals, 256 repeat, 257-260 old
                                               // distances, 261-268 short, 269 tables, 270+
inline constexpr std::size_t kDistCodes = 48;
inline constexpr std::size_t kRepeatCodes = 28;
inline constexpr std::size_t kBitLengthCodes = 19;
inline constexpr std::size_t kAudioCodes = 257; // 256 deltas and the table marker
inline constexpr std::size_t kMaxChannels = 4;
inline constexpr std::size_t kLzLengths = kMainCodes + kDistCodes + kRepeatCodes; // 374
inline constexpr std::size_t kMaxLengths = kAudioCodes * kMaxChannels;            // 1028

inline constexpr std::uint16_t kSymbolRepeatLast = 256;
inline constexpr std::uint16_t kSymbolOldDistance = 257; // 257..260
inline constexpr std::uint16_t kSymbolShort = 261;       // 261..268
inline constexpr std::uint16_t kSymbolTables = 269;
inline constexpr std::uint16_t kSymbolLong = 270; // 270..297
inline constexpr std::uint16_t kAudioTables = 256;

// Code-length alphabet: 0..15 are deltas, then a repeat and two zero runs.
inline constexpr std::uint16_t kLengthRepeat = 16;
inline constexpr std::uint16_t kLengthZeros = 17;
inline constexpr std::uint16_t kLengthLongZeros = 18;

inline constexpr std::array<std::uint8_t, 28> kLengthBase = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr std::array<std::uint8_t, 28> kLengthBits = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

inline constexpr std::array<std::uint32_t, 48> kDistBase = {
    0,      1,      2,      3,      4,      6,      8,      12,     16,     24,     32,     48,
    64,     96,     128,    192,    256,    384,    512,    768,    1024,   1536,   2048,   3072,
    4096,   6144,   8192,   12288,  16384,  24576,  32768,  49152,  65536,  98304,  131072, 196608,
    262144, 327680, 393216, 458752, 524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
inline constexpr std::array<std::uint8_t, 48> kDistBits = {
    0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

inline constexpr std::array<std::uint8_t, 8> kShortBase = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr std::array<std::uint8_t, 8> kShortBits = {2, 2, 3, 4, 5, 6, 6, 6};

// Distances from which a match is one byte longer than its coded length.
inline constexpr std::uint32_t kLongDistance1 = 0x2000;
inline constexpr std::uint32_t kLongDistance2 = 0x40000;
inline constexpr std::uint32_t kOldDistanceExtra = 0x101; // old-distance matches only

// Reads a little-endian field.
inline std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

} // namespace rar
