/*
 * Hands out copies by moving a pointer through the current block, and starts another block when
 * the rest is too short. Every block is recorded in one list, which Clear frees and Adopt takes
 * over, so the texts themselves never move.
 */
#include "core/text_arena.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace
{
// Texts longer than a quarter block get a block of their own so that little space is lost.
constexpr size_t s_blockSize = 64 * 1024;
} // namespace

char* TextArena::NewBlock(size_t bytes)
{
    // The place in the list is secured first, so the Append below cannot fail and lose the block.
    if (!m_blocks.ReserveOneMore())
        return nullptr;
    char* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr)
        return nullptr;
    (void)m_blocks.Append(block);
    m_reserved += bytes;
    return block;
}

const char* TextArena::Copy(std::string_view text)
{
    const size_t need = text.size() + 1;
    char* target = nullptr;
    if (need <= m_left)
    {
        target = m_next;
        m_next += need;
        m_left -= need;
    }
    else
    {
        // The NUL counts: a text of 16383 bytes still goes into a shared block, one of 16384 gets
        // its own, and the current block then stays open for later texts.
        const bool own = need > s_blockSize / 4;
        const size_t blockSize = own ? need : s_blockSize;
        char* block = NewBlock(blockSize);
        if (block == nullptr)
            return nullptr;
        target = block;
        if (!own)
        {
            m_next = block + need;
            m_left = blockSize - need;
        }
    }
    // An empty view may hold a null pointer, which memcpy must not be given.
    if (!text.empty())
        std::memcpy(target, text.data(), text.size());
    target[text.size()] = '\0';
    return target;
}

void TextArena::Clear()
{
    for (char* block : m_blocks)
        std::free(block);
    m_blocks.Release();
    m_next = nullptr;
    m_left = 0;
    m_reserved = 0;
}

bool TextArena::ReserveExactly(size_t bytes)
{
    if (bytes <= m_left)
        return true;
    char* block = NewBlock(bytes);
    if (block == nullptr)
        return false;
    m_next = block;
    m_left = bytes;
    return true;
}

bool TextArena::Adopt(TextArena& other)
{
    if (&other == this || other.m_blocks.Empty())
        return true;
    if (m_blocks.Empty())
        m_blocks = std::move(other.m_blocks);
    else
    {
        // Room for the whole list is made before anything moves, so a failure leaves both arenas
        // as they were.
        if (!m_blocks.Reserve(m_blocks.Size() + other.m_blocks.Size()))
            return false;
        for (char* block : other.m_blocks)
            (void)m_blocks.Append(block);
    }
    m_reserved += other.m_reserved;
    // Go on filling whichever current block has more room left.
    if (other.m_left > m_left)
    {
        m_next = other.m_next;
        m_left = other.m_left;
    }
    // Frees only the list of pointers; the blocks now belong to this arena.
    other.m_blocks.Release();
    other.m_next = nullptr;
    other.m_left = 0;
    other.m_reserved = 0;
    return true;
}
