// The scan cache file: records come back as they were written, and a file that is damaged in any
// byte, truncated anywhere or foreign is refused as a whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/scan_cache.h"

namespace
{

ScanMember Member(const char* name, std::uint32_t crc, std::uint64_t size)
{
    ScanMember m;
    m.named = name != nullptr;
    m.name = name != nullptr ? name : "";
    m.crc = crc;
    m.size = size;
    m.nRange = size;
    m.attr = 0x4E;
    return m;
}

ScanMember Ending()
{
    return ScanMember{};
}

// Records of three files: a plain file read two ways (directory-free with MD5, and without),
// a zip of two members and a member whose name holds UTF-8 and bytes above 0x7F.
ScanRecords SomeRecords()
{
    ScanRecords records;
    ScanRecord plain;
    plain.stamp = {2049, 123456, 11, 1'600'000'000'123'456'789, 1'600'000'001'000'000'000};
    ScanList withMd5;
    withMd5.reading = {0, 1, 3, true, true};
    withMd5.members = {Member(nullptr, 0x12345678, 11), Ending()};
    for (int i = 0; i < 16; ++i)
        withMd5.members[0].md5[i] = static_cast<std::uint8_t>(0xA0 + i);
    ScanList crcOnly;
    crcOnly.reading = {0, 0, 0, false, false};
    crcOnly.members = {Member(nullptr, 0x9ABCDEF0, 11), Ending()};
    plain.lists = {withMd5, crcOnly};
    records["/home/u/roms/in/foo.bin"] = plain;

    ScanRecord zip;
    zip.stamp = {2049, 99, 4096, 1'500'000'000'000'000'000, 1'500'000'000'000'000'001};
    ScanList members;
    members.reading = {0, 1, 0, false, false};
    members.members = {Member("a.rom", 1, 100), Member("b/c.rom", 0xFFFFFFFF, 1ull << 33),
                       Ending()};
    members.members[2].size = 7; // an ending record that was a member of CRC 0
    members.members[2].nRange = 7;
    zip.lists = {members};
    records["/home/u/roms/in/set.zip"] = zip;

    ScanRecord odd;
    odd.stamp = {1, 2, 3, -5, 0};
    ScanList one;
    one.reading = {2, 2, 7, true, false};
    one.members = {Member("Caf\xC3\xA9 \xFF.adf", 0xCAFE, 3), Ending()};
    odd.lists = {one};
    records["/m\xC3\xBCsic/x"] = odd;
    return records;
}

TEST(ScanCacheFile, RecordsComeBackAsWritten)
{
    const ScanRecords records = SomeRecords();
    const std::string bytes = SerialiseScanCache(records);
    ScanRecords back;
    ASSERT_EQ(ParseScanCache(bytes, back), ScanFileFault::None);
    EXPECT_EQ(back, records);
    // The same records give the same bytes, however they were gathered.
    ScanRecords reversed;
    for (auto it = back.begin(); it != back.end(); ++it)
        reversed.emplace(it->first, it->second);
    EXPECT_EQ(SerialiseScanCache(reversed), bytes);
    // An empty cache is a valid one.
    ASSERT_EQ(ParseScanCache(SerialiseScanCache({}), back), ScanFileFault::None);
    EXPECT_TRUE(back.empty());
}

TEST(ScanCacheFile, EveryChangedByteAndEveryCutIsRefused)
{
    const std::string bytes = SerialiseScanCache(SomeRecords());
    ScanRecords back;
    for (std::size_t at = 0; at < bytes.size(); ++at)
    {
        for (const unsigned char flip : {0x01, 0x80, 0xFF})
        {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            EXPECT_NE(ParseScanCache(damaged, back), ScanFileFault::None)
                << "byte " << at << " ^ " << int(flip);
            EXPECT_TRUE(back.empty());
        }
    }
    for (std::size_t length = 0; length < bytes.size(); ++length)
    {
        const ScanFileFault fault = ParseScanCache(bytes.substr(0, length), back);
        EXPECT_TRUE(fault == ScanFileFault::Truncated || fault == ScanFileFault::Body)
            << "cut at " << length << ": " << ScanFileFaultText(fault);
        EXPECT_TRUE(back.empty());
    }
    EXPECT_EQ(ParseScanCache(bytes + "x", back), ScanFileFault::Body);
}

TEST(ScanCacheFile, ForeignAndOtherVersionsAreNamed)
{
    std::string bytes = SerialiseScanCache(SomeRecords());
    ScanRecords back;
    struct Case
    {
        std::string text;
        ScanFileFault fault;
    };
    std::string version = bytes;
    version[8] = 2;
    // Written when identification gave other lists: the revision differs.
    std::string revision = bytes;
    const std::size_t at = revision.find(" identification ");
    ASSERT_NE(at, std::string::npos);
    revision[at + 16] = static_cast<char>(revision[at + 16] + 1);
    const Case cases[] = {
        {"", ScanFileFault::Truncated},
        {"PK\x03\x04 a zip archive, not ours", ScanFileFault::Foreign},
        {"[Options]\r\nGlobalOpts=C0283\r\n", ScanFileFault::Foreign},
        {version, ScanFileFault::Version},
        {revision, ScanFileFault::Program},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseScanCache(c.text, back), c.fault) << c.text;
}

// A body whose checksum holds but whose records break the rules is refused too: the checksum
// protects against damage, the reader against a writer that went wrong.
TEST(ScanCacheFile, RecordsThatBreakTheRulesAreNotWritten)
{
    ScanRecords records = SomeRecords();
    ScanRecords bad = records;
    bad["relative/path"] = records.begin()->second;
    ScanRecord noEnding = records.begin()->second;
    noEnding.lists[0].members.pop_back();
    bad["/no/ending"] = noEnding;
    ScanRecord zeroInside = records.begin()->second;
    zeroInside.lists[0].members.insert(zeroInside.lists[0].members.begin(), Ending());
    bad["/zero/inside"] = zeroInside;
    ScanRecords back;
    ASSERT_EQ(ParseScanCache(SerialiseScanCache(bad), back), ScanFileFault::None);
    EXPECT_EQ(back, records);
}

TEST(ScanCacheLookup, AListAnswersItsOwnReadingAndWithMd5TheSameWithout)
{
    const ScanReading md5 = {0, 1, 3, true, true};
    struct Case
    {
        ScanReading wanted;
        bool answered;
    };
    const Case cases[] = {
        {{0, 1, 3, true, true}, true},    {{0, 1, 3, true, false}, true},
        {{0, 1, 3, false, false}, false}, // directories instead of contents
        {{0, 0, 3, true, false}, false},  // another compatibility setting
        {{0, 1, 0, true, false}, false},  // another normalisation
        {{1, 1, 3, true, false}, false},  // another content format
    };
    for (const Case& c : cases)
        EXPECT_EQ(md5.Answers(c.wanted), c.answered);
    const ScanReading plain = {0, 1, 3, true, false};
    EXPECT_FALSE(plain.Answers(md5));
}

TEST(ScanCacheLookup, WalkScopeCoversWhatTheWalkPasses)
{
    const ScanWalkScope flat{"/c/in/", false, nullptr};
    const ScanWalkScope deep{"/c/in/", true, "*.zip"};
    struct Case
    {
        const char* path;
        bool flat;
        bool deep;
    };
    const Case cases[] = {
        {"/c/in/a.bin", true, false},     {"/c/in/a.ZIP", true, true},
        {"/c/in/sub/a.zip", false, true}, {"/c/input/a.zip", false, false},
        {"/c/a.zip", false, false},       {"/c/in/", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(flat.Covers(c.path), c.flat) << c.path;
        EXPECT_EQ(deep.Covers(c.path), c.deep) << c.path;
    }
}

TEST(ScanCacheLookup, AFileChangedInTheLastTicksIsNotRecorded)
{
    FileStamp stamp;
    stamp.modifiedNs = 10'000'000'000;
    EXPECT_TRUE(ScanStampSettled(stamp, stamp.modifiedNs + kScanSettleNs));
    EXPECT_FALSE(ScanStampSettled(stamp, stamp.modifiedNs + kScanSettleNs - 1));
    EXPECT_FALSE(ScanStampSettled(stamp, stamp.modifiedNs - 1)); // a time in the future
}

} // namespace

namespace
{

// The fuzz target's seeds are valid caches of this format and revision, so that the fuzzer
// starts past the header checks.
TEST(ScanCacheFile, TheFuzzSeedsAreValidCaches)
{
    const std::filesystem::path seeds =
        std::filesystem::path(KARVO_SOURCE_DIR) / "tools/fuzz/seeds/scan_cache";
    int valid = 0;
    for (const auto& item : std::filesystem::directory_iterator(seeds))
    {
        std::ifstream in(item.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        ScanRecords records;
        EXPECT_EQ(ParseScanCache(bytes, records), ScanFileFault::None) << item.path();
        EXPECT_EQ(SerialiseScanCache(records), bytes) << item.path();
        ++valid;
    }
    EXPECT_EQ(valid, 3);
}

} // namespace
