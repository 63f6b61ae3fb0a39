// The zip reader's inflaters against zlib's stream inflate under the same rules
// (tests/support/zip_inflate_reference.h): every way of reading a deflated member (whole, in one
// call; whole while the run shows progress and in pieces, as a stream) gives zlib's result and
// bytes, on members made for the purpose, sound and damaged; and a member of more than 4 GiB
// inflates as a stream.

#include "fileaccess/zip_reader.h"

#include "platform/current_run.h"
#include "platform/read_progress.h"
#include "platform/settings_record.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"
#include "tests/support/zip_inflate_reference.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

ZipBytes Random(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    ZipBytes v(n);
    for (auto& b : v)
    {
        b = static_cast<std::uint8_t>(random());
    }
    return v;
}

// Text-like bytes: words from a small vocabulary, so that they compress about as a database does.
ZipBytes Words(std::size_t n, unsigned seed)
{
    static const char* const s_words[] = {"game ",        "rom ", "crc ", "size ", "(Europe) ",
                                          "disk 1 of 2 ", "\n",   "[!] ", "name=", "0x1F2E "};
    std::mt19937 random(seed);
    ZipBytes v;
    v.reserve(n + 16);
    while (v.size() < n)
    {
        const char* w = s_words[random() % std::size(s_words)];
        v.insert(v.end(), w, w + std::strlen(w));
    }
    v.resize(n);
    return v;
}

ZipBytes Cut(const ZipBytes& bytes, std::size_t keep)
{
    return ZipBytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(keep));
}

ZipBytes Trailed(ZipBytes bytes, std::size_t extra)
{
    bytes.resize(bytes.size() + extra, 0xA5);
    return bytes;
}

// A member: the data it declares (and is compared with) and the deflate bytes stored for it.
struct Member
{
    std::string what;
    ZipBytes stored;
    std::uint64_t declared;
};

Member Sound(std::string what, const ZipBytes& data, int level, int strategy = Z_DEFAULT_STRATEGY)
{
    return {std::move(what), DeflateRaw(data, level, strategy), data.size()};
}

// `stream` (which gives `size` bytes) behind stored blocks of 'x' that make it end `end` bytes
// into the member, followed by `behind` other bytes.
Member EndingAt(std::size_t end, const ZipBytes& stream, std::size_t size, std::size_t behind,
                std::string what)
{
    ZipBytes bytes;
    std::size_t left = end - stream.size();
    std::size_t declared = size;
    while (left != 0)
    {
        std::size_t n = std::min<std::size_t>(65535, left - 5);
        if (left - 5 - n != 0 && left - 5 - n < 5)
        {
            n -= 5; // leaves room for one more block header
        }
        const ZipBytes header = {0x00, static_cast<std::uint8_t>(n),
                                 static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(~n),
                                 static_cast<std::uint8_t>(~n >> 8)};
        bytes.insert(bytes.end(), header.begin(), header.end());
        bytes.resize(bytes.size() + n, 'x');
        declared += n;
        left -= 5 + n;
    }
    bytes.insert(bytes.end(), stream.begin(), stream.end());
    return {std::move(what), Trailed(bytes, behind), declared};
}

class Recorder final : public ProgressSink
{
public:
    void Reading(std::uint64_t done, std::uint64_t) override { last = done; }
    std::uint64_t last = 0;
};

class ZipInflateTest : public ::testing::Test
{
protected:
    ZipReaderPtr Open(const ZipBytes& bytes)
    {
        const std::string path = m_dir.Path() + "m.zip";
        EXPECT_TRUE(WriteBytes(path, bytes));
        return OpenZip(path.c_str());
    }

    TempCurrentDir m_dir;
};

std::vector<Member> Members()
{
    const ZipBytes words = Words(3u << 20, 1);
    const ZipBytes packedWords = DeflateRaw(words, 6);
    const ZipBytes random = Random(200000, 2);
    const ZipBytes text = Words(100000, 3);
    const ZipBytes packedText = DeflateRaw(text, 6);
    // Compressed data of more than one input chunk (256 KiB).
    const ZipBytes bigRandom = Random(700000, 4);
    const ZipBytes packedBig = DeflateRaw(bigRandom, 6);
    std::vector<Member> m = {
        Sound("empty", {}, 6),
        Sound("one byte", {0x41}, 6),
        Sound("text-like, 3 MiB", words, 6),
        Sound("text-like, fastest level", words, 1),
        Sound("random (stored blocks chosen by zlib)", random, 9),
        Sound("random, several input chunks", bigRandom, 6),
        Sound("zeros, 6 MiB", ZipBytes(6u << 20, 0), 9),
        Sound("stored blocks only", Words(1500000, 5), 0),
        Sound("fixed Huffman blocks", Words(1500000, 6), 6, Z_FIXED),
        Sound("runs only", Words(1500000, 7), 6, Z_RLE),
        Sound("literals only", Words(1500000, 8), 6, Z_HUFFMAN_ONLY),
        {"declared one byte short", packedText, text.size() - 1},
        {"declared one byte long", packedText, text.size() + 1},
        {"declared empty", packedText, 0},
        {"declared a piece long", packedText, text.size() + (1u << 20)},
        {"empty stream declared one byte", DeflateRaw({}, 6), 1},
        {"3 MiB, cut in half", Cut(packedWords, packedWords.size() / 2), words.size()},
        {"3 MiB, declared a byte short", packedWords, words.size() - 1},
        {"cut after one byte", Cut(packedText, 1), text.size()},
        {"cut in half", Cut(packedText, packedText.size() / 2), text.size()},
        {"last byte cut", Cut(packedText, packedText.size() - 1), text.size()},
        {"last two bytes cut", Cut(packedText, packedText.size() - 2), text.size()},
        {"several chunks, cut in the first", Cut(packedBig, 100000), bigRandom.size()},
        {"several chunks, last byte cut", Cut(packedBig, packedBig.size() - 1), bigRandom.size()},
        {"a few bytes after the stream", Trailed(packedText, 7), text.size()},
        {"behind the stream, the rest of its chunk",
         Trailed(packedBig, (768u << 10) - packedBig.size()), bigRandom.size()},
        {"behind the stream, more than a chunk", Trailed(packedBig, 300000), bigRandom.size()},
        {"stream ends in the chunk before the last",
         Trailed(packedBig, (768u << 10) - packedBig.size() + 5), bigRandom.size()},
        EndingAt(768u << 10, packedBig, bigRandom.size(), 0, "stream ends at the data's end"),
        EndingAt(768u << 10, packedBig, bigRandom.size(), 5,
                 "stream ends with a chunk, 5 bytes behind it"),
        EndingAt((768u << 10) - 1, packedBig, bigRandom.size(), 5,
                 "stream ends a byte before a chunk's end, 5 bytes behind it"),
        EndingAt((512u << 10) + 1, packedText, text.size(), 256u << 10,
                 "stream ends a byte into a chunk, the rest of it behind"),
        {"block type 3", {0x07, 0x00}, 0},
        {"stored block with a wrong length check",
         {0x01, 0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e'},
         5},
        {"stored block, sound", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b', 'c', 'd', 'e'}, 5},
        // Fixed Huffman: literal 'a', then a match of length 3 at distance 2 (before the data).
        {"distance before the data", {0x4B, 0x04, 0x42, 0x00}, 4},
    };
    for (unsigned seed = 0; seed < 40; ++seed)
    {
        const ZipBytes garbage = Random(64 + seed * 37, 100 + seed);
        m.push_back({"random bytes " + std::to_string(seed), garbage, 1000});
        // A damaged copy of a sound stream: one byte changed.
        ZipBytes changed = packedText;
        changed[(seed * 7919) % changed.size()] ^= static_cast<std::uint8_t>(1u << (seed % 8));
        m.push_back({"one byte changed " + std::to_string(seed), changed, text.size()});
    }
    return m;
}

} // namespace

TEST_F(ZipInflateTest, EveryWayOfReadingGivesWhatZlibGives)
{
    std::size_t sound = 0;
    for (const Member& c : Members())
    {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char> expected;
        const bool expectSound = zipref::InflateMember(c.stored.data(), c.stored.size(),
                                                       c.stored.size(), c.declared, expected);
        const int expectedResult = expectSound ? kZipOk : kZipDamaged;
        sound += expectSound ? 1 : 0;

        ZipTestEntry entry;
        entry.name = "m";
        entry.deflate = true;
        entry.storedData = c.stored;
        entry.uncompressedSize = static_cast<std::uint32_t>(c.declared);
        ZipTestArchive archive;
        archive.entries = {entry};
        auto reader = Open(BuildZip(archive));
        ASSERT_TRUE(reader);
        const ZipEntry* e = NextZipEntry(*reader);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->uncompressedSize, c.declared);

        std::vector<unsigned char> whole(c.declared + 1, 0xEE);
        EXPECT_EQ(ReadZipEntry(*reader, *e, whole.data(), c.declared), expectedResult);
        EXPECT_EQ(whole.back(), 0xEE) << "written past the declared size";
        whole.pop_back();
        if (expectSound)
        {
            EXPECT_TRUE(whole == expected) << "whole read";
        }

        std::vector<unsigned char> pieces;
        EXPECT_EQ(ReadZipEntryPieces(*reader, *e,
                                     [&](const unsigned char* data, std::size_t size)
                                     {
                                         EXPECT_LE(size, ReadProgress::Piece());
                                         pieces.insert(pieces.end(), data, data + size);
                                         return true;
                                     }),
                  expectedResult);
        if (expectSound)
        {
            EXPECT_TRUE(pieces == expected) << "read in pieces";
        }

        // Whole again, in a run that shows the progress of what it reads: a member of 1 MiB or
        // more is then inflated as a stream into the buffer.
        RunOptions options;
        options.globalOpts = OPT_PROGRESS;
        RunSystem system;
        Recorder progress;
        RunHandles handles = CurrentRun();
        handles.options = &options;
        handles.system = &system;
        handles.progress = &progress;
        CurrentRunScope scope(handles);
        std::vector<unsigned char> shown(c.declared, 0xEE);
        EXPECT_EQ(ReadZipEntry(*reader, *e, shown.data(), shown.size()), expectedResult);
        if (expectSound)
        {
            EXPECT_TRUE(shown == expected) << "whole read with progress";
            if (c.declared >= kReadProgressStep)
            {
                EXPECT_EQ(progress.last, c.declared);
            }
        }
    }
    // The table has both kinds (the reference does not refuse everything).
    EXPECT_GE(sound, 13u);
}

TEST_F(ZipInflateTest, AMemberOfMoreThanFourGibibytesInflates)
{
    // A stored block of 32 KiB of zeros, then one fixed-Huffman block of matches of 258 bytes:
    // at distance 1 up to 1 MiB before 4 GiB of output, then at distance 32,768 (the longest)
    // for 3 MiB, across the point where a 32-bit output count starts again from zero.
    ZipBytes stream;
    std::uint64_t bits = 0;
    int count = 0;
    auto put = [&](std::uint32_t value, int length)
    {
        bits |= std::uint64_t(value) << count;
        count += length;
        while (count >= 8)
        {
            stream.push_back(static_cast<std::uint8_t>(bits));
            bits >>= 8;
            count -= 8;
        }
    };
    constexpr std::uint32_t kStored = 32768;
    stream = {0x00, 0x00, 0x80, 0xFF, 0x7F}; // not final, stored, LEN 32768
    stream.resize(stream.size() + kStored, 0);
    put(1, 1); // final
    put(1, 2); // fixed Huffman
    const std::uint64_t nearFirst = ((std::uint64_t(1) << 32) - (1u << 20) - kStored) / 258;
    const std::uint64_t nearCodes = (3u << 20) / 258;
    // Length 258 is symbol 285, code 11000101 (written from its first bit on).
    const std::uint32_t length258 = 0b10100011;
    for (std::uint64_t i = 0; i < nearFirst; ++i)
    {
        put(length258, 8);
        put(0, 5); // distance code 0: distance 1
    }
    for (std::uint64_t i = 0; i < nearCodes; ++i)
    {
        put(length258, 8);
        put(0b10111, 5); // distance code 29 (11101), then 13 extra bits: 24,577 + 8,191
        put(0x1FFF, 13);
    }
    put(0, 7); // end of block
    put(0, 7);
    const std::uint64_t total = kStored + (nearFirst + nearCodes) * 258;
    ASSERT_GT(total, std::uint64_t(1) << 32);

    ZipTestEntry entry;
    entry.name = "huge.bin";
    entry.deflate = true;
    entry.storedData = stream;
    entry.zip64UncompressedSize = total;
    ZipTestArchive archive;
    archive.zip64 = true;
    archive.entries = {entry};
    auto reader = Open(BuildZip(archive));
    ASSERT_TRUE(reader);
    const ZipEntry* e = NextZipEntry(*reader);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->uncompressedSize, total);
    static const std::vector<unsigned char> s_zeros(ReadProgress::Piece(), 0);
    std::uint64_t delivered = 0;
    bool zeros = true;
    EXPECT_EQ(ReadZipEntryPieces(*reader, *e,
                                 [&](const unsigned char* data, std::size_t size)
                                 {
                                     zeros = zeros && std::memcmp(data, s_zeros.data(), size) == 0;
                                     delivered += size;
                                     return true;
                                 }),
              kZipOk);
    EXPECT_EQ(delivered, total);
    EXPECT_TRUE(zeros);
}
