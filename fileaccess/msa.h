#pragma once

// Decoder of Atari ST MSA disk images.

#include <cstddef>
#include <cstdint>
#include <memory>

// Decodes an MSA image held in memory (data, size) into the plain sector image. Returns a new
// buffer owned by the caller and sets size to the number of bytes written; returns null and
// leaves size unchanged for anything that is not a whole, decodable image: no 0x0E 0x0F
// signature, a first track other than 0, a geometry above 1048576 bytes, or a track record
// that runs past the data or past the image. The input is never changed.
[[nodiscard]] std::unique_ptr<std::uint8_t[]> DecodeMsa(const std::uint8_t* data,
                                                        std::size_t& size);
