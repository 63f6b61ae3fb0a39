/*
 * Loads small databases into memory and checks which entry krv_FindEntry returns for a list of
 * file records, in every match mode, with the match index and with the plain scan. Most tests go
 * through Find, which compares the two ways. The final test sets both against ReferenceFind, a
 * separate statement of the rules, on random databases. Entries, files, settings and the index
 * switch are global, and some searches write presence marks or part numbers into the entries, so
 * the order of loading, setting options and searching matters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/matching.h"
#include "core/string_pool.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/memory_db.h"
#include "ui/settings.h"

namespace
{
class Matching : public ::testing::Test
{
protected:
    void SetUp() override { ResetDatabaseState(); }
    void TearDown() override
    {
        // Done here and not at the end of a test, so that the switch is also turned back on when a
        // failed ASSERT leaves a test early.
        SetMatchIndexEnabled(true);
        ResetDatabaseState();
    }

    // A terminator has no name worth reading, so it becomes "<end>" and a failed search can be
    // compared as text like any other result.
    static std::string Name(const DbEntry& e)
    {
        return IsTerminator(e) ? "<end>" : Pool().Text(e.iName);
    }

    // Runs every search twice, with the index and with the plain scan, and checks that both
    // give the same entry.
    static std::string Find(int start, const std::vector<DbFile>& list, int mode)
    {
        SetMatchIndexEnabled(false);
        const std::string scanned = Name(krv_FindEntry(start, list.data(), mode));
        // The index stays enabled on return. Both runs use the same loaded entries, so what the
        // first one writes is still there for the second. The comparison is by name, which works
        // because the entries of a test database have different names.
        SetMatchIndexEnabled(true);
        const std::string indexed = Name(krv_FindEntry(start, list.data(), mode));
        EXPECT_EQ(scanned, indexed);
        return indexed;
    }

    static DbEntry& Entry(size_t i) { return krv_GetEntry(i); }
};

// CRC and size differ between all five, so a match between two files in these tests means that the
// same constant was used twice.
const DbFile s_a = MakeFile(0xA1, 100);
const DbFile s_b = MakeFile(0xB2, 200);
const DbFile s_c = MakeFile(0xC3, 300);
const DbFile s_d = MakeFile(0xD4, 400);
const DbFile s_x = MakeFile(0xEE, 500);
} // namespace

TEST_F(Matching, SingleFileModeComparesOnlyFirstFiles)
{
    LoadMemoryDb({{"Two", {s_a, s_b}}, {"One", {s_c}}});
    struct Case
    {
        DbFile record;
        const char* expected;
    };
    const Case cases[] = {
        {s_a, "Two"},
        {s_b, "<end>"}, // second file of "Two"
        {s_c, "One"},
        {MakeFile(0xA1, 101), "<end>"}, // CRC right, size wrong
        {MakeFile(0xA2, 100), "<end>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(-1, IdList({c.record}), kMatchSingle), c.expected)
            << std::hex << c.record.crc;
}

TEST_F(Matching, FirstInDatabaseOrderThenSearchAgainAfterIt)
{
    // The start position itself is excluded. From -1 the search begins at entry 0 and finds
    // "First" at 1; from 1 it goes on to "Second" at 3; from 3 nothing is left. 40 lies far past
    // the four entries and must also end in a terminator. The file comes first in both entries, so
    // that single-file mode can find them too.
    LoadMemoryDb({{"Other", {s_c}}, {"First", {s_a}}, {"Middle", {s_b}}, {"Second", {s_a, s_d}}},
                 kMatchMultiFile);
    for (int mode : {kMatchSingle, kMatchMultiFile, kMatchPartial})
    {
        SCOPED_TRACE(mode);
        const std::vector<DbFile> list = IdList({s_a});
        EXPECT_EQ(Find(-1, list, mode), "First");
        EXPECT_EQ(Find(1, list, mode), "Second");
        EXPECT_EQ(Find(3, list, mode), "<end>");
        EXPECT_EQ(Find(40, list, mode), "<end>");
    }
}

TEST_F(Matching, SingleFileModeArchiveRecordsPresenceAndGivesTerminator)
{
    LoadMemoryDb({{"A", {s_a}}, {"B", {s_b, s_x}}, {"C", {s_c}}, {"A2", {s_a}}});
    const std::vector<DbFile> archive = IdList({s_a, s_b, s_c, s_d});
    // The second round runs on entries that are already marked. The counts must stay at 1, because
    // nHave goes up only when the file's bHave was still 0.
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_TRUE(IsTerminator(krv_FindEntry(-1, archive.data(), kMatchSingle)));
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(Entry(i).nHave, 1u) << "entry " << i << " round " << round;
            EXPECT_EQ(Entry(i).pFiles[0].bHave, 1);
        }
        EXPECT_EQ(Entry(1).pFiles[1].bHave, 0);
        // Only the first entry with the file is marked, also when it was marked already.
        EXPECT_EQ(Entry(3).nHave, 0u);
        EXPECT_EQ(Entry(3).pFiles[0].bHave, 0);
    }
}

TEST_F(Matching, SingleFileModeArchiveSearchesFirstRecordAfterStartOthersFromTheTop)
{
    for (bool indexed : {false, true})
    {
        // Find is no use here, as the result is a terminator either way and the second run would
        // start from marked entries. Loading again in each pass gives clean marks.
        SetMatchIndexEnabled(indexed);
        LoadMemoryDb({{"B", {s_b}}, {"A", {s_a}}, {"B2", {s_b}}, {"A2", {s_a}}});
        const std::vector<DbFile> archive = IdList({s_a, s_b});
        EXPECT_TRUE(IsTerminator(krv_FindEntry(0, archive.data(), kMatchSingle)));
        // The record for A starts at entry 1 and marks it. The record for B starts at entry 0 and
        // marks that one; had it also begun after position 0, entry 2 would be marked instead.
        const uint32_t expected[] = {1, 1, 0, 0}; // A after position 0, B from the top
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(Entry(i).nHave, expected[i]) << "entry " << i << " indexed " << indexed;
    }
}

TEST_F(Matching, SetModesNeedEveryRecordInOneEntry)
{
    // "Pair" stands before "Four" on purpose: a search for s_a alone stops at "Pair", while s_a
    // with s_c has to pass it. s_x and s_b are both in the database but share no entry, so
    // together they find nothing.
    LoadMemoryDb({{"Pair", {s_a, s_x}}, {"Four", {s_a, s_b, s_c, s_d}}, {"Dup", {s_c}}},
                 kMatchMultiFile);
    struct Case
    {
        std::vector<DbFile> records;
        int mode;
        const char* expected;
    };
    const Case cases[] = {
        {{s_a, s_c}, kMatchMultiFile, "Four"}, // files 1 and 3 of four
        {{s_c, s_a}, kMatchMultiFile, "Four"}, // order does not matter
        {{s_c, s_c}, kMatchMultiFile, "Four"}, // two records, one file
        {{s_a}, kMatchMultiFile, "Pair"},
        {{s_x, s_a}, kMatchMultiFile, "Pair"},
        {{s_x, s_b}, kMatchMultiFile, "<end>"},
        {{s_a, s_b, s_c, s_d, s_x}, kMatchMultiFile, "<end>"},
        {{s_a, s_c}, kMatchPartial, "Four"}, // several records in mode 2: as mode 1
        {{s_a, s_c}, 7, "Four"},             // unknown modes: as mode 1
        {{s_a, s_c}, -3, "Four"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Find(-1, IdList(c.records), c.mode), c.expected)
            << c.records.size() << " records, mode " << c.mode;
}

TEST_F(Matching, PartialModeSetsPartNumberAndCount)
{
    // wPart holds the number of files in the high byte and the position of the matching file,
    // counted from 1, in the low byte. s_c is third of four in "Four", giving 0x0403, and second
    // of two in "Again", giving 0x0202.
    LoadMemoryDb({{"Four", {s_a, s_b, s_c, s_d}}, {"Again", {s_x, s_c}}}, kMatchPartial);
    const std::vector<DbFile> list = IdList({s_c});
    DbEntry& four = krv_FindEntry(-1, list.data(), kMatchPartial);
    EXPECT_EQ(Name(four), "Four");
    EXPECT_EQ(four.wPart, 0x0403);
    EXPECT_EQ(four.cSide, 0);
    // The nIndex of one result is the start of the next search. The first result is a reference
    // into the loaded entries, so it can still be read after this call.
    DbEntry& again = krv_FindEntry(four.nIndex, list.data(), kMatchPartial);
    EXPECT_EQ(Name(again), "Again");
    EXPECT_EQ(again.wPart, 0x0202);
    EXPECT_EQ(four.nHave, 0u); // the search records no presence
    EXPECT_EQ(four.pFiles[2].bHave, 0);
}

TEST_F(Matching, Md5ReplacesCrcAndSizeWhenTrusted)
{
    // The first two files share CRC and size and differ in digest; the third keeps the digest of
    // the first but has another CRC and size. Each rule therefore accepts exactly one of the two
    // variants.
    const DbFile stored = MakeFile(0x1234, 64);
    const DbFile otherDigest = MakeFile(0x1234, 64, nullptr, 9);
    DbFile sameDigestOtherCrc = stored;
    sameDigestOtherCrc.crc = 0x9999;
    sameDigestOtherCrc.size = 1;
    struct Case
    {
        bool hasMd5;
        uint32_t opts;
        DbFile record;
        bool matches;
    };
    const Case cases[] = {
        {true, OPT_MD5, stored, true},
        {true, OPT_MD5, otherDigest, false},
        {true, OPT_MD5, sameDigestOtherCrc, true},
        {true, 0, otherDigest, true}, // without OPT_MD5: CRC and size
        {true, 0, sameDigestOtherCrc, false},
        {false, OPT_MD5, otherDigest, true}, // database without MD5
    };
    for (const Case& c : cases)
    {
        LoadMemoryDb({{"Game", {stored}}}, kMatchSingle, c.hasMd5);
        // Set after the load, so the search has to follow the option without the database being
        // loaded again.
        Settings().dwGlobalOpts = c.opts;
        for (int mode : {kMatchSingle, kMatchMultiFile, kMatchPartial})
            EXPECT_EQ(Find(-1, IdList({c.record}), mode) == "Game", c.matches)
                << c.hasMd5 << " " << c.opts << " mode " << mode;
    }
}

TEST_F(Matching, RangeLengthLetsNormalisedFilesMatch)
{
    // The record's size is the whole member, its range the content without a 64-byte header.
    DbFile headered = MakeFile(0x5555, 1088);
    headered.nRange = 1024;
    struct Case
    {
        uint32_t databaseSize;
        bool matches;
    };
    // The database size may equal the record's range, 1024, or its whole size, 1088. 64 is only
    // the difference between them and must not match.
    const Case cases[] = {{1024, true}, {1088, true}, {1000, false}, {64, false}};
    for (const Case& c : cases)
    {
        LoadMemoryDb({{"Other", {s_b}}, {"Game", {MakeFile(0x5555, c.databaseSize)}}});
        for (int mode : {kMatchSingle, kMatchMultiFile, kMatchPartial})
            EXPECT_EQ(Find(-1, IdList({headered}), mode) == "Game", c.matches)
                << c.databaseSize << " mode " << mode;
    }
    // The range never stands in for the record's size the other way round.
    LoadMemoryDb({{"Game", {MakeFile(0x5555, 1088)}}});
    DbFile plain = MakeFile(0x5555, 1024);
    EXPECT_EQ(Find(-1, IdList({plain}), kMatchSingle), "<end>");
}

TEST_F(Matching, ZeroCrcEndsTheList)
{
    // With s_a, zero, s_x only s_a counts, so "OnlyA" is found; if s_x were read as well, no entry
    // would fit. A zero CRC in first place leaves an empty list. These lists end in an explicit
    // DbFile{} because they do not go through IdList.
    LoadMemoryDb({{"OnlyA", {s_a}}, {"Both", {s_a, s_b}}}, kMatchMultiFile);
    DbFile zero = MakeFile(0, 50);
    EXPECT_EQ(Find(-1, {s_a, zero, s_x, DbFile{}}, kMatchMultiFile), "OnlyA");
    EXPECT_EQ(Find(-1, {zero, s_a, DbFile{}}, kMatchMultiFile), "<end>");
    EXPECT_EQ(Find(-1, {s_b, s_a, zero, s_x, DbFile{}}, kMatchMultiFile), "Both");
}

TEST_F(Matching, EntryWithoutFilesNeverMatches)
{
    // "Empty" has no files; its pFiles points at the files of "Full".
    LoadMemoryDb({{"Empty", {}}, {"Full", {s_a, s_b}}}, kMatchMultiFile);
    // Makes sure the trap is really set: pFiles of the empty entry leads to s_a, so code that
    // reads pFiles[0] without looking at nFiles would report "Empty".
    ASSERT_EQ(Entry(0).pFiles, Entry(1).pFiles);
    for (int mode : {kMatchSingle, kMatchMultiFile, kMatchPartial})
        EXPECT_EQ(Find(-1, IdList({s_a}), mode), "Full") << mode;
    EXPECT_EQ(Find(-1, IdList({s_a, s_b}), kMatchMultiFile), "Full");
}

TEST_F(Matching, NothingLoadedGivesATerminatorAndLeavesTheArrayAsItIs)
{
    // Without any entry in the array the search must still return a reference to a terminator, and
    // it may not add one to the array to do so.
    EntryArray().Clear();
    const std::vector<DbFile> list = IdList({s_a});
    EXPECT_TRUE(IsTerminator(krv_FindEntry(-1, list.data(), kMatchSingle)));
    EXPECT_EQ(EntryArray().Size(), 0u);
    LoadMemoryDb({{"A", {s_a}}});
    // A list without records and a null list both count as nothing to search for, even with a
    // database loaded.
    EXPECT_TRUE(IsTerminator(krv_FindEntry(-1, IdList({}).data(), kMatchSingle)));
    EXPECT_TRUE(IsTerminator(krv_FindEntry(-1, nullptr, kMatchSingle)));
}

TEST_F(Matching, IndexFollowsReloadsOfTheSameShape)
{
    // Two databases with the same number of entries and files land in the same blocks.
    LoadMemoryDb({{"Old", {s_a}}, {"Old2", {s_b}}});
    // Searching once gives an index for the first database the chance to exist before the second
    // load replaces it.
    EXPECT_EQ(Find(-1, IdList({s_a}), kMatchSingle), "Old");
    LoadMemoryDb({{"New", {s_c}}, {"New2", {s_a}}});
    // Called directly, because Find switches the index off and on first, which could hide an index
    // left over from the old database. s_a has moved from entry 0 to entry 1, so old positions
    // would lead to "New".
    EXPECT_EQ(Name(krv_FindEntry(-1, IdList({s_a}).data(), kMatchSingle)), "New2");
    EXPECT_EQ(Name(krv_FindEntry(-1, IdList({s_c}).data(), kMatchSingle)), "New");
}

TEST_F(Matching, ResetHaveClearsPresenceAndPartsOfPartialDatabases)
{
    for (int multi : {kMatchMultiFile, kMatchPartial})
    {
        LoadMemoryDb({{"Set", {s_a, s_b}}, {"Single", {s_c}}}, multi);
        Entry(0).nHave = 2;
        Entry(0).wPart = 0x0201;
        Entry(1).nHave = 1;
        for (DbFile& f : FileArray())
            f.bHave = 1;
        krv_ResetHave();
        EXPECT_EQ(Entry(0).nHave, 0u);
        EXPECT_EQ(Entry(1).nHave, 0u);
        // In a partial database wPart is the result of a search and is cleared with the marks. In
        // a multi-file database it must keep its value.
        EXPECT_EQ(Entry(0).wPart, multi == kMatchPartial ? 0 : 0x0201);
        for (const DbFile& f : FileArray())
            EXPECT_EQ(f.bHave, 0);
    }
}

// The rules written out once more as a plain scan, independent of the code under test.
namespace
{
// The order of the arguments matters: d is the database file, r the record, and only the record's
// range is consulted. With MD5 neither CRC nor size is looked at. A range of 0 means there is
// none; without that test a database file of size 0 would match on CRC alone.
bool Same(const DbFile& d, const DbFile& r, bool md5)
{
    if (md5)
        return std::memcmp(d.md5, r.md5, 16) == 0;
    return d.crc == r.crc && (d.size == r.size || (r.nRange != 0 && d.size == r.nRange));
}

// Holds the fields that a search may write, so that several searches can start from the same state
// and their effects can be compared.
struct Presence
{
    std::vector<uint32_t> nHave;
    std::vector<uint16_t> wPart;
    std::vector<uint8_t> bHave;

    static Presence Take()
    {
        Presence p;
        for (size_t i = 0; i < EntryCount(); ++i)
        {
            p.nHave.push_back(krv_GetEntry(i).nHave);
            p.wPart.push_back(krv_GetEntry(i).wPart);
        }
        for (const DbFile& f : FileArray())
            p.bHave.push_back(f.bHave);
        return p;
    }
    // The database must be the one Take saw: the loops use the current entry count to index the
    // saved vectors, and the saved file count to index the current files.
    void Put() const
    {
        for (size_t i = 0; i < EntryCount(); ++i)
        {
            krv_GetEntry(i).nHave = nHave[i];
            krv_GetEntry(i).wPart = wPart[i];
        }
        for (size_t i = 0; i < bHave.size(); ++i)
            FileArray()[i].bHave = bHave[i];
    }
    bool operator==(const Presence&) const = default;
};

// Gives the position of the entry found, or -1 where the code under test gives a terminator. The
// list must not be null and must end with a zero CRC. Like the real search it writes marks for
// archives in mode 0 and wPart for single records in mode 2.
int ReferenceFind(int start, const DbFile* list, int mode, bool md5)
{
    size_t n = 0;
    while (list[n].crc != 0)
        ++n;
    const int count = static_cast<int>(EntryCount());
    // This comes before the archive case too: with four entries and start 3 nothing is marked,
    // although records after the first would be searched from the top.
    if (n == 0 || start + 1 >= count)
        return -1;
    auto firstFileEntry = [&](int from, const DbFile& r)
    {
        for (int i = from; i < count; ++i)
        {
            const DbEntry& e = krv_GetEntry(static_cast<size_t>(i));
            if (e.nFiles > 0 && Same(e.pFiles[0], r, md5))
                return i;
        }
        return -1;
    };
    if (mode == 0 && n == 1)
        return firstFileEntry(start + 1, list[0]);
    if (mode == 0)
    {
        for (size_t r = 0; r < n; ++r)
        {
            const int i = firstFileEntry(r == 0 ? start + 1 : 0, list[r]);
            // Testing bHave first makes nHave count files and not records, so a record repeated in
            // the list adds nothing.
            if (i >= 0 && krv_GetEntry(static_cast<size_t>(i)).pFiles[0].bHave == 0)
            {
                krv_GetEntry(static_cast<size_t>(i)).pFiles[0].bHave = 1;
                krv_GetEntry(static_cast<size_t>(i)).nHave++;
            }
        }
        return -1;
    }
    for (int i = start + 1; i < count; ++i)
    {
        DbEntry& e = krv_GetEntry(static_cast<size_t>(i));
        if (mode == 2 && n == 1)
        {
            for (uint32_t f = 0; f < e.nFiles; ++f)
                if (Same(e.pFiles[f], list[0], md5))
                {
                    // The third file of four gives 3 | 0x0400 = 0x0403. If the entry holds the
                    // file twice, the lower position is reported.
                    e.wPart = static_cast<uint16_t>((f + 1) | (e.nFiles << 8));
                    return i;
                }
            continue;
        }
        bool all = e.nFiles > 0;
        // Every record starts again at file 0 and files are not used up, so two equal records can
        // be met by one file. Files of the entry that no record asks for do not matter.
        for (size_t r = 0; r < n && all; ++r)
        {
            bool found = false;
            for (uint32_t f = 0; f < e.nFiles && !found; ++f)
                found = Same(e.pFiles[f], list[r], md5);
            all = found;
        }
        if (all)
            return i;
    }
    return -1;
}
} // namespace

TEST_F(Matching, IndexGivesWhatTheScanGivesOnRandomDatabases)
{
    // The fixed seed lets the round and query numbers of a failure lead back to the same case when
    // the same build runs again.
    std::mt19937 rng(20240611);
    // Gives 0 to n - 1; n must not be 0.
    auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    for (int round = 0; round < 60; ++round)
    {
        // Few distinct CRCs and sizes, so that files repeat within and across entries.
        const uint32_t crcs = 3 + pick(12);
        const uint32_t sizes = 1 + pick(3);
        auto randomFile = [&]()
        {
            // CRCs start at 1 because 0 would end a list. The digest varies separately, so files
            // with equal CRC and size can still differ under MD5.
            DbFile f = MakeFile(1 + pick(crcs), 16 * (1 + pick(sizes)), nullptr,
                                static_cast<uint8_t>(pick(2)));
            return f;
        };
        std::vector<MemoryEntry> entries;
        const uint32_t entryCount = 1 + pick(40);
        std::vector<DbFile> pool;
        for (uint32_t e = 0; e < entryCount; ++e)
        {
            MemoryEntry m{"E" + std::to_string(e), {}};
            // 0 to 5 files, so entries without files occur as well.
            const uint32_t files = pick(6);
            for (uint32_t f = 0; f < files; ++f)
            {
                m.files.push_back(randomFile());
                pool.push_back(m.files.back());
            }
            entries.push_back(m);
        }
        const bool hasMd5 = pick(3) == 0;
        const int multi = static_cast<int>(pick(3));
        LoadMemoryDb(entries, multi, hasMd5);
        Settings().dwGlobalOpts = pick(2) ? OPT_MD5 : 0;
        // Asked after both the load and the option are in place. ReferenceFind takes this choice
        // from the code under test and restates only the comparison.
        const bool md5 = MatchByMd5();

        for (int q = 0; q < 40; ++q)
        {
            std::vector<DbFile> records;
            const uint32_t n = pick(5);
            for (uint32_t r = 0; r < n; ++r)
            {
                // About three records in four are copied from the database, as purely random ones
                // would seldom meet in one entry. The empty check comes first because pick must
                // not get 0.
                DbFile f = pool.empty() || pick(4) == 0
                               ? randomFile()
                               : pool[pick(static_cast<uint32_t>(pool.size()))];
                if (pick(4) == 0)
                {
                    // A normalised record: the whole member is bigger than its range.
                    f.nRange = f.size;
                    // The range was copied before this, so it keeps the size the database knows: a
                    // file of 32 becomes 48 or 64 with a range of 32.
                    f.size += 16 * (1 + pick(2));
                }
                if (pick(25) == 0)
                    f.crc = 0;
                // No matching rule reads bAttr, so a random value must not change any result.
                f.bAttr = static_cast<uint8_t>(pick(256));
                records.push_back(f);
            }
            const std::vector<DbFile> list = IdList(records);
            const int mode = static_cast<int>(pick(4)); // 3: an unknown mode
            // Runs from -1 up to entryCount, one past the last entry.
            const int start = static_cast<int>(pick(entryCount + 2)) - 1;

            // Follow the whole "search again after the entry found" chain in each way.
            const Presence before = Presence::Take();
            std::vector<int> expected;
            std::vector<int> scanned;
            std::vector<int> indexed;
            Presence afterExpected, afterScanned, afterIndexed;
            for (int way = 0; way < 3; ++way)
            {
                // Way 0 is the reference, 1 the scan, 2 the index. Without this each way would
                // start from the marks of the one before.
                before.Put();
                SetMatchIndexEnabled(way != 1);
                std::vector<int>& chain = way == 0 ? expected : way == 1 ? scanned : indexed;
                int at = start;
                // A chain has at most one step per entry and a final -1, which is just what this
                // limit allows. A search that fails to move forward then shows up as a wrong chain
                // and not as an endless loop.
                for (int guard = 0; guard <= static_cast<int>(entryCount); ++guard)
                {
                    const int found = way == 0 ? ReferenceFind(at, list.data(), mode, md5)
                                               : krv_FindEntry(at, list.data(), mode).nIndex;
                    chain.push_back(found);
                    if (found < 0)
                        break;
                    at = found;
                }
                (way == 0   ? afterExpected
                 : way == 1 ? afterScanned
                            : afterIndexed) = Presence::Take();
            }
            ASSERT_EQ(expected, scanned) << "round " << round << " query " << q;
            ASSERT_EQ(expected, indexed) << "round " << round << " query " << q;
            ASSERT_TRUE(afterExpected == afterScanned) << "round " << round << " query " << q;
            ASSERT_TRUE(afterExpected == afterIndexed) << "round " << round << " query " << q;
        }
    }
}
