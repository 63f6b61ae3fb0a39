#pragma once

// Decoder of Amiga DMS disk archives.

#include <cstddef>
#include <cstdint>
#include <memory>

// Decodes a DMS archive held in memory (data, size) into the plain disk image. Returns a new
// buffer owned by the caller and sets size to the number of image bytes; returns null and
// leaves size unchanged when the data are not a decodable archive (too short, no "DMS!"
// signature, a wrong header CRC, or an archive of files rather than a disk). A damaged track
// ends the image early: the tracks before it are returned. The input is never changed.
//
// The static Huffman tables of the heaviest modes persist between calls, as the format
// expects of one decoder; only one decoding runs at a time.
[[nodiscard]] std::unique_ptr<std::uint8_t[]> DecodeDms(const std::uint8_t* data,
                                                        std::size_t& size);

// CRC-16/ARC (reflected polynomial 0xA001, register 0, no final XOR), the checksum of DMS
// headers and packed track data.
[[nodiscard]] std::uint16_t DmsCrc16(const std::uint8_t* data, std::size_t length);

// Results of DmsBuildCodeTable.
enum class DmsTableError : int
{
    None = 0,
    Overflow = 1,     // the short codes overflow the lookup table
    TooDeep = 2,      // a code is longer than 32 bits
    TooManyNodes = 3, // more internal nodes than a tree of n leaves can have
    NodeOverflow = 4, // the long codes overflow while their nodes are placed
    Incomplete = 5,   // the codes leave part of the table empty
};

// Builds a canonical Huffman decoding table from n code lengths (0 = symbol unused): codes
// are assigned by increasing length and, within a length, increasing symbol. Each code of at
// most `width` bits fills its 2^(width - length) entries of `lookup` (2^width entries) with
// its symbol. A longer code is reached through the entry of its first `width` bits, which
// then holds an internal node (numbered n, n + 1, ..., at most n - 1 of them), followed by
// `left` (bit 0) and `right` (bit 1) children; left and right have at least 2n - 1 entries.
// Exposed for tests.
[[nodiscard]] DmsTableError DmsBuildCodeTable(std::size_t n, const std::uint8_t* lengths,
                                              unsigned width, std::uint16_t* lookup,
                                              std::uint16_t* left, std::uint16_t* right);
