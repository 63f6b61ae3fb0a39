/*
 * Turns a DMS archive in memory into one contiguous disk image. DecodeDms checks the file header,
 * then ProcessTrack takes the track records in file order: it verifies header and data checksums,
 * has a Decoder unpack the track and accepts the bytes if their sum matches. LZ modes run in two
 * stages, first into a 32000-byte scratch buffer and then, for most of them, through RunLength
 * into the image. A track's output can depend on earlier ones, because history, positions and the
 * adaptive tree carry over unless a track asks for a reset, and the static Huffman tables outlive
 * even the Decoder.
 */
#include "fileaccess/dms.h"

#include "platform/message_codes.h"
#include "platform/messages.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <utility>

namespace
{

// 4 bytes of magic, 50 bytes covered by the checksum and the 2-byte checksum itself.
constexpr std::size_t s_fileHeaderSize = 56;
// 18 bytes covered by the header checksum, then the 2-byte checksum.
constexpr std::size_t s_trackHeaderSize = 20;
// ProcessTrack rejects lengths above this value before decoding, which is what keeps first-stage
// output inside m_temp.
constexpr std::size_t s_bufferSize = 32000;        // history, first-stage output, track limit
constexpr std::size_t s_defaultImageSize = 901120; // 80 cylinders of 11 sectors, 2 sides
// Reset clears this much of the history, not all of it: bytes from here up keep what earlier
// tracks wrote.
constexpr std::size_t s_resetClearSize = 16328;
constexpr unsigned s_lastDecodedTrack = 79;
// A track must unpack to more than this many bytes to count as disk data.
constexpr std::size_t s_shortTrack = 2048;

// Codes of one track record that end the processing.
enum class TrackResult
{
    // DecodeDms compares against this value alone; the other codes all end its loop in the same
    // way.
    Next = 0,       // decoded or skipped; go on
    NoTrack = 8,    // no "TR" mark (also the normal end of the data)
    BadLength = 9,  // a length above 32000
    BadHeader = 10, // track header CRC
    BadData = 11,   // packed data CRC
    BadSum = 12,    // byte sum of the decoded track
    Stop = 13,      // truncated data, or a track that does not fit the image
};

// Reads two bytes, so callers check beforehand that both lie inside the data.
std::uint32_t BigEndian16(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 8) | p[1];
}

// Entry i is the CRC register after shifting the byte i through it, low bit first, with the
// reflected polynomial 0xA001. For i = 0x80, seven shifts bring the set bit down to 1 and the
// eighth gives 0xA001.
constexpr std::array<std::uint16_t, 256> MakeCrc16Table()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
    {
        unsigned r = i;
        for (int k = 0; k < 8; ++k)
        {
            r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
        }
        table[i] = static_cast<std::uint16_t>(r);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> s_crc16Table = MakeCrc16Table();

// The position code of the LZ modes: the first 8 bits select a high part and how many further
// bits complete the low byte.
struct PositionTables
{
    std::array<std::uint8_t, 256> code{};
    std::array<std::uint8_t, 256> length{};
};

// Fills all 256 first-byte values. A high part with x extra bits owns 2^(8-x) entries, so the bits
// of the first byte that do not select the high part, plus the extra bits, always make 8 low bits.
// Values 32 to 47, for example, give high part 1 with 4 extra bits. The groups add up to 256
// entries and 64 high parts, so a full position has 14 bits.
constexpr PositionTables MakePositionTables()
{
    PositionTables t;
    // (number of high parts, entries each, extra bits) by group.
    constexpr unsigned groups[6][3] = {{1, 32, 3}, {3, 16, 4}, {8, 8, 5},
                                       {12, 4, 6}, {24, 2, 7}, {16, 1, 8}};
    unsigned i = 0;
    unsigned high = 0;
    for (const auto& g : groups)
    {
        for (unsigned h = 0; h < g[0]; ++h, ++high)
        {
            for (unsigned e = 0; e < g[1]; ++e, ++i)
            {
                t.code[i] = static_cast<std::uint8_t>(high);
                t.length[i] = static_cast<std::uint8_t>(g[2]);
            }
        }
    }
    return t;
}

constexpr PositionTables s_position = MakePositionTables();

// Reads bits most significant first, keeping at least 16 unread bits in its window. Past the
// end of the data it reads zero bits.
class BitReader
{
public:
    BitReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) { Fill(); }

    // Valid for k up to 16, the number of bits Fill guarantees. Bits already consumed stay in the
    // window above m_bits, and the mask removes them.
    unsigned Peek(unsigned k) const
    {
        return k == 0 ? 0 : (m_window >> (m_bits - k)) & ((1u << k) - 1);
    }

    unsigned Take(unsigned k)
    {
        const unsigned v = Peek(k);
        m_bits -= k;
        Fill();
        return v;
    }

private:
    // Leaves 16 to 23 unread bits, so the 32-bit window has room for each added byte. m_pos keeps
    // counting past the end, where zero bytes are supplied; decoding loops therefore need no
    // end-of-input test and stop once their output is full.
    void Fill()
    {
        while (m_bits < 16)
        {
            const std::uint32_t byte = m_pos < m_size ? m_data[m_pos] : 0;
            ++m_pos;
            m_window = (m_window << 8) | byte;
            m_bits += 8;
        }
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::uint32_t m_window = 0;
    unsigned m_bits = 0;
};

constexpr std::size_t s_symbolCount = 510;
constexpr unsigned s_symbolWidth = 12;
constexpr unsigned s_positionWidth = 8;
constexpr std::uint16_t s_unset = 0xFFFF;

// The code tables of the static Huffman modes. They live as long as the process: a track may
// use the tables that an earlier track (or file) read.
struct StaticTables
{
    std::array<std::uint8_t, s_symbolCount> symbolLength{};
    std::array<std::uint16_t, 1u << s_symbolWidth> symbolLookup{};
    std::array<std::uint8_t, 16> positionLength{};
    std::array<std::uint16_t, 1u << s_positionWidth> positionLookup{};
    // Child links for both codes. They can share the arrays because nodes are numbered from the
    // symbol count up: the symbol tree uses indexes from 510, the position tree stays below 29.
    std::array<std::uint16_t, 2 * s_symbolCount> left{};
    std::array<std::uint16_t, 2 * s_symbolCount> right{};
    // Needed when a later track reuses the tables: in positionLookup, values below this are
    // symbols and the others are tree nodes.
    unsigned positionCodes = 0; // the position table's symbol count when built
    // The last match distance, which a repeat code uses again. Decoder::Reset does not touch it,
    // so it carries over between tracks.
    unsigned lastPosition = 0;
    bool built = false;
};

StaticTables s_tables;

constexpr unsigned s_leaves = 314; // 256 literals, 58 copy lengths
constexpr unsigned s_nodes = 2 * s_leaves - 1;
constexpr unsigned s_root = s_nodes - 1;
constexpr unsigned s_maxCount = 0x8000;

// The adaptive Huffman code of the deep mode. child[n] is either a leaf mark (symbol + 627) or
// the first of the node's two children; counts never decrease with the node index.
struct AdaptiveTree
{
    std::array<std::uint32_t, s_nodes + 1> count{}; // count[627] is a sentinel
    std::array<std::uint32_t, s_nodes + 1> child{};
    // Indexed by node, or by symbol + 627 for a leaf, which leads from a symbol straight to its
    // node.
    std::array<std::uint32_t, s_nodes + s_leaves> parent{};

    // Starts with every symbol at count 1 in nodes 0 to 313, then pairs neighbours upwards, so
    // node 314 has count 2 with children 0 and 1, and the root, node 626, has count 314.
    void Build()
    {
        for (unsigned k = 0; k < s_leaves; ++k)
        {
            count[k] = 1;
            child[k] = k + s_nodes;
            parent[k + s_nodes] = k;
        }
        for (unsigned i = 0, j = s_leaves; j < s_nodes; i += 2, ++j)
        {
            count[j] = count[i] + count[i + 1];
            child[j] = i;
            parent[i] = parent[i + 1] = j;
        }
        // Larger than any count the tree reaches, so the searches in Update stop here without a
        // bounds test.
        count[s_nodes] = 0xFFFF;
        // Ends the upward walk in Update. Node 0 can serve as the end mark because it is always a
        // leaf and so never a real parent.
        parent[s_root] = 0;
    }

    // Halves the counts and rebuilds the tree from the leaves.
    void Rebuild()
    {
        // Gathers the leaves at the front in their existing order. This works in place because j
        // never passes i. Rounding up keeps every count at least 1 and the order by count intact.
        unsigned j = 0;
        for (unsigned i = 0; i < s_nodes; ++i)
        {
            if (child[i] >= s_nodes)
            {
                count[j] = (count[i] + 1) / 2;
                child[j] = child[i];
                ++j;
            }
        }
        // Joins the two lowest unpaired nodes and inserts the new node by count. The search cannot
        // go below i + 2, since the sum is no smaller than either child, so children already
        // paired do not move.
        for (unsigned i = 0, node = s_leaves; node < s_nodes; i += 2, ++node)
        {
            const std::uint32_t f = count[i] + count[i + 1];
            unsigned k = node;
            while (k > 0 && f < count[k - 1])
            {
                --k;
            }
            for (unsigned m = node; m > k; --m)
            {
                count[m] = count[m - 1];
                child[m] = child[m - 1];
            }
            count[k] = f;
            child[k] = i;
        }
        // Parents are derived afterwards because the insertions above moved nodes. The root is no
        // node's child, so its parent stays 0.
        for (unsigned i = 0; i < s_nodes; ++i)
        {
            const std::uint32_t c = child[i];
            parent[c] = i;
            if (c < s_nodes)
            {
                parent[c + 1] = i;
            }
        }
    }

    // Walks down from the root, one bit a level; the bit picks the first or second node of the
    // pair. Returns 0 to 313.
    unsigned Decode(BitReader& bits) const
    {
        std::uint32_t c = child[s_root];
        while (c < s_nodes)
        {
            c = child[c + bits.Take(1)];
        }
        return c - s_nodes;
    }

    // Adds one use of the symbol to its leaf and every node above it, keeping counts sorted by
    // index. It must run after each decoded symbol and before the next Decode, because the
    // following code is read from the changed tree.
    void Update(unsigned symbol)
    {
        // The root count grows by one per call, so testing for equality catches the limit.
        if (count[s_root] == s_maxCount)
        {
            Rebuild();
        }
        std::uint32_t c = parent[symbol + s_nodes];
        do
        {
            const std::uint32_t k = ++count[c];
            if (k > count[c + 1])
            {
                // Finds the last node whose count is below k and swaps subtrees with it. In a
                // fresh tree, symbol 0 goes from 1 to 2 and node 0 changes places with node 313,
                // the last one with count 1. A node never swaps with its own parent, whose count
                // is at least k because the sibling adds at least 1.
                std::uint32_t l = c + 1;
                while (k > count[l])
                {
                    ++l;
                }
                --l;
                count[c] = count[l];
                count[l] = k;
                const std::uint32_t i = child[c];
                parent[i] = l;
                if (i < s_nodes)
                {
                    parent[i + 1] = l;
                }
                const std::uint32_t j = child[l];
                child[l] = i;
                parent[j] = c;
                if (j < s_nodes)
                {
                    parent[j + 1] = c;
                }
                child[c] = j;
                c = l;
            }
            c = parent[c];
        } while (c != 0);
    }
};

// Expands runs marked by 0x90 until exactly outSize bytes are written; input left over is ignored.
// 90 00 is a literal 0x90, 90 05 41 is five bytes of 0x41, and 90 FF 00 12 34 is 0x1234 = 4660
// zero bytes. Returns false if the input ends early or a run would pass the end of the output,
// leaving what was written so far.
bool RunLength(const std::uint8_t* in, std::size_t inSize, std::uint8_t* out, std::size_t outSize)
{
    std::size_t i = 0;
    std::size_t o = 0;
    while (o < outSize)
    {
        if (i >= inSize)
        {
            return false;
        }
        const std::uint8_t a = in[i++];
        if (a != 0x90)
        {
            out[o++] = a;
            continue;
        }
        if (i >= inSize)
        {
            return false;
        }
        const std::uint8_t b = in[i++];
        if (b == 0)
        {
            out[o++] = 0x90;
            continue;
        }
        if (i >= inSize)
        {
            return false;
        }
        const std::uint8_t fill = in[i++];
        std::size_t n = b;
        if (b == 0xFF)
        {
            if (inSize - i < 2)
            {
                return false;
            }
            n = BigEndian16(in + i);
            i += 2;
        }
        if (n > outSize - o)
        {
            return false;
        }
        std::memset(out + o, fill, n);
        o += n;
    }
    return true;
}

// One DMS decoding: the history and first-stage buffers and the per-mode state.
class Decoder
{
public:
    // Must succeed before Track is called, since Reset and the decoding modes use these buffers
    // directly.
    bool Allocate()
    {
        m_history.reset(new (std::nothrow) std::uint8_t[s_bufferSize]());
        m_temp.reset(new (std::nothrow) std::uint8_t[s_bufferSize]());
        m_tree.reset(new (std::nothrow) AdaptiveTree());
        if (!m_history || !m_temp || !m_tree)
        {
            return false;
        }
        Reset();
        return true;
    }

    // Decodes one track of `unpacked` bytes into out. The result only says whether the
    // stages ran to their end; the caller checks the track's byte sum.
    bool Track(unsigned mode, unsigned flags, const std::uint8_t* packed, std::size_t packedSize,
               std::size_t intermediate, std::uint8_t* out, std::size_t unpacked)
    {
        bool ok = false;
        switch (mode)
        {
        case 0:
            // A short input copies what there is and reports failure.
            ok = packedSize >= unpacked;
            std::memcpy(out, packed, std::min(packedSize, unpacked));
            break;
        case 1:
            ok = RunLength(packed, packedSize, out, unpacked);
            break;
        case 2:
        case 3:
        case 4:
        {
            BitReader bits(packed, packedSize);
            if (mode == 2)
            {
                Quick(bits, intermediate);
            }
            else if (mode == 3)
            {
                Medium(bits, intermediate);
            }
            else
            {
                Deep(bits, intermediate);
            }
            ok = RunLength(m_temp.get(), intermediate, out, unpacked);
            break;
        }
        case 5:
        case 6:
        {
            // The two heavy modes differ in window size, 4096 or 8192 bytes, and in the number of
            // position codes.
            BitReader bits(packed, packedSize);
            ok =
                Heavy(bits, intermediate, flags, mode == 5 ? 0xFFFu : 0x1FFFu, mode == 5 ? 14 : 15);
            // Here the run-length stage is optional and chosen by a flag, unlike in modes 2 to 4,
            // where it always follows.
            if (ok && (flags & 4) != 0)
            {
                ok = RunLength(m_temp.get(), intermediate, out, unpacked);
            }
            else if (ok)
            {
                std::memcpy(out, m_temp.get(), unpacked);
            }
            break;
        }
        default:
            ok = false;
            break;
        }
        // Without flag 1 the next track starts from fresh state. This happens after decoding,
        // whatever the mode and even if a stage failed.
        if ((flags & 1) == 0)
        {
            Reset();
        }
        return ok;
    }

private:
    void Reset()
    {
        // The first three starts are the window size less the gap their mode adds after a track:
        // 256 - 5, 16384 - 66 and 16384 - 60.
        m_quickPos = 251;
        m_mediumPos = 16318;
        m_deepPos = 16324;
        m_heavyPos = 0;
        // The tree is only marked here; Deep rebuilds it when a track next needs it.
        m_treeStale = true;
        std::memset(m_history.get(), 0, s_resetClearSize);
    }

    // Copies `length` bytes that lie `distance` + 1 bytes back in the history to the output
    // and the history; stops at the end of the output.
    void Copy(unsigned& p, unsigned mask, unsigned distance, std::size_t length, std::size_t& o,
              std::size_t end)
    {
        std::uint8_t* history = m_history.get();
        // Goes byte by byte because source and destination may overlap: distance 0 with length 5
        // repeats the last byte five times. p - distance - 1 may wrap below zero, and the mask
        // still gives the right place because the window is a power of two.
        for (std::size_t i = 0; i < length && o < end; ++i, ++p)
        {
            const std::uint8_t v = history[(p - distance - 1) & mask];
            history[p & mask] = v;
            m_temp[o++] = v;
        }
    }

    void Literal(unsigned& p, unsigned mask, unsigned value, std::size_t& o)
    {
        m_history[p & mask] = static_cast<std::uint8_t>(value);
        m_temp[o++] = static_cast<std::uint8_t>(value);
        ++p;
    }

    // Completes a distance from its first 8 bits. For first = 0x25 the high part is 1 with 4 extra
    // bits; if those are 3, the low byte is 0x53 and the result 256 + 83 = 339.
    static unsigned Position(BitReader& bits, unsigned first)
    {
        const unsigned extra = s_position.length[first];
        const unsigned low = ((first << extra) | bits.Take(extra)) & 0xFF;
        return s_position.code[first] * 256u + low;
    }

    // Fills the output from a stream in which a 1 bit precedes a literal byte and a 0 bit a
    // match, whose length and distance readMatch reads.
    template <typename ReadMatch>
    void FlagCoded(BitReader& bits, std::size_t end, unsigned& p, unsigned mask,
                   ReadMatch readMatch)
    {
        // Each round writes at least one byte, so the loop also ends when the input has run out
        // and the reader supplies zeros.
        std::size_t o = 0;
        while (o < end)
        {
            if (bits.Take(1) != 0)
            {
                Literal(p, mask, bits.Take(8), o);
            }
            else
            {
                const auto [length, distance] = readMatch();
                Copy(p, mask, distance, length, o, end);
            }
        }
    }

    void Quick(BitReader& bits, std::size_t end)
    {
        unsigned p = m_quickPos;
        FlagCoded(bits, end, p, 0xFF,
                  [&bits]
                  {
                      // Lengths are 2 to 5. Length and distance are separate statements because
                      // the stream holds them in this order.
                      const std::size_t length = bits.Take(2) + 2;
                      const unsigned distance = bits.Take(8);
                      return std::pair{length, distance};
                  });
        // The position moves on by 5, the longest match of this mode, and the next track must
        // start from there to find its matches. Medium and Deep do the same with 66 and 60.
        m_quickPos = (p + 5) & 0xFF;
    }

    void Medium(BitReader& bits, std::size_t end)
    {
        unsigned p = m_mediumPos;
        FlagCoded(bits, end, p, 0x3FFF,
                  [&bits]
                  {
                      // One byte starts both values: its leading bits select the length, 3 to 66,
                      // and its remaining bits become the top of the distance's first byte. With c
                      // = 0x25 the length is 4, and next is the digit 5 followed by four new bits.
                      const unsigned c = bits.Take(8);
                      const std::size_t length = s_position.code[c] + 3u;
                      const unsigned u = s_position.length[c];
                      const unsigned next = ((c << u) | bits.Take(u)) & 0xFF;
                      return std::pair{length, Position(bits, next)};
                  });
        m_mediumPos = (p + 66) & 0x3FFF;
    }

    void Deep(BitReader& bits, std::size_t end)
    {
        // A track that follows one with flag 1 set continues with the tree as that track left it.
        if (m_treeStale)
        {
            m_tree->Build();
            m_treeStale = false;
        }
        unsigned p = m_deepPos;
        std::size_t o = 0;
        while (o < end)
        {
            const unsigned symbol = m_tree->Decode(bits);
            m_tree->Update(symbol);
            if (symbol < 256)
            {
                Literal(p, 0x3FFF, symbol, o);
            }
            else
            {
                // Symbols 256 to 313 stand for lengths 3 to 60.
                const std::size_t length = symbol - 253;
                Copy(p, 0x3FFF, Position(bits, bits.Take(8)), length, o, end);
            }
        }
        m_deepPos = (p + 60) & 0x3FFF;
    }

    // Reads one code table: a count of `countBits` bits, then that many code lengths of
    // `lengthBits` bits each, built for `codes` symbols; a count of 0 is followed by the one
    // symbol that every code gives.
    template <std::size_t Lengths, std::size_t Entries>
    static bool ReadCodeTable(BitReader& bits, unsigned countBits, unsigned lengthBits,
                              unsigned codes, unsigned width,
                              std::array<std::uint8_t, Lengths>& lengths,
                              std::array<std::uint16_t, Entries>& lookup)
    {
        const unsigned count = bits.Take(countBits);
        // Symbols beyond the transmitted count keep length 0, meaning they have no code. In the
        // single-symbol case all lengths are 0, so DecodeCode consumes no bits for it.
        lengths.fill(0);
        if (count == 0)
        {
            const unsigned only = bits.Take(countBits);
            if (only >= codes)
            {
                return false;
            }
            lookup.fill(static_cast<std::uint16_t>(only));
            return true;
        }
        // Keeps the loop below inside lengths: a 9-bit count can be 511 while there are 510
        // symbols.
        if (count > codes)
        {
            return false;
        }
        for (unsigned i = 0; i < count; ++i)
        {
            lengths[i] = static_cast<std::uint8_t>(bits.Take(lengthBits));
        }
        return DmsBuildCodeTable(codes, lengths.data(), width, lookup.data(), s_tables.left.data(),
                                 s_tables.right.data()) == DmsTableError::None;
    }

    static bool ReadTables(BitReader& bits, unsigned positionCodes)
    {
        StaticTables& t = s_tables;
        // Cleared first, so that after a failed read later tracks are refused until complete
        // tables arrive.
        t.built = false;
        // The stream holds the symbol table before the position table, and || keeps that order.
        if (!ReadCodeTable(bits, 9, 5, s_symbolCount, s_symbolWidth, t.symbolLength,
                           t.symbolLookup) ||
            !ReadCodeTable(bits, 5, 4, positionCodes, s_positionWidth, t.positionLength,
                           t.positionLookup))
        {
            return false;
        }
        t.positionCodes = positionCodes;
        t.built = true;
        return true;
    }

    // Looks up the next code of a table; codes longer than the lookup width continue through
    // the shared child arrays. The tables are complete trees, so every walk ends at a leaf.
    static unsigned DecodeCode(BitReader& bits, const std::uint16_t* lookup,
                               const std::uint8_t* lengths, unsigned width, unsigned leaves)
    {
        // Looks at the full width but consumes only the length of the code found. `leaves` must be
        // the symbol count the table was built with, because it separates symbols from tree nodes.
        unsigned v = lookup[bits.Peek(width)];
        if (v < leaves)
        {
            bits.Take(lengths[v]);
            return v;
        }
        bits.Take(width);
        while (v >= leaves)
        {
            v = bits.Take(1) != 0 ? s_tables.right[v] : s_tables.left[v];
        }
        return v;
    }

    bool Heavy(BitReader& bits, std::size_t end, unsigned flags, unsigned mask,
               unsigned positionCodes)
    {
        StaticTables& t = s_tables;
        // Flag 2 means the track begins with new tables; otherwise those last read are used.
        if ((flags & 2) != 0 && !ReadTables(bits, positionCodes))
        {
            return false;
        }
        if (!t.built)
        {
            return false;
        }
        unsigned p = m_heavyPos;
        std::size_t o = 0;
        while (o < end)
        {
            const unsigned symbol = DecodeCode(bits, t.symbolLookup.data(), t.symbolLength.data(),
                                               s_symbolWidth, s_symbolCount);
            if (symbol < 256)
            {
                Literal(p, mask, symbol, o);
                continue;
            }
            // Symbols 256 to 509 stand for lengths 3 to 256.
            const std::size_t length = symbol - 253;
            const unsigned j = DecodeCode(bits, t.positionLookup.data(), t.positionLength.data(),
                                          s_positionWidth, t.positionCodes);
            // The highest position code repeats the previous distance. Otherwise j is the
            // distance's bit count, with the leading 1 implied: j = 4 reads 3 bits and gives 8 to
            // 15, j = 1 reads none and gives 1, and j = 0 gives 0.
            if (j != positionCodes - 1)
            {
                t.lastPosition = j > 0 ? (bits.Take(j - 1) | (1u << (j - 1))) : 0;
            }
            Copy(p, mask, t.lastPosition, length, o, end);
        }
        // Stored without masking, since Copy and Literal mask every access and the two heavy modes
        // use different masks.
        m_heavyPos = p;
        return true;
    }

    std::unique_ptr<std::uint8_t[]> m_history;
    std::unique_ptr<std::uint8_t[]> m_temp;
    std::unique_ptr<AdaptiveTree> m_tree;
    unsigned m_quickPos = 0;
    unsigned m_mediumPos = 0;
    unsigned m_deepPos = 0;
    unsigned m_heavyPos = 0;
    bool m_treeStale = true;
};

// Handles the record at `offset`, where the caller guarantees at least 20 bytes. offset and
// written change only when the result is Next, so a failed track adds nothing to the image size.
TrackResult ProcessTrack(Decoder& decoder, const std::uint8_t* data, std::size_t size,
                         std::size_t& offset, std::uint8_t* image, std::size_t capacity,
                         std::size_t& written)
{
    const std::uint8_t* t = data + offset;
    if (t[0] != 'T' || t[1] != 'R')
    {
        return TrackResult::NoTrack;
    }
    // Checked before any length from the header is used.
    if (DmsCrc16(t, 18) != BigEndian16(t + 18))
    {
        return TrackResult::BadHeader;
    }
    const std::size_t packed = BigEndian16(t + 6);
    const std::size_t intermediate = BigEndian16(t + 8);
    const std::size_t unpacked = BigEndian16(t + 10);
    if (packed > s_bufferSize || intermediate > s_bufferSize || unpacked > s_bufferSize)
    {
        return TrackResult::BadLength;
    }
    const std::uint8_t* packedData = t + s_trackHeaderSize;
    // The subtraction cannot wrap, because a whole track header is known to be present.
    if (packed > size - offset - s_trackHeaderSize)
    {
        return TrackResult::Stop;
    }
    if (DmsCrc16(packedData, packed) != BigEndian16(t + 16))
    {
        return TrackResult::BadData;
    }
    // Banners, file notes and other short or high-numbered tracks are not part of the disk.
    if (BigEndian16(t + 2) <= s_lastDecodedTrack && unpacked > s_shortTrack)
    {
        if (unpacked > capacity - written)
        {
            return TrackResult::Stop;
        }
        // The decoder's own result is dropped: the byte sum below decides whether the track is
        // good.
        std::uint8_t* out = image + written;
        (void)decoder.Track(t[13], t[12], packedData, packed, intermediate, out, unpacked);
        // At most 32000 * 255 = 8160000, so 32 bits hold the sum; its low 16 bits are compared.
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < unpacked; ++i)
        {
            sum += out[i];
        }
        if ((sum & 0xFFFF) != BigEndian16(t + 14))
        {
            return TrackResult::BadSum;
        }
        written += unpacked;
    }
    // Skipped tracks move the offset too, but never reach the decoder, so its history stays as it
    // was for the next disk track.
    offset += s_trackHeaderSize + packed;
    return TrackResult::Next;
}

} // namespace

// The register starts at 0 and is not inverted at the end, so an empty range gives 0.
std::uint16_t DmsCrc16(const std::uint8_t* data, std::size_t length)
{
    std::uint16_t r = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        r = static_cast<std::uint16_t>(s_crc16Table[(r ^ data[i]) & 0xFF] ^ (r >> 8));
    }
    return r;
}

// Assigns codes in order of length, then symbol, and enters them in a table indexed by the next
// `width` bits. Lengths {1, 2, 2} with width 2 give codes 0, 10 and 11, so lookup becomes 0, 0, 1,
// 2. Longer codes continue in left and right, which need room for 2n - 1 entries. On an error the
// tables are left partly filled.
DmsTableError DmsBuildCodeTable(std::size_t n, const std::uint8_t* lengths, unsigned width,
                                std::uint16_t* lookup, std::uint16_t* left, std::uint16_t* right)
{
    const std::size_t tableSize = std::size_t{1} << width;
    std::fill(lookup, lookup + tableSize, s_unset);
    unsigned longest = 0;
    for (std::size_t s = 0; s < n; ++s)
    {
        longest = std::max<unsigned>(longest, lengths[s]);
    }
    if (longest > 32)
    {
        return DmsTableError::TooDeep;
    }
    // Node numbers start at n, so one value can hold a symbol or a node. A complete tree with n
    // leaves has n - 1 inner nodes, hence the limit.
    const std::size_t firstNode = n;
    const std::size_t nodeLimit = 2 * n - 1;
    std::size_t nextNode = firstNode;
    std::uint64_t code = 0;
    for (unsigned length = 1; length <= longest; ++length, code <<= 1)
    {
        for (std::size_t s = 0; s < n; ++s)
        {
            if (lengths[s] != length)
            {
                continue;
            }
            // The code no longer fits its length, so there are too many short codes. With lengths
            // {1, 1, 1} the third symbol would get code 2, which needs two bits.
            if ((code >> length) != 0)
            {
                return length <= width ? DmsTableError::Overflow : DmsTableError::NodeOverflow;
            }
            if (length <= width)
            {
                // A short code owns every entry that begins with it: code 10 with width 4 fills
                // entries 8 to 11.
                const std::size_t first = static_cast<std::size_t>(code) << (width - length);
                std::fill(lookup + first, lookup + first + (std::size_t{1} << (width - length)),
                          static_cast<std::uint16_t>(s));
            }
            else
            {
                // Walk (and grow) the tree below the entry of the code's first `width` bits.
                std::uint16_t* slot = lookup + (code >> (length - width));
                for (unsigned bit = length - width; bit-- > 0;)
                {
                    // This test must come before the comparison with n, as the unset mark is
                    // itself larger than n. A value below n means a shorter code already ends on
                    // this path.
                    if (*slot == s_unset)
                    {
                        if (nextNode >= nodeLimit)
                        {
                            return DmsTableError::TooManyNodes;
                        }
                        *slot = static_cast<std::uint16_t>(nextNode);
                        left[nextNode] = s_unset;
                        right[nextNode] = s_unset;
                        ++nextNode;
                    }
                    else if (*slot < n)
                    {
                        return DmsTableError::NodeOverflow;
                    }
                    const std::uint16_t node = *slot;
                    slot = ((code >> bit) & 1) != 0 ? right + node : left + node;
                }
                if (*slot != s_unset)
                {
                    return DmsTableError::NodeOverflow;
                }
                *slot = static_cast<std::uint16_t>(s);
            }
            ++code;
        }
    }
    // Gaps are refused because DecodeCode takes any value from n up as a node number and would use
    // the unset mark as an index.
    for (std::size_t i = 0; i < tableSize; ++i)
    {
        if (lookup[i] == s_unset)
        {
            return DmsTableError::Incomplete;
        }
    }
    for (std::size_t node = firstNode; node < nextNode; ++node)
    {
        if (left[node] == s_unset || right[node] == s_unset)
        {
            return DmsTableError::Incomplete;
        }
    }
    return DmsTableError::None;
}

// On success `size` changes from the archive length to the number of image bytes; on nullptr it is
// unchanged. A bad or truncated track ends the loop, and the tracks before it are still returned.
std::unique_ptr<std::uint8_t[]> DecodeDms(const std::uint8_t* data, std::size_t& size)
{
    // The length test comes first because the others read up to byte 55.
    if (data == nullptr || size < s_fileHeaderSize || std::memcmp(data, "DMS!", 4) != 0 ||
        DmsCrc16(data + 4, 50) != BigEndian16(data + 54) || BigEndian16(data + 50) == 7)
    {
        return nullptr;
    }
    std::size_t unpackedSize = (static_cast<std::size_t>(data[25]) << 16) |
                               (static_cast<std::size_t>(data[26]) << 8) | data[27];
    if (unpackedSize == 0)
    {
        unpackedSize = s_defaultImageSize;
    }
    // One track limit of extra room lets the tracks exceed the size named in the header by up to
    // 32000 bytes.
    const std::size_t capacity = unpackedSize + s_bufferSize;
    std::unique_ptr<std::uint8_t[]> image(new (std::nothrow) std::uint8_t[capacity]());
    if (!image)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(capacity));
        return nullptr;
    }
    Decoder decoder;
    if (!decoder.Allocate())
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(s_bufferSize));
        return nullptr;
    }
    std::size_t offset = s_fileHeaderSize;
    std::size_t written = 0;
    // offset never passes size, so the subtraction cannot wrap. Fewer than 20 bytes at the end are
    // ignored.
    while (size - offset >= s_trackHeaderSize &&
           ProcessTrack(decoder, data, size, offset, image.get(), capacity, written) ==
               TrackResult::Next)
    {
    }
    size = written;
    return image;
}
