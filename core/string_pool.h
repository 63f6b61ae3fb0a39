#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/pod_array.h"
#include "core/text_arena.h"

// Index of a text in the string pool. 0 stands for "no text" and reads as the empty text.
using TextIndex = uint32_t;

// Interning table for entry texts. Every distinct text (byte for byte, case-sensitive) is
// stored once and named by its index; indices count from 1 in the order texts were added, so
// two equal indices mean two equal texts. The empty text is an ordinary member with its own
// index once interned.
class StringPool
{
public:
    StringPool() = default;
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;

    // Index of `text`, added when new. A null text gives 0. When memory runs out the text is
    // not stored and 0 is returned (it then reads as the empty text).
    [[nodiscard]] TextIndex Intern(const char* text);
    [[nodiscard]] TextIndex Intern(std::string_view text);

    // The same, with `hash` = Hash(text) computed by the caller beforehand (on any thread).
    [[nodiscard]] TextIndex Intern(std::string_view text, uint32_t hash);

    // The hash the pool files `text` under.
    [[nodiscard]] static uint32_t Hash(std::string_view text);

    // Asks the processor to fetch the table slot `hash` goes to, ahead of its Intern.
    void Prefetch(uint32_t hash) const
    {
        if (m_table.Size() != 0)
            __builtin_prefetch(m_table.Data() + (hash & (m_table.Size() - 1)));
    }

    // Makes room for `more` new texts, so that adding them moves no table; false when the
    // memory is not available (Intern then grows as it goes).
    [[nodiscard]] bool Reserve(size_t more);

    // The stored text (NUL-terminated, valid until Clear). Index 0 or an index beyond the last
    // gives the empty text and a level-5 log line "String access violation [0x%X]" with
    // index - 1.
    [[nodiscard]] const char* Text(TextIndex index) const;

    // Length in bytes of the stored text (0 for an invalid index, without logging).
    [[nodiscard]] size_t Length(TextIndex index) const;

    // Hash(Text(index)) as stored with the text (0 for an invalid index), for interning the
    // text into another pool without hashing it again.
    [[nodiscard]] uint32_t StoredHash(TextIndex index) const
    {
        return Valid(index) ? m_texts[index - 1].hash : 0;
    }

    // True when `index` names a stored text.
    [[nodiscard]] bool Valid(TextIndex index) const
    {
        return index != 0 && index <= m_texts.Size();
    }

    // Empties the pool; every index handed out before becomes invalid.
    void Clear();

    // Number of distinct texts stored.
    [[nodiscard]] size_t Count() const { return m_texts.Size(); }

    // Bytes held by the pool: text blocks, the text table and the hash table.
    [[nodiscard]] size_t BytesReserved() const;

private:
    struct Slot
    {
        const char* text;
        uint32_t length;
        uint32_t hash;
    };

    [[nodiscard]] bool GrowTable(size_t minSize);

    TextArena m_arena;
    PodArray<Slot> m_texts;     // m_texts[i] is the text of index i + 1
    PodArray<uint32_t> m_table; // open addressing: 0 empty, else index
};

// The pool behind every entry text of the current database (core/database.h).
StringPool& Pool();
