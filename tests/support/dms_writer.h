#pragma once

// A small DMS archive writer for tests: it packs disk tracks in every compression mode
// (stored, run-length, and the LZ and Huffman modes with real matches), so that decoders can
// be checked against each other on archives of known content.

#include <cstdint>
#include <memory>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct DmsTrackOptions
{
    unsigned mode = 1;   // 0 to 6
    unsigned flags = 0;  // bit 0 keep the packer state, bit 1 new tables, bit 2 run-length stage
    bool matches = true; // LZ modes: look for repeats (false: literals only)
    bool allSymbols = false; // modes 5/6: give every symbol a code (tables reusable later)
};

class DmsWriter
{
public:
    DmsWriter();
    ~DmsWriter();
    DmsWriter(const DmsWriter&) = delete;
    DmsWriter& operator=(const DmsWriter&) = delete;

    // Packs one track; returns the index of its record.
    std::size_t AddTrack(unsigned number, const Bytes& data, const DmsTrackOptions& options);

    // The record of a track, for tests that damage it (header of 20 bytes, then packed data).
    Bytes& Record(std::size_t index) { return m_records[index]; }

    // Recomputes a record's header CRC after a test changed its header.
    void SealRecord(std::size_t index);

    // The whole archive. A negative unpackedSize writes the sum of the disk tracks' sizes.
    Bytes Finish(std::int64_t unpackedSize = -1, std::uint16_t diskType = 1) const;

    // An archive of only the given records, in that order.
    Bytes FinishWith(const std::vector<std::size_t>& records, std::int64_t unpackedSize = -1) const;

    // The longest symbol code of the last Huffman-table track (to check coverage).
    unsigned LongestSymbolCode() const { return m_longestSymbolCode; }

private:
    Bytes Archive(const std::vector<std::size_t>& records, std::int64_t unpackedSize,
                  std::uint16_t diskType) const;

    struct State;
    std::unique_ptr<State> m_state;
    std::vector<Bytes> m_records;
    std::uint32_t m_totalSize = 0;
    unsigned m_lowTrack = 0xFFFF;
    unsigned m_highTrack = 0;
    unsigned m_longestSymbolCode = 0;
};

// Run-length packs data the way the DMS run-length stage expects it.
Bytes DmsRunLengthPack(const Bytes& data);
