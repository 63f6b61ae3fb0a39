#pragma once

// Decoder of the RAR 2.0 compression method (LZ with Huffman codes, and the multimedia mode with
// its per-channel delta predictor). One decoder object holds the state that a solid archive
// carries from one member to the next: the 1 MiB window, the code tables, the old distances and
// the predictor variables.

#include "fileaccess/input_file.h"
#include "fileaccess/rar_format.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

// A canonical Huffman decoding table built from code lengths 0..15.
struct RarCodeTable
{
    // limit[n]: the first 16-bit left-aligned code value beyond the codes of length n.
    std::array<std::uint32_t, 16> limit{};
    // first[n]: position in `symbols` of the first symbol of length n.
    std::array<std::uint32_t, 16> first{};
    // Symbols ordered by code length, then by value; unused positions hold the first symbol.
    std::array<std::uint16_t, rar::kMainCodes> symbols{};
    // Direct look-up by the top 10 bits: symbol << 4 | length, or 0 for a longer code.
    std::array<std::uint16_t, 1024> quick{};
    std::uint32_t size = 0;
};

class ReadProgress;

class RarDecoder
{
public:
    RarDecoder();
    RarDecoder(const RarDecoder&) = delete;
    RarDecoder& operator=(const RarDecoder&) = delete;

    // Allocates the window (zero-filled). False when the memory cannot be had.
    [[nodiscard]] bool Allocate();

    // Decodes one member whose packed data start at `dataOffset` in `file`; at most
    // `packedSize` bytes are read from there. Without `solid` the state is reset and the member
    // starts with its own code tables; with it the member continues the previous one. `output`
    // receives exactly `unpackedSize` bytes; when it is null the member is decoded into the
    // window only (to build the state for a later member of a solid archive). Returns false when
    // the output would pass `unpackedSize`, or the code runs past the end of the packed data.
    // The window must have been allocated. `progress`, when given, hears how far the output got
    // each time the window is flushed (about every MiB).
    [[nodiscard]] bool DecodeMember(const InputFile& file, std::int64_t dataOffset,
                                    std::uint32_t packedSize, std::uint32_t unpackedSize,
                                    bool solid, std::uint8_t* output,
                                    ReadProgress* progress = nullptr);

private:
    struct AudioChannel
    {
        std::array<int, 5> weight{};
        std::array<int, 4> delta{}; // previous deltas p1..p4
        int lastDelta = 0;
        std::array<std::uint32_t, 11> error{};
        std::uint32_t count = 0;
        int lastByte = 0;
    };

    void Reset();
    void StartInput(const InputFile& file, std::int64_t dataOffset, std::uint32_t packedSize);
    void Refill();
    [[nodiscard]] bool Exhausted() const;
    [[nodiscard]] std::uint32_t Peek16() const;
    void Take(std::uint32_t bits);
    [[nodiscard]] std::uint32_t GetBits(std::uint32_t bits);
    [[nodiscard]] std::uint32_t DecodeSymbol(const RarCodeTable& table);
    void ReadTables();
    [[nodiscard]] std::uint8_t PredictAudio(std::uint32_t delta);
    void CopyMatch(std::uint32_t distance, std::uint32_t length);
    [[nodiscard]] bool Flush();

    // Input: the buffer, a refill threshold that leaves room for one step, and zero padding.
    static constexpr std::uint32_t kInputSize = 32768;
    static constexpr std::uint32_t kInputReserve = 64;
    static constexpr std::uint32_t kInputPadding = 8;
    std::array<std::uint8_t, kInputSize + kInputPadding> m_in{};
    std::uint32_t m_inPos = 0;
    std::uint32_t m_inBit = 0;
    std::uint32_t m_inFill = 0;
    std::uint64_t m_inBase = 0;  // packed bytes consumed before m_in[0]
    std::uint64_t m_inTotal = 0; // packed bytes read from the file so far
    std::uint32_t m_packedSize = 0;
    std::uint32_t m_packedLeft = 0; // packed bytes not yet read from the file
    const InputFile* m_file = nullptr;
    std::int64_t m_dataOffset = 0;

    // Window and output.
    struct FreeWindow
    {
        void operator()(std::uint8_t* window) const;
    };
    std::unique_ptr<std::uint8_t, FreeWindow> m_window;
    std::uint32_t m_write = 0;
    std::uint32_t m_flush = 0;
    std::uint64_t m_sinceReset = 0; // bytes written into the window since it was cleared
    std::uint8_t* m_output = nullptr;
    std::uint32_t m_outSize = 0;
    std::uint64_t m_outLen = 0;
    ReadProgress* m_progress = nullptr;

    // Code tables.
    std::array<std::uint8_t, rar::kMaxLengths> m_lengths{};
    RarCodeTable m_main;
    RarCodeTable m_dist;
    RarCodeTable m_repeat;
    RarCodeTable m_bitLengths;
    std::array<RarCodeTable, rar::kMaxChannels> m_audioTables;

    // Match state.
    std::array<std::uint32_t, 4> m_oldDist{};
    std::uint32_t m_oldIndex = 0;
    std::uint32_t m_lastDist = 0;
    std::uint32_t m_lastLength = 0;

    // Multimedia state.
    bool m_audio = false;
    std::uint32_t m_channels = 1;
    std::uint32_t m_channel = 0;
    int m_interDelta = 0;
    std::array<AudioChannel, rar::kMaxChannels> m_channelState;
};

// Builds `table` from `count` code lengths (0 = symbol unused). Exposed for tests.
void BuildRarCodeTable(RarCodeTable& table, const std::uint8_t* lengths, std::size_t count);

// Decodes the symbol whose code is at the top of the 16-bit value `bits`; sets `length` to the
// number of bits it takes. Exposed for tests.
[[nodiscard]] std::uint32_t LookupRarSymbol(const RarCodeTable& table, std::uint32_t bits,
                                            std::uint32_t& length);
