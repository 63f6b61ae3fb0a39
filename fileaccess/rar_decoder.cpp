/*
 * Unpacks RAR members that mix prefix codes, back references and a predictive audio mode.
 * DecodeMember drives the work: StartInput and Refill feed a bit buffer, DecodeSymbol turns bits
 * into symbols, CopyMatch or PredictAudio supplies bytes for a circular window, and Flush copies
 * the window to the output. ReadTables replaces the code tables whenever the stream says so, and
 * may switch between the two modes. Window, tables and recent distances outlive a member, because
 * a solid member continues from them; the members of a solid archive must therefore be decoded in
 * order. Allocate has to succeed before the first DecodeMember.
 */
#include "fileaccess/rar_decoder.h"

#include "platform/read_progress.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace rar;

namespace
{

// Decoding may read this many bytes past the packed data (into zero padding) before the member
// counts as damaged: the code of a sound member never does, so this only ends damaged ones.
constexpr std::uint64_t kOverrunSlack = 8;

// The window is copied to the output before fewer than this many bytes are left unflushed;
// more than the longest match (260 bytes).
constexpr std::uint32_t kFlushAt = kWindowSize - 300;

// Bits that the direct look-up table resolves.
constexpr std::uint32_t kQuickBits = 10;

} // namespace

namespace
{

// The symbol of the code of length n (1..15) at the top of the 16-bit value.
std::uint32_t SymbolOfLength(const RarCodeTable& table, std::uint32_t n, std::uint32_t value)
{
    // limit[n - 1] must not be above value, or the subtraction wraps; both callers pick n that
    // way. An incomplete code can still give an index past the table, which falls back to the
    // first symbol.
    const std::uint32_t index = table.first[n] + ((value - table.limit[n - 1]) >> (16 - n));
    return index < table.size ? table.symbols[index] : table.symbols[0];
}

} // namespace

std::uint32_t LookupRarSymbol(const RarCodeTable& table, std::uint32_t bits, std::uint32_t& length)
{
    // Codes have at most 15 bits, so the lowest of the 16 is dropped. That also keeps value below
    // 0xFFFF, the cap on the limits, so a capped limit matches any value.
    const std::uint32_t value = bits & 0xFFFE;
    // Length 15 is the fallback and needs no test, so a code with no symbols at all still consumes
    // 15 bits.
    std::uint32_t n = 15;
    for (std::uint32_t i = 1; i < 15; ++i)
    {
        if (table.limit[i] > value)
        {
            n = i;
            break;
        }
    }
    length = n;
    return SymbolOfLength(table, n, value);
}

// Builds a canonical code: limit[len] is the first left-aligned 16-bit value beyond the codes of
// len bits, and first[len] is where their symbols start. Lengths 1, 2, 2 give limit[1] = 0x8000,
// limit[2] = 0xFFFF (capped), first[1] = 0 and first[2] = 1. The bits 11 then read as 0xC000, have
// length 2 and index 1 + (0x4000 >> 14) = 2, so they stand for symbol 2.
void BuildRarCodeTable(RarCodeTable& table, const std::uint8_t* lengths, std::size_t count)
{
    std::array<std::uint32_t, 16> counts{};
    for (std::size_t i = 0; i < count; ++i)
    {
        counts[lengths[i] & 0xF]++;
    }
    // Length 0 marks an unused symbol; counting those would shift first[1] and everything after
    // it.
    counts[0] = 0;

    std::uint32_t n = 0;
    table.limit[0] = 0;
    table.first[0] = 0;
    for (std::uint32_t len = 1; len < 16; ++len)
    {
        n = 2 * (n + counts[len]);
        table.limit[len] = std::min<std::uint32_t>(n << (15 - len), 0xFFFF);
        table.first[len] = table.first[len - 1] + counts[len - 1];
    }

    // A running insert position per length lists the symbols by length and, within one length, in
    // rising order, as the index arithmetic expects.
    std::array<std::uint32_t, 16> next = table.first;
    std::uint32_t listed = 0;
    for (std::size_t symbol = 0; symbol < count; ++symbol)
    {
        const std::uint32_t len = lengths[symbol] & 0xF;
        if (len != 0)
        {
            table.symbols[next[len]++] = static_cast<std::uint16_t>(symbol);
            ++listed;
        }
    }
    // The slots left over by unused symbols get the first listed symbol, the same answer
    // SymbolOfLength gives for an index out of range.
    const std::uint16_t firstSymbol = listed != 0 ? table.symbols[0] : 0;
    std::fill(table.symbols.begin() + listed, table.symbols.begin() + count, firstSymbol);
    table.size = static_cast<std::uint32_t>(count);

    // Codes of up to kQuickBits bits are decided by the top kQuickBits bits alone: every limit
    // of those lengths is a multiple of 1 << (16 - kQuickBits). The limits do not decrease, so
    // the length of the code at each prefix (as LookupRarSymbol finds it) only grows.
    std::uint32_t len = 1;
    for (std::uint32_t prefix = 0; prefix < table.quick.size(); ++prefix)
    {
        const std::uint32_t value = prefix << (16 - kQuickBits);
        while (len < 15 && table.limit[len] <= value)
        {
            ++len;
        }
        // An entry packs the symbol above a 4-bit length, which leaves 12 bits for the symbol. The
        // length is at least 1, so 0 is free to mean that the code is longer and needs
        // LookupRarSymbol.
        table.quick[prefix] =
            len <= kQuickBits
                ? static_cast<std::uint16_t>(SymbolOfLength(table, len, value) << 4 | len)
                : 0;
    }
}

RarDecoder::RarDecoder()
{
    // DecodeMember reads no tables at the start of a solid member and goes straight to
    // DecodeSymbol, so the tables are built before any input is seen.
    BuildRarCodeTable(m_main, m_lengths.data(), kMainCodes);
    BuildRarCodeTable(m_dist, m_lengths.data(), kDistCodes);
    BuildRarCodeTable(m_repeat, m_lengths.data(), kRepeatCodes);
    BuildRarCodeTable(m_bitLengths, m_lengths.data(), kBitLengthCodes);
    for (auto& table : m_audioTables)
    {
        BuildRarCodeTable(table, m_lengths.data(), kAudioCodes);
    }
}

void RarDecoder::FreeWindow::operator()(std::uint8_t* window) const
{
    // The window comes from calloc, so it has to go back through free, not delete.
    std::free(window);
}

bool RarDecoder::Allocate()
{
    if (!m_window)
    {
        // calloc: fresh zero pages, nothing to clear by hand.
        m_window.reset(static_cast<std::uint8_t*>(std::calloc(kWindowSize, 1)));
        m_sinceReset = 0;
    }
    return m_window != nullptr;
}

// Clears what a solid member would inherit. The window must exist by now, and m_sinceReset has to
// be used before it is zeroed. Writing restarts at 0 after each clear, so the dirty part is a
// prefix of the window.
void RarDecoder::Reset()
{
    m_channelState = {};
    m_interDelta = 0;
    m_channel = 0;
    m_oldDist = {};
    m_oldIndex = 0;
    m_lastDist = 0;
    m_lastLength = 0;
    // Only the part written since the last clear can be non-zero.
    std::memset(m_window.get(), 0, std::min<std::uint64_t>(m_sinceReset, kWindowSize));
    m_sinceReset = 0;
    m_lengths = {};
    m_write = 0;
    m_flush = 0;
}

void RarDecoder::StartInput(const InputFile& file, std::int64_t dataOffset,
                            std::uint32_t packedSize)
{
    // Only the address is kept, so the file must stay alive while the member is decoded.
    m_file = &file;
    m_dataOffset = dataOffset;
    m_packedSize = packedSize;
    m_packedLeft = packedSize;
    m_inPos = 0;
    m_inBit = 0;
    m_inFill = 0;
    m_inBase = 0;
    m_inTotal = 0;
    Refill();
}

// Moves the unread bytes to the front and tops the buffer up from the file. m_inBase + m_inPos
// remains the position in the packed data across the move, even when reading has run past the
// fill. m_inBit stays as it is, since the partly read byte becomes the first one.
void RarDecoder::Refill()
{
    const std::uint32_t keep = m_inFill > m_inPos ? m_inFill - m_inPos : 0;
    std::memmove(m_in.data(), m_in.data() + m_inPos, keep);
    m_inBase += m_inPos;
    m_inPos = 0;
    m_inFill = keep;
    const std::uint32_t want = std::min(kInputSize - keep, m_packedLeft);
    if (want != 0 && m_file != nullptr)
    {
        const std::size_t got = m_file->ReadAt(m_dataOffset + static_cast<std::int64_t>(m_inTotal),
                                               m_in.data() + keep, want);
        m_inFill += static_cast<std::uint32_t>(got);
        m_inTotal += got;
        // A short read means the archive ends early: no more data will come.
        m_packedLeft = got == want ? m_packedLeft - want : 0;
    }
    // Bits beyond the data read as zeros rather than as remains of earlier input.
    std::memset(m_in.data() + m_inFill, 0, m_in.size() - m_inFill);
}

bool RarDecoder::Exhausted() const
{
    // With 100 bytes read in total, position 108 still passes and 109 does not.
    return m_packedLeft == 0 && m_inBase + m_inPos > m_inTotal + kOverrunSlack;
}

std::uint32_t RarDecoder::Peek16() const
{
    // Sixteen bits that start up to 7 bits into a byte span three bytes, so m_inPos + 2 must lie
    // inside the buffer. The refill checks in ReadTables and DecodeMember keep that reserve.
    const std::uint32_t v = static_cast<std::uint32_t>(m_in[m_inPos]) << 16 |
                            static_cast<std::uint32_t>(m_in[m_inPos + 1]) << 8 | m_in[m_inPos + 2];
    return (v >> (8 - m_inBit)) & 0xFFFF;
}

void RarDecoder::Take(std::uint32_t bits)
{
    // m_inBit stays within 0..7: at bit 6, taking 5 makes 11, which is one byte on and bit 3.
    m_inBit += bits;
    m_inPos += m_inBit >> 3;
    m_inBit &= 7;
}

std::uint32_t RarDecoder::GetBits(std::uint32_t bits)
{
    // Zero bits are allowed: the shift by 16 leaves 0 and nothing is consumed, which suits codes
    // without extra bits.
    const std::uint32_t value = Peek16() >> (16 - bits);
    Take(bits);
    return value;
}

std::uint32_t RarDecoder::DecodeSymbol(const RarCodeTable& table)
{
    const std::uint32_t bits = Peek16();
    const std::uint32_t quick = table.quick[bits >> (16 - kQuickBits)];
    if (quick != 0)
    {
        Take(quick & 0xF);
        return quick >> 4;
    }
    std::uint32_t length = 0;
    const std::uint32_t symbol = LookupRarSymbol(table, bits, length);
    Take(length);
    return symbol;
}

void RarDecoder::ReadTables()
{
    // DecodeMember has already taken a symbol from the reserve when it meets a table marker, so
    // the fill is checked again here.
    if (m_inPos > kInputSize - kInputReserve)
    {
        Refill();
    }
    const std::uint32_t head = Peek16();
    m_audio = (head & 0x8000) != 0;
    // The new lengths are coded as differences from the old ones. Without this bit they start from
    // zero, with it from the previous tables.
    if ((head & 0x4000) == 0)
    {
        m_lengths = {};
    }
    Take(2);
    std::size_t count = kLzLengths;
    if (m_audio)
    {
        m_channels = ((head >> 12) & 3) + 1;
        // The new tables may have fewer channels than the old, which would leave the current one
        // out of range.
        if (m_channel >= m_channels)
        {
            m_channel = 0;
        }
        Take(2);
        count = kAudioCodes * m_channels;
    }

    std::array<std::uint8_t, kBitLengthCodes> bitLengths{};
    for (auto& len : bitLengths)
    {
        len = static_cast<std::uint8_t>(GetBits(4));
    }
    BuildRarCodeTable(m_bitLengths, bitLengths.data(), kBitLengthCodes);

    // Each symbol sets at least one length, so the loop ends even on zero padding.
    for (std::size_t i = 0; i < count;)
    {
        if (m_inPos > kInputSize - kInputReserve)
        {
            Refill();
        }
        const std::uint32_t symbol = DecodeSymbol(m_bitLengths);
        if (symbol < kLengthRepeat)
        {
            // The sum is taken modulo 16: an old length of 14 and symbol 5 give 3.
            m_lengths[i] = static_cast<std::uint8_t>((symbol + m_lengths[i]) & 0xF);
            ++i;
            continue;
        }
        std::uint32_t run = 0;
        std::uint8_t value = 0;
        if (symbol == kLengthRepeat)
        {
            run = 3 + GetBits(2);
            // A repeat at the very first position has nothing before it: it repeats 0.
            value = i != 0 ? m_lengths[i - 1] : 0;
        }
        else if (symbol == kLengthZeros)
        {
            run = 3 + GetBits(3);
        }
        else
        {
            run = 11 + GetBits(7);
        }
        // A run that would pass the last length is cut off there.
        for (; run != 0 && i < count; --run)
        {
            m_lengths[i++] = value;
        }
    }

    if (m_audio)
    {
        for (std::uint32_t c = 0; c < m_channels; ++c)
        {
            BuildRarCodeTable(m_audioTables[c], m_lengths.data() + c * kAudioCodes, kAudioCodes);
        }
    }
    else
    {
        BuildRarCodeTable(m_main, m_lengths.data(), kMainCodes);
        BuildRarCodeTable(m_dist, m_lengths.data() + kMainCodes, kDistCodes);
        BuildRarCodeTable(m_repeat, m_lengths.data() + kMainCodes + kDistCodes, kRepeatCodes);
    }
}

std::uint8_t RarDecoder::PredictAudio(std::uint32_t delta)
{
    AudioChannel& ch = m_channelState[m_channel];
    auto& p = ch.delta;
    auto& w = ch.weight;
    ch.count++;
    // The history moves from oldest to newest, and p[1] needs the old p[0] before that is
    // overwritten. p[0] is the last difference, p[1] to p[3] are successive changes of it.
    p[3] = p[2];
    p[2] = p[1];
    p[1] = ch.lastDelta - p[0];
    p[0] = ch.lastDelta;

    // Weights count in eighths: a last byte of 100, w[0] = 8, p[0] = 4 and zeros elsewhere predict
    // (800 + 32) >> 3 = 104. A delta of 1 is then subtracted, giving 103.
    const int predicted = ((8 * ch.lastByte + w[0] * p[0] + w[1] * p[1] + w[2] * p[2] +
                            w[3] * p[3] + w[4] * m_interDelta) >>
                           3) &
                          0xFF;
    const auto byte = static_cast<std::uint8_t>(predicted - static_cast<int>(delta));

    const int scaled = static_cast<std::int8_t>(delta) * 8;
    auto& e = ch.error;
    // e[0] sums the error, times 8, with the weights as they are. Each following pair sums what it
    // would be with one weight lower by 1 (odd index) or higher by 1 (even index). m_interDelta
    // must still hold the value used in the prediction.
    e[0] += static_cast<std::uint32_t>(std::abs(scaled));
    e[1] += static_cast<std::uint32_t>(std::abs(scaled - p[0]));
    e[2] += static_cast<std::uint32_t>(std::abs(scaled + p[0]));
    e[3] += static_cast<std::uint32_t>(std::abs(scaled - p[1]));
    e[4] += static_cast<std::uint32_t>(std::abs(scaled + p[1]));
    e[5] += static_cast<std::uint32_t>(std::abs(scaled - p[2]));
    e[6] += static_cast<std::uint32_t>(std::abs(scaled + p[2]));
    e[7] += static_cast<std::uint32_t>(std::abs(scaled - p[3]));
    e[8] += static_cast<std::uint32_t>(std::abs(scaled + p[3]));
    e[9] += static_cast<std::uint32_t>(std::abs(scaled - m_interDelta));
    e[10] += static_cast<std::uint32_t>(std::abs(scaled + m_interDelta));

    // m_interDelta is shared by the channels, so the next channel is predicted from this one's
    // change. The cast wraps the difference: from 250 to 4 is +10.
    m_interDelta = ch.lastDelta = static_cast<std::int8_t>(byte - ch.lastByte);
    ch.lastByte = byte;

    // After every 32 samples of a channel the smallest sum moves one weight by one step; index 4,
    // for example, raises w[1]. On a tie the lower index wins, so unchanged weights are preferred.
    // The tests hold weights within -17..16.
    if ((ch.count & 31) == 0)
    {
        std::size_t best = 0;
        for (std::size_t i = 1; i < e.size(); ++i)
        {
            if (e[i] < e[best])
            {
                best = i;
            }
        }
        e = {};
        if (best != 0)
        {
            int& weight = w[(best - 1) / 2];
            if (best % 2 == 1)
            {
                if (weight >= -16)
                {
                    --weight;
                }
            }
            else if (weight < 16)
            {
                ++weight;
            }
        }
    }
    return byte;
}

void RarDecoder::CopyMatch(std::uint32_t distance, std::uint32_t length)
{
    std::uint8_t* window = m_window.get();
    std::uint32_t src = (m_write - distance) & kWindowMask;
    m_sinceReset += length;
    // The distance counts modulo the window: one close to the window size puts the source just
    // ahead of the write position, so the two ranges are compared as they lie in the window.
    const bool apart = src + length <= m_write || m_write + length <= src;
    if (apart && src + length <= kWindowSize && m_write + length <= kWindowSize)
    {
        // Source and destination do not overlap and neither wraps.
        std::memcpy(window + m_write, window + src, length);
        m_write = (m_write + length) & kWindowMask;
        return;
    }
    // An overlapping match must go byte by byte, because it reads bytes it has just written:
    // distance 1 and length 5 repeat the last byte five times.
    for (; length != 0; --length)
    {
        window[m_write] = window[src];
        m_write = (m_write + 1) & kWindowMask;
        src = (src + 1) & kWindowMask;
    }
}

// Hands over the bytes between m_flush and m_write. It fails if they would exceed the member's
// size, as when a last match runs too far. With a null output the bytes are only counted, which
// lets a solid member be passed over while its window contents are kept.
bool RarDecoder::Flush()
{
    const std::uint32_t pending = (m_write - m_flush) & kWindowMask;
    if (m_output != nullptr && pending != 0)
    {
        if (m_outLen + pending > m_outSize)
        {
            return false;
        }
        // Pending bytes that wrap are copied in two pieces, up to the window's end and then from
        // its start.
        const std::uint32_t head = std::min(pending, kWindowSize - m_flush);
        std::memcpy(m_output + m_outLen, m_window.get() + m_flush, head);
        std::memcpy(m_output + m_outLen + head, m_window.get(), pending - head);
    }
    m_outLen += pending;
    m_flush = m_write;
    if (m_progress != nullptr)
    {
        m_progress->Reached(m_outLen);
    }
    return true;
}

bool RarDecoder::DecodeMember(const InputFile& file, std::int64_t dataOffset,
                              std::uint32_t packedSize, std::uint32_t unpackedSize, bool solid,
                              std::uint8_t* output, ReadProgress* progress)
{
    if (!m_window)
    {
        return false;
    }
    if (!solid)
    {
        // Reset must come before ReadTables, which may build on the lengths left in m_lengths.
        Reset();
    }
    StartInput(file, dataOffset, packedSize);
    if (!solid)
    {
        ReadTables();
    }
    m_output = output;
    m_progress = progress;
    m_outSize = unpackedSize;
    m_outLen = 0;
    std::uint8_t* window = m_window.get();

    // remaining is one less than the bytes still due, so an empty member skips the loop. It is
    // signed because a match may take it below zero.
    std::int64_t remaining = static_cast<std::int64_t>(unpackedSize) - 1;
    while (remaining >= 0)
    {
        if (m_inPos > kInputSize - kInputReserve)
        {
            Refill();
        }
        // Some symbols produce no output, but each takes at least one bit, so this test ends a
        // stream that makes no progress.
        if (Exhausted())
        {
            return false;
        }
        // At most one match is added between two checks, so pending bytes cannot fill the whole
        // window, where the masked difference would read as 0.
        if (((m_write - m_flush) & kWindowMask) >= kFlushAt && !Flush())
        {
            return false;
        }

        if (m_audio)
        {
            const std::uint32_t symbol = DecodeSymbol(m_audioTables[m_channel]);
            if (symbol == kAudioTables)
            {
                ReadTables();
                continue;
            }
            window[m_write] = PredictAudio(symbol);
            m_write = (m_write + 1) & kWindowMask;
            m_sinceReset++;
            if (++m_channel >= m_channels)
            {
                m_channel = 0;
            }
            --remaining;
            continue;
        }

        const std::uint32_t symbol = DecodeSymbol(m_main);
        if (symbol < 256)
        {
            window[m_write] = static_cast<std::uint8_t>(symbol);
            m_write = (m_write + 1) & kWindowMask;
            m_sinceReset++;
            --remaining;
            continue;
        }
        if (symbol == kSymbolTables)
        {
            ReadTables();
            continue;
        }

        std::uint32_t distance = 0;
        std::uint32_t length = 0;
        if (symbol == kSymbolRepeatLast)
        {
            // Right after Reset both values are 0, and the repeat then copies nothing.
            distance = m_lastDist;
            length = m_lastLength;
        }
        else if (symbol < kSymbolShort)
        {
            // The last four distances form a ring whose next slot is m_oldIndex; 257 goes back one
            // slot, to the latest.
            distance = m_oldDist[(m_oldIndex - (symbol - 256)) & 3];
            const std::uint32_t r = DecodeSymbol(m_repeat);
            length = kLengthBase[r] + 2 + GetBits(kLengthBits[r]);
            // Each comparison adds 0 or 1, so a far match is longer than its code alone says.
            length += distance >= kLongDistance1;
            length += distance >= kLongDistance2;
            length += distance >= kOldDistanceExtra;
        }
        else if (symbol < kSymbolTables)
        {
            const std::uint32_t k = symbol - kSymbolShort;
            distance = kShortBase[k] + 1 + GetBits(kShortBits[k]);
            length = 2;
        }
        else
        {
            const std::uint32_t k = symbol - kSymbolLong;
            length = kLengthBase[k] + 3 + GetBits(kLengthBits[k]);
            const std::uint32_t d = DecodeSymbol(m_dist);
            distance = kDistBase[d] + 1 + GetBits(kDistBits[d]);
            length += distance >= kLongDistance1;
            length += distance >= kLongDistance2;
        }
        // Repeats are stored too, so reusing a distance also pushes the oldest one out of the
        // ring.
        m_oldDist[m_oldIndex & 3] = distance;
        m_oldIndex++;
        m_lastDist = distance;
        m_lastLength = length;
        remaining -= length;
        CopyMatch(distance, length);
    }

    // The coder may put a table marker behind a member's last symbol: the tables it introduces
    // are those the next member of a solid archive starts with.
    if (static_cast<std::int64_t>(m_packedSize) - static_cast<std::int64_t>(m_inBase + m_inPos) >=
        5)
    {
        if (m_audio)
        {
            if (DecodeSymbol(m_audioTables[m_channel]) == kAudioTables)
            {
                ReadTables();
            }
        }
        else if (DecodeSymbol(m_main) == kSymbolTables)
        {
            ReadTables();
        }
    }
    if (!Flush())
    {
        return false;
    }
    return output == nullptr || m_outLen == unpackedSize;
}
