/*
 * Gives each distinct text one number: it hashes the text, probes a table of numbers and, only
 * when the text is new, copies its bytes into the arena and files their address, length and hash.
 * Room in the table is made before the probe, since a rebuild moves the slots and a position found
 * earlier would be stale. When memory runs out the result is 0 or false, and the texts already
 * filed can still be found.
 */
#include "core/string_pool.h"

#include <cstring>

#include "platform/messages.h"

// 32-bit hash of a byte run: 8 bytes a step, mixed by multiplication.
uint32_t StringPool::Hash(std::string_view text)
{
    constexpr uint64_t mul = 0x9E3779B97F4A7C15ull;
    // The length goes into the seed because the tail below is filled up with zero bits: without it
    // "a" and "a\0" would hash alike.
    uint64_t h = 0x84222325CBF29CE4ull ^ (text.size() * mul);
    const char* p = text.data();
    size_t left = text.size();
    while (left >= 8)
    {
        uint64_t v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * mul;
        h ^= h >> 29;
        p += 8;
        left -= 8;
    }
    uint64_t v = 0;
    for (size_t i = 0; i < left; ++i)
        v |= static_cast<uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    h = (h ^ v) * mul;
    h ^= h >> 32;
    h *= mul;
    return static_cast<uint32_t>(h >> 32);
}

TextIndex StringPool::Intern(const char* text)
{
    if (text == nullptr)
        return 0;
    return Intern(std::string_view(text));
}

bool TextTable::Rehash(size_t minSize)
{
    // Starting at 1024 and only doubling keeps the size a power of two, which `hash & mask` relies
    // on. With 512 texts in 1024 slots, one more needs 1026, so the table goes to 2048.
    size_t newSize = m_table.Size() == 0 ? 1024 : m_table.Size() * 2;
    while (newSize < minSize)
        newSize *= 2;
    PodArray<uint32_t> table;
    uint32_t* slots = table.Grow(newSize);
    if (slots == nullptr)
        return false;
    std::memset(slots, 0, newSize * sizeof(uint32_t));
    const size_t mask = newSize - 1;
    for (size_t i = 0; i < m_texts.Size(); ++i)
    {
        size_t pos = m_texts[i].hash & mask;
        while (table[pos] != 0)
            pos = (pos + 1) & mask;
        table[pos] = static_cast<uint32_t>(i + 1);
    }
    m_table = std::move(table);
    return true;
}

void TextTable::Truncate(size_t count)
{
    // In a table of linear probes a text added later may lie past one added earlier, never the
    // other way round: emptying the slots from the last text back leaves every probe of the
    // texts kept as it was.
    const size_t mask = m_table.Size() - 1;
    for (size_t i = m_texts.Size(); i > count; --i)
    {
        size_t pos = m_texts[i - 1].hash & mask;
        // Looks for the number itself, so no text bytes are compared.
        while (m_table[pos] != i)
            pos = (pos + 1) & mask;
        m_table[pos] = 0;
    }
    m_texts.Truncate(count);
}

bool StringPool::Reserve(size_t more)
{
    const size_t count = m_table.Texts().Size() + more;
    if (more == 0 || count >= UINT32_MAX - 1)
        return more == 0;
    return m_table.Reserve(count);
}

TextIndex StringPool::Intern(std::string_view text)
{
    return Intern(text, Hash(text));
}

TextIndex StringPool::Intern(std::string_view text, uint32_t hash)
{
    if (text.size() > UINT32_MAX || m_table.Texts().Size() >= UINT32_MAX - 1 ||
        !m_table.MakeRoomForOneMore())
        return 0;
    const size_t pos = m_table.Find(text, hash);
    if (m_table.At(pos) != 0)
        return m_table.At(pos);
    const char* copy = m_arena.Copy(text);
    if (copy == nullptr)
        return 0;
    // If filing fails, the slot stays empty and the result is 0; the bytes just copied stay in the
    // arena until its Clear.
    return m_table.Add(pos, TextSlot{copy, static_cast<uint32_t>(text.size()), hash});
}

const char* StringPool::Text(TextIndex index) const
{
    if (!Valid(index))
    {
        // Index 0 wraps round here and is logged as 0xFFFFFFFF.
        LogLine(5, "String access violation [0x%X]", static_cast<unsigned>(index - 1));
        return "";
    }
    return m_table.Texts()[index - 1].text;
}

size_t StringPool::Length(TextIndex index) const
{
    return Valid(index) ? m_table.Texts()[index - 1].length : 0;
}

void StringPool::Clear()
{
    m_table.Clear();
    m_arena.Clear();
}

size_t StringPool::BytesReserved() const
{
    return m_arena.BytesReserved() + m_table.BytesReserved();
}
