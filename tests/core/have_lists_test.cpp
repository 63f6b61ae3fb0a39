/*
 * Checks the code that saves which files of a loaded database are present and reads that back.
 * Writing turns the presence marks into three files under Reports/ (a checksum cache, a have list
 * and a miss list), and reading sets the marks again from the cache. The tests load a small
 * in-memory database, set the marks by hand, run one direction or both, and compare file bytes,
 * counts, log and messages. Entries and settings are global, so the fixture resets the database
 * before and after each test. Later tests cover failures: a name that cannot be created, a file
 * size limit, and child processes killed during a write.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "core/database.h"
#include "core/have_lists.h"
#include "core/loader.h"
#include "core/matching.h"
#include "core/string_pool.h"
#include "platform/temp_file.h"
#include "tests/support/child_process.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/memory_db.h"
#include "tests/support/outlet_recorder.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace
{
// The home folder is the test's own temporary folder, so Reports/ and karvo.log land there and
// expected messages can be built from m_dir.Path().
class HaveLists : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_dir.Path());
        // The system key names the report files: this one gives "Atari Lynx.db", "Atari
        // Lynx_have.txt" and "Atari Lynx_miss.txt".
        SetText(Settings().szSystemKey, "Atari Lynx");
        Settings().iWarningLevel = 5;
    }
    void TearDown() override
    {
        // TearDown runs even after a failed ASSERT, so the next test starts with the switch back
        // on.
        AllowAnonymousTemporaries(true);
        ResetDatabaseState();
    }

    std::string Report(const std::string& name) const { return m_dir.Read("Reports/" + name); }
    std::string Log() const { return m_dir.Read("karvo.log"); }

    // Gives the database's own record, not a copy, so tests set presence through it. Fetch it
    // again after a load.
    static DbEntry& Entry(size_t i) { return krv_GetEntry(i); }

    // Marks files of entry i as present (by position) and sets nHave to match.
    static void Have(size_t i, std::vector<uint32_t> files)
    {
        DbEntry& e = Entry(i);
        for (uint32_t f : files)
            e.pFiles[f].bHave = 1;
        // The count is replaced, not added to: a second call for the same entry keeps the earlier
        // bHave marks but counts only the new list. A position given twice would be counted twice.
        e.nHave = static_cast<uint32_t>(files.size());
    }

    // Gives a CRC32 as the cache stores it, lowest byte first: 0x1234abcd becomes CD AB 34 12.
    static std::string Crc(uint32_t v)
    {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8),
                           static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
    }

    // Presence of every entry as "nHave" numbers.
    static std::vector<uint32_t> HaveCounts()
    {
        // Tests compare the whole vector, so an entry marked by mistake fails them as surely as
        // one left out.
        std::vector<uint32_t> counts;
        for (size_t i = 0; i < EntryCount(); ++i)
            counts.push_back(Entry(i).nHave);
        return counts;
    }

    TempCurrentDir m_dir;
    // GoogleTest builds a new fixture for each test, so a check on the number of messages counts
    // this test's alone.
    OutletRecorder m_outlets;
};

// A: two files, B: three files, C: hidden, D: bad dump, E: country shown in standard names.
std::vector<MemoryEntry> FiveEntries()
{
    // The files add up to 2 + 3 + 1 + 1 + 1 = 8, the total in the "of 8 files" lines. Their
    // checksums all differ, so one cache record marks one file here.
    return {
        {"A", {MakeFile(0x11111111, 10, "a1.bin"), MakeFile(0x22222222, 20, "a2.bin")}},
        {"B",
         {MakeFile(0x33, 30, "b1.bin"), MakeFile(0x44, 40, "b2.bin"),
          MakeFile(0x55, 50, "b3.bin")}},
        {"C", {MakeFile(0x66, 60, "c.bin")}, "", "", 0x100},
        {"D", {MakeFile(0x77, 70, "d.bin")}, "", "", 0, 1},
        {"E", {MakeFile(0x88, 80, "e.bin")}, "US", "en"},
    };
}
} // namespace

TEST_F(HaveLists, CompleteAndPartialEntriesGoToTheirLists)
{
    LoadMemoryDb(FiveEntries());
    Have(0, {0, 1});
    // A has 2 of 2 files and is complete, B has 1 of 3 and is partial. That makes 2 + 1 = 3 found
    // and 8 - 3 = 5 missing.
    Have(1, {1});
    ASSERT_EQ(krv_WriteLists(), 1);
    // The cache holds every present file, the found part of partial B too.
    EXPECT_EQ(Report("Atari Lynx.db"),
              std::string("CRC\0", 4) + Crc(0x11111111) + Crc(0x22222222) + Crc(0x44));
    // Only complete entries are named here, so B is absent although its b2.bin is among the 3
    // found.
    EXPECT_EQ(Report("Atari Lynx_have.txt"),
              "KARVO report for Atari Lynx\r\nFound 3 of 8 files\r\n\r\nA\r\n");
    // Hidden C and bad dump D are counted but not listed.
    EXPECT_EQ(Report("Atari Lynx_miss.txt"),
              "KARVO report for Atari Lynx\r\nMissing 5 of 8 files\r\n\r\n"
              "B [Partial]\r\n\tb1.bin\r\n\tb3.bin\r\nE (US)\r\n");
    EXPECT_NE(Log().find("Writing .db file\r\n"), std::string::npos);
    EXPECT_NE(Log().find("Reports: " + m_dir.Path() + "Reports/\r\n"), std::string::npos);
    // No temporary file stays behind.
    size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(m_dir.Path() + "Reports"))
        files += item.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u);
}

TEST_F(HaveLists, NamesAreStandardNamesWhateverTheNamingOption)
{
    LoadMemoryDb(FiveEntries());
    Have(4, {0});
    for (uint32_t option : {OPT_NAME_GAME, OPT_NAME_CUSTOM})
    {
        // With this format applied, the line could not read "E (US)", so a writer that followed
        // the naming option would be noticed.
        SetText(Settings().szNameFmt, "%n!");
        Settings().dwGlobalOpts = option | OPT_RECURSIVE;
        ASSERT_EQ(krv_WriteLists(), 1);
        EXPECT_EQ(Report("Atari Lynx_have.txt"),
                  "KARVO report for Atari Lynx\r\nFound 1 of 8 files\r\n\r\nE (US)\r\n");
        // The caller's options must survive the write, whatever naming the writer uses meanwhile.
        EXPECT_EQ(Settings().dwGlobalOpts, option | OPT_RECURSIVE);
    }
}

TEST_F(HaveLists, NothingPresentWritesNothingAndKeepsOlderFiles)
{
    m_dir.Write("Reports/Atari Lynx.db", "old cache");
    LoadMemoryDb(FiveEntries());
    // With nothing present the write returns 0 and leaves the earlier cache alone. The "All Dats"
    // form, tested further down, does write a database that has nothing present.
    EXPECT_EQ(krv_WriteLists(), 0);
    EXPECT_EQ(Report("Atari Lynx.db"), "old cache");
    EXPECT_FALSE(m_dir.Exists("Reports/Atari Lynx_have.txt"));
}

TEST_F(HaveLists, CacheReadsBackIntoTheSamePresence)
{
    struct Case
    {
        const char* name;
        bool hasMd5;
    };
    for (const Case c : {Case{"crc", false}, Case{"md5", true}})
    {
        SCOPED_TRACE(c.name);
        std::vector<MemoryEntry> entries = FiveEntries();
        // Has the checksum and size of A's first file but is not marked before the write, so only
        // the reading can give it a count.
        entries.push_back({"Shares a1", {MakeFile(0x11111111, 10)}});
        LoadMemoryDb(entries, kMatchMultiFile, c.hasMd5);
        Have(0, {0, 1});
        Have(1, {2});
        Have(4, {0});
        ASSERT_EQ(krv_WriteLists(), 1);
        // Four files are present (a1, a2, b3, e). After the 4-byte header that is 4 * 4 bytes of
        // CRC32, 20 in all, or 4 * 16 bytes of MD5, 68 in all.
        EXPECT_EQ(Report("Atari Lynx.db").size(), 4u + (c.hasMd5 ? 16u : 4u) * 4);

        // Loading again drops the marks, so the presence checked below can come only from the
        // cache.
        LoadMemoryDb(entries, kMatchMultiFile, c.hasMd5);
        ASSERT_EQ(krv_ReadHaveList(), 1);
        // The found part of partial B comes back with it; the checksum of A's first file marks
        // the other entry holding it too.
        EXPECT_EQ(HaveCounts(), (std::vector<uint32_t>{2, 1, 0, 0, 1, 1}));
        // The count of 1 does not say which file was marked; it has to be the third, as before the
        // write.
        EXPECT_EQ(Entry(1).pFiles[2].bHave, 1);
    }
}

TEST_F(HaveLists, ACacheOfManyRecordsMarksExactlyTheFilesItHolds)
{
    // 10,000 single-file entries whose CRC32s differ only in their high bits, every third one
    // present: the cache (more records than one piece of reading holds) brings back exactly those.
    for (const bool md5 : {false, true})
    {
        SCOPED_TRACE(md5 ? "md5" : "crc");
        std::vector<MemoryEntry> entries;
        // The low 16 bits are zero in every CRC: entry 0 has 0x00010000 and entry 9999 has
        // 0x27100000. The + 1 keeps the first one from being zero.
        for (uint32_t i = 0; i < 10000; ++i)
            entries.push_back({"E" + std::to_string(i), {MakeFile((i + 1) << 16, 100 + i)}});
        LoadMemoryDb(entries, kMatchMultiFile, md5);
        std::vector<uint32_t> expected(entries.size(), 0);
        // Marks entries 0, 3, ... 9999, which makes 3334 records: 13,340 bytes of CRC cache or
        // 53,348 bytes of MD5 cache, header included.
        for (size_t i = 0; i < entries.size(); i += 3)
        {
            Have(i, {0});
            expected[i] = 1;
        }
        ASSERT_EQ(krv_WriteLists(), 1);
        LoadMemoryDb(entries, kMatchMultiFile, md5);
        ASSERT_EQ(krv_ReadHaveList(), 1);
        EXPECT_EQ(HaveCounts(), expected);
    }
}

TEST_F(HaveLists, HeaderlessAndDamagedCachesAreRead)
{
    LoadMemoryDb(FiveEntries());
    struct Case
    {
        const char* what;
        std::string content;
        std::vector<uint32_t> have;
    };
    // Without a known header the content is read as CRC32 values from its first byte, so "XYZ\0"
    // becomes a value that matches nothing and the next one marks C. Bytes at the end that do not
    // fill a record are dropped: B's b1.bin has CRC 0x33 but stays unmarked.
    const Case cases[] = {
        {"headerless", Crc(0x11111111) + Crc(0x22222222) + Crc(0x88), {2, 0, 0, 0, 1}},
        {"cut record at the end",
         std::string("CRC\0", 4) + Crc(0x88) + "\x33\x00",
         {0, 0, 0, 0, 1}},
        {"header only", std::string("CRC\0", 4), {0, 0, 0, 0, 0}},
        {"shorter than a header", "CR", {0, 0, 0, 0, 0}},
        {"empty", "", {0, 0, 0, 0, 0}},
        {"other header read as values", std::string("XYZ\0", 4) + Crc(0x66), {0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases)
    {
        // All cases share one loaded database, so the marks of the case before have to go first.
        krv_ResetHave();
        m_dir.Write("Reports/Atari Lynx.db", c.content);
        // The result tells that a cache was read, not that it matched: even an empty file gives 1.
        EXPECT_EQ(krv_ReadHaveList(), 1) << c.what;
        EXPECT_EQ(HaveCounts(), c.have) << c.what;
    }
}

TEST_F(HaveLists, ReadingFailuresLeavePresenceEmpty)
{
    LoadMemoryDb(FiveEntries());
    // Missing cache.
    EXPECT_EQ(krv_ReadHaveList(), 0);
    EXPECT_NE(Log().find("DB file " + m_dir.Path() + "Reports/Atari Lynx.db not found\r\n"),
              std::string::npos);
    // A failed read must not create the folder as a side effect.
    EXPECT_FALSE(m_dir.Exists("Reports"));
    // An MD5 cache for a database without MD5.
    m_dir.Write("Reports/Atari Lynx.db", std::string("MD5\0", 4) + std::string(16, '\x11'));
    EXPECT_EQ(krv_ReadHaveList(), 0);
    // One message in all: the missing cache before this was only logged, while the MD5 mismatch is
    // shown to the user.
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0], "Err: " + m_dir.Path() +
                                         "Reports/Atari Lynx.db contains MD5 data, but the "
                                         "current datfile does not support it!");
    // "Clear Have List" skips the cache.
    m_dir.Write("Reports/Atari Lynx.db", Crc(0x88));
    // This cache would mark E if it were read, so the zero counts below show that it was skipped.
    Settings().dwGlobalOpts = OPT_CLEAR_HAVE;
    EXPECT_EQ(krv_ReadHaveList(), 0);
    EXPECT_EQ(HaveCounts(), (std::vector<uint32_t>{0, 0, 0, 0, 0}));
}

TEST_F(HaveLists, PerDatabaseFormWritesEveryDatabase)
{
    LoadMemoryDb({{"Lynx Game", {MakeFile(0x10, 1, "l.lnx")}}, {"Lynx Two", {MakeFile(0x20, 2)}}});
    // Changing the key between the two loads gives the appended entries a system of their own. The
    // Lynx entries keep theirs, which is why their files are still named after it below.
    SetText(Settings().szSystemKey, "Atari 7800");
    AppendMemoryDb({{"Seven", {MakeFile(0x30, 3, "s.a78")}}});
    Settings().dwGlobalOpts = OPT_ALL_DATS | OPT_NAME_GAME;
    Have(0, {0});
    ASSERT_EQ(krv_WriteLists(), 1);
    EXPECT_EQ(Report("Atari Lynx.db"), std::string("CRC\0", 4) + Crc(0x10));
    EXPECT_EQ(Report("Atari Lynx_have.txt"),
              "KARVO report for Atari Lynx\r\nFound 1 of 2 files\r\n\r\nLynx Game\r\n");
    EXPECT_EQ(Report("Atari Lynx_miss.txt"),
              "KARVO report for Atari Lynx\r\nMissing 1 of 2 files\r\n\r\nLynx Two\r\n");
    // A database without present files is written too.
    EXPECT_EQ(Report("Atari 7800.db"), std::string("CRC\0", 4));
    EXPECT_EQ(Report("Atari 7800_have.txt"),
              "KARVO report for Atari 7800\r\nFound 0 of 1 files\r\n\r\n");
    EXPECT_EQ(Report("Atari 7800_miss.txt"),
              "KARVO report for Atari 7800\r\nMissing 1 of 1 files\r\n\r\nSeven\r\n");
    EXPECT_EQ(Settings().dwGlobalOpts, OPT_ALL_DATS | OPT_NAME_GAME);
}

TEST_F(HaveLists, SystemKeysBecomeSafeFileNames)
{
    // Each slash becomes an underscore and the dots stay: "../Evil/.." gives ".._Evil_..", then
    // ".db" is added. With the slashes kept, the path would lead out of Reports/.
    SetText(Settings().szSystemKey, "../Evil/..");
    LoadMemoryDb({{"G", {MakeFile(0x10, 1)}}});
    Have(0, {0});
    ASSERT_EQ(krv_WriteLists(), 1);
    EXPECT_TRUE(m_dir.Exists("Reports/.._Evil_...db"));
    // The reader has to derive the same file name from the key, or it would not find the cache
    // just written.
    LoadMemoryDb({{"G", {MakeFile(0x10, 1)}}});
    EXPECT_EQ(krv_ReadHaveList(), 1);
    EXPECT_EQ(Entry(0).nHave, 1u);
}

TEST_F(HaveLists, TooManyFilesStopWithMessage81)
{
    LoadMemoryDb({{"Huge", {MakeFile(0x10, 1)}}});
    Entry(0).nHave = kListFileLimit + 1; // the counts, not the records, are checked
    EXPECT_EQ(krv_WriteLists(), 0);
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0],
              "Err: Bounds overflow writing db and have/miss files, aborting");
    // The limit is checked before anything is created, so not even the folder appears.
    EXPECT_FALSE(m_dir.Exists("Reports"));
}

TEST_F(HaveLists, FilesThatCannotBeCreatedAreLoggedAndNothingChanges)
{
    LoadMemoryDb(FiveEntries());
    Have(0, {0, 1});
    // "Reports" is a file: the folder is taken as there, the files cannot be created.
    m_dir.Write("Reports", "not a folder");
    EXPECT_EQ(krv_WriteLists(), 0);
    EXPECT_NE(Log().find("Err: Cannot open file [" + m_dir.Path() + "Reports/Atari Lynx.db]\r\n"),
              std::string::npos);
    EXPECT_EQ(m_dir.Read("Reports"), "not a folder");

    // A reports folder that cannot be created: message 10 with the folder's name.
    SetText(Settings().szHomeDir, "/proc/karvo-no-such-folder/");
    // /proc takes no new folders, not even from root, so this fails for whichever user runs the
    // tests.
    EXPECT_EQ(krv_WriteLists(), 0);
    ASSERT_FALSE(m_outlets.messages.empty());
    EXPECT_EQ(m_outlets.messages.back(), "Err: Cannot create subdir 'Reports'.");
}

TEST_F(HaveLists, AFailedWriteKeepsTheOldFiles)
{
    std::vector<MemoryEntry> many;
    // 399 missing entries at 32 to 34 bytes a line make a miss list of about 13 KB, well over the
    // limit set below. The cache (8 bytes) and the have list (one entry) stay under it.
    for (int i = 0; i < 400; ++i)
        many.push_back({"Game number " + std::to_string(i) + " with a long name",
                        {MakeFile(0x1000u + static_cast<uint32_t>(i), 5)}});
    LoadMemoryDb(many);
    Have(0, {0});
    m_dir.Write("Reports/Atari Lynx.db", "old cache");
    m_dir.Write("Reports/Atari Lynx_miss.txt", "old miss");
    // The limit applies to the log too, so it starts empty to leave room for the error line.
    m_dir.Write("karvo.log", "");

    // Files may not grow beyond 4 KiB: the miss list cannot be written whole.
    struct rlimit old
    {
    };
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the writer can handle.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered, since a process without privileges could not raise the hard
    // one again.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and handler are restored, so no
    // assertion runs, or leaves the test, with them still changed.
    const int result = krv_WriteLists();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, 0);
    EXPECT_EQ(Report("Atari Lynx.db"), "old cache");
    EXPECT_EQ(Report("Atari Lynx_miss.txt"), "old miss");
    // This list would have fitted, yet it must not appear: one failed file keeps all three from
    // being replaced.
    EXPECT_FALSE(m_dir.Exists("Reports/Atari Lynx_have.txt"));
    EXPECT_NE(
        Log().find("Err: Cannot write file [" + m_dir.Path() + "Reports/Atari Lynx_miss.txt]"),
        std::string::npos);
    size_t files = 0;
    for (const auto& item : std::filesystem::directory_iterator(m_dir.Path() + "Reports"))
        files += item.is_regular_file() ? 1 : 0;
    // The two old files alone remain, so the temporaries of the failed write are gone.
    EXPECT_EQ(files, 2u);
}

TEST_F(HaveLists, LoaderAndFreeDataUseTheInstalledOperations)
{
    InstallHaveListOperations();
    Settings().dwGlobalOpts = OPT_MAKE_LISTS;
    SetText(Settings().szSystemKey, "Test Sys");
    const std::string text =
        KdbHeader("96", {"Mnftr: Test", "Multi: 0"}) +
        RecordLine({"Game", "", "", "", "", "",  "",  "", "",         "",  "",  "",      "",
                    "",     "", "", "", "", "0", "0", "", "1234abcd", "5", "0", "g.bin", "-"}) +
        "\r\n";
    ASSERT_EQ(LoadKdbText(text), 1);
    Entry(0).nHave = 1;
    Entry(0).pFiles[0].bHave = 1;
    // With OPT_MAKE_LISTS set, freeing the data writes the lists first, while the marks still
    // exist.
    krv_FreeData(true);
    EXPECT_EQ(Report("Test Sys.db"), std::string("CRC\0", 4) + Crc(0x1234abcd));
    m_dir.Write("Karvo.ini", "");
    // LoadKdbText runs no have-list read of its own; a real load through the container does.
    WriteStoredZip(m_dir.Path() + "karvo.kdb", {{"Test Sys", text}});
    // The container holds no presence, so the marks checked below can come only from the cache
    // written when the data was freed.
    ASSERT_EQ(krv_LoadData(1, true), 1);
    EXPECT_EQ(Entry(0).nHave, 1u);
    EXPECT_EQ(Entry(0).pFiles[0].bHave, 1);
}

// Lists rewritten by a process that is killed at many moments: under each final name there is
// always one whole file, the old one or the new one, never a part of one.
TEST_F(HaveLists, AKilledWriteNeverLeavesAPartialListUnderItsName)
{
    // The number of entries makes a write last long enough for timed kills to land inside it.
    std::vector<MemoryEntry> many;
    for (uint32_t i = 0; i < 30000; ++i)
        many.push_back({"Game number " + std::to_string(i) + " with a name of some length",
                        {MakeFile(0x10000u + i, 5 + i)}});
    LoadMemoryDb(many);
    const char* const names[3] = {"Atari Lynx.db", "Atari Lynx_have.txt", "Atari Lynx_miss.txt"};
    // The old lists: the first 10 entries present; the new ones: the first 10000.
    auto mark = [](uint32_t count)
    {
        for (size_t i = 0; i < EntryCount(); ++i)
        {
            Entry(i).pFiles[0].bHave = i < count ? 1 : 0;
            Entry(i).nHave = i < count ? 1 : 0;
        }
    };
    std::vector<std::string> newer;
    // The new lists are made first and the old ones second, so the old ones are on disk when the
    // rounds begin.
    mark(10000);
    ASSERT_EQ(krv_WriteLists(), 1);
    for (const char* name : names)
        newer.push_back(Report(name));
    std::vector<std::string> older;
    mark(10);
    ASSERT_EQ(krv_WriteLists(), 1);
    for (const char* name : names)
        older.push_back(Report(name));

    for (const bool anonymous : {true, false})
    {
        SCOPED_TRACE(anonymous ? "anonymous temporaries" : "named temporaries");
        // Writes the new lists in a child, killed after `killAfterUs` (never when negative).
        auto writeInChild = [&](long killAfterUs)
        {
            return RunInChild(
                [&]
                {
                    // Set inside the child, so the parent's own writes keep their way of making
                    // temporaries.
                    AllowAnonymousTemporaries(anonymous);
                    mark(10000);
                    return krv_WriteLists() == 1 ? 0 : 1;
                },
                killAfterUs);
        };
        const auto start = std::chrono::steady_clock::now();
        // An undisturbed run is timed first, child start and marking included, to spread the kills
        // over its length.
        ASSERT_EQ(writeInChild(-1), 0);
        const long wholeUs =
            static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - start)
                                  .count());
        constexpr int kKills = 20;
        int killedInside = 0;
        for (int i = 0; i < kKills; ++i)
        {
            SCOPED_TRACE(i);
            mark(10);
            ASSERT_EQ(krv_WriteLists(), 1);
            // The delay grows by 1/16 of the measured time each round: for 160,000 us, round 0
            // kills at once, round 8 after 80,000 and round 16 after 160,000. The last three go
            // past it, in case a run takes longer than the measured one.
            const int status = writeInChild(wholeUs * i / (kKills - 4));
            bool allNew = true;
            for (int k = 0; k < 3; ++k)
            {
                // Each list is replaced on its own, so a kill may leave some new and others old.
                // Only a mixture within one file is wrong.
                const std::string text = Report(names[k]);
                ASSERT_TRUE(text == older[k] || text == newer[k])
                    << names[k] << ": " << text.size()
                    << " bytes, neither the old nor the new list";
                allNew = allNew && text == newer[k];
            }
            // A kill that came after all three lists were replaced proves nothing and is not
            // counted.
            killedInside += status == -1 && !allNew ? 1 : 0;
            // Nothing but the lists and our temporaries (an anonymous one gets a hidden name
            // just before it replaces the list: a kill right then leaves it under that name).
            for (const auto& item : std::filesystem::directory_iterator(m_dir.Path() + "Reports"))
            {
                const std::string name = item.path().filename().string();
                EXPECT_TRUE(IsTemporaryName(name) || name == names[0] || name == names[1] ||
                            name == names[2])
                    << name;
            }
        }
        EXPECT_GT(killedInside, 0) << "no kill landed inside a write";
        // What the kills left goes in a later run, which writes the lists as before.
        RemoveStaleTemporaries(m_dir.Path() + "Reports/", (std::time(nullptr) + 1) * 1000000000LL);
        // The cutoff passed above lies one second ahead, in nanoseconds, so even the files of the
        // last kill count as stale.
        ASSERT_EQ(writeInChild(-1), 0);
        // A temporary weighs 100 and a list 1, so the sum is 3 only when the three lists are there
        // and no temporary is left.
        size_t files = 0;
        for (const auto& item : std::filesystem::directory_iterator(m_dir.Path() + "Reports"))
            files += IsTemporaryName(item.path().filename().string()) ? 100 : 1;
        EXPECT_EQ(files, 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Report(names[k]), newer[k]);
    }
}
