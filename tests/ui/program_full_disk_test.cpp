// The karvo program on a file system that is full: a small tmpfs (mounted for the test where
// that is allowed) filled up with a ballast file. A rename or rebuild that runs out of space
// loses nothing, leaves no half archive and no half list in place of a good one, says why on
// standard error although its log cannot be written, and the next run with space again
// finishes the job and leaves no temporary.

#include "fileaccess/archive_stream.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/program_runner.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kSets = 16;
constexpr int kSingles = 24;

std::string Disk(int set, int disk)
{
    return SeededContent("full set " + std::to_string(set) + " disk " + std::to_string(disk),
                         24000 + 1000 * disk);
}

std::string Single(int k)
{
    return SeededContent("full single " + std::to_string(k), 9000 + 100 * k);
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const std::string& path, const std::string& data)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

class FullDisk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::access(KarvoProgram().c_str(), X_OK), 0) << KarvoProgram() << " is not built";
        if (FindTool("unzip").empty())
        {
            GTEST_SKIP() << "unzip is not installed";
        }
        m_mount = m_folder.Path() + "/mnt";
        ASSERT_EQ(::mkdir(m_mount.c_str(), 0700), 0);
        if (::mount("karvo-full", m_mount.c_str(), "tmpfs", 0, "size=6m") != 0)
        {
            GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
        }
        m_mounted = true;
        m_home = m_mount + "/home/";
        std::string kdb = KdbHeader("98", {"Mnftr: Acme", "Types: bin adf", "Multi: 1"});
        for (int s = 0; s < kSets; ++s)
        {
            kdb += Record98("Set " + std::to_string(s),
                            {{"a.adf", Disk(s, 1)}, {"b.adf", Disk(s, 2)}, {"c.adf", Disk(s, 3)}});
        }
        for (int k = 0; k < kSingles; ++k)
        {
            kdb += Record98("Single " + std::to_string(k), {{"s.bin", Single(k)}});
        }
        fs::create_directories(m_home);
        WriteStoredZip(m_home + "karvo.kdb", {{"Acme Sets", kdb}});
        WriteText(m_home + "Karvo.ini",
                  "[Options]\r\nGlobalOpts=C0283\r\nFlagMask=FFFFFFFF FFFFFFFF\r\nWarnings=3\r\n"
                  "Language=0\r\nCompatibility=2\r\nRenameDir=in/\r\n[Default]\r\nDir=%tsets/\r\n");
    }
    void TearDown() override
    {
        if (m_mounted)
        {
            ::umount(m_mount.c_str());
        }
        ::rmdir(m_mount.c_str());
    }

    // The singles from `first` to `last` as plain files of in/.
    void AddSingles(int first, int last) const
    {
        for (int k = first; k < last; ++k)
        {
            WriteText(m_home + "in/single" + std::to_string(k) + ".bin", Single(k));
        }
    }

    // The sets' disks scattered over three zip archives each, as in a rebuild's incoming folder.
    void AddSets() const
    {
        fs::create_directories(m_home + "in/");
        for (int s = 0; s < kSets; ++s)
        {
            const std::string n = std::to_string(s);
            WriteStoredZip(m_home + "in/first" + n + ".zip", {{"x" + n + "a.adf", Disk(s, 1)}});
            WriteStoredZip(m_home + "in/rest" + n + ".zip",
                           {{"x" + n + "b.adf", Disk(s, 2)}, {"keep" + n + ".txt", "stays " + n}});
            WriteStoredZip(m_home + "in/more" + n + ".zip", {{"x" + n + "c.adf", Disk(s, 3)}});
        }
    }

    // Fills the file system up to `margin` free bytes.
    void Fill(std::uint64_t margin) const
    {
        struct statvfs info = {};
        ASSERT_EQ(::statvfs(m_mount.c_str(), &info), 0);
        const std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
        std::ofstream ballast(m_mount + "/ballast", std::ios::binary);
        const std::string chunk(4096, '\0');
        for (std::uint64_t left = free > margin ? free - margin : 0; left > 0 && ballast;)
        {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, 4096));
            ballast.write(chunk.data(), static_cast<std::streamsize>(n));
            ballast.flush();
            left -= n;
        }
    }
    void Unfill() const { fs::remove(m_mount + "/ballast"); }

    // Every content below the home folder: whole files, and the members of zip archives that
    // unzip tests good; `bad` receives the zip archives that do not.
    std::map<std::string, int> Contents(std::vector<std::string>* bad = nullptr) const
    {
        std::map<std::string, int> seen;
        for (const auto& item : fs::recursive_directory_iterator(m_home))
        {
            if (!item.is_regular_file())
            {
                continue;
            }
            const std::string path = item.path().string();
            ++seen[ReadText(path)];
            if (item.path().extension() != ".zip")
            {
                continue;
            }
            if (RunTool({"unzip", "-tqq", path}) != 0)
            {
                if (bad != nullptr)
                {
                    bad->push_back(path);
                }
                continue;
            }
            const std::unique_ptr<ArchiveStream> stream = OpenArchive(path.c_str());
            while (stream && stream->NextMember())
            {
                std::string data(stream->memberSize, '\0');
                if (stream->ReadMember(data.data(), data.size()) == data.size())
                {
                    ++seen[data];
                }
            }
        }
        return seen;
    }

    std::vector<std::string> Temporaries() const
    {
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(m_home))
        {
            if (item.path().filename().string().rfind(".karvo-", 0) == 0)
            {
                found.push_back(item.path().string());
            }
        }
        return found;
    }

    void ExpectNothingLost(int singles, bool sets) const
    {
        std::vector<std::string> bad;
        const std::map<std::string, int> now = Contents(&bad);
        EXPECT_EQ(bad, std::vector<std::string>{}) << "zip archives that do not test good";
        for (int k = 0; k < singles; ++k)
        {
            EXPECT_EQ(now.count(Single(k)), 1u) << "single " << k << " lost";
        }
        for (int s = 0; sets && s < kSets; ++s)
        {
            for (int d = 1; d <= 3; ++d)
            {
                EXPECT_GE(now.count(Disk(s, d)), 1u) << "set " << s << " disk " << d << " lost";
            }
            EXPECT_GE(now.count("stays " + std::to_string(s)), 1u) << "a member of no set lost";
        }
    }

    ProgramRun Run(const std::vector<std::string>& args) const
    {
        return RunProgram(KarvoProgram(), args, m_home);
    }

    TempFolder m_folder;
    std::string m_mount;
    std::string m_home;
    bool m_mounted = false;
};

} // namespace

TEST_F(FullDisk, ARenameOutOfSpaceKeepsTheOldListsAndSaysWhy)
{
    AddSingles(0, 8);
    // Files changed in the last two seconds are not recorded in the scan cache.
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    ProgramRun first = Run({"Acme Sets"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string have = ReadText(m_home + "Reports/Acme Sets_have.txt");
    const std::string miss = ReadText(m_home + "Reports/Acme Sets_miss.txt");
    const std::string cache = ReadText(m_home + "Reports/Acme Sets.db");
    const std::string scanCache = ReadText(m_home + "karvo.scan");
    ASSERT_FALSE(scanCache.empty());
    ASSERT_NE(have.find("Single 7"), std::string::npos) << have;

    AddSingles(8, kSingles);
    // The log ends on a page boundary, so that no line of this run fits into its last page.
    const std::size_t logSize = fs::file_size(m_home + "karvo.log");
    std::ofstream(m_home + "karvo.log", std::ios::binary | std::ios::app)
        << std::string(4096 - logSize % 4096 - 2, '-') << "\r\n";
    Fill(0);
    const ProgramRun full = Run({"Acme Sets"});
    EXPECT_EQ(full.status, 0) << full.err;
    // The moves need no space; the log and the lists do, and the user is told.
    EXPECT_NE(full.err.find("Cannot write the log"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("Reports/Acme Sets"), std::string::npos)
        << "the lists that could not be written are not named: " << full.err;
    EXPECT_EQ(ReadText(m_home + "Reports/Acme Sets_have.txt"), have);
    EXPECT_EQ(ReadText(m_home + "Reports/Acme Sets_miss.txt"), miss);
    EXPECT_EQ(ReadText(m_home + "Reports/Acme Sets.db"), cache);
    EXPECT_EQ(ReadText(m_home + "karvo.scan"), scanCache) << "the scan cache was cut";
    ExpectNothingLost(kSingles, false);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});

    // With space again, a run over the home folder records everything and cleans up.
    Unfill();
    const ProgramRun next = Run({"-s", "-c", "-q", m_home, "Acme Sets"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err.find("Cannot write"), std::string::npos) << next.err;
    const std::string after = ReadText(m_home + "Reports/Acme Sets_have.txt");
    for (int k = 0; k < kSingles; ++k)
    {
        EXPECT_NE(after.find("Single " + std::to_string(k) + "\r"), std::string::npos) << k;
    }
    ExpectNothingLost(kSingles, false);
    EXPECT_EQ(Temporaries(), std::vector<std::string>{});
}

TEST_F(FullDisk, ARebuildOutOfSpaceLeavesEveryArchiveWholeAndTheNextRunFinishes)
{
    AddSets();
    // A little room, so that some set archives are written before the space runs out.
    for (const std::uint64_t margin : {std::uint64_t{0}, std::uint64_t{160} << 10})
    {
        SCOPED_TRACE(margin);
        fs::remove_all(m_home + "in");
        fs::remove_all(m_home + "sets");
        fs::remove_all(m_home + "Reports");
        AddSets();
        Fill(margin);
        const ProgramRun full = Run({"-b", "-c", "Acme Sets"});
        EXPECT_EQ(full.status, 0) << full.err;
        if (margin == 0)
        {
            EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
        }
        ExpectNothingLost(0, true);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});

        Unfill();
        const ProgramRun next = Run({"-b", "-c", "Acme Sets"});
        EXPECT_EQ(next.status, 0) << next.err;
        ExpectNothingLost(0, true);
        EXPECT_EQ(Temporaries(), std::vector<std::string>{});
        // Every set that the full run did not complete is complete now: its archive holds the
        // three disks, or the set was complete before and its archive is whole.
        for (int s = 0; s < kSets; ++s)
        {
            const std::string archive = m_home + "sets/Set " + std::to_string(s) + ".zip";
            ASSERT_TRUE(fs::exists(archive)) << s;
            std::map<std::string, int> members;
            const std::unique_ptr<ArchiveStream> stream = OpenArchive(archive.c_str());
            while (stream && stream->NextMember())
            {
                std::string data(stream->memberSize, '\0');
                ASSERT_EQ(stream->ReadMember(data.data(), data.size()), data.size());
                ++members[data];
            }
            for (int d = 1; d <= 3; ++d)
            {
                EXPECT_EQ(members.count(Disk(s, d)), 1u) << "set " << s << " disk " << d;
            }
        }
    }
}
