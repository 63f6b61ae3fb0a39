/*
 * Checks that archives are recognised by their content and read member by member, whatever form
 * they take: plain file, gzip or zip. The tests build the bytes in memory, write them to a
 * temporary folder and open the file again through OpenArchive. Every stream is then driven the
 * same way: NextMember fills the public member fields, after which ReadMember or ReadMemberPieces
 * delivers that member's data. Rewind starts the walk again, and CloseMembers ends it for good.
 * Damaged input is expected to show up as a missing member or a read of 0 bytes, while the stream
 * itself still opens.
 */
#include "fileaccess/archive_stream.h"

#include "fileaccess/crc32.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>

#include <string>
#include <vector>

namespace
{

class ArchiveStreamTest : public ::testing::Test
{
protected:
    // The name is appended without a separator, so Path() has to end in one. A failed write is
    // recorded as a test failure but the path is still returned, which leaves the caller's own
    // check on the opened stream to stop the test.
    std::string Write(const std::string& name, const ZipBytes& bytes)
    {
        const std::string path = m_dir.Path() + name;
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    TempCurrentDir m_dir;
};

// A copy of the stream's public fields for one member. The stream overwrites those fields at the
// next NextMember, so a test that looks at several members needs copies.
struct Member
{
    std::string name;
    std::uint64_t size;
    std::uint32_t crc;
    bool directoryValid;
    ZipBytes content; // empty when the read failed
    // Kept beside the content because an empty content alone cannot tell a failed read from a
    // member of size 0.
    std::size_t delivered;
};

// Walks from the stream's current position to its end, so a second call gives nothing unless
// Rewind comes first. The buffer is allocated from the size the archive claims, which makes this
// unsuitable for files with a huge claimed size.
std::vector<Member> Members(ArchiveStream& stream)
{
    std::vector<Member> out;
    while (stream.NextMember())
    {
        // The initialisers follow the field order of Member; reordering the struct means
        // reordering them too.
        Member m{
            stream.memberName, stream.memberSize, stream.memberCrc, stream.directoryValid, {}, 0};
        ZipBytes buffer(m.size);
        m.delivered = stream.ReadMember(buffer.data(), buffer.size());
        // A member of size 0 passes this test with 0 delivered, and its content is rightly empty.
        if (m.delivered == m.size)
        {
            m.content = buffer;
        }
        out.push_back(m);
    }
    return out;
}

ZipBytes Text(const std::string& s)
{
    return BytesOf(s);
}

std::uint32_t Crc(const ZipBytes& b)
{
    return Crc32Update(b.data(), b.size(), 0);
}

} // namespace

TEST(ArchiveKindDetection, FromTheFirstBytes)
{
    const ZipBytes rar = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
    // The four signature bytes at 507 take up 507 to 510, and at 508 they take up 508 to 511. Both
    // fit in the 512 bytes, so the second case fails on the offset limit and not because the
    // signature is cut off.
    ZipBytes zipAt507(512, 0);
    zipAt507[507] = 0x50;
    zipAt507[508] = 0x4B;
    zipAt507[509] = 0x03;
    zipAt507[510] = 0x04;
    ZipBytes zipAt508(512, 0);
    zipAt508[508] = 0x50;
    zipAt508[509] = 0x4B;
    zipAt508[510] = 0x03;
    zipAt508[511] = 0x04;
    // The marker sits at offset 4 here. Unlike a zip signature, a RAR marker counts only at the
    // very start.
    ZipBytes rarSfx = {'M', 'Z', 0, 0};
    rarSfx.insert(rarSfx.end(), rar.begin(), rar.end());
    const struct
    {
        const char* what;
        ZipBytes head;
        ArchiveKind kind;
    } cases[] = {
        {"nothing", {}, ArchiveKind::Plain},
        {"one gzip byte", {0x1F}, ArchiveKind::Plain},
        {"gzip magic only", {0x1F, 0x8B}, ArchiveKind::Gzip},
        {"gzip before a zip signature", {0x1F, 0x8B, 0x50, 0x4B, 0x03, 0x04}, ArchiveKind::Gzip},
        {"RAR marker", rar, ArchiveKind::Rar},
        {"RAR marker cut short", ZipBytes(rar.begin(), rar.end() - 1), ArchiveKind::Plain},
        {"RAR self-extractor", rarSfx, ArchiveKind::Plain},
        {"zip at 0", {0x50, 0x4B, 0x03, 0x04}, ArchiveKind::Zip},
        {"zip signature cut short", {0x50, 0x4B, 0x03}, ArchiveKind::Plain},
        {"end record signature", {0x50, 0x4B, 0x05, 0x06}, ArchiveKind::Plain},
        {"zip at 507", zipAt507, ArchiveKind::Zip},
        {"zip at 508", zipAt508, ArchiveKind::Plain},
    };
    for (const auto& c : cases)
    {
        // The empty case passes a length of 0 with a pointer that may be null, so the length has
        // to be looked at before the bytes.
        EXPECT_EQ(DetectArchiveKind(c.head.data(), c.head.size()), c.kind) << c.what;
    }
}

TEST_F(ArchiveStreamTest, ZipPrefixOfUpTo507BytesIsStillAZip)
{
    // 0 is an ordinary zip, 507 the last prefix still accepted and 508 the first one refused.
    for (std::size_t prefix : {std::size_t(0), std::size_t(507), std::size_t(508)})
    {
        SCOPED_TRACE(prefix);
        ZipTestArchive a;
        a.prefix = prefix;
        a.entries.push_back({});
        a.entries[0].name = "inner.bin";
        a.entries[0].data = Text("inner data");
        const ZipBytes bytes = BuildZip(a);
        auto stream = OpenArchive(Write("p.zip", bytes).c_str(), 0);
        ASSERT_TRUE(stream);
        const auto members = Members(*stream);
        ASSERT_EQ(members.size(), 1u);
        if (prefix <= 507)
        {
            EXPECT_EQ(stream->Kind(), ArchiveKind::Zip);
            EXPECT_EQ(members[0].name, "inner.bin");
            EXPECT_EQ(members[0].content, Text("inner data"));
            EXPECT_TRUE(members[0].directoryValid);
        }
        else
        {
            // One byte more and the zip is no longer seen: the whole file, prefix included, comes
            // back as a single member named after the file.
            EXPECT_EQ(stream->Kind(), ArchiveKind::Plain);
            EXPECT_EQ(members[0].name, "p.zip");
            EXPECT_EQ(members[0].content, bytes);
        }
    }
}

TEST_F(ArchiveStreamTest, PlainFiles)
{
    const ZipBytes data = Text("plain file content");
    const std::string path = Write("game.bin", data);
    auto stream = OpenArchive(path.c_str(), 0);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Kind(), ArchiveKind::Plain);
    EXPECT_EQ(stream->Path(), path);
    EXPECT_FALSE(stream->OpensByName());
    auto members = Members(*stream);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].name, "game.bin");
    EXPECT_EQ(members[0].size, data.size());
    // A plain file stores no checksum, so the CRC is 0 and directoryValid is false to say that the
    // 0 means nothing.
    EXPECT_EQ(members[0].crc, 0u);
    EXPECT_FALSE(members[0].directoryValid);
    EXPECT_EQ(members[0].content, data);
    // The walk stays at its end until Rewind, after which the same single member is delivered
    // again.
    EXPECT_FALSE(stream->NextMember());
    EXPECT_TRUE(stream->Rewind());
    members = Members(*stream);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members[0].content, data);

    // A buffer smaller than the file gets what fits.
    ASSERT_TRUE(stream->Rewind());
    ASSERT_TRUE(stream->NextMember());
    ZipBytes part(5);
    // Only plain files hand out a part like this. For gzip and zip members a buffer that is too
    // small gives 0 bytes.
    EXPECT_EQ(stream->ReadMember(part.data(), part.size()), 5u);
    EXPECT_EQ(part, Text("plain"));

    // Both files open but have no member: one has no content at all, the other has the gzip magic
    // and nothing after it.
    const struct
    {
        const char* name;
        ZipBytes bytes;
    } memberless[] = {{"empty.bin", {}}, {"magic.gz", {0x1F, 0x8B}}};
    for (const auto& c : memberless)
    {
        auto s = OpenArchive(Write(c.name, c.bytes).c_str(), 0);
        ASSERT_TRUE(s) << c.name;
        EXPECT_FALSE(s->NextMember()) << c.name;
    }
    // A single 0x1F is only half of the gzip magic, so this file is plain and, not being empty,
    // has its one member.
    auto one = OpenArchive(Write("one.bin", {0x1F}).c_str(), 0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->Kind(), ArchiveKind::Plain);
    EXPECT_EQ(Members(*one).size(), 1u);

    EXPECT_FALSE(OpenArchive((m_dir.Path() + "missing.bin").c_str(), 0));
    EXPECT_FALSE(OpenArchive(m_dir.Path().c_str(), 0)) << "a folder is not a file";
}

TEST_F(ArchiveStreamTest, GzipIsPlainUnderTheKarvoSetting)
{
    GzipTestFile g;
    g.data = Text("decompressed content of the member");
    g.name = "inner.txt";
    const ZipBytes bytes = BuildGzip(g);
    const std::string path = Write("file.txt.gz", bytes);
    // Settings 0 and 1 unpack the gzip file. Under 2 the same bytes are a plain file, so the
    // member has the outer file name and the packed content.
    for (std::int32_t compatibility : {0, 1, 2})
    {
        SCOPED_TRACE(compatibility);
        auto stream = OpenArchive(path.c_str(), compatibility);
        ASSERT_TRUE(stream);
        const auto members = Members(*stream);
        ASSERT_EQ(members.size(), 1u);
        if (compatibility < 2)
        {
            EXPECT_EQ(stream->Kind(), ArchiveKind::Gzip);
            EXPECT_EQ(members[0].name, "inner.txt");
            EXPECT_EQ(members[0].content, g.data);
            EXPECT_EQ(members[0].crc, Crc(g.data));
            EXPECT_TRUE(members[0].directoryValid);
        }
        else
        {
            EXPECT_EQ(stream->Kind(), ArchiveKind::Plain);
            EXPECT_EQ(members[0].name, "file.txt.gz");
            EXPECT_EQ(members[0].content, bytes);
        }
    }
}

TEST_F(ArchiveStreamTest, GzipHeaderFieldsAndTrailer)
{
    const ZipBytes data = Text("gzip member data, long enough to deflate a little, data data");
    GzipTestFile plain;
    plain.data = data;
    GzipTestFile all = plain;
    all.name = "named.bin";
    all.comment = "a comment";
    all.extra = ZipBytes{1, 2, 3, 4, 5};
    all.headerCrc = true;
    GzipTestFile longName = plain;
    // 300 characters go in and 259 are expected back: a long name is cut, not refused.
    longName.name = std::string(300, 'n');
    GzipTestFile emptyName = plain;
    emptyName.name = "";
    // The file is called noname.gz in each case, which separates a missing name from an empty one.
    // Without FNAME the member takes the file's name, .gz included; an FNAME that is present but
    // empty stays empty.
    const struct
    {
        const char* what;
        GzipTestFile file;
        std::string name;
    } cases[] = {
        {"no FNAME", plain, "noname.gz"},
        {"every optional field", all, "named.bin"},
        {"FNAME longer than 259", longName, std::string(259, 'n')},
        {"empty FNAME", emptyName, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto stream = OpenArchive(Write("noname.gz", BuildGzip(c.file)).c_str(), 0);
        ASSERT_TRUE(stream);
        const auto members = Members(*stream);
        ASSERT_EQ(members.size(), 1u);
        EXPECT_EQ(members[0].name, c.name);
        EXPECT_EQ(members[0].size, data.size());
        EXPECT_EQ(members[0].delivered, data.size());
        EXPECT_EQ(members[0].content, data);
    }
}

TEST_F(ArchiveStreamTest, GzipWithoutAMember)
{
    const ZipBytes data = Text("some data");
    // Starts from a valid file each time and lets the case change one field, so only that field
    // can be the reason for the missing member.
    auto build = [&](auto change)
    {
        GzipTestFile g;
        g.data = data;
        change(g);
        return BuildGzip(g);
    };
    // 0x80000001 is one above 2^31. The last case has 7 bytes where the trailer alone needs 8. All
    // of them still count as gzip, because the kind is settled by the first two bytes.
    const struct
    {
        const char* what;
        ZipBytes bytes;
    } cases[] = {
        {"trailer length 0", build([](GzipTestFile& g) { g.trailerSize = 0; })},
        {"trailer length above 2^31", build([](GzipTestFile& g) { g.trailerSize = 0x80000001u; })},
        {"method other than deflate", build([](GzipTestFile& g) { g.method = 7; })},
        {"shorter than a trailer", {0x1F, 0x8B, 8, 0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto stream = OpenArchive(Write("x.gz", c.bytes).c_str(), 0);
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Kind(), ArchiveKind::Gzip);
        EXPECT_FALSE(stream->NextMember());
    }

    // A name that runs to the end of the file: its last 8 bytes are taken as the trailer (the
    // size "aaaa" is below 2^31), the name is read up to the end, and there are no data.
    ZipBytes unterminated = {0x1F, 0x8B, 8, 8, 0, 0, 0, 0, 0, 3};
    // The file is now 22 bytes long, so the trailer is read from bytes 14 to 21, which are also
    // the last eight letters of the name.
    unterminated.insert(unterminated.end(), 12, 'a');
    auto stream = OpenArchive(Write("n.gz", unterminated).c_str(), 0);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->NextMember());
    EXPECT_EQ(std::string(stream->memberName), std::string(12, 'a'));
    // Four letters 'a' (0x61) read as a number give 1633771873. The test reads this member by hand
    // because Members would allocate that many bytes.
    EXPECT_EQ(stream->memberSize, 0x61616161u);
    ZipBytes buffer(16);
    EXPECT_EQ(stream->ReadMember(buffer.data(), buffer.size()), 0u);
}

TEST_F(ArchiveStreamTest, GzipReadsThatFail)
{
    const ZipBytes data = Text("member data that the trailer describes");
    GzipTestFile wrongCrc;
    wrongCrc.data = data;
    // Flipping one bit of the right value makes sure the stored CRC is wrong.
    wrongCrc.trailerCrc = Crc(data) ^ 1;
    GzipTestFile longer;
    longer.data = data;
    // Ten bytes more than the data hold, with a CRC that is right for the real data, so only the
    // length can give the damage away.
    longer.trailerSize = std::uint32_t(data.size() + 10);
    longer.trailerCrc = Crc(data);
    const struct
    {
        const char* what;
        ZipBytes bytes;
        std::uint32_t size;
    } cases[] = {
        {"CRC does not match", BuildGzip(wrongCrc), std::uint32_t(data.size())},
        {"decodes to less than the trailer says", BuildGzip(longer),
         std::uint32_t(data.size() + 10)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto stream = OpenArchive(Write("x.gz", c.bytes).c_str(), 0);
        ASSERT_TRUE(stream);
        ASSERT_TRUE(stream->NextMember());
        // The member is still announced with a valid directory and the size from the trailer. The
        // damage shows only when the data are read.
        EXPECT_TRUE(stream->directoryValid);
        EXPECT_EQ(stream->memberSize, c.size);
        // 100 bytes of spare room rule out a small buffer as the cause of the failure.
        ZipBytes buffer(c.size + 100);
        EXPECT_EQ(stream->ReadMember(buffer.data(), buffer.size()), 0u);
    }

    // Damaged deflate data and a buffer below the member's size.
    GzipTestFile good;
    good.data = data;
    ZipBytes damaged = BuildGzip(good);
    // Skips the 10 bytes of the fixed header and the 8 of the trailer, so only deflate data are
    // hit. A first byte of 0xFF selects block type 3, which deflate reserves, and decoding fails
    // at once.
    for (std::size_t i = 10; i < damaged.size() - 8; ++i)
    {
        damaged[i] = 0xFF;
    }
    auto stream = OpenArchive(Write("d.gz", damaged).c_str(), 0);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->NextMember());
    ZipBytes buffer(data.size());
    EXPECT_EQ(stream->ReadMember(buffer.data(), buffer.size()), 0u);

    stream = OpenArchive(Write("g.gz", BuildGzip(good)).c_str(), 0);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->NextMember());
    // One byte short is enough for a refusal. The failed read does not use the member up: the next
    // call needs neither Rewind nor NextMember.
    EXPECT_EQ(stream->ReadMember(buffer.data(), buffer.size() - 1), 0u);
    EXPECT_EQ(stream->ReadMember(buffer.data(), buffer.size()), data.size()) << "may be repeated";
    EXPECT_EQ(buffer, data);
}

TEST_F(ArchiveStreamTest, ZipStreamEnumeration)
{
    ZipTestArchive a;
    a.entries.resize(3);
    a.entries[0].name = "folder/";
    a.entries[1].name = "folder/a.bin";
    a.entries[1].data = Text("first file");
    a.entries[2].name = "b.bin";
    a.entries[2].data = Text("second file, deflated second file, deflated");
    a.entries[2].deflate = true;
    const std::string path = Write("set.zip", BuildZip(a));
    auto stream = OpenArchive(path.c_str(), 0);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->Kind(), ArchiveKind::Zip);
    EXPECT_TRUE(stream->OpensByName());
    auto members = Members(*stream);
    // The folder entry counts as a member like the files, with size 0.
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(members[0].name, "folder/");
    EXPECT_EQ(members[0].size, 0u);
    for (std::size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(members[i].name, a.entries[i].name);
        EXPECT_EQ(members[i].content, a.entries[i].data);
        EXPECT_EQ(members[i].crc, Crc(a.entries[i].data));
        EXPECT_TRUE(members[i].directoryValid);
    }
    ASSERT_TRUE(stream->Rewind());
    ASSERT_TRUE(stream->NextMember());
    EXPECT_STREQ(stream->memberName, "folder/");
    ASSERT_TRUE(stream->NextMember());
    // "first file" has 10 bytes and the buffer 9, so the read is refused as a whole.
    ZipBytes small(stream->memberSize - 1);
    EXPECT_EQ(stream->ReadMember(small.data(), small.size()), 0u);

    // After this the name is empty and even Rewind fails, so the members cannot be brought back on
    // this stream.
    stream->CloseMembers();
    EXPECT_STREQ(stream->memberName, "");
    EXPECT_FALSE(stream->NextMember());
    EXPECT_FALSE(stream->Rewind());
    ZipBytes buffer(100);
    EXPECT_EQ(stream->ReadMember(buffer.data(), buffer.size()), 0u);
}

TEST_F(ArchiveStreamTest, DamagedZipGivesAStreamWithoutMembers)
{
    // A local header but no directory entries, and a signature with nothing behind it. (An
    // archive of nothing but an end record shows no local header signature: a plain file.)
    ZipTestArchive empty;
    empty.entries.resize(1);
    empty.entries[0].name = "x";
    // The archive holds one entry, but both counts in the end record claim none.
    empty.entriesThisDisk = 0;
    empty.entriesTotal = 0;
    ZipBytes justSignature = {0x50, 0x4B, 0x03, 0x04, 0, 0, 0};
    for (const ZipBytes& bytes : {BuildZip(empty), justSignature})
    {
        auto stream = OpenArchive(Write("bad.zip", bytes).c_str(), 0);
        ASSERT_TRUE(stream);
        // The local header signature alone decides the kind; that no directory can be used shows
        // only as an empty walk.
        EXPECT_EQ(stream->Kind(), ArchiveKind::Zip);
        EXPECT_FALSE(stream->NextMember());
        ZipBytes buffer(10);
        EXPECT_EQ(stream->ReadMember(buffer.data(), buffer.size()), 0u);
    }
}

TEST_F(ArchiveStreamTest, GzipOfFourGibibytesAndMoreHasItsRealLength)
{
    // 4 GiB + 10 zero bytes: the trailer holds 10. One MiB of zeros deflated up to a full flush
    // (which ends on a byte and forgets the past) is repeated 4096 times, then 10 zeros end the
    // stream: about 4 MB of deflate data.
    const std::uint64_t size = (std::uint64_t(4) << 30) + 10;
    const ZipBytes zeros(std::size_t(1) << 20, 0);
    // Negative window bits give raw deflate without a zlib header, as a gzip body needs. Each call
    // starts a new compressor, so the pieces can be joined in any number.
    auto deflated = [&](std::size_t n, int flush)
    {
        z_stream z{};
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
        // deflateBound is meant for a single Z_FINISH call. A full flush adds an empty stored
        // block, hence the extra 64 bytes.
        ZipBytes out(deflateBound(&z, static_cast<uLong>(n)) + 64);
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(n);
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        // The two uses succeed with different codes, Z_OK after a flush and Z_STREAM_END after a
        // finish, so only the error code is excluded.
        EXPECT_NE(deflate(&z, flush), Z_STREAM_ERROR);
        out.resize(out.size() - z.avail_out);
        deflateEnd(&z);
        return out;
    };
    const ZipBytes piece = deflated(zeros.size(), Z_FULL_FLUSH);
    const ZipBytes tail = deflated(10, Z_FINISH);
    ZipBytes file = {0x1F, 0x8B, 8, 0, 0, 0, 0, 0, 0, 3};
    uLong crc = 0;
    // 4096 times 1 MiB is the 4 GiB. The CRC runs over the unpacked zeros, not over the packed
    // piece.
    for (int i = 0; i < 4096; ++i)
    {
        file.insert(file.end(), piece.begin(), piece.end());
        crc = crc32(crc, zeros.data(), static_cast<uInt>(zeros.size()));
    }
    file.insert(file.end(), tail.begin(), tail.end());
    crc = crc32(crc, zeros.data(), 10);
    // The trailer has the CRC first and then the size, each with its low byte first. The cast
    // drops the upper half of the size and leaves 10.
    for (const std::uint32_t v :
         {static_cast<std::uint32_t>(crc), static_cast<std::uint32_t>(size)})
    {
        for (int i = 0; i < 4; ++i)
        {
            file.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    auto stream = OpenArchive(Write("big.gz", file).c_str(), 1);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream->NextMember());
    // The trailer alone would give 10, so the length must also take the packed data into account.
    EXPECT_EQ(stream->memberSize, size);
    EXPECT_EQ(stream->memberCrc, static_cast<std::uint32_t>(crc));
    EXPECT_TRUE(stream->directoryValid);
    std::uint64_t delivered = 0;
    // The callback only counts, so the test never holds the 4 GiB in memory. Returning true lets
    // the delivery go on to the end.
    EXPECT_TRUE(stream->ReadMemberPieces(
        [&](const unsigned char*, std::size_t n)
        {
            delivered += n;
            return true;
        }));
    EXPECT_EQ(delivered, size);

    // The same data with a trailer whose size is wrong even as a remainder: no member.
    file[file.size() - 4] ^= 1;
    stream = OpenArchive(Write("bad.gz", file).c_str(), 1);
    ASSERT_TRUE(stream);
    // The changed byte is the lowest of the size, so the trailer now says 11 where the data give a
    // remainder of 10. Here the mismatch is already found by NextMember and not left to the read.
    EXPECT_FALSE(stream->NextMember());
}
