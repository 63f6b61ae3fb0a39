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

    // Takes over every copy of `other`, unmoved and without copying: they stay valid until
    // this arena's Clear. `other` is left empty. False when memory ran out (nothing taken).
    [[nodiscard]] bool Adopt(TextArena& other);

    // Bytes held in blocks (used and unused).
    [[nodiscard]] size_t BytesReserved() const { return m_reserved; }

private:
    PodArray<char*> m_blocks;
    char* m_next = nullptr; // free space of the current block
    size_t m_left = 0;      // bytes left in the current block
    size_t m_reserved = 0;
};
