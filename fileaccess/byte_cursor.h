#pragma once

// A cursor over bytes of a header held in memory, for the directory readers. Reading past the
// end fails the cursor, which then reads zeros: callers check Ok() where a result matters.

#include <cstddef>
#include <cstdint>

class ByteCursor
{
public:
    ByteCursor(const std::uint8_t* data, std::size_t length) : m_data(data), m_left(length) {}

    [[nodiscard]] bool Ok() const { return m_ok; }
    [[nodiscard]] std::size_t Left() const { return m_left; }
    void Fail()
    {
        m_ok = false;
        m_left = 0;
    }

    std::uint8_t Byte()
    {
        if (m_left == 0)
        {
            Fail();
            return 0;
        }
        --m_left;
        return *m_data++;
    }

    // A little-endian 16-bit value.
    std::uint16_t U16()
    {
        const std::uint8_t* p = Take(2);
        return p == nullptr ? 0 : static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    }

    // A little-endian 32-bit value.
    std::uint32_t U32()
    {
        const std::uint8_t* p = Take(4);
        return p == nullptr ? 0
                            : std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                  (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
    }

    // A little-endian 64-bit value.
    std::uint64_t U64()
    {
        const std::uint64_t low = U32();
        return low | (std::uint64_t(U32()) << 32);
    }

    // The next `n` bytes (null, and the cursor failed, when fewer are left).
    const std::uint8_t* Take(std::uint64_t n)
    {
        if (n > m_left)
        {
            Fail();
            return nullptr;
        }
        const std::uint8_t* at = m_data;
        m_data += n;
        m_left -= static_cast<std::size_t>(n);
        return at;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_left;
    bool m_ok = true;
};
