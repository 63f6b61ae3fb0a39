#include "platform/large_block.h"

#include <cstdlib>
#include <sys/mman.h>

namespace
{
constexpr std::size_t s_hugePage = std::size_t(2) << 20;
// Smaller blocks come from the heap as they are (the pages they fill are few, or reused).
constexpr std::size_t s_hugeFrom = 4 * s_hugePage;
} // namespace

void* AllocateLargeBlock(std::size_t bytes)
{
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
