#pragma once

// CRC-32 as used by zip, gzip and zlib (ISO-HDLC: reflected polynomial 0xEDB88320, initial
// register all ones, result complemented).
//
// This file and crc32.cpp depend on nothing but the C++ standard library and the compiler's
// x86 intrinsics headers, so the signature plug-ins can compile the same source.

#include <cstddef>
#include <cstdint>

// Continues the CRC-32 `crc` over `length` bytes at `data` and returns the new value. A `crc` of 0
// starts a new checksum; feeding a result back in continues it, so a buffer hashed in pieces gives
// the same value as hashed whole. An empty range returns `crc` unchanged (0 for a new checksum).
// Uses carry-less multiplication folding when the processor has it, else the table routine.
[[nodiscard]] std::uint32_t Crc32Update(const void* data, std::size_t length, std::uint32_t crc);

// The same checksum computed with the byte tables only (eight bytes a step). Always available;
// exposed so that tests and benchmarks can compare it with the folding routine.
[[nodiscard]] std::uint32_t Crc32UpdateTable(const void* data, std::size_t length,
                                             std::uint32_t crc);

// True when Crc32Update uses the carry-less multiplication routine on this processor.
[[nodiscard]] bool Crc32UsesCarrylessMultiply();
