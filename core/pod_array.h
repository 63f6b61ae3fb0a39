#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/large_block.h"

// A growable array of trivially copyable records in one contiguous block.
// Growth doubles the capacity and never throws: Append and Reserve return false when memory
// cannot be had, so the caller can report the failure. Clear keeps the capacity.
template <typename T> class PodArray
{
    static_assert(std::is_trivially_copyable_v<T>, "PodArray holds plain records only");

public:
    PodArray() = default;
    PodArray(const PodArray&) = delete;
    PodArray& operator=(const PodArray&) = delete;
    PodArray(PodArray&& other) noexcept
        : m_data(other.m_data), m_size(other.m_size), m_capacity(other.m_capacity)
    {
        other.m_data = nullptr;
        other.m_size = other.m_capacity = 0;
    }
    PodArray& operator=(PodArray&& other) noexcept
    {
        if (this != &other)
        {
            std::free(m_data);
            m_data = other.m_data;
            m_size = other.m_size;
            m_capacity = other.m_capacity;
            other.m_data = nullptr;
            other.m_size = other.m_capacity = 0;
        }
        return *this;
    }
    ~PodArray() { std::free(m_data); }

    // Makes room for at least `capacity` records; false when the memory is not available.
    [[nodiscard]] bool Reserve(size_t capacity) { return Resize(capacity, false); }

    // Reserve for an array sized once for all it will hold (the entries and files of a KDB
    // database read in pieces), which is then filled once through: a large one asks for huge
    // pages, since its fresh pages cost a fault each, far fewer in huge pages (70 MB of entries:
    // 49 -> 11 ms to fill). Not for an array that grows by doubling: with the advice, a dat
    // load's doubling arrays took 45-55 ms longer and held 30 MiB more at their peak.
    [[nodiscard]] bool ReserveWhole(size_t capacity) { return Resize(capacity, true); }

    // Makes room for one record more, doubling the capacity when full (so n appends move the
    // block O(log n) times); false when the memory is not available.
    [[nodiscard]] bool ReserveOneMore()
    {
        return m_size < m_capacity || Resize(m_capacity < 16 ? 16 : m_capacity * 2, false);
    }

    // Appends one record, doubling the capacity when full; false when that fails.
    [[nodiscard]] bool Append(const T& value)
    {
        if (!ReserveOneMore())
            return false;
        std::memcpy(static_cast<void*>(m_data + m_size), &value, sizeof(T));
        ++m_size;
        return true;
    }

    // Appends `count` records left uninitialised for the caller to write, growing the capacity
    // to at least twice its size when it must grow; the first of them, or null (nothing
    // appended) when the memory is not available.
    [[nodiscard]] T* Grow(size_t count)
    {
        if (count > static_cast<size_t>(-1) / sizeof(T) - m_size)
            return nullptr;
        const size_t need = m_size + count;
        if (need > m_capacity &&
            !Resize(need > m_capacity * 2 || m_capacity > static_cast<size_t>(-1) / 2
                        ? need
                        : m_capacity * 2,
                    false) &&
            !Resize(need, false))
            return nullptr;
        T* first = m_data + m_size;
        m_size = need;
        return first;
    }

    // Gives back the capacity beyond `capacity` records (at least the size is kept); the block
    // may move.
    void ShrinkTo(size_t capacity)
    {
        capacity = capacity < m_size ? m_size : capacity;
        if (capacity >= m_capacity || capacity == 0)
            return;
        if (void* shrunk = std::realloc(m_data, capacity * sizeof(T)))
        {
            m_data = static_cast<T*>(shrunk);
            m_capacity = capacity;
        }
    }

    // Drops the records from position `size` on (nothing when the array is not longer).
    void Truncate(size_t size)
    {
        if (size < m_size)
            m_size = size;
    }

    void PopBack()
    {
        if (m_size > 0)
            --m_size;
    }
    void Clear() { m_size = 0; }

    // Drops the block too (Clear keeps it).
    void Release()
    {
        std::free(m_data);
        m_data = nullptr;
        m_size = m_capacity = 0;
    }

    [[nodiscard]] size_t Size() const { return m_size; }
    [[nodiscard]] size_t Capacity() const { return m_capacity; }
    [[nodiscard]] bool Empty() const { return m_size == 0; }
    T* Data() { return m_data; }
    const T* Data() const { return m_data; }
    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T& Back() { return m_data[m_size - 1]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_size; }
    const T* begin() const { return m_data; }
    const T* end() const { return m_data + m_size; }

private:
    // Makes room for at least `capacity` records, asking for huge pages when `hugePages` says
    // so; false when the memory is not available.
    [[nodiscard]] bool Resize(size_t capacity, bool hugePages)
    {
        if (capacity <= m_capacity)
            return true;
        if (capacity > static_cast<size_t>(-1) / sizeof(T))
            return false;
        void* grown = std::realloc(m_data, capacity * sizeof(T));
        if (grown == nullptr)
            return false;
        m_data = static_cast<T*>(grown);
        m_capacity = capacity;
        if (hugePages)
            AdviseHugePages(m_data, capacity * sizeof(T));
        return true;
    }

    T* m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};
