// The 7z and RAR 5 streams: their directories against their content, hostile and cut-short
// archives, the decoder memory guard, volume sets, and the identification in both modes.

#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "fileaccess/file_content.h"
#include "fileaccess/identify.h"
#include "fileaccess/libarchive_stream.h"
#include "platform/messages.h"

#include "tests/support/child_process.h"
#include "tests/support/content_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/sanitizers.h"
#include "tests/support/zip_builder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

const std::string s_data = std::string(KARVO_TEST_DATA) + "/";

struct Member
{
    std::string name;
    std::uint64_t size;
    std::uint32_t crc; // stored
    bool directoryValid;
    std::size_t read;
    std::uint32_t readCrc;
};

// Opens one archive from its first volume or file and reads each member once, in listing order. An
// archive that cannot be opened and one without members both give an empty vector, so callers that
// need members must check for that. A refused read gives read 0 and the CRC of no bytes; readCrc
// therefore says something about the content only where read equals size.
std::vector<Member> Members(const std::string& path)
{
    std::vector<Member> out;
    auto stream = OpenArchive(path.c_str(), 0);
    if (!stream)
    {
        return out;
    }
    while (stream->NextMember())
    {
        std::vector<std::uint8_t> buffer(stream->memberSize);
        const std::size_t read = stream->ReadMember(buffer.data(), buffer.size());
        out.push_back({stream->memberName, stream->memberSize, stream->memberCrc,
                       stream->directoryValid, read, Crc32Update(buffer.data(), read, 0)});
    }
    return out;
}

// Reads four bytes with the lowest first: 00 00 01 00 gives 0x00010000, or 65536. Each byte is
// widened to an unsigned 32-bit value before the shift, because a plain byte would become a signed
// int and a shift by 24 could reach its sign bit. There is no bounds check; at + 3 must lie inside
// b.
std::uint32_t Le32(const ZipBytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | (std::uint32_t(b[at + 1]) << 8) |
           (std::uint32_t(b[at + 2]) << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// The inverse of Le32: the cast keeps the low eight bits of each shifted value, so 0x80000000 is
// stored as 00 00 00 80. It overwrites in place and never grows b.
void PutLe32(ZipBytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
    {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The 7z archive `file` of tests/data with the first `find` in its header replaced by `replace`
// (as long) and the header CRCs set again; empty when `find` is not there.
ZipBytes WithHeaderBytes(const std::string& file, const ZipBytes& find, const ZipBytes& replace)
{
    ZipBytes bytes = ReadTestData(file);
    if (bytes.size() < 32 || find.size() != replace.size())
    {
        return {};
    }
    const std::size_t header = 32 + Le32(bytes, 12);
    const std::size_t headerSize = Le32(bytes, 20);
    const auto at = std::search(bytes.begin() + static_cast<long>(header), bytes.end(),
                                find.begin(), find.end());
    if (at == bytes.end())
    {
        return {};
    }
    std::copy(replace.begin(), replace.end(), at);
    PutLe32(bytes, 28, Crc32Update(bytes.data() + header, headerSize, 0));
    PutLe32(bytes, 8, Crc32Update(bytes.data() + 12, 20, 0));
    return bytes;
}

class LibarchiveStreamTest : public ::testing::Test
{
protected:
    // The name is joined to the folder path without a separator. A failed write is reported but
    // does not stop the test here, since a function that returns a value cannot use the fatal
    // ASSERT macros. Callers may use one name repeatedly, as the damage test does, and then the
    // earlier file is lost.
    std::string Write(const std::string& name, const ZipBytes& bytes)
    {
        const std::string path = m_dir.Path() + name;
        EXPECT_TRUE(WriteBytes(path, bytes));
        return path;
    }

    // googletest builds a new fixture object for each test, so files written by one test are not
    // seen by another through this folder.
    TempCurrentDir m_dir;
};

} // namespace

TEST_F(LibarchiveStreamTest, KindsAreTakenFromTheSignatures)
{
    const ZipBytes sevenZip = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    const ZipBytes rar5 = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00};
    // The kind must follow the signature at offset 0, even when bytes of another format's
    // signature come directly after it.
    ZipBytes rar5WithZip = rar5;
    rar5WithZip.insert(rar5WithZip.end(), {0x50, 0x4B, 0x03, 0x04});
    struct Case
    {
        const char* what;
        ZipBytes head;
        ArchiveKind kind;
    };
    // The cut cases stop one byte before a full signature: 5 of the 6 bytes for 7z, 7 of the 8 for
    // RAR 5. The last case holds all six 7z bytes, but one place too late.
    const Case cases[] = {
        {"7z", sevenZip, ArchiveKind::SevenZip},
        {"7z signature cut short", ZipBytes(sevenZip.begin(), sevenZip.begin() + 5),
         ArchiveKind::Plain},
        {"RAR 5", rar5, ArchiveKind::Rar5},
        {"RAR 5 cut short", ZipBytes(rar5.begin(), rar5.begin() + 7), ArchiveKind::Plain},
        {"RAR 5 holding a zip", rar5WithZip, ArchiveKind::Rar5},
        {"7z signature at 1", {0, 0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C}, ArchiveKind::Plain},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DetectArchiveKind(c.head.data(), c.head.size()), c.kind);
    }
}

TEST_F(LibarchiveStreamTest, DirectoryValuesAreTrustedOnlyWhereTheArchiveStoresCrcs)
{
    struct Case
    {
        const char* file;
        bool directoryValid;
    };
    const Case cases[] = {
        {"7z-libarchive/test_read_format_7zip_lzma1_lzma2.7z", true},      // encoded header, solid
        {"7z-libarchive/test_read_format_7zip_packinfo_digests.7z", true}, // folder CRCs only
        {"rar5-libarchive/test_read_format_rar5_multiple_files_solid.rar", true},
        {"rar5-libarchive/test_read_format_rar5_blake2.rar", false}, // BLAKE2sp instead
        {"rar5-libarchive/test_read_format_rar5_multiarchive.part01.rar", false}, // a set
        {"7z-py7zr/archive.7z.001", false},                                       // a split set
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        const auto members = Members(s_data + c.file);
        // Without this an archive that failed to open would pass, as the loop below would have
        // nothing to check.
        ASSERT_FALSE(members.empty());
        for (const Member& m : members)
        {
            EXPECT_EQ(m.directoryValid, c.directoryValid) << m.name;
            // The content must be readable in either case; directoryValid false only means that
            // the listed CRC is no substitute for reading, so the CRCs are compared just for the
            // true rows.
            EXPECT_EQ(m.read, m.size) << m.name;
            if (m.directoryValid)
            {
                EXPECT_EQ(m.crc, m.readCrc) << m.name;
            }
        }
    }
}

TEST_F(LibarchiveStreamTest, ReadsRepeatRewindAndRefuseShortBuffers)
{
    // A solid block: the second member is only reached by decoding the first.
    auto stream =
        OpenArchive((s_data + "7z-libarchive/test_read_format_7zip_extract_second.7z").c_str(), 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(stream->OpensByName());
    ASSERT_TRUE(stream->NextMember());
    ASSERT_TRUE(stream->NextMember());
    EXPECT_STREQ(stream->memberName, "second.txt");
    std::vector<std::uint8_t> buffer(64);
    // One byte too few for the 23-byte member: the read is refused as a whole instead of filling
    // 22 bytes. The reads after it show that the refusal does not spoil the stream and that a
    // larger buffer still returns the member's own size.
    EXPECT_EQ(stream->ReadMember(buffer.data(), 22), 0u);
    EXPECT_EQ(stream->ReadMember(buffer.data(), 64), 23u);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 23), "This is from second.txt");
    EXPECT_EQ(stream->ReadMember(buffer.data(), 23), 23u); // again, from the start
    EXPECT_FALSE(stream->NextMember());
    // Rewinding must work after the listing has reached its end, and after members have been read,
    // so the decoder has to start over from the first member.
    ASSERT_TRUE(stream->Rewind());
    ASSERT_TRUE(stream->NextMember());
    EXPECT_STREQ(stream->memberName, "first.txt");
    std::vector<std::uint8_t> first(65536);
    EXPECT_EQ(stream->ReadMember(first.data(), first.size()), first.size());
    EXPECT_EQ(Crc32Update(first.data(), first.size(), 0), 0x5eaa083fu);
    stream->CloseMembers();
    // After CloseMembers the listing has ended and the name is an empty string, not a null
    // pointer.
    EXPECT_FALSE(stream->NextMember());
    EXPECT_STREQ(stream->memberName, "");
}

TEST_F(LibarchiveStreamTest, CutAndDamagedArchivesNeverGiveWrongContent)
{
    // Every prefix and every single-byte change of small archives: whatever is listed and read
    // must be what the intact archive holds.
    for (const char* file : {"7z-libarchive/test_read_format_7zip_copy_2.7z",
                             "7z-libarchive/test_read_format_7zip_lzma1_2.7z",
                             "rar5-libarchive/test_read_format_rar5_stored_manyfiles.rar",
                             "rar5-libarchive/test_read_format_rar5_multiple_files.rar"})
    {
        SCOPED_TRACE(file);
        const ZipBytes intact = ReadTestData(file);
        ASSERT_FALSE(intact.empty());
        // Content CRCs of the intact archive by member name. They come from bytes actually read,
        // not from the stored values, so a wrong directory could not confirm itself.
        std::map<std::string, std::uint32_t> truth;
        for (const Member& m : Members(s_data + file))
        {
            ASSERT_EQ(m.read, m.size);
            truth[m.name] = m.readCrc;
        }
        ASSERT_FALSE(truth.empty());
        // The ASSERT inside returns only from this lambda, so after a failure the loops go on with
        // the next variant. The second parameter is the cut length or the changed offset and
        // serves only the failure messages.
        auto check = [&](const ZipBytes& bytes, std::size_t at)
        {
            if (DetectArchiveKind(bytes.data(), bytes.size()) == ArchiveKind::Plain)
            {
                return; // no longer an archive
            }
            const std::string path = Write("damaged", bytes);
            for (const Member& m : Members(path))
            {
                // A refused read is an acceptable outcome for a damaged archive, and an empty
                // member has no content to compare.
                if (m.read == 0)
                {
                    continue;
                }
                // Any read that gives bytes must give all of them; a partial member counts as a
                // failure.
                ASSERT_EQ(m.read, m.size);
                const auto known = truth.find(m.name);
                // A changed name byte may make another name; its content is still checked.
                if (known != truth.end())
                {
                    EXPECT_EQ(m.readCrc, known->second) << m.name << " at " << at;
                }
                else
                {
                    // Under an unknown name the content must still equal that of some intact
                    // member, whichever it is.
                    bool any = false;
                    for (const auto& [name, crc] : truth)
                    {
                        any = any || crc == m.readCrc;
                    }
                    EXPECT_TRUE(any) << m.name << " at " << at;
                }
            }
        };
        // Lengths run 0, 3, 6 and so on, and stay below the full size, so the intact archive
        // itself is not among them.
        for (std::size_t length = 0; length < intact.size(); length += 3)
        {
            check(ZipBytes(intact.begin(), intact.begin() + static_cast<long>(length)), length);
        }
        // Files above 1000 bytes are changed at every seventh offset to bound the number of
        // archives opened; smaller ones at each offset.
        const std::size_t step = intact.size() > 1000 ? 7 : 1;
        for (std::size_t at = 0; at < intact.size(); at += step)
        {
            ZipBytes changed = intact;
            // The XOR mask is not zero, so the byte always differs from the original: 0x00 becomes
            // 0x55 and 0x55 becomes 0x00.
            changed[at] ^= 0x55;
            check(changed, at);
        }
    }
}

TEST_F(LibarchiveStreamTest, MembersAskingForTooMuchDecoderMemoryAreRefused)
{
    // The LZMA dictionary of the one folder (properties 5D 00 00 01 00, 64 KiB) made 2 GiB.
    const ZipBytes bytes =
        WithHeaderBytes("7z-libarchive/test_read_format_7zip_lzma1.7z",
                        {0x5D, 0x00, 0x00, 0x01, 0x00}, {0x5D, 0x00, 0x00, 0x00, 0x80});
    ASSERT_FALSE(bytes.empty());
    const auto members = Members(Write("big-dictionary.7z", bytes));
    ASSERT_EQ(members.size(), 1u);
    EXPECT_TRUE(members[0].directoryValid);
    EXPECT_EQ(members[0].crc, 0xddfc1ce5u);
    EXPECT_EQ(members[0].read, 0u);
}

TEST_F(LibarchiveStreamTest, WhatIsDecodedOnTheWayToAMemberCountsAgainstTheDecoderMemory)
{
    // libarchive decodes a 7z archive's encoded header before any member, and (reading front to
    // back) the members before the one asked for: 2 GiB of dictionary or model memory there is
    // refused as the member's own would be. Unchanged, both archives give member `readable`.
    const std::string partially = "7z-libarchive/test_read_format_7zip_encryption_partially.7z";
    const std::string twoFolders = "7z-libarchive/test_read_format_7zip_packinfo_digests.7z";
    const struct
    {
        const char* what;
        const std::string& file;
        ZipBytes find;
        ZipBytes replace;
        std::size_t readable;
        std::size_t listed; // members listed from our own reading of the header
    } cases[] = {
        // The LZMA dictionary of the encoded header (5D 00 10 00 00, 4 KiB) made 2 GiB.
        {"header dictionary",
         partially,
         {0x5D, 0x00, 0x10, 0x00, 0x00},
         {0x5D, 0x00, 0x00, 0x00, 0x80},
         0,
         2},
        // Two members in folders of their own, LZMA2 of 8 MiB (property 16): the first one's
        // made 2 GiB (26).
        {"dictionary of the member before",
         twoFolders,
         {0x21, 0x01, 0x16},
         {0x21, 0x01, 0x26},
         1,
         2},
        // The encoded header's coder made PPMd (03 04 01) of order 6 with 2 GiB of model
        // memory: our reader leaves such a header to libarchive, which would allocate the model
        // before it could list anything.
        {"header model",
         partially,
         {0x23, 0x03, 0x01, 0x01, 0x05, 0x5D, 0x00, 0x10, 0x00, 0x00},
         {0x23, 0x03, 0x04, 0x01, 0x05, 0x06, 0x00, 0x00, 0x00, 0x80},
         0,
         0},
    };
    const std::int32_t level = Settings().iWarningLevel;
    Settings().iWarningLevel = kLogFailure;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Members(s_data + c.file).at(c.readable).read, 4u);
        const ZipBytes bytes = WithHeaderBytes(c.file, c.find, c.replace);
        ASSERT_FALSE(bytes.empty());
        std::filesystem::remove(m_dir.Path() + "karvo.log");
        const auto members = Members(Write("changed.7z", bytes));
        ASSERT_EQ(members.size(), c.listed);
        if (c.listed != 0)
        {
            EXPECT_TRUE(members[c.readable].directoryValid); // identified from the directory
        }
        for (const Member& m : members)
        {
            EXPECT_EQ(m.read, 0u) << m.name;
        }
        EXPECT_NE(m_dir.Read("karvo.log").find("MiB to decode"), std::string::npos)
            << m_dir.Read("karvo.log");
    }
    Settings().iWarningLevel = level;
}

TEST_F(LibarchiveStreamTest, VolumeSetsAreReadFromTheirFirstVolume)
{
    // The path stops after the 0 of the part number, so one digit and the extension complete it.
    const std::string sets = s_data + "rar5-libarchive/test_read_format_rar5_multiarchive.part0";
    const auto volumes = FindVolumes(sets + "1.rar");
    ASSERT_EQ(volumes.size(), 8u);
    EXPECT_EQ(volumes.back(), sets + "8.rar");
    // The search goes forward from the volume given: part 7 finds itself and part 8. A file
    // outside any set gives just itself.
    EXPECT_EQ(FindVolumes(sets + "7.rar").size(), 2u);
    EXPECT_EQ(FindVolumes(s_data + "7z-py7zr/archive.7z.001").size(), 2u);
    EXPECT_EQ(FindVolumes(s_data + "7z-py7zr/test_5.7z").size(), 1u);
    for (int part = 2; part <= 8; ++part)
    {
        // A later volume opened on its own shows no members, so a set is not listed once for each
        // of its files.
        SCOPED_TRACE(part);
        EXPECT_TRUE(Members(sets + std::to_string(part) + ".rar").empty());
    }
    // Without its later volumes the first one lists what it can but reads nothing wrong.
    const ZipBytes first =
        ReadTestData("rar5-libarchive/test_read_format_rar5_multiarchive.part01.rar");
    // The copy stands alone in the test folder, so no following volume can be found. Listing no
    // member at all would pass too.
    for (const Member& m : Members(Write("alone.part1.rar", first)))
    {
        EXPECT_EQ(m.read, 0u) << m.name;
    }
}

TEST_F(LibarchiveStreamTest, IdentificationGivesTheSameRecordsFromDirectoryAndContent)
{
    auto content = FileContent::Create(0);
    ASSERT_NE(content, nullptr);
    for (const char* file :
         {"7z-libarchive/test_read_format_7zip_lzma1_lzma2.7z", "7z-py7zr/test_5.7z",
          "rar5-rarfile/rar5-dups.rar", "rar5-libarchive/test_read_format_rar5_solid.rar"})
    {
        SCOPED_TRACE(file);
        // Index 0 takes the records made from the directory, index 1 those made by reading the
        // contents. Only CRC and size are kept, and comparing the vectors also compares the order
        // of the records.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> lists[2];
        for (int read = 0; read < 2; ++read)
        {
            IdentifyOptions options;
            options.readContents = read != 0;
            const Identification found = IdentifyFile(*content, s_data + file, options);
            // The list ends at the entry whose name is null; it carries no count.
            for (const DbFile* f = found.List(); f->pszName != nullptr; ++f)
            {
                lists[read].emplace_back(f->crc, f->size);
            }
        }
        EXPECT_FALSE(lists[0].empty());
        EXPECT_EQ(lists[0], lists[1]);
    }
}

TEST_F(LibarchiveStreamTest, UnreadableMembersDoNotTakeTheChecksumOfTheMemberBefore)
{
    // Both members hold "foo\n"; the second is encrypted. Read for content, it must not come
    // out with the first one's CRC from the reused buffer.
    auto content = FileContent::Create(0);
    IdentifyOptions options;
    options.readContents = true;
    const std::string path = s_data + "7z-libarchive/test_read_format_7zip_encryption_partially.7z";
    Identification found = IdentifyFile(*content, path, options);
    const DbFile* list = found.List();
    // The first entry is checked before the second is looked at, since a null name there would end
    // the list.
    ASSERT_NE(list[0].pszName, nullptr);
    ASSERT_NE(list[1].pszName, nullptr);
    EXPECT_EQ(list[0].crc, 0x7e3265a8u);
    EXPECT_STREQ(list[1].pszName, "bar_encrypted.txt");
    // Equal plain content is what makes this check work: a checksum left over from the first
    // member would be exactly this value.
    EXPECT_NE(list[1].crc, 0x7e3265a8u);
    // From the directory it is not trusted either (the member cannot be checked).
    found = IdentifyFile(*content, path, IdentifyOptions{});
    // The list is fetched again because found now holds another result; the pointer taken above
    // belongs to the earlier one.
    EXPECT_NE(found.List()[1].crc, 0x7e3265a8u);
}

TEST_F(LibarchiveStreamTest, NamesThatCannotBeConvertedWhileErrnoSaysNoMemoryEndNoRun)
{
    // Two RAR 5 archives found by fuzzing whose member names are not UTF-8. libarchive 3.6 ends
    // the process ("No memory") when such a name fails to convert while errno still holds
    // ENOMEM. The first archive leaves it there itself: an earlier header asks for nearly
    // 2^64 bytes, which malloc refuses. The second needs it from before, as a run reading
    // several archives has it after a refused allocation; it is set here.
    struct Case
    {
        const char* file;
        bool refusesAllocation;
        std::size_t members;
    };
    for (const Case& c :
         {Case{"rar5-no-memory-1.rar", true, 4}, Case{"rar5-no-memory-2.rar", false, 3}})
    {
        SCOPED_TRACE(c.file);
        if (c.refusesAllocation && kAddressSanitizer)
        {
            continue; // AddressSanitizer reports an allocation that large instead of refusing it
        }
        errno = ENOMEM;
        const auto members = Members(s_data + "fuzz-found/" + c.file);
        EXPECT_EQ(members.size(), c.members);
        for (const Member& m : members)
        {
            SCOPED_TRACE(m.name);
            if (m.read != 0)
            {
                EXPECT_EQ(m.read, m.size);
                EXPECT_EQ(m.readCrc, m.crc);
            }
        }
    }
}

// Found by fuzzing: a RAR 5 file whose header calls it a volume of a set with a data area past
// its end goes to libarchive, which then asks for a 3 GB block while listing. Under an address
// space of 1 GiB (in a child) that allocation fails; the file must still be opened without a
// crash and without members (it is no archive that can be read).
TEST_F(LibarchiveStreamTest, AVolumeHeaderThatMakesLibarchiveAskForGigabytesIsNoArchive)
{
    if (kAddressSanitizer)
    {
        GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
    }
    const std::string path = s_data + "fuzz-found/rar5-volume-huge-read.rar";
    for (const bool limited : {false, true})
    {
        SCOPED_TRACE(limited);
        const int status = RunInChild(
            [&]
            {
                if (limited)
                {
                    const struct rlimit space = {rlim_t{1} << 30, rlim_t{1} << 30};
                    if (::setrlimit(RLIMIT_AS, &space) != 0)
                    {
                        return 254;
                    }
                }
                return static_cast<int>(Members(path).size());
            },
            -1);
        EXPECT_EQ(status, 0);
    }
}
