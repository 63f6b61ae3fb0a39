#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/pod_array.h"
#include "core/text_arena.h"

// Index of a text in the string pool. 0 stands for "no text" and reads as the empty text.
using TextIndex = uint32_t;

// A text as a text table files it: where its bytes are, how many, and its hash
// (StringPool::Hash).
struct TextSlot
{
    const char* text;
    uint32_t length;
    uint32_t hash;
};

// The numbering and lookup behind every interning of texts: texts numbered from 1 in the order
// they were added, found through an open-addressing table of their numbers (at most half full).
// It keeps where each text is, not its bytes: its owner keeps those in place (the string pool
// in its arena, a reader's piece in the database text).
class TextTable
{
public:
    // Room in the table for one text more; false when the memory is not available.
    [[nodiscard]] bool MakeRoomForOneMore()
    {
        return (m_texts.Size() + 1) * 2 <= m_table.Size() || Rehash(0);
    }

    // Room for `count` texts in all, so that adding them moves nothing; false when the memory
    // is not available.
    [[nodiscard]] bool Reserve(size_t count)
    {
        return ((count + 1) * 2 <= m_table.Size() || Rehash((count + 1) * 2)) &&
               m_texts.Reserve(count);
    }

    // The slot of the table where `text` (of `hash`) is, or where it goes when it is new.
    // Call after MakeRoomForOneMore.
    [[nodiscard]] size_t Find(std::string_view text, uint32_t hash) const
    {
        const size_t mask = m_table.Size() - 1;
        size_t pos = hash & mask;
        while (m_table[pos] != 0)
        {
            const TextSlot& slot = m_texts[m_table[pos] - 1];
            if (slot.hash == hash && slot.length == text.size() &&
                (text.empty() || std::memcmp(slot.text, text.data(), text.size()) == 0))
                break;
            pos = (pos + 1) & mask;
        }
        return pos;
    }

    // The number of the text at slot `pos` of Find, 0 when the text is new.
    [[nodiscard]] TextIndex At(size_t pos) const { return m_table[pos]; }

    // Files a new text at slot `pos` of Find and gives its number; 0 when the memory is not
    // available.
    [[nodiscard]] TextIndex Add(size_t pos, const TextSlot& text)
    {
        if (!m_texts.Append(text))
            return 0;
        const auto index = static_cast<TextIndex>(m_texts.Size());
        m_table[pos] = index;
        return index;
    }

    // Asks the processor to fetch the table slot `hash` goes to, ahead of its Find.
    void Prefetch(uint32_t hash) const
    {
        if (m_table.Size() != 0)
            __builtin_prefetch(m_table.Data() + (hash & (m_table.Size() - 1)));
    }

    // The texts, text number i + 1 at [i].
    [[nodiscard]] const PodArray<TextSlot>& Texts() const { return m_texts; }

    // Forgets the texts after the first `count`, as if they had never been added (the table is
    // what adding the first `count` texts in order makes).
    void Truncate(size_t count);

    // Forgets every text; Release gives the memory back too.
    void Clear()
    {
        m_texts.Clear();
        m_table.Release();
    }
    void Release()
    {
        m_texts.Release();
        m_table.Release();
    }

    // Bytes held by the two arrays.
    [[nodiscard]] size_t BytesReserved() const
    {
        return m_texts.Capacity() * sizeof(TextSlot) + m_table.Capacity() * sizeof(uint32_t);
    }

private:
    // Rebuilds the table at twice its size (1024 slots at first), or at least `minSize`.
    [[nodiscard]] bool Rehash(size_t minSize);

    PodArray<TextSlot> m_texts; // m_texts[i] is text number i + 1
    PodArray<uint32_t> m_table; // 0 empty, else a text number
};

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
    void Prefetch(uint32_t hash) const { m_table.Prefetch(hash); }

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
        return Valid(index) ? m_table.Texts()[index - 1].hash : 0;
    }

    // True when `index` names a stored text.
    [[nodiscard]] bool Valid(TextIndex index) const
    {
        return index != 0 && index <= m_table.Texts().Size();
    }

    // Forgets the texts added after the first `count`: the pool numbers and finds texts as it
    // did when it held `count` (a load that turns out unsound is undone this way). The bytes of
    // the texts forgotten stay in the pool's blocks until Clear.
    void Truncate(size_t count) { m_table.Truncate(count); }

    // Empties the pool; every index handed out before becomes invalid.
    void Clear();

    // Number of distinct texts stored.
    [[nodiscard]] size_t Count() const { return m_table.Texts().Size(); }

    // Bytes held by the pool: text blocks, the text table and the hash table.
    [[nodiscard]] size_t BytesReserved() const;

private:
    TextArena m_arena;
    TextTable m_table; // the texts' indices; their bytes are in m_arena
};

// The pool behind every entry text of the current database (core/database.h).
StringPool& Pool();
