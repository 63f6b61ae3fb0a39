#pragma once

// MD5 message digest (RFC 1321): little-endian packing of the 64-byte blocks and of the result
// on every host.

#include <cstddef>
#include <cstdint>

class Md5
{
public:
    static constexpr std::size_t kDigestSize = 16;

    Md5() noexcept { Reset(); }
    ~Md5();
    Md5(const Md5&) = default;
    Md5& operator=(const Md5&) = default;

    // Starts a new digest.
    void Reset() noexcept;

    // Feeds `length` bytes at `data`; may be called any number of times.
    void Append(const void* data, std::size_t length) noexcept;

    // Writes the digest of everything appended since the last Reset to `digest`, then wipes the
    // context (nothing of the input stays in it) and starts a new digest.
    void Finish(std::uint8_t digest[kDigestSize]) noexcept;

private:
    void Wipe() noexcept;

    std::uint32_t m_state[4];
    std::uint64_t m_length;      // bytes appended
    unsigned char m_pending[64]; // the start of an incomplete block
};

// The MD5 digest of `length` bytes at `data` in one call.
void Md5Digest(const void* data, std::size_t length,
               std::uint8_t digest[Md5::kDigestSize]) noexcept;
