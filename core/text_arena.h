#pragma once

#include <cstddef>
#include <string_view>

#include "core/pod_array.h"

// Owned storage for many small NUL-terminated texts (file names, pooled texts, catalogue
// names). Texts are packed into large blocks; a copy stays valid and unmoved until Clear or
// destruction. Allocation never throws: Copy returns nullptr when memory cannot be had.
class TextArena
{
public:
    TextArena() = default;
    TextArena(const TextArena&) = delete;
    TextArena& operator=(const TextArena&) = delete;
    ~TextArena() { Clear(); }

    // Copies `text` and a NUL into the arena; nullptr when the memory is not available.
    [[nodiscard]] const char* Copy(std::string_view text);

    // Frees every copy.
    void Clear();

    // Makes the next copies of `bytes` bytes in all (each text with its NUL) go into one block of
    // exactly that size, so that none of it is left unused. False when memory ran out.
    [[nodiscard]] bool ReserveExactly(size_t bytes);

    // Takes over every copy of `other`, unmoved and without copying: they stay valid until
    // this arena's Clear. `other` is left empty. False when memory ran out (nothing taken); an
    // empty arena takes over without asking for memory, so that never fails.
    [[nodiscard]] bool Adopt(TextArena& other);

    // Bytes held in blocks (used and unused).
    [[nodiscard]] size_t BytesReserved() const { return m_reserved; }

private:
    // A block of `bytes` bytes of this arena; null when memory ran out.
    [[nodiscard]] char* NewBlock(size_t bytes);

    PodArray<char*> m_blocks;
    char* m_next = nullptr; // free space of the current block
    size_t m_left = 0;      // bytes left in the current block
    size_t m_reserved = 0;
};
