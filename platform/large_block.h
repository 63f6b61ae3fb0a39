#pragma once

// Memory for large buffers that are filled once and read through (a database text): a block of
// several megabytes is placed in huge pages where the system offers them, so that filling it
// costs a page fault per 2 MiB instead of one per 4 KiB.

#include <cstddef>

// `bytes` bytes, or null when the memory is not available. Free with FreeLargeBlock.
[[nodiscard]] void* AllocateLargeBlock(std::size_t bytes);

// Frees a block of AllocateLargeBlock (null does nothing).
void FreeLargeBlock(void* block) noexcept;
