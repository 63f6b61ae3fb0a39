/*
 * Large blocks are aligned and rounded up to 2 MiB so that madvise can give them huge pages;
 * smaller ones are plain malloc. Both end in free(), so callers need not know which they got.
 */
#include "platform/large_block.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr std::size_t s_hugePage = std::size_t(2) << 20;
// Smaller blocks come from the heap as they are (the pages they fill are few, or reused).
constexpr std::size_t s_hugeFrom = 4 * s_hugePage;
} // namespace

void* AllocateLargeBlock(std::size_t bytes)
{
    // The upper bound keeps the rounding below from wrapping past zero.
    if (bytes < s_hugeFrom || bytes > static_cast<std::size_t>(-1) - s_hugePage)
        return std::malloc(bytes == 0 ? 1 : bytes);
    const std::size_t rounded = (bytes + s_hugePage - 1) / s_hugePage * s_hugePage;
    void* block = std::aligned_alloc(s_hugePage, rounded);
    if (block != nullptr)
        (void)madvise(block, rounded, MADV_HUGEPAGE); // a hint: without it, ordinary pages
    return block;
}

void FreeLargeBlock(void* block) noexcept
{
    std::free(block);
}

char* ReleaseBlockPages(char* from, std::size_t bytes) noexcept
{
    static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(from);
    // Rounded inward, so that bytes sharing a page with neighbours outside the range survive: with
    // 4096-byte pages, 10000 bytes at address 5000 give back 8192 to 12288 and return from + 7288.
    const std::uintptr_t begin = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    if (end <= begin || madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED) != 0)
        return from;
    return from + (end - start);
}

void AdviseHugePages(void* block, std::size_t bytes) noexcept
{
    if (block == nullptr || bytes < s_hugeFrom)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    // Inward here too, as the block's edges may share a huge page with other heap data.
    const std::uintptr_t first = (start + s_hugePage - 1) & ~(s_hugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(s_hugePage - 1);
    if (last > first)
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}
