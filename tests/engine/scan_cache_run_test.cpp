// Runs with the scan cache: a second run over unchanged files answers them from the cache, a
// changed file is read again, a file the run moved is known at its new path, a damaged cache is
// ignored and written anew, and nothing a run decides depends on the cache.

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/matching.h"
#include "engine/rebuild.h"
#include "engine/rename.h"
#include "engine/scan_cache.h"
#include "fileaccess/crc32.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace fs = std::filesystem;

namespace
{

const std::vector<std::pair<std::string, std::string>> s_games = {
    {"Alpha", "alpha content, long enough to be read"},
    {"Beta", "beta content of the same kind"},
    {"Gamma", "gamma: a third one"},
    {"Delta", "delta, a member of a zip"},
};

class ScanCacheRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_dir.Path());
        Settings().iWarningLevel = 5;
        Settings().dwGlobalOpts = OPT_SCAN_RENAMES;
        Load();
    }
    void TearDown() override { ResetDatabaseState(); }

    void Load()
    {
        krv_FreeData(false);
        krv_FreeCatalogue();
        std::string text = KdbHeader("98", {"Mnftr: Test", "Media: 0", "Multi: 0", "Versn: 1"});
        for (const auto& [name, content] : s_games)
            text += Record98(name, {{name + ".bin", content}});
        WriteStoredZip(m_dir.Path() + "karvo.kdb", {{"Test Sys", text}});
        ASSERT_GT(krv_LoadData(1, true), 0);
    }

    // Writes a file whose last change lies an hour back (or `age` seconds), as a collection's
    // files do; files changed a moment ago are read but not recorded.
    void Put(const std::string& name, const std::string& content, long age = 3600) const
    {
        m_dir.Write(name, content);
        Age(name, age);
    }
    // Sets the file's times to `age` seconds before a fixed moment in the past.
    void Age(const std::string& name, long age, long nanoseconds = 0) const
    {
        struct timespec times[2] = {};
        times[1].tv_sec = 1'700'000'000 - age;
        times[1].tv_nsec = nanoseconds;
        times[0] = times[1];
        ASSERT_EQ(::utimensat(AT_FDCWD, (m_dir.Path() + name).c_str(), times, 0), 0) << name;
    }
    void PutCollection() const
    {
        Put("in/alpha.bin", s_games[0].second);
        Put("in/beta.bin", s_games[1].second);
        Put("in/beta copy.bin", s_games[1].second); // a duplicate
        Put("in/unknown.bin", "nobody knows this one");
        const std::string zip = m_dir.Path() + "in/delta.zip";
        WriteStoredZip(zip, {{"delta.bin", s_games[3].second}});
        Age("in/delta.zip", 3600);
    }

    // Removes everything of the home folder but the database.
    void EmptyHome() const
    {
        for (const auto& item : fs::directory_iterator(m_dir.Path()))
            if (item.path().filename() != "karvo.kdb")
                fs::remove_all(item.path());
    }

    std::string In() const { return m_dir.Path() + "in/"; }
    std::string CachePath() const { return ProgramFilePath(ProgramFile::ScanCache, m_dir.Path()); }
    ScanRecords Cache() const
    {
        ScanRecords records;
        EXPECT_EQ(ParseScanCache(m_dir.Read("karvo.scan"), records), ScanFileFault::None);
        return records;
    }
    RenameCounts Scan(const std::string& folder, std::uint32_t options = OPT_SCAN_RENAMES)
    {
        krv_ResetHave();
        Settings().dwGlobalOpts = options;
        EXPECT_EQ(krv_Rename(folder.c_str()), 0);
        return LastRenameCounts();
    }
    std::string Log() const { return m_dir.Read("karvo.log"); }
    void RebuildContextRun()
    {
        EXPECT_EQ(krv_Rebuild(In().c_str()), 0);
        m_rebuilt = LastRebuildCounts();
    }

    RebuildCounts m_rebuilt;
    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

TEST_F(ScanCacheRun, ASecondScanOfUnchangedFilesReadsNone)
{
    PutCollection();
    const RenameCounts first = Scan(In(), 0);
    EXPECT_EQ(first.files, 5u);
    EXPECT_EQ(first.fromCache, 0u);
    EXPECT_EQ(CachePath(), m_dir.Path() + "karvo.scan");
    EXPECT_EQ(Cache().size(), 5u);
    const std::string cacheBytes = m_dir.Read("karvo.scan");
    FileStamp written;
    ASSERT_TRUE(StampFile(CachePath().c_str(), written));
    const RenameCounts second = Scan(In(), 0);
    EXPECT_EQ(second.files, 5u);
    EXPECT_EQ(second.fromCache, 5u);
    EXPECT_EQ(second.renamed, first.renamed);
    EXPECT_EQ(second.duplicates, first.duplicates);
    EXPECT_EQ(second.unknown, first.unknown);
    // Nothing new was learnt: the file stays as it was, not written again.
    EXPECT_EQ(m_dir.Read("karvo.scan"), cacheBytes);
    FileStamp after;
    ASSERT_TRUE(StampFile(CachePath().c_str(), after));
    EXPECT_EQ(after, written);
}

TEST_F(ScanCacheRun, AChangedFileIsReadAgain)
{
    struct Case
    {
        const char* what;
        bool restoreTime; // the old modification time is put back after the change
    };
    const Case cases[] = {{"same size, new modification time", false},
                          {"same size, modification time put back", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove_all(In());
        fs::remove(CachePath());
        PutCollection();
        Age("in/alpha.bin", 7200, 5);
        EXPECT_EQ(Scan(In(), 0).fromCache, 0u);
        // Other content of Alpha's size: the file now is unknown.
        std::string gamma = s_games[2].second;
        gamma.resize(s_games[0].second.size(), '.');
        Put("in/alpha.bin", gamma, c.restoreTime ? 7200 : 60);
        if (c.restoreTime)
            Age("in/alpha.bin", 7200, 5);
        const RenameCounts second = Scan(In(), 0);
        EXPECT_EQ(second.fromCache, 4u);
        EXPECT_EQ(second.unknown, 2u); // the padded Gamma matches nothing; unknown.bin
        EXPECT_EQ(krv_GetEntry(0).nHave, 0u);
        // The new record replaces the old one.
        const ScanRecords records = Cache();
        const ScanRecord& alpha = records.at(In() + "alpha.bin");
        ASSERT_EQ(alpha.lists.size(), 1u);
        EXPECT_EQ(alpha.lists[0].members[0].crc, Crc32Update(gamma.data(), gamma.size(), 0));
    }
}

TEST_F(ScanCacheRun, AFileMovedByTheRunIsKnownAtItsNewPath)
{
    PutCollection();
    const RenameCounts first = Scan(In());
    EXPECT_EQ(first.renamed, 3u);
    EXPECT_EQ(first.duplicates, 1u);
    const std::string sys = m_dir.Path() + "Test/Sys/";
    ASSERT_TRUE(fs::exists(sys + "Alpha.bin"));
    ASSERT_TRUE(fs::exists(sys + "Dupes/beta.bin"));
    const ScanRecords records = Cache();
    EXPECT_EQ(records.count(In() + "alpha.bin"), 0u);
    EXPECT_EQ(records.count(sys + "Alpha.bin"), 1u);
    EXPECT_EQ(records.count(sys + "Delta.zip"), 1u);
    EXPECT_EQ(records.count(sys + "Dupes/beta.bin"), 1u);
    EXPECT_EQ(records.count(In() + "unknown.bin"), 1u);

    // A scan of the system folder finds every file there without reading it.
    const RenameCounts second = Scan(sys, OPT_RECURSIVE);
    EXPECT_EQ(second.files, 4u);
    EXPECT_EQ(second.fromCache, 4u);
    EXPECT_EQ(second.renamed, 3u);
}

TEST_F(ScanCacheRun, ACopyIsKnownAtBothPaths)
{
    PutCollection();
    EXPECT_EQ(Scan(In(), OPT_SCAN_RENAMES | OPT_COPY_FILES).renamed, 3u);
    const ScanRecords records = Cache();
    EXPECT_EQ(records.count(In() + "alpha.bin"), 1u);
    EXPECT_EQ(records.count(m_dir.Path() + "Test/Sys/Alpha.bin"), 1u);
}

TEST_F(ScanCacheRun, ADamagedOrForeignCacheIsIgnoredAndWrittenAnew)
{
    PutCollection();
    Scan(In(), 0);
    const std::string good = m_dir.Read("karvo.scan");
    std::string flipped = good;
    flipped[good.size() / 2] = static_cast<char>(flipped[good.size() / 2] ^ 0x10);
    struct Case
    {
        const char* what;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"a byte changed", flipped, "damaged (checksum)"},
        {"cut short", good.substr(0, good.size() - 9), "truncated"},
        {"foreign", "[Options]\r\nGlobalOpts=C0283\r\n", "not a scan cache"},
        {"empty", "", "truncated"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_dir.Write("karvo.scan", c.bytes);
        EXPECT_EQ(Scan(In(), 0).fromCache, 0u);
        EXPECT_NE(
            Log().find(std::string("Scan cache ") + CachePath() + " is " + c.logged + ": ignored"),
            std::string::npos)
            << Log();
        EXPECT_EQ(m_dir.Read("karvo.scan"), good);
        EXPECT_EQ(Scan(In(), 0).fromCache, 5u);
    }
}

TEST_F(ScanCacheRun, WhatTheListingSaysComesAfterWhatTheCacheSays)
{
    // The walk is listed while the scan cache is read: the line about the damaged cache still
    // comes first, then the entries the listing passed over, in the walk's order.
    PutCollection();
    ASSERT_EQ(::mkfifo((In() + "a pipe.bin").c_str(), 0600), 0);
    fs::create_symlink(In() + "nowhere", In() + "m link.bin");
    m_dir.Write("karvo.scan", "damaged");
    const RenameCounts counts = Scan(In(), 0);
    EXPECT_EQ(counts.passedOver, 2u);
    const std::string log = Log();
    const std::size_t cache = log.find("Scan cache " + CachePath() + " is not a scan cache");
    const std::size_t pipe = log.find("Skipped " + In() + "a pipe.bin: a named pipe");
    const std::size_t link = log.find("Skipped " + In() + "m link.bin: a symbolic link");
    ASSERT_NE(cache, std::string::npos) << log;
    ASSERT_NE(pipe, std::string::npos) << log;
    ASSERT_NE(link, std::string::npos) << log;
    EXPECT_LT(cache, pipe);
    EXPECT_LT(pipe, link);
}

TEST_F(ScanCacheRun, ClearRunsAndTheSwitchReadEveryFile)
{
    PutCollection();
    Scan(In(), 0);
    // OPT_CLEAR_HAVE: everything is read again, and recorded.
    fs::remove(m_dir.Path() + "in/unknown.bin");
    EXPECT_EQ(Scan(In(), OPT_CLEAR_HAVE).fromCache, 0u);
    EXPECT_EQ(Cache().size(), 4u); // the file that is gone is dropped
    // The switch: no cache read or written.
    Settings().bNoScanCache = 1;
    Put("in/gamma.bin", s_games[2].second);
    EXPECT_EQ(Scan(In(), 0).fromCache, 0u);
    EXPECT_EQ(Cache().size(), 4u);
    Settings().bNoScanCache = 0;
    EXPECT_EQ(Scan(In(), 0).fromCache, 4u);
    EXPECT_EQ(Cache().size(), 5u);
}

TEST_F(ScanCacheRun, FilesChangedAMomentAgoAreNotRecorded)
{
    PutCollection();
    m_dir.Write("in/gamma.bin", s_games[2].second); // written now
    EXPECT_EQ(Scan(In(), 0).files, 6u);
    EXPECT_EQ(Cache().size(), 5u);
    EXPECT_EQ(Cache().count(In() + "gamma.bin"), 0u);
}

TEST_F(ScanCacheRun, RecordsOutsideTheWalkStay)
{
    PutCollection();
    Put("other/gamma.bin", s_games[2].second);
    Scan(m_dir.Path() + "other/", 0);
    Scan(In(), 0);
    // A non-recursive walk of the home folder does not pass in/ or other/.
    Put("alpha2.bin", s_games[0].second);
    Scan(m_dir.Path(), 0);
    const ScanRecords records = Cache();
    EXPECT_EQ(records.size(), 7u);
    EXPECT_EQ(records.count(m_dir.Path() + "other/gamma.bin"), 1u);
    EXPECT_EQ(records.count(m_dir.Path() + "alpha2.bin"), 1u);
    // A recursive one does: the files that are gone go.
    fs::remove_all(m_dir.Path() + "other");
    Scan(m_dir.Path(), OPT_RECURSIVE);
    EXPECT_EQ(Cache().size(), 6u);
}

// The log of a run without its scan cache lines, which say how the cache went.
std::string WithoutCacheLines(const std::string& log)
{
    std::string out;
    std::size_t at = 0;
    while (at < log.size())
    {
        std::size_t end = log.find("\r\n", at);
        end = end == std::string::npos ? log.size() : end + 2;
        const std::string line = log.substr(at, end - at);
        if (line.rfind("Scan cache ", 0) != 0)
            out += line;
        at = end;
    }
    return out;
}

// Everything below the home folder but the scan cache, with its content.
std::map<std::string, std::string> Tree(const TempCurrentDir& dir)
{
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(dir.Path()))
    {
        const std::string path = item.path().string().substr(dir.Path().size());
        if (item.is_regular_file() && path != "karvo.scan")
            tree[path] = path == "karvo.log" ? WithoutCacheLines(dir.Read(path)) : dir.Read(path);
    }
    return tree;
}

TEST_F(ScanCacheRun, RunsDecideTheSameWithAndWithoutTheCache)
{
    std::map<std::string, std::string> trees[2];
    for (int cached = 0; cached < 2; ++cached)
    {
        SCOPED_TRACE(cached ? "with the cache" : "without");
        // Everything the runs decide is logged at level 4 or below; level 5 also says which
        // files were opened, and with the cache fewer are.
        Settings().iWarningLevel = 4;
        EmptyHome();
        Settings().bNoScanCache = cached ? 0 : 1;
        PutCollection();
        Put("in/sub/gamma.bin", s_games[2].second);
        Put("in/sub/alpha again.bin", s_games[0].second);
        // A scan first, then a rename of the same files and a scan of the system folder: the
        // later runs find what the first one recorded.
        Scan(In(), OPT_RECURSIVE);
        const RenameCounts renamed = Scan(In(), OPT_SCAN_RENAMES | OPT_RECURSIVE | OPT_SCAN_DUPES);
        EXPECT_EQ(renamed.renamed, 4u);
        EXPECT_EQ(renamed.fromCache, cached ? 7u : 0u);
        const RenameCounts scanned = Scan(m_dir.Path() + "Test/", OPT_RECURSIVE);
        EXPECT_EQ(scanned.fromCache, cached ? scanned.files : 0u);
        trees[cached] = Tree(m_dir);
    }
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_TRUE(trees[1].count("Test/Sys/Alpha.bin") != 0);
    EXPECT_TRUE(trees[1].count("Reports/Test Sys_have.txt") != 0);
}

// The records of the scan cache as text by path: each record's lists as they are; its stamp is
// checked against its file and left out (two rounds of a test write different files, inodes
// and times, of the same content).
std::map<std::string, std::string> CacheRecords(const ScanRecords& records)
{
    std::map<std::string, std::string> out;
    for (const auto& [path, record] : records)
    {
        FileStamp now;
        EXPECT_TRUE(StampRegularFile(path.c_str(), now) && now == record.stamp) << path;
        std::string text;
        for (const ScanList& list : record.lists)
        {
            const ScanReading& r = list.reading;
            text += "reading " + std::to_string(r.image) + " " + std::to_string(r.compatibility) +
                    " " + std::to_string(r.normalisationType) + (r.readContents ? " c" : "") +
                    (r.md5 ? " md5" : "") + ":";
            for (const ScanMember& m : list.members)
                text += " " + m.name + "/" + std::to_string(m.crc) + "/" + std::to_string(m.size);
            text += "\n";
        }
        out[path] = text;
    }
    return out;
}

TEST_F(ScanCacheRun, ACachedRunWithWorkersEndsAsOneThreadEnds)
{
    // A first scan records every file; then a few change, one comes and one goes, and a rename
    // answers the others from the cache. With eight workers the pool is given the changed
    // files only, spread through the walk between files the cache answers: what the rename
    // leaves on disk, in the lists, in the cache and in the log is what one thread leaves.
    constexpr int kFillers = 24;
    const std::uint32_t workers[] = {1, 8};
    std::map<std::string, std::string> trees[2];
    std::map<std::string, std::string> caches[2];
    for (int w = 0; w < 2; ++w)
    {
        SCOPED_TRACE(workers[w]);
        EmptyHome();
        Settings().dwWorkers = workers[w];
        PutCollection();
        for (int i = 0; i < kFillers; ++i)
        {
            const std::string name = "in/more/" + std::to_string(100 + i) + ".bin";
            Put(name, i % 5 == 0 ? s_games[static_cast<std::size_t>(i) % 3].second
                                 : "filler number " + std::to_string(i));
        }
        const RenameCounts first = Scan(In(), OPT_RECURSIVE);
        EXPECT_EQ(first.fromCache, 0u);
        EXPECT_EQ(first.files, 5u + kFillers);

        std::string other = "other content";
        other.resize(s_games[0].second.size(), '-');
        Put("in/alpha.bin", other, 60);                 // new content, same size
        Age("in/beta.bin", 1800);                       // new time, same content
        Put("in/more/111.bin", s_games[2].second, 120); // another entry's content
        Put("in/more/117 new.bin", s_games[0].second);  // a new file
        fs::remove(In() + "more/121.bin");              // gone
        const RenameCounts second =
            Scan(In(), OPT_SCAN_RENAMES | OPT_RECURSIVE | OPT_SCAN_DUPES | OPT_MAKE_LISTS);
        EXPECT_EQ(second.files, 5u + kFillers);
        EXPECT_EQ(second.fromCache, 5u + kFillers - 4);
        trees[w] = Tree(m_dir);
        trees[w]["karvo.log"] = Log(); // with its scan cache lines
        caches[w] = CacheRecords(Cache());
        // The records the run left as they were are written back as the bytes they were read
        // as: the file is what writing every record anew gives.
        EXPECT_EQ(m_dir.Read("karvo.scan"), SerialiseScanCache(Cache()));
    }
    EXPECT_EQ(trees[0], trees[1]);
    EXPECT_EQ(caches[0], caches[1]);
    EXPECT_NE(trees[1]["karvo.log"].find("117 new.bin"), std::string::npos);
    EXPECT_EQ(caches[1].count(m_dir.Path() + "Test/Sys/Gamma.bin"), 1u);
}

TEST_F(ScanCacheRun, AFileAMoveChangedIsLookedAtAgainInItsTurn)
{
    // Both files are in the cache, and the workers look at both before the run starts; the
    // rename then moves alpha.bin away, which leaves "zz link.bin" (a link to it, later in the
    // walk) leading nowhere. In its turn the link is looked at again and passed over, as one
    // thread passes it over, instead of being answered as it was before the move.
    const std::uint32_t workers[] = {1, 8};
    RenameCounts counts[2];
    std::map<std::string, std::string> trees[2];
    for (int w = 0; w < 2; ++w)
    {
        SCOPED_TRACE(workers[w]);
        EmptyHome();
        Settings().dwWorkers = workers[w];
        Put("in/alpha.bin", s_games[0].second);
        Put("in/beta.bin", s_games[1].second);
        fs::create_symlink(In() + "alpha.bin", In() + "zz link.bin");
        EXPECT_EQ(Scan(In(), 0).files, 3u);
        counts[w] = Scan(In());
        trees[w] = Tree(m_dir);
        trees[w]["karvo.log"] = Log();
        trees[w]["cache"] = CacheRecords(Cache()).count(In() + "zz link.bin") != 0 ? "yes" : "no";
    }
    EXPECT_EQ(counts[0].fromCache, 2u);
    EXPECT_EQ(counts[0].passedOver, 1u);
    EXPECT_EQ(counts[1].fromCache, counts[0].fromCache);
    EXPECT_EQ(counts[1].passedOver, counts[0].passedOver);
    EXPECT_EQ(counts[1].duplicates, counts[0].duplicates);
    EXPECT_EQ(trees[0], trees[1]);
}

TEST_F(ScanCacheRun, AnArchiveTheRunRewroteIsReadAgainInItsTurn)
{
    // A rebuild of the system folder: a.zip's Alpha goes into Alpha.zip, which the walk passes
    // later and the workers have read before: in its turn it holds Alpha as well, and is read
    // again, as one thread reads it.
    const std::uint32_t workers[] = {1, 8};
    RebuildCounts counts[2];
    std::map<std::string, std::string> trees[2];
    for (int w = 0; w < 2; ++w)
    {
        SCOPED_TRACE(workers[w]);
        EmptyHome();
        Settings().dwWorkers = workers[w];
        Settings().bNoScanCache = 1;
        const std::string sys = m_dir.Path() + "Test/Sys/";
        fs::create_directories(sys);
        WriteStoredZip(sys + "a.zip", {{"alpha.bin", s_games[0].second}, {"x.bin", "unknown"}});
        WriteStoredZip(sys + "Alpha.zip", {{"beta.bin", s_games[1].second}});
        for (int i = 0; i < 8; ++i)
            WriteStoredZip(sys + "z" + std::to_string(i) + ".zip",
                           {{"n.bin", "nothing " + std::to_string(i)}});
        Settings().dwGlobalOpts = OPT_CLEAR_HAVE;
        EXPECT_EQ(krv_Rebuild(sys.c_str()), 0);
        counts[w] = LastRebuildCounts();
        trees[w] = Tree(m_dir);
    }
    Settings().bNoScanCache = 0;
    EXPECT_EQ(counts[0].members, 2u + 2u + 8u); // Alpha.zip with Alpha and Beta
    EXPECT_EQ(counts[1].members, counts[0].members);
    EXPECT_EQ(counts[1].moved, counts[0].moved);
    EXPECT_EQ(trees[0], trees[1]);
}

TEST_F(ScanCacheRun, ARebuildReadsOnlyTheArchivesThatChanged)
{
    // Two archives: one holds an entry's file and an unknown member, so it stays (shrunk) after
    // the known member left; the other holds nothing known and stays as it is.
    fs::create_directories(In());
    WriteStoredZip(In() + "a.zip", {{"alpha.bin", s_games[0].second}, {"x.bin", "unknown"}});
    WriteStoredZip(In() + "b.zip", {{"nothing.bin", "no entry has this"}});
    Age("in/a.zip", 3600);
    Age("in/b.zip", 3600);
    Settings().dwGlobalOpts = OPT_CLEAR_HAVE;
    RebuildContextRun();
    EXPECT_EQ(m_rebuilt.fromCache, 0u);
    EXPECT_EQ(m_rebuilt.moved, 1u);
    Settings().dwGlobalOpts = 0;
    RebuildContextRun();
    // b.zip is unchanged; a.zip was rewritten by the first rebuild and is read again.
    EXPECT_EQ(m_rebuilt.archives, 2u);
    EXPECT_EQ(m_rebuilt.fromCache, 1u);
}

} // namespace
