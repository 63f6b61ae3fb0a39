/*
 * Turns members into archive bytes in two passes. The first pass cuts the data into Piece records
 * while history, old distances and predictors follow the state a decoder will have; no bits are
 * written yet, because a block's codes depend on the frequencies of its symbols. Serialise then
 * builds the codes, writes the bits and closes a member's output at its end piece, and Archive
 * puts the headers around the results. Members of a solid run share one list of pieces, so their
 * order matters, and a member that does not continue the run makes the encoder serialise first and
 * then reset its state.
 */
#pragma once

// A small RAR 2.0 packer for tests and benchmarks: LZ blocks (literals, long and short matches,
// old-distance matches, repeats of the last match) and multimedia blocks (per-channel predicted
// deltas with 1 to 4 channels), new code tables inside a member (full or delta-coded against the
// previous ones), solid archives whose members continue the previous state, stored members.
// Its archives are checked against an outside RAR reader, so that the decoder under test is not
// only proven against its own mirror image.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <queue>
#include <string>
#include <vector>

namespace rartest
{

using Bytes = std::vector<std::uint8_t>;

// One run of a member's bytes coded in one mode with one set of code tables.
struct EncBlock
{
    bool audio = false;
    int channels = 1;        // multimedia only, 1..4
    // The last block takes what is left of the member whatever is set here, and a larger count is
    // cut to the bytes remaining.
    std::size_t bytes = 0;   // 0: the rest of the member
    bool deltaTables = true; // code the lengths against the previous tables when there are any
};

// One member with the settings for packing it. Stored members ignore the blocks and solid settings
// for their data, which are copied as they are.
struct EncMember
{
    std::string name;
    Bytes data;
    bool stored = false;
    // The member continues the decoder state of the previous one (solid archives only).
    bool solid = false;
    // A solid member may start with the tables of the previous member's last block (false), or
    // with its own, announced by a table marker at the end of the previous member (true).
    bool newTables = true;
    std::vector<EncBlock> blocks; // empty: one LZ block
    // Only written into the header; the packing is the same for any value.
    std::uint8_t version = 20;
    // Added to the flags the encoder sets itself; bits cannot be cleared this way.
    std::uint16_t extraFlags = 0;
    // Overrides the header's CRC when non-zero (to build a member that fails its check).
    std::uint32_t crcOverride = 0;
    // This switch alone decides whether crcOverride is used, so a CRC of 0 can be forced as well.
    bool useCrcOverride = false;
};

struct EncOptions
{
    // While this is false, the members' solid setting has no effect.
    bool solidArchive = false;
    bool endBlock = true;
    // The number of earlier positions tried per search. With 0 the hash chain is not used, while
    // old distances and short matches still are.
    int chainDepth = 32;         // match finder effort
    bool useShortMatches = true; // length-2 matches with the short codes
    bool useOldDistances = true; // the old-distance and repeat codes
    // Where a solid member's own tables go: 0 behind a marker at the end of the member before
    // it, 1 behind a marker at its own start, 2 at its own start without a marker.
    int solidTablesAt = 0;
    // Zero bytes added behind each member's code.
    int padBytes = 2;
};

// zlib's CRC-32 from its start value; no bytes give 0. Header checksums use its low 16 bits.
inline std::uint32_t Crc(const std::uint8_t* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32(0L, data, static_cast<uInt>(size)));
}

// Collects bits into bytes, the highest bit first, and carries an unfinished byte from one call to
// the next.
class BitWriter
{
public:
    // Writes the low `bits` bits of the value. Put(5, 3) and then Put(1, 1) leave 1011 waiting,
    // which Finish turns into the byte 0xB0.
    void Put(std::uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
        {
            m_acc = static_cast<std::uint8_t>(m_acc << 1 | ((value >> i) & 1));
            if (++m_count == 8)
            {
                m_out.push_back(m_acc);
                m_acc = 0;
                m_count = 0;
            }
        }
    }
    // Fills the last byte with zero bits and hands over the bytes. The writer is empty afterwards,
    // so the next member starts on a byte boundary.
    Bytes Finish()
    {
        if (m_count != 0)
        {
            m_out.push_back(static_cast<std::uint8_t>(m_acc << (8 - m_count)));
        }
        Bytes out;
        out.swap(m_out);
        m_acc = 0;
        m_count = 0;
        return out;
    }

private:
    Bytes m_out;
    std::uint8_t m_acc = 0;
    int m_count = 0;
};

// Huffman code lengths of at most `maxBits` bits for the given frequencies.
inline std::vector<std::uint8_t> CodeLengths(std::vector<std::uint64_t> freq, int maxBits = 15)
{
    const std::size_t n = freq.size();
    std::vector<std::uint8_t> lengths(n, 0);
    std::size_t used = 0;
    for (auto f : freq)
    {
        used += f != 0;
    }
    // A table without used symbols, such as the distances of a block without matches, consists of
    // zero lengths.
    if (used == 0)
    {
        return lengths;
    }
    // A tree with one leaf would give it depth 0, which means unused, so the single symbol gets a
    // one-bit code.
    if (used == 1)
    {
        for (std::size_t i = 0; i < n; ++i)
        {
            lengths[i] = freq[i] != 0;
        }
        return lengths;
    }
    for (;;)
    {
        struct Node
        {
            std::uint64_t freq;
            int left, right;
        };
        std::vector<Node> nodes;
        using Item = std::pair<std::uint64_t, int>;
        // The lightest node comes out first. Equal weights are ordered by node index, which makes
        // the lengths, and so the archives, the same on every run.
        std::priority_queue<Item, std::vector<Item>, std::greater<>> heap;
        std::vector<int> leafOf(n, -1);
        for (std::size_t i = 0; i < n; ++i)
        {
            if (freq[i] != 0)
            {
                leafOf[i] = static_cast<int>(nodes.size());
                heap.push({freq[i], static_cast<int>(nodes.size())});
                nodes.push_back({freq[i], -1, -1});
            }
        }
        while (heap.size() > 1)
        {
            auto a = heap.top();
            heap.pop();
            auto b = heap.top();
            heap.pop();
            // The new node's index is the current size of the vector, so this has to come before
            // the push_back.
            heap.push({a.first + b.first, static_cast<int>(nodes.size())});
            nodes.push_back({a.first + b.first, a.second, b.second});
        }
        std::vector<int> depth(nodes.size(), 0);
        // A parent is created after its children and has the higher index. Going down from the
        // root, the last node, each depth is set before it is passed on.
        for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i)
        {
            if (nodes[i].left >= 0)
            {
                depth[nodes[i].left] = depth[i] + 1;
                depth[nodes[i].right] = depth[i] + 1;
            }
        }
        int maxDepth = 0;
        for (std::size_t i = 0; i < n; ++i)
        {
            if (leafOf[i] >= 0)
            {
                lengths[i] = static_cast<std::uint8_t>(depth[leafOf[i]]);
                maxDepth = std::max(maxDepth, depth[leafOf[i]]);
            }
        }
        // Otherwise the frequencies are flattened below and the tree is built again.
        if (maxDepth <= maxBits)
        {
            return lengths;
        }
        for (auto& f : freq)
        {
            if (f != 0)
            {
                // Halving narrows the spread, and the set low bit keeps used symbols in use: 1000
                // and 3 become 501 and 1. Repeated often enough the frequencies all reach 1, and
                // the tree is then balanced and shallow enough for these alphabets.
                f = (f >> 1) | 1;
            }
        }
    }
}

// Canonical codes: shorter codes first, within a length in symbol order.
inline std::vector<std::uint32_t> CanonicalCodes(const std::vector<std::uint8_t>& lengths)
{
    std::array<std::uint32_t, 17> count{};
    for (auto l : lengths)
    {
        count[l]++;
    }
    // Index 0 counted the unused symbols; they have no code and must not shift those of the real
    // lengths.
    count[0] = 0;
    std::array<std::uint32_t, 17> next{};
    std::uint32_t code = 0;
    for (int bits = 1; bits <= 16; ++bits)
    {
        // The first code of each length follows the last one of the length before, with a zero
        // appended. Lengths 1, 2, 2 give the codes 0, 10 and 11.
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t i = 0; i < lengths.size(); ++i)
    {
        if (lengths[i] != 0)
        {
            codes[i] = next[lengths[i]]++;
        }
    }
    return codes;
}

// The multimedia predictor, as the format defines it.
struct Predictor
{
    // Weights in eighths, starting at 0. Update moves one of them by one step at a time, within
    // -17 to 16.
    int w[5] = {};
    // After Update, p[0] is the previous delta, p[1] its change from the one before, and p[2] and
    // p[3] are the two earlier values of p[1].
    int p[4] = {};
    int lastDelta = 0;
    // Error sums over 32 bytes: the first for the weights as they are, the others for one weight
    // moved down or up.
    std::uint32_t err[11] = {};
    std::uint32_t count = 0;
    int lastByte = 0;

    // Forecasts the next byte without changing state, so it must be called before Update for the
    // same byte. With zero weights the result is the previous byte.
    int Predict(int interDelta) const
    {
        // The previous deltas as they will be after the shift for this byte.
        const int q1 = lastDelta;
        const int q2 = lastDelta - p[0];
        const int q3 = p[1];
        const int q4 = p[2];
        return ((8 * lastByte + w[0] * q1 + w[1] * q2 + w[2] * q3 + w[3] * q4 +
                 w[4] * interDelta) >>
                3) &
               0xFF;
    }
    // Takes over one coded byte; `delta` is the forecast minus the byte. `interDelta` is shared by
    // the channels: it comes in with the latest change of whichever channel was coded before and
    // leaves with this one's.
    void Update(int delta, int byte, int& interDelta)
    {
        count++;
        // Shifted from the oldest to the newest; p[1] still needs the old p[0], which is therefore
        // replaced last.
        p[3] = p[2];
        p[2] = p[1];
        p[1] = lastDelta - p[0];
        p[0] = lastDelta;
        const int d = static_cast<std::int8_t>(delta) * 8;
        // Entry 0 stands for no change. Entries 1 and 2 belong to the first weight, 3 and 4 to the
        // second, up to 9 and 10 for the weight of interDelta, which must still hold the value
        // used in the forecast.
        const int terms[11] = {d,        d - p[0],       d + p[0],      d - p[1],
                               d + p[1], d - p[2],       d + p[2],      d - p[3],
                               d + p[3], d - interDelta, d + interDelta};
        for (int i = 0; i < 11; ++i)
        {
            err[i] += static_cast<std::uint32_t>(std::abs(terms[i]));
        }
        // The change is kept as a signed byte, so it wraps: from 250 to 4 it is 10, not -246.
        interDelta = lastDelta = static_cast<std::int8_t>(byte - lastByte);
        lastByte = byte;
        if (count % 32 == 0)
        {
            int best = 0;
            for (int i = 1; i < 11; ++i)
            {
                // A strict comparison, so on a tie the lower entry stays, and entry 0 leaves the
                // weights alone.
                if (err[i] < err[best])
                {
                    best = i;
                }
            }
            std::fill(std::begin(err), std::end(err), 0u);
            if (best != 0)
            {
                // Odd entries lower their weight, even ones raise it: 3 lowers w[1], 4 raises it.
                int& weight = w[(best - 1) / 2];
                if (best % 2 == 1 && weight >= -16)
                {
                    --weight;
                }
                else if (best % 2 == 0 && weight < 16)
                {
                    ++weight;
                }
            }
        }
    }
};

// A piece of the coded stream: a symbol of one table (table >= 0) and/or raw extra bits, or a
// marker that starts the code tables of block `block` (table == kTableStart).
struct Piece
{
    int table;
    // An index into the alphabet of `table`; not used by the marker pieces.
    std::uint16_t symbol;
    // How many raw bits of `value` follow the symbol's code; 0 for none.
    std::uint8_t bits;
    std::uint32_t value;
    // The index in m_blocks whose codes apply. In a kMemberEnd piece it is the index of the member
    // instead.
    int block;
};

// Tables from 0 up are positions in the arrays of seven that Serialise builds, with audio channels
// at 3 to 6. WriteTables writes 0, 1 and 2 in this order, so the numbers are part of the format.
inline constexpr int kTableMain = 0;
inline constexpr int kTableDist = 1;
inline constexpr int kTableRepeat = 2;
inline constexpr int kTableAudio = 3; // + channel
inline constexpr int kTableRaw = -1;
inline constexpr int kTableStart = -2;
// Negative like the start marker, so neither is counted as a symbol.
inline constexpr int kMemberEnd = -3;

class Rar20Encoder
{
public:
    explicit Rar20Encoder(EncOptions options) : m_options(options) {}

    // Packs the members into a complete archive.
    Bytes Archive(const std::vector<EncMember>& members)
    {
        // Packed first, since a file header states the size of its packed data.
        std::vector<Bytes> packed = PackAll(members);
        Bytes out = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
        Bytes mainHead(13, 0);
        mainHead[2] = 0x73;
        Put16(mainHead, 3, m_options.solidArchive ? 0x0008 : 0x0000);
        Put16(mainHead, 5, 13);
        // The checksum covers what follows its own two bytes, 11 of the 13 here, so it has to be
        // computed after the other fields are set.
        Put16(mainHead, 0, Crc(mainHead.data() + 2, 11) & 0xFFFF);
        out.insert(out.end(), mainHead.begin(), mainHead.end());
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            const EncMember& m = members[i];
            Bytes head(32 + m.name.size(), 0);
            head[2] = 0x74;
            std::uint16_t flags = 0x8000 | 0x0080 | m.extraFlags; // data follow, 1 MiB window
            // The first member has nothing before it to continue and never gets the solid bit.
            if (m.solid && m_options.solidArchive && i != 0)
            {
                flags |= 0x0010;
            }
            Put16(head, 3, flags);
            Put16(head, 5, static_cast<std::uint16_t>(head.size()));
            Put32(head, 7, static_cast<std::uint32_t>(packed[i].size()));
            Put32(head, 11, static_cast<std::uint32_t>(m.data.size()));
            head[15] = 0; // MS-DOS
            // The CRC of the unpacked data, unless the member asks for another one.
            Put32(head, 16, m.useCrcOverride ? m.crcOverride : Crc(m.data.data(), m.data.size()));
            Put32(head, 20, 0x5A8E3C21); // 2025-04-14 07:33:02
            head[24] = m.version;
            // 0x30 marks stored data, 0x33 packed data.
            head[25] = m.stored ? 0x30 : 0x33;
            Put16(head, 26, static_cast<std::uint16_t>(m.name.size()));
            Put32(head, 28, 0x20);
            std::memcpy(head.data() + 32, m.name.data(), m.name.size());
            // Last again: a field or name byte set after this would not match the checksum.
            Put16(head, 0, Crc(head.data() + 2, head.size() - 2) & 0xFFFF);
            out.insert(out.end(), head.begin(), head.end());
            out.insert(out.end(), packed[i].begin(), packed[i].end());
        }
        if (m_options.endBlock)
        {
            Bytes end(7, 0);
            end[2] = 0x7B;
            Put16(end, 3, 0x4000);
            Put16(end, 5, 7);
            Put16(end, 0, Crc(end.data() + 2, 5) & 0xFFFF);
            out.insert(out.end(), end.begin(), end.end());
        }
        return out;
    }

    // Only the packed data of each member.
    std::vector<Bytes> PackAll(const std::vector<EncMember>& members)
    {
        std::vector<Bytes> packed(members.size());
        // True while pieces of a run are waiting to be written.
        bool open = false;
        for (std::size_t i = 0; i < members.size(); ++i)
        {
            const EncMember& m = members[i];
            if (m.stored)
            {
                packed[i] = m.data; // the decoder state does not see stored members
                continue;
            }
            // Needs the archive option, the member's own setting and an earlier packed member.
            const bool continues = open && m_options.solidArchive && m.solid;
            if (!continues)
            {
                if (open)
                {
                    // Must come before ResetState, which clears the pieces and blocks. It fills in
                    // the packed data of every member in the finished run.
                    Serialise(packed);
                }
                ResetState();
                open = true;
            }
            AddMember(i, m, continues);
        }
        // The last run has no following member to trigger its writing. With stored members only
        // there is none.
        if (open)
        {
            Serialise(packed);
        }
        return packed;
    }

private:
    // What Serialise must still know of a block once its data have become pieces.
    struct BlockInfo
    {
        bool audio;
        int channels;
        bool delta;
    };

    // Writes into existing bytes, low byte first; unlike push_back it does not grow the vector, so
    // the caller sizes the header beforehand.
    static void Put16(Bytes& b, std::size_t at, std::uint32_t v)
    {
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    static void Put32(Bytes& b, std::size_t at, std::uint32_t v)
    {
        for (int k = 0; k < 4; ++k)
        {
            b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
        }
    }

    void ResetState()
    {
        m_history.clear();
        // -1 stands for "not seen yet", as 0 is a valid position.
        m_head.assign(1 << 16, -1);
        m_prev.clear();
        m_last2.assign(1 << 16, -1);
        // Distance 0 marks an empty slot; MatchLength gives 0 for it, so it is never chosen.
        m_oldDist = {};
        m_oldIndex = 0;
        m_lastDist = 0;
        m_lastLength = 0;
        for (auto& p : m_predictors)
        {
            p = Predictor{};
        }
        m_interDelta = 0;
        m_channel = 0;
        // Room for the largest set, 4 channels of 257 lengths. An LZ block needs 298 + 48 + 28 =
        // 374.
        m_prevLengths.assign(1028, 0);
        m_anyTables = false;
        m_pieces.clear();
        m_blocks.clear();
    }

    // Appends one member's pieces, putting the table markers between its blocks. Earlier members'
    // pieces are still in the list, which allows tables to be placed in front of the previous end
    // piece.
    void AddMember(std::size_t index, const EncMember& m, bool continues)
    {
        std::vector<EncBlock> blocks = m.blocks;
        if (blocks.empty())
        {
            blocks.push_back(EncBlock{});
        }
        std::size_t pos = 0;
        for (std::size_t b = 0; b < blocks.size(); ++b)
        {
            const bool last = b + 1 == blocks.size();
            const std::size_t size = last || blocks[b].bytes == 0
                                         ? m.data.size() - pos
                                         : std::min(blocks[b].bytes, m.data.size() - pos);
            // The member goes on with the previous member's last tables. Its first block then also
            // takes over that block's mode and channel count, whatever its own settings say.
            const bool reuse = b == 0 && continues && !m.newTables;
            if (!reuse)
            {
                std::vector<Piece> intro;
                const bool plain = b == 0 && continues && m_options.solidTablesAt == 2;
                if (!m_blocks.empty() && !plain)
                {
                    // A table marker, coded with the tables of the block before.
                    const BlockInfo& before = m_blocks.back();
                    // The decoder reads this symbol with the old tables, so the piece names the
                    // old block, and in a multimedia block the channel whose turn it is. The
                    // marker is 256 there and 269 in an LZ block.
                    intro.push_back({before.audio ? kTableAudio + m_channel : kTableMain,
                                     static_cast<std::uint16_t>(before.audio ? 256 : 269), 0, 0,
                                     static_cast<int>(m_blocks.size()) - 1});
                }
                // Comes after the marker, which still belongs to the old channel. Going from 4
                // channels at channel 3 to 2 channels starts again at 0.
                if (blocks[b].audio && m_channel >= blocks[b].channels)
                {
                    m_channel = 0;
                }
                m_blocks.push_back({blocks[b].audio, blocks[b].channels, blocks[b].deltaTables});
                intro.push_back({kTableStart, 0, 0, 0, static_cast<int>(m_blocks.size()) - 1});
                // A solid member's first tables travel at the end of the member before it.
                auto at = b == 0 && continues && m_options.solidTablesAt == 0 ? m_pieces.end() - 1
                                                                              : m_pieces.end();
                // The last piece is the end of the previous packed member. Inserting in front of
                // it puts the marker and tables into that member's bytes.
                m_pieces.insert(at, intro.begin(), intro.end());
            }
            const BlockInfo mode = m_blocks.back();
            EncodeRange(m.data, pos, size, mode.audio, mode.channels);
            pos += size;
            if (last)
            {
                break;
            }
        }
        // Written for empty members too, so that Serialise closes their output and adds the
        // padding.
        m_pieces.push_back({kMemberEnd, 0, 0, 0, static_cast<int>(index)});
    }

    // Turns a range of the member into pieces of the newest block: one delta per byte in
    // multimedia mode, else literals and matches chosen greedily.
    void EncodeRange(const Bytes& data, std::size_t pos, std::size_t size, bool audio, int channels)
    {
        const int block = static_cast<int>(m_blocks.size()) - 1;
        std::size_t i = pos;
        const std::size_t end = pos + size;
        while (i < end)
        {
            if (audio)
            {
                Predictor& p = m_predictors[m_channel];
                const int byte = data[i];
                // The forecast minus the byte, modulo 256: forecast 0 and byte 5 give 251.
                const int delta = (p.Predict(m_interDelta) - byte) & 0xFF;
                p.Update(delta, byte, m_interDelta);
                m_pieces.push_back(
                    {kTableAudio + m_channel, static_cast<std::uint16_t>(delta), 0, 0, block});
                // The channels take turns byte by byte, and the turn carries on into the next
                // block or member.
                m_channel = (m_channel + 1) % channels;
                // Multimedia bytes enter the history as well, so a later LZ block can match them.
                Append(data[i]);
                ++i;
                continue;
            }
            std::uint32_t dist = 0;
            std::uint32_t len = FindMatch(data, i, end, dist);
            if (len == 0)
            {
                m_pieces.push_back({kTableMain, data[i], 0, 0, block});
                Append(data[i]);
                ++i;
                continue;
            }
            EmitMatch(dist, len, block);
            // The matched bytes are entered one by one, so that later matches may start inside
            // this one.
            for (std::uint32_t k = 0; k < len; ++k)
            {
                Append(data[i + k]);
            }
            i += len;
        }
    }

    // Different triples can share a value, so candidates are compared byte by byte afterwards.
    // FindMatch computes the same formula on the data ahead; the two must stay alike.
    static std::uint32_t Hash3(const std::uint8_t* p)
    {
        return ((p[0] << 8) ^ (p[1] << 4) ^ p[2]) & 0xFFFF;
    }

    void Append(std::uint8_t byte)
    {
        const std::size_t at = m_history.size();
        m_history.push_back(byte);
        if (at >= 1)
        {
            // Indexed by the exact byte pair, without collisions; the latest position replaces the
            // earlier one.
            m_last2[(m_history[at - 1] << 8) | byte] = static_cast<std::int64_t>(at - 1);
        }
        // A position can be hashed once its third byte is known, so entries lag two bytes behind.
        // One element is added per position from 0 on, so m_prev[s] is the earlier position with
        // the hash of s.
        if (at >= 2)
        {
            const std::size_t s = at - 2;
            const std::uint32_t h = Hash3(m_history.data() + s);
            m_prev.push_back(m_head[h]);
            m_head[h] = static_cast<std::int64_t>(s);
        }
    }

    static std::uint32_t MinLength(std::uint32_t dist)
    {
        // Far distances cost a longer minimum: 3 below 0x2000, 4 from there, 5 from 0x40000.
        // EmitMatch subtracts the same value from the length.
        return 3 + (dist >= 0x2000) + (dist >= 0x40000);
    }

    // Counts how many bytes from data[i] on equal those `dist` back, without reading past `end`.
    // The history must end right before data[i].
    std::uint32_t MatchLength(const Bytes& data, std::size_t i, std::size_t end,
                              std::uint32_t dist) const
    {
        if (dist == 0 || dist > m_history.size() || dist > 1048576)
        {
            return 0;
        }
        const std::size_t src = m_history.size() - dist;
        std::uint32_t len = 0;
        // 257 is the longest length an old-distance code can hold at its minimum of 2, as the
        // length slots reach 255.
        const std::uint32_t maxLen =
            static_cast<std::uint32_t>(std::min<std::size_t>(257, end - i));
        while (len < maxLen)
        {
            const std::size_t from = src + len;
            // A distance shorter than the match makes the source run into the bytes being coded,
            // which are then taken from the data. Distance 1 thus repeats one byte up to 257
            // times.
            const std::uint8_t b =
                from < m_history.size() ? m_history[from] : data[i + (from - m_history.size())];
            if (b != data[i + len])
            {
                break;
            }
            ++len;
        }
        return len;
    }

    // The longest match at data[i] (0: none worth coding); `dist` receives its distance.
    std::uint32_t FindMatch(const Bytes& data, std::size_t i, std::size_t end, std::uint32_t& dist)
    {
        std::uint32_t best = 0;
        if (m_options.useOldDistances)
        {
            // Repeating the last match needs one symbol and no extra bits, so it is taken at once,
            // with the old length even if more bytes agree.
            if (m_lastLength != 0 && MatchLength(data, i, end, m_lastDist) >= m_lastLength)
            {
                dist = m_lastDist;
                return m_lastLength;
            }
            for (std::uint32_t j = 1; j <= 4; ++j)
            {
                // j = 1 is the newest distance. The index may wrap below 0; masking with 3 still
                // finds the slot.
                const std::uint32_t d = m_oldDist[(m_oldIndex - j) & 3];
                const std::uint32_t len = MatchLength(data, i, end, d);
                // The shortest length the old-distance code can hold: 2 up to distance 0x100, 3
                // from 0x101, 4 from 0x2000, 5 from 0x40000. EmitMatch applies the same limits.
                const std::uint32_t minLen = 2 + (d >= 0x2000) + (d >= 0x40000) + (d >= 0x101);
                if (len >= minLen && len > best)
                {
                    best = len;
                    dist = d;
                }
            }
        }
        if (i + 3 <= end && m_history.size() >= 1)
        {
            // Candidates from the hash chain of the next three bytes (which may lie ahead of
            // the history: compare them against the data).
            const std::uint32_t h = ((data[i] << 8) ^ (data[i + 1] << 4) ^ data[i + 2]) & 0xFFFF;
            std::int64_t cand = m_head[h];
            for (int depth = 0; cand >= 0 && depth < m_options.chainDepth; ++depth)
            {
                const std::uint32_t d = static_cast<std::uint32_t>(m_history.size() - cand);
                // Candidates get older along the chain, so once one is too far the rest are as
                // well.
                if (d > 1048576 - 300)
                {
                    break;
                }
                const std::uint32_t len = MatchLength(data, i, end, d);
                // Must be strictly longer, so an equally long old-distance match, which needs no
                // distance code, is kept.
                if (len >= MinLength(d) && len > best)
                {
                    best = len;
                    dist = d;
                    if (len == 257)
                    {
                        break;
                    }
                }
                cand = m_prev[static_cast<std::size_t>(cand)];
            }
        }
        // The last resort when nothing else fits: two bytes for one short code.
        if (best == 0 && m_options.useShortMatches && i + 2 <= end)
        {
            const std::int64_t at = m_last2[(data[i] << 8) | data[i + 1]];
            if (at >= 0 && at + 2 <= static_cast<std::int64_t>(m_history.size()))
            {
                const std::uint32_t d = static_cast<std::uint32_t>(m_history.size() - at);
                // The short codes end at distance 192 + 64 = 256.
                if (d <= 256)
                {
                    dist = d;
                    best = 2;
                }
            }
        }
        return best;
    }

    // Chooses the form for a match from FindMatch, trying the repeat, an old distance, a short
    // code and the full code in this order, and then records it. The limits used there ensure that
    // one form fits.
    void EmitMatch(std::uint32_t dist, std::uint32_t len, int block)
    {
        bool done = false;
        if (m_options.useOldDistances)
        {
            if (dist == m_lastDist && len == m_lastLength)
            {
                m_pieces.push_back({kTableMain, 256, 0, 0, block});
                done = true;
            }
            for (std::uint32_t j = 1; j <= 4 && !done; ++j)
            {
                if (m_oldDist[(m_oldIndex - j) & 3] != dist)
                {
                    continue;
                }
                const std::uint32_t adj = (dist >= 0x2000) + (dist >= 0x40000) + (dist >= 0x101);
                if (len < 2 + adj)
                {
                    break;
                }
                // Distance 300 and length 10: 2 and a further 1 for the distance come off, leaving
                // 7, which is slot 7 without extra bits.
                const std::uint32_t coded = len - 2 - adj;
                const int r = LengthSlot(coded);
                m_pieces.push_back({kTableMain, static_cast<std::uint16_t>(256 + j), 0, 0, block});
                m_pieces.push_back({kTableRepeat, static_cast<std::uint16_t>(r), kLengthBitsT[r],
                                    coded - kLengthBaseT[r], block});
                done = true;
            }
        }
        // Distance 10 gives 9, which lies in the slot starting at 8: symbol 263 and the value 1 in
        // 3 bits.
        if (!done && len == 2)
        {
            int k = 7;
            while (kShortBaseT[k] > dist - 1)
            {
                --k;
            }
            m_pieces.push_back({kTableMain, static_cast<std::uint16_t>(261 + k), kShortBitsT[k],
                                dist - 1 - kShortBaseT[k], block});
            done = true;
        }
        if (!done)
        {
            // Length 20 at distance 100: 17 is left, so symbol 282 with 1 in 2 bits. The distance,
            // 99 after subtracting one, is slot 13 with 3 in 5 bits. The length's extra bits come
            // before the distance symbol.
            const std::uint32_t coded = len - MinLength(dist);
            const int k = LengthSlot(coded);
            m_pieces.push_back({kTableMain, static_cast<std::uint16_t>(270 + k), kLengthBitsT[k],
                                coded - kLengthBaseT[k], block});
            int d = 47;
            while (kDistBaseT[d] > dist - 1)
            {
                --d;
            }
            m_pieces.push_back({kTableDist, static_cast<std::uint16_t>(d), kDistBitsT[d],
                                dist - 1 - kDistBaseT[d], block});
        }
        // Done for every form, repeats and short matches included, because the slot numbers j
        // depend on it. Leaving one out would make later old-distance codes point to the wrong
        // entry.
        m_oldDist[m_oldIndex & 3] = dist;
        m_oldIndex++;
        m_lastDist = dist;
        m_lastLength = len;
    }

    // The last slot whose base does not exceed the value. The first base is 0, so the loop always
    // ends.
    static int LengthSlot(std::uint32_t coded)
    {
        int r = 27;
        while (kLengthBaseT[r] > coded)
        {
            --r;
        }
        return r;
    }

    // The main table has 256 literals, the repeat at 256, old distances at 257 to 260, short
    // matches at 261 to 268, the table marker at 269 and 28 length slots from 270. An audio table
    // has 256 deltas and its marker.
    static std::size_t TableSize(int table)
    {
        return table == kTableMain     ? 298
               : table == kTableDist   ? 48
               : table == kTableRepeat ? 28
                                       : 257;
    }

    // Writes a whole run of members. Symbols are counted over all pieces first, because a block's
    // table is written in front of its first symbol.
    void Serialise(std::vector<Bytes>& packed)
    {
        // Frequencies per block and table.
        std::vector<std::array<std::vector<std::uint64_t>, 7>> freq(m_blocks.size());
        for (auto& f : freq)
        {
            for (int t = 0; t < 7; ++t)
            {
                f[t].assign(TableSize(t), 0);
            }
        }
        for (const Piece& p : m_pieces)
        {
            if (p.table >= 0)
            {
                // A table marker counts for the block before it, whose code it is written with.
                freq[p.block][p.table][p.symbol]++;
            }
        }
        // Code lengths and codes per block.
        std::vector<std::array<std::vector<std::uint8_t>, 7>> lengths(m_blocks.size());
        std::vector<std::array<std::vector<std::uint32_t>, 7>> codes(m_blocks.size());
        for (std::size_t b = 0; b < m_blocks.size(); ++b)
        {
            for (int t = 0; t < 7; ++t)
            {
                lengths[b][t] = CodeLengths(freq[b][t]);
                codes[b][t] = CanonicalCodes(lengths[b][t]);
            }
        }
        BitWriter out;
        for (const Piece& p : m_pieces)
        {
            if (p.table == kMemberEnd)
            {
                // The bits so far belong to this member; the writer goes on empty with the next
                // one, while blocks and codes carry over.
                packed[p.block] = out.Finish();
                packed[p.block].resize(packed[p.block].size() + m_options.padBytes, 0);
                continue;
            }
            if (p.table == kTableStart)
            {
                WriteTables(out, m_blocks[p.block], lengths[p.block]);
                continue;
            }
            if (p.table >= 0)
            {
                // The code comes first, then the extra bits that refine it.
                out.Put(codes[p.block][p.table][p.symbol], lengths[p.block][p.table][p.symbol]);
            }
            if (p.bits != 0)
            {
                out.Put(p.value, p.bits);
            }
        }
    }

    // Writes the code lengths of one block. Calls must follow stream order, since differences
    // refer to the set written before, which is kept in m_prevLengths.
    void WriteTables(BitWriter& out, const BlockInfo& info,
                     const std::array<std::vector<std::uint8_t>, 7>& lengths)
    {
        std::vector<std::uint8_t> all;
        if (info.audio)
        {
            for (int c = 0; c < info.channels; ++c)
            {
                all.insert(all.end(), lengths[kTableAudio + c].begin(),
                           lengths[kTableAudio + c].end());
            }
        }
        else
        {
            for (int t = 0; t < 3; ++t)
            {
                all.insert(all.end(), lengths[t].begin(), lengths[t].end());
            }
        }
        // The first tables of a run have nothing to refer to and are written in full whatever the
        // block asks for.
        const bool delta = info.delta && m_anyTables;
        if (!delta)
        {
            // With zeros as the reference, the differences below are the lengths themselves.
            std::fill(m_prevLengths.begin(), m_prevLengths.end(), 0);
        }
        // The block begins with one bit for the mode and one for keeping the previous lengths,
        // followed in multimedia mode by the channel count less one in 2 bits.
        out.Put(info.audio ? 1 : 0, 1);
        out.Put(delta ? 1 : 0, 1);
        if (info.audio)
        {
            out.Put(static_cast<std::uint32_t>(info.channels - 1), 2);
        }
        // The lengths as symbols of the code-length alphabet.
        struct LenSym
        {
            int symbol;
            int bits;
            std::uint32_t value;
        };
        std::vector<LenSym> syms;
        for (std::size_t i = 0; i < all.size();)
        {
            std::size_t run = 1;
            while (i + run < all.size() && all[i + run] == all[i])
            {
                ++run;
            }
            // Runs of zeros set lengths to 0 whatever the previous tables held. 300 zeros become
            // runs of 138, 138 and 24.
            if (all[i] == 0 && run >= 11)
            {
                const std::size_t n = std::min<std::size_t>(run, 138);
                syms.push_back({18, 7, static_cast<std::uint32_t>(n - 11)});
                i += n;
                continue;
            }
            if (all[i] == 0 && run >= 3)
            {
                const std::size_t n = std::min<std::size_t>(run, 10);
                syms.push_back({17, 3, static_cast<std::uint32_t>(n - 3)});
                i += n;
                continue;
            }
            // Repeats the length just before, 3 to 6 times. The lengths themselves are compared
            // here, not their differences from the previous tables.
            if (i > 0 && all[i] == all[i - 1] && run >= 3)
            {
                const std::size_t n = std::min<std::size_t>(run, 6);
                syms.push_back({16, 2, static_cast<std::uint32_t>(n - 3)});
                i += n;
                continue;
            }
            // The difference modulo 16: from 9 to 7 it is 14.
            syms.push_back({(all[i] - m_prevLengths[i]) & 0xF, 0, 0});
            ++i;
        }
        std::vector<std::uint64_t> freq(19, 0);
        for (auto& s : syms)
        {
            freq[s.symbol]++;
        }
        // At most 15, because each of these lengths is written in 4 bits below.
        const auto blLengths = CodeLengths(freq, 15);
        const auto blCodes = CanonicalCodes(blLengths);
        for (int i = 0; i < 19; ++i)
        {
            out.Put(blLengths[i], 4);
        }
        for (auto& s : syms)
        {
            out.Put(blCodes[s.symbol], blLengths[s.symbol]);
            if (s.bits != 0)
            {
                out.Put(s.value, s.bits);
            }
        }
        // Replaces only as many entries as this block has; after a smaller set the rest keeps what
        // was there before.
        std::copy(all.begin(), all.end(), m_prevLengths.begin());
        m_anyTables = true;
    }

    // Slot r starts at its base and covers as many values as its extra bits can count; the last
    // one runs from 224 to 255. Bases and bits have to be changed together.
    static constexpr std::uint32_t kLengthBaseT[28] = {0,  1,  2,  3,   4,   5,   6,   7,  8,  10,
                                                       12, 14, 16, 20,  24,  28,  32,  40, 48, 56,
                                                       64, 80, 96, 112, 128, 160, 192, 224};
    static constexpr std::uint8_t kLengthBitsT[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                                      2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
    // Distances less one. The last slot ends at 983040 + 65535, which is distance 1048576, the
    // limit in MatchLength.
    static constexpr std::uint32_t kDistBaseT[48] = {
        0,      1,      2,      3,      4,      6,      8,      12,     16,     24,
        32,     48,     64,     96,     128,    192,    256,    384,    512,    768,
        1024,   1536,   2048,   3072,   4096,   6144,   8192,   12288,  16384,  24576,
        32768,  49152,  65536,  98304,  131072, 196608, 262144, 327680, 393216, 458752,
        524288, 589824, 655360, 720896, 786432, 851968, 917504, 983040};
    static constexpr std::uint8_t kDistBitsT[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                                    5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                                    11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                                    16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
    static constexpr std::uint32_t kShortBaseT[8] = {0, 4, 8, 16, 32, 64, 128, 192};
    static constexpr std::uint8_t kShortBitsT[8] = {2, 2, 3, 4, 5, 6, 6, 6};

    EncOptions m_options;
    // Every byte packed since the last reset, not cut to the window. Distances count back from its
    // end, and the position tables hold indices into it.
    Bytes m_history;
    // The latest position per hash; m_prev leads from there to the earlier ones.
    std::vector<std::int64_t> m_head;
    std::vector<std::int64_t> m_prev;
    std::vector<std::int64_t> m_last2;
    // A ring of the last four distances; m_oldIndex counts on without limit and is masked when
    // used.
    std::array<std::uint32_t, 4> m_oldDist{};
    std::uint32_t m_oldIndex = 0;
    std::uint32_t m_lastDist = 0;
    std::uint32_t m_lastLength = 0;
    // One per channel, kept from block to block and through a solid run until ResetState.
    Predictor m_predictors[4];
    int m_interDelta = 0;
    int m_channel = 0;
    std::vector<std::uint8_t> m_prevLengths;
    bool m_anyTables = false;
    // The pieces of the current run in stream order, emptied by ResetState and not by Serialise.
    std::vector<Piece> m_pieces;
    std::vector<BlockInfo> m_blocks;
};

} // namespace rartest
