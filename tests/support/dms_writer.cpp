/*
 * Packs disk tracks into a DMS archive held in memory. AddTrack run-length packs the data where
 * the mode or flags ask for it, has the LZ modes parse it into literals and copies against a
 * history ring, codes these as bits, and stores them as a sealed record. What a decoder must
 * mirror from track to track (history, ring positions, tree, tables, last distance) sits in State,
 * so tracks must be added in the order they will be decoded. Finish and FinishWith only join
 * stored records behind an archive header.
 */
#include "tests/support/dms_writer.h"

#include "fileaccess/dms.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>
#include <map>
#include <queue>
#include <stdexcept>

namespace dms_writer_detail
{

// The LZ modes share this one buffer. Their widest mask is 0x3FFF, so indices stay below 16384.
constexpr std::size_t s_historySize = 32000;

// Big-endian, and only the low 16 bits are kept: 0x1234 becomes 12 34. Archive relies on this when
// it writes a 32-bit value as two halves.
void Put16(Bytes& out, std::size_t at, unsigned value)
{
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

// Collects bits with the most significant first: Put(5, 3) appends 1, 0, 1, and the first bit of a
// byte ends up at its top.
class BitWriter
{
public:
    void Put(std::uint32_t value, unsigned bits)
    {
        for (unsigned i = bits; i-- > 0;)
        {
            m_current = static_cast<std::uint8_t>((m_current << 1) | ((value >> i) & 1));
            if (++m_used == 8)
            {
                m_out.push_back(m_current);
                m_used = 0;
                m_current = 0;
            }
        }
    }

    // Pads a partial last byte with zeros on the right, so the bits 101 become 0xA0. Put has
    // already stored a full byte, so nothing is added then.
    Bytes Finish()
    {
        if (m_used > 0)
        {
            m_out.push_back(static_cast<std::uint8_t>(m_current << (8 - m_used)));
            m_used = 0;
        }
        return m_out;
    }

private:
    Bytes m_out;
    std::uint8_t m_current = 0;
    unsigned m_used = 0;
};

// First index of each high part of the LZ position code, and its number of extra bits.
struct PositionGroups
{
    std::array<unsigned, 64> base{};
    std::array<unsigned, 64> extra{};
};

PositionGroups MakeGroups()
{
    PositionGroups g;
    // Each row gives how many high parts it covers, how many first-byte values each of them gets,
    // and their extra bits. The rows cover 64 high parts and 32 + 48 + 64 + 48 + 48 + 16 = 256
    // values, so the 8-bit first code is used up exactly. Near positions get the shorter codes, 11
    // bits against 16 for the farthest.
    const unsigned groups[6][3] = {{1, 32, 3}, {3, 16, 4}, {8, 8, 5},
                                   {12, 4, 6}, {24, 2, 7}, {16, 1, 8}};
    unsigned i = 0;
    unsigned high = 0;
    for (const auto& group : groups)
    {
        for (unsigned h = 0; h < group[0]; ++h, ++high, i += group[1])
        {
            g.base[high] = i;
            g.extra[high] = group[2];
        }
    }
    return g;
}

const PositionGroups s_groups = MakeGroups();

// The first 8 bits and the further bits of a 14-bit position.
void PositionCode(unsigned position, unsigned& first, unsigned& rest, unsigned& restBits)
{
    // Position 300 has high part 1 and low part 44, so restBits is 4, first is 32 + 2 = 34 and
    // rest is 12. The position must be below 16384, as the tables have 64 elements.
    const unsigned high = position >> 8;
    const unsigned low = position & 0xFF;
    restBits = s_groups.extra[high];
    first = s_groups.base[high] + (low >> restBits);
    rest = low & ((1u << restBits) - 1);
}

// One step of the LZ parse, a literal or a copy. Distance counts from 0, which is the byte just
// before the current position.
struct Token
{
    bool match = false;
    unsigned value = 0; // literal byte, or copy length
    unsigned distance = 0;
    unsigned positionCode = 0; // modes 5/6: the position table symbol
};

// Code lengths from frequencies (plain Huffman), and canonical codes for them.
std::vector<unsigned> HuffmanLengths(const std::vector<unsigned>& freq)
{
    std::vector<unsigned> lengths(freq.size(), 0);
    using Item = std::pair<unsigned long, int>;
    // The lightest node comes out first. Equal weights fall back on the lower node number, which
    // makes the result repeatable.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    // Leaves come first, in symbol order, then the joined nodes. -1 marks a node that has no
    // parent yet, which at the end is only the root.
    std::vector<int> parent;
    for (std::size_t s = 0; s < freq.size(); ++s)
    {
        if (freq[s] > 0)
        {
            queue.push({freq[s], static_cast<int>(parent.size())});
            parent.push_back(-1);
        }
    }
    std::vector<std::size_t> leafSymbol;
    for (std::size_t s = 0; s < freq.size(); ++s)
    {
        if (freq[s] > 0)
        {
            leafSymbol.push_back(s);
        }
    }
    const std::size_t leaves = parent.size();
    // Joins the two lightest nodes until one is left: frequencies 1, 1, 2 give lengths 2, 2, 1. A
    // lone symbol is never joined and keeps length 0, which is why StaticCode needs its single
    // case.
    while (queue.size() > 1)
    {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        const int node = static_cast<int>(parent.size());
        parent.push_back(-1);
        parent[static_cast<std::size_t>(a.second)] = node;
        parent[static_cast<std::size_t>(b.second)] = node;
        queue.push({a.first + b.first, node});
    }
    for (std::size_t leaf = 0; leaf < leaves; ++leaf)
    {
        unsigned depth = 0;
        for (int n = static_cast<int>(leaf); parent[static_cast<std::size_t>(n)] >= 0;
             n = parent[static_cast<std::size_t>(n)])
        {
            ++depth;
        }
        lengths[leafSymbol[leaf]] = depth;
    }
    return lengths;
}

// Hands out codes by rising length, and in symbol order within a length, so the lengths alone are
// enough to rebuild them. Lengths 2, 2, 1 give the codes 10, 11 and 0. An unused symbol has length
// 0 and its code 0 means nothing.
std::vector<std::uint32_t> CanonicalCodes(const std::vector<unsigned>& lengths)
{
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    std::uint32_t code = 0;
    for (unsigned length = 1; length <= 32; ++length, code <<= 1)
    {
        for (std::size_t s = 0; s < lengths.size(); ++s)
        {
            if (lengths[s] == length)
            {
                codes[s] = code++;
            }
        }
    }
    return codes;
}

// A Huffman code that stays fixed while a track is written. With at most one symbol in use there
// is nothing to tell apart, so that symbol costs no bits.
struct StaticCode
{
    std::vector<unsigned> lengths;
    std::vector<std::uint32_t> codes;
    bool single = false;
    unsigned singleSymbol = 0;

    void Emit(BitWriter& bits, unsigned symbol) const
    {
        if (single)
        {
            if (symbol != singleSymbol)
            {
                // Nothing is written in the single case, so a decoder would take any other symbol
                // for singleSymbol.
                throw std::logic_error("symbol without a code");
            }
            return;
        }
        if (lengths.at(symbol) == 0)
        {
            throw std::logic_error("symbol without a code");
        }
        bits.Put(codes[symbol], lengths[symbol]);
    }
};

// The packer's mirror of the adaptive Huffman tree of the deep mode.
struct Tree
{
    // 256 literals and the copy lengths 3 to 60 make 314 symbols. A binary tree over them has 2 *
    // 314 - 1 = 627 nodes, with the root last.
    static constexpr unsigned leaves = 314;
    static constexpr unsigned nodes = 627;
    static constexpr unsigned root = 626;
    // Nodes are kept in ascending order of count, and siblings are neighbours at child[n] and
    // child[n] + 1. A child value of 627 or more is the leaf of symbol child[n] - 627. The
    // additional count slot holds a sentinel.
    std::array<std::uint32_t, nodes + 1> count{};
    std::array<std::uint32_t, nodes + 1> child{};
    std::array<std::uint32_t, nodes + leaves> parent{};

    // Starts every leaf at count 1 and joins neighbours in order: nodes 0 and 1 under 314, 2 and 3
    // under 315, up to the root with count 314.
    void Build()
    {
        for (unsigned k = 0; k < leaves; ++k)
        {
            count[k] = 1;
            child[k] = k + nodes;
            parent[k + nodes] = k;
        }
        for (unsigned i = 0, j = leaves; j < nodes; i += 2, ++j)
        {
            count[j] = count[i] + count[i + 1];
            child[j] = i;
            parent[i] = parent[i + 1] = j;
        }
        // Exceeds every real count, since Update rebuilds the tree when the root reaches 0x8000.
        // The scan in Update therefore stops here at the latest.
        count[nodes] = 0xFFFF;
        // The climb in Update ends on this 0.
        parent[root] = 0;
    }

    // Halves the leaf counts and builds the inner nodes afresh. This can change the codes, so a
    // decoder has to do it at the same symbol.
    void Rebuild()
    {
        unsigned j = 0;
        for (unsigned i = 0; i < nodes; ++i)
        {
            if (child[i] >= nodes)
            {
                // Rounding up turns 1 into 1 and 5 into 3, so no leaf drops to 0 and the ascending
                // order survives. j never passes i, so no unread leaf is overwritten.
                count[j] = (count[i] + 1) / 2;
                child[j] = child[i];
                ++j;
            }
        }
        for (unsigned i = 0, node = leaves; node < nodes; i += 2, ++node)
        {
            const std::uint32_t f = count[i] + count[i + 1];
            unsigned k = node;
            // Finds the sorted place for the new node. f is at least count[i + 1], so k stays
            // above the pair just joined and the shift does not move nodes that already have a
            // parent.
            while (k > 0 && f < count[k - 1])
            {
                --k;
            }
            std::copy_backward(count.begin() + k, count.begin() + node, count.begin() + node + 1);
            std::copy_backward(child.begin() + k, child.begin() + node, child.begin() + node + 1);
            count[k] = f;
            child[k] = i;
        }
        for (unsigned i = 0; i < nodes; ++i)
        {
            // Nodes have moved, so the parent links are set again. An inner node has two
            // neighbouring children, a leaf just the slot of its symbol.
            parent[child[i]] = i;
            if (child[i] < nodes)
            {
                parent[child[i] + 1] = i;
            }
        }
    }

    // Climbs from the leaf to the root, which yields the bits last first, and writes them in
    // reverse. The tree changes only after the write, because a decoder knows the symbol only once
    // it has read the bits.
    void Emit(BitWriter& bits, unsigned symbol)
    {
        std::vector<unsigned> path;
        for (std::uint32_t n = parent[symbol + nodes]; n != root; n = parent[n])
        {
            // 0 for the first sibling, 1 for the second.
            path.push_back(n - child[parent[n]]);
        }
        for (std::size_t i = path.size(); i-- > 0;)
        {
            bits.Put(path[i], 1);
        }
        Update(symbol);
    }

    // Adds one to the count of each node on the way from the leaf to the root, moving nodes where
    // needed to keep the counts ascending.
    void Update(unsigned symbol)
    {
        if (count[root] == 0x8000)
        {
            Rebuild();
        }
        std::uint32_t c = parent[symbol + nodes];
        do
        {
            const std::uint32_t k = ++count[c];
            if (k > count[c + 1])
            {
                std::uint32_t l = c + 1;
                // Looks for the last node with a smaller count. With counts 1, 1, 1, 2 and the
                // first raised to 2, the scan stops at the fourth and steps back to the third, so
                // one swap restores the order.
                while (k > count[l])
                {
                    ++l;
                }
                --l;
                count[c] = count[l];
                count[l] = k;
                const std::uint32_t i = child[c];
                const std::uint32_t j = child[l];
                // The swap exchanges what hangs below the two places, so the children's parent
                // links must follow. The places themselves keep their parents.
                parent[i] = l;
                if (i < nodes)
                {
                    parent[i + 1] = l;
                }
                parent[j] = c;
                if (j < nodes)
                {
                    parent[j + 1] = c;
                }
                child[l] = i;
                child[c] = j;
                // The raised node now sits at l, so the climb goes on from there.
                c = l;
            }
            c = parent[c];
        } while (c != 0);
    }
};

} // namespace dms_writer_detail

using namespace dms_writer_detail;

struct DmsWriter::State
{
    std::array<std::uint8_t, s_historySize> history{};
    // Each start is the ring size less the longest copy of its mode: 256 - 5, 16384 - 66 and 16384
    // - 60. AddTrack moves the position on by the same amount after each track.
    unsigned quickPos = 251;
    unsigned mediumPos = 16318;
    unsigned deepPos = 16324;
    // Runs on from track to track without a gap. It is not wrapped here, since the mask is applied
    // on each access.
    unsigned heavyPos = 0;
    bool treeStale = true;
    Tree tree;
    StaticCode symbols;
    StaticCode positions;
    unsigned positionCodes = 0;
    // Set only when every symbol got a code, because a later track may hold symbols that the
    // earlier one lacked.
    bool tablesReusable = false;
    bool lastKnown = false;
    unsigned lastPosition = 0;
    // These are only candidates: the modes share the map and an entry may point at overwritten
    // bytes, so MatchLength has the last word.
    std::map<std::uint32_t, std::vector<unsigned>> recent; // 3-byte key -> history positions

    // Leaves the Huffman tables and the last distance alone, so modes 5 and 6 still have them
    // after a reset. The tree is only marked, and is built at the next mode 4 track.
    void Reset()
    {
        quickPos = 251;
        mediumPos = 16318;
        deepPos = 16324;
        heavyPos = 0;
        treeStale = true;
        // Copies may reach back into these zeros, so a decoder must clear the same range. Bytes
        // from 16328 on keep their content.
        std::memset(history.data(), 0, 16328);
        recent.clear();
    }

    void Store(unsigned& p, unsigned mask, std::uint8_t v)
    {
        history[p & mask] = v;
        ++p;
    }

    unsigned MatchLength(const Bytes& in, std::size_t at, unsigned p, unsigned mask,
                         unsigned distance, unsigned maxLength) const
    {
        unsigned length = 0;
        while (length < maxLength && at + length < in.size())
        {
            // A copy may overlap itself. Once length passes distance, the source is a byte this
            // copy has produced, which is not in the history yet and is taken from the input. With
            // distance 0 the first byte comes from the history and the others repeat it.
            const std::uint8_t src = length <= distance
                                         ? history[(p - distance - 1 + length) & mask]
                                         : in[at + length - distance - 1];
            if (src != in[at + length])
            {
                break;
            }
            ++length;
        }
        return length;
    }

    // Greedy LZ parse of `in` against the history, which it updates as the decoder will.
    std::vector<Token> Parse(const Bytes& in, unsigned& p, unsigned mask, unsigned minLength,
                             unsigned maxLength, unsigned maxDistance, bool matches)
    {
        std::vector<Token> tokens;
        std::size_t at = 0;
        while (at < in.size())
        {
            unsigned bestLength = 0;
            unsigned bestDistance = 0;
            if (matches)
            {
                auto consider = [&](unsigned distance)
                {
                    if (distance > maxDistance)
                    {
                        return;
                    }
                    const unsigned length = MatchLength(in, at, p, mask, distance, maxLength);
                    // Strictly longer, so a tie keeps the distance tried first, which in the short
                    // scan is the nearest.
                    if (length > bestLength)
                    {
                        bestLength = length;
                        bestDistance = distance;
                    }
                };
                // The short scan also finds the two-byte repeats mode 2 can use, which the 3-byte
                // keys are not made for. The map adds the farther candidates.
                for (unsigned d = 0; d <= std::min(maxDistance, 32u); ++d)
                {
                    consider(d);
                }
                if (at + 3 <= in.size())
                {
                    const std::uint32_t key = (in[at] << 16) | (in[at + 1] << 8) | in[at + 2];
                    auto found = recent.find(key);
                    if (found != recent.end())
                    {
                        for (unsigned start : found->second)
                        {
                            // Turns a position into a distance: p 100 and start 90 give 9, which
                            // is ten bytes back. The mask takes care of a wrapped ring.
                            consider((p - start - 1) & mask);
                        }
                    }
                }
            }
            Token t;
            if (bestLength >= minLength)
            {
                t.match = true;
                t.value = bestLength;
                t.distance = bestDistance;
            }
            else
            {
                t.value = in[at];
            }
            const unsigned count = t.match ? t.value : 1;
            // The bytes of a copy are recorded one by one too, so later matches can start inside
            // it.
            for (unsigned i = 0; i < count; ++i, ++at)
            {
                if (at + 3 <= in.size())
                {
                    const std::uint32_t key = (in[at] << 16) | (in[at + 1] << 8) | in[at + 2];
                    std::vector<unsigned>& list = recent[key];
                    list.push_back(p);
                    // Keeps the 16 newest positions of a key, which bounds the work on repetitive
                    // data.
                    if (list.size() > 16)
                    {
                        list.erase(list.begin());
                    }
                }
                Store(p, mask, in[at]);
            }
            tokens.push_back(t);
        }
        return tokens;
    }
};

Bytes DmsRunLengthPack(const Bytes& data)
{
    Bytes out;
    std::size_t i = 0;
    while (i < data.size())
    {
        const std::uint8_t c = data[i];
        std::size_t run = 1;
        while (i + run < data.size() && data[i + run] == c && run < 65535)
        {
            ++run;
        }
        // The packed form takes three bytes, so other values gain only from a run of 4. A lone
        // 0x90 already takes two bytes, so a pair of them is worth packing.
        if (run >= 4 || (c == 0x90 && run >= 2))
        {
            out.push_back(0x90);
            // Counts up to 254 fit one byte, and 0xFF announces a 16-bit count. Four zeros become
            // 90 04 00, and 300 times 0x41 becomes 90 FF 41 01 2C. The cap of 65535 above keeps
            // the count within 16 bits.
            if (run < 255)
            {
                out.push_back(static_cast<std::uint8_t>(run));
                out.push_back(c);
            }
            else
            {
                out.push_back(0xFF);
                out.push_back(c);
                out.push_back(static_cast<std::uint8_t>(run >> 8));
                out.push_back(static_cast<std::uint8_t>(run));
            }
            i += run;
            continue;
        }
        out.push_back(c);
        if (c == 0x90)
        {
            // A count of 0 stands for the byte 0x90 itself.
            out.push_back(0);
        }
        ++i;
    }
    return out;
}

DmsWriter::DmsWriter() : m_state(std::make_unique<State>()) {}

DmsWriter::~DmsWriter() = default;

std::size_t DmsWriter::AddTrack(unsigned number, const Bytes& data, const DmsTrackOptions& options)
{
    State& s = *m_state;
    const unsigned mode = options.mode;
    // Flag bit 2 matters only from mode 5 up: modes 1 to 4 always get the run-length stage and
    // mode 0 never does.
    const bool runLength =
        mode == 1 || (mode >= 2 && mode <= 4) || (mode >= 5 && (options.flags & 4));
    const Bytes intermediate = runLength ? DmsRunLengthPack(data) : data;
    Bytes packed;
    BitWriter bits;
    switch (mode)
    {
    case 0:
    case 1:
        packed = intermediate;
        break;
    case 2:
        // Parse works through the whole track, moving quickPos along, before the first bit is
        // written.
        for (const Token& t : s.Parse(intermediate, s.quickPos, 0xFF, 2, 5, 255, options.matches))
        {
            bits.Put(t.match ? 0 : 1, 1);
            if (t.match)
            {
                // Lengths 2 to 5 are sent as 0 to 3.
                bits.Put(t.value - 2, 2);
                bits.Put(t.distance, 8);
            }
            else
            {
                bits.Put(t.value, 8);
            }
        }
        s.quickPos = (s.quickPos + 5) & 0xFF;
        packed = bits.Finish();
        break;
    case 3:
        for (const Token& t :
             s.Parse(intermediate, s.mediumPos, 0x3FFF, 3, 66, 16383, options.matches))
        {
            bits.Put(t.match ? 0 : 1, 1);
            if (!t.match)
            {
                bits.Put(t.value, 8);
                continue;
            }
            unsigned first = 0, rest = 0, restBits = 0;
            PositionCode(t.distance, first, rest, restBits);
            // The length goes through the same table as the distance, as the high part of a second
            // 14-bit number whose low part is first. Length 3 at distance 300 has first 34, so it
            // sends the byte 4, then 2 in 3 bits, then the rest 12 in 4 bits.
            const unsigned lengthBase = s_groups.base[t.value - 3];
            const unsigned lengthExtra = s_groups.extra[t.value - 3];
            bits.Put(lengthBase + (first >> lengthExtra), 8);
            bits.Put(first & ((1u << lengthExtra) - 1), lengthExtra);
            bits.Put(rest, restBits);
        }
        s.mediumPos = (s.mediumPos + 66) & 0x3FFF;
        packed = bits.Finish();
        break;
    case 4:
    {
        // Built only when stale, so the tree otherwise carries its counts over from the track
        // before.
        if (s.treeStale)
        {
            s.tree.Build();
            s.treeStale = false;
        }
        for (const Token& t :
             s.Parse(intermediate, s.deepPos, 0x3FFF, 3, 60, 16383, options.matches))
        {
            if (!t.match)
            {
                s.tree.Emit(bits, t.value);
                continue;
            }
            // Lengths 3 to 60 become symbols 256 to 313, right after the literals.
            s.tree.Emit(bits, t.value + 253);
            unsigned first = 0, rest = 0, restBits = 0;
            PositionCode(t.distance, first, rest, restBits);
            bits.Put(first, 8);
            bits.Put(rest, restBits);
        }
        s.deepPos = (s.deepPos + 60) & 0x3FFF;
        packed = bits.Finish();
        break;
    }
    case 5:
    case 6:
    {
        // Position symbols 0 to q - 2 give the bit count of the distance, and q - 1 repeats the
        // last distance. Mode 5 reaches 4095, which is 12 bits, and mode 6 reaches 8191, which is
        // 13.
        const unsigned q = mode == 5 ? 14 : 15;
        const unsigned mask = mode == 5 ? 0xFFF : 0x1FFF;
        const bool newTables = (options.flags & 2) != 0;
        // Checked before Parse, so a refused track leaves the history untouched.
        if (!newTables && (!s.tablesReusable || s.positionCodes != q))
        {
            throw std::logic_error("reusing tables needs earlier tables with every symbol");
        }
        std::vector<Token> tokens =
            s.Parse(intermediate, s.heavyPos, mask, 3, 256, mask, options.matches);
        // 256 literals and the lengths 3 to 256 make 510 symbols. Starting at 1 gives even the
        // unused ones a code.
        std::vector<unsigned> symbolFreq(510, options.allSymbols ? 1 : 0);
        std::vector<unsigned> positionFreq(q, options.allSymbols ? 1 : 0);
        bool known = s.lastKnown;
        unsigned last = s.lastPosition;
        for (Token& t : tokens)
        {
            if (!t.match)
            {
                ++symbolFreq[t.value];
                continue;
            }
            ++symbolFreq[t.value + 253];
            // The last distance may come from an earlier track, so the symbol chosen depends on
            // the tracks packed before.
            if (known && t.distance == last)
            {
                t.positionCode = q - 1;
            }
            else
            {
                unsigned j = 0;
                // Counts the significant bits: 0 gives 0, 1 gives 1 and 300 gives 9.
                while ((t.distance >> j) != 0)
                {
                    ++j;
                }
                t.positionCode = j;
                last = t.distance;
                known = true;
            }
            ++positionFreq[t.positionCode];
        }
        if (newTables)
        {
            auto makeCode = [](const std::vector<unsigned>& freq, StaticCode& code)
            {
                const std::size_t used = static_cast<std::size_t>(
                    std::count_if(freq.begin(), freq.end(), [](unsigned f) { return f > 0; }));
                // No used symbol counts as single too. A track without copies gets such a position
                // table, with symbol 0, and never emits from it.
                code.single = used <= 1;
                code.singleSymbol = 0;
                for (std::size_t i = 0; i < freq.size(); ++i)
                {
                    if (freq[i] > 0)
                    {
                        code.singleSymbol = static_cast<unsigned>(i);
                    }
                }
                code.lengths =
                    code.single ? std::vector<unsigned>(freq.size(), 0) : HuffmanLengths(freq);
                code.codes = CanonicalCodes(code.lengths);
            };
            makeCode(symbolFreq, s.symbols);
            makeCode(positionFreq, s.positions);
            s.positionCodes = q;
            s.tablesReusable = options.allSymbols;
            auto writeTable =
                [&bits](const StaticCode& code, unsigned countBits, unsigned lengthBits)
            {
                if (code.single)
                {
                    // A count of 0 says that the lone symbol follows instead of a list of lengths.
                    bits.Put(0, countBits);
                    bits.Put(code.singleSymbol, countBits);
                    return;
                }
                std::size_t n = code.lengths.size();
                // Unused symbols at the end are left out, and the count tells where the list
                // stops.
                while (n > 0 && code.lengths[n - 1] == 0)
                {
                    --n;
                }
                bits.Put(static_cast<std::uint32_t>(n), countBits);
                for (std::size_t i = 0; i < n; ++i)
                {
                    // 5 bits hold lengths up to 31 and 4 bits up to 15. The position code has at
                    // most 15 symbols, so its lengths cannot pass 14.
                    if (code.lengths[i] >= (1u << lengthBits))
                    {
                        throw std::logic_error("code too long for its table");
                    }
                    bits.Put(code.lengths[i], lengthBits);
                }
            };
            writeTable(s.symbols, 9, 5);
            writeTable(s.positions, 5, 4);
            m_longestSymbolCode =
                *std::max_element(s.symbols.lengths.begin(), s.symbols.lengths.end());
        }
        for (const Token& t : tokens)
        {
            if (!t.match)
            {
                s.symbols.Emit(bits, t.value);
                continue;
            }
            s.symbols.Emit(bits, t.value + 253);
            s.positions.Emit(bits, t.positionCode);
            if (t.positionCode != q - 1 && t.positionCode > 1)
            {
                // The symbol already implies the top bit: 300 has symbol 9 and sends 300 - 256 =
                // 44 in 8 bits. Distances 0 and 1 need no further bits.
                bits.Put(t.distance & ((1u << (t.positionCode - 1)) - 1), t.positionCode - 1);
            }
        }
        s.lastKnown = known;
        s.lastPosition = last;
        packed = bits.Finish();
        break;
    }
    default:
        throw std::logic_error("no such mode");
    }
    // Runs after packing, so this flag decides what the next track starts from, not this one.
    if ((options.flags & 1) == 0)
    {
        s.Reset();
    }

    // The three sizes are taken after packing, after the run-length stage and before any packing.
    // Each must fit 16 bits.
    Bytes record(20, 0);
    record[0] = 'T';
    record[1] = 'R';
    Put16(record, 2, number);
    Put16(record, 6, static_cast<unsigned>(packed.size()));
    Put16(record, 8, static_cast<unsigned>(intermediate.size()));
    Put16(record, 10, static_cast<unsigned>(data.size()));
    record[12] = static_cast<std::uint8_t>(options.flags);
    record[13] = static_cast<std::uint8_t>(mode);
    unsigned sum = 0;
    for (std::uint8_t b : data)
    {
        sum += b;
    }
    // The sum covers the original data, while the CRC after it covers the packed bytes.
    Put16(record, 14, sum & 0xFFFF);
    Put16(record, 16, DmsCrc16(packed.data(), packed.size()));
    record.insert(record.end(), packed.begin(), packed.end());
    m_records.push_back(record);
    SealRecord(m_records.size() - 1);
    // Tracks numbered 80 or more, or with at most 2048 bytes, are stored but do not count towards
    // the disk size and track range.
    if (number < 80 && data.size() > 2048)
    {
        m_totalSize += static_cast<std::uint32_t>(data.size());
        m_lowTrack = std::min(m_lowTrack, number);
        m_highTrack = std::max(m_highTrack, number);
    }
    return m_records.size() - 1;
}

void DmsWriter::SealRecord(std::size_t index)
{
    Bytes& record = m_records[index];
    // Covers bytes 0 to 17, so it has to be computed after the other header fields are in place.
    Put16(record, 18, DmsCrc16(record.data(), 18));
}

Bytes DmsWriter::Finish(std::int64_t unpackedSize, std::uint16_t diskType) const
{
    std::vector<std::size_t> all(m_records.size());
    for (std::size_t i = 0; i < all.size(); ++i)
    {
        all[i] = i;
    }
    return Archive(all, unpackedSize, diskType);
}

Bytes DmsWriter::FinishWith(const std::vector<std::size_t>& records,
                            std::int64_t unpackedSize) const
{
    return Archive(records, unpackedSize, 1);
}

// The track range and the default size come from the tracks added so far, even when only some
// records are chosen. Only the packed total follows the choice.
Bytes DmsWriter::Archive(const std::vector<std::size_t>& records, std::int64_t unpackedSize,
                         std::uint16_t diskType) const
{
    Bytes out(56, 0);
    std::memcpy(out.data(), "DMS!", 4);
    std::size_t packedTotal = 0;
    for (std::size_t i : records)
    {
        // Leaves the header out of the total, so a record must keep at least its 20 bytes.
        packedTotal += m_records[i].size() - 20;
    }
    // 0xFFFF is the starting value and means that no disk track was counted.
    Put16(out, 16, m_lowTrack == 0xFFFF ? 0 : m_lowTrack);
    Put16(out, 18, m_highTrack);
    Put16(out, 20, static_cast<unsigned>(packedTotal >> 16));
    Put16(out, 22, static_cast<unsigned>(packedTotal));
    const std::uint32_t size =
        unpackedSize >= 0 ? static_cast<std::uint32_t>(unpackedSize) : m_totalSize;
    Put16(out, 24, size >> 16);
    Put16(out, 26, size & 0xFFFF);
    Put16(out, 46, 112); // made by version 1.12
    Put16(out, 48, 111); // needs version 1.11
    Put16(out, 50, diskType);
    Put16(out, 52, 0);
    // Covers bytes 4 to 53, so it must follow the other header fields.
    Put16(out, 54, DmsCrc16(out.data() + 4, 50));
    for (std::size_t i : records)
    {
        out.insert(out.end(), m_records[i].begin(), m_records[i].end());
    }
    return out;
}
