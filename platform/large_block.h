#pragma once

// Memory for large buffers that are filled once and read through (a database text): a block of
// several megabytes is placed in huge pages where the system offers them, so that filling it
// costs a page fault per 2 MiB instead of one per 4 KiB.

#include <cstddef>

// `bytes` bytes, or null when the memory is not available. Free with FreeLargeBlock.
[[nodiscard]] void* AllocateLargeBlock(std::size_t bytes);

// Frees a block of AllocateLargeBlock (null does nothing).
void FreeLargeBlock(void* block) noexcept;

// Gives the whole pages inside [from, from + bytes) back to the system, so that they no longer
// count as the process's memory; they read as zero afterwards (until written again). For a part
// of a block the caller owns (AllocateLargeBlock or the heap) that it will not read again, or
// will fill again first. Returns the end of the pages given back, `from` when there were none.
char* ReleaseBlockPages(char* from, std::size_t bytes) noexcept;

// Asks the system to back the 2 MiB-aligned stretch inside a block of `bytes` bytes (from the
// heap, of 8 MiB or more) with huge pages as its pages are first touched; a hint, nothing when
// the system has none or the block is smaller.
void AdviseHugePages(void* block, std::size_t bytes) noexcept;
