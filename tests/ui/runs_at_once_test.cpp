// Two runs of the program at once on one collection, and rebuilds killed at random moments:
// nothing lost, no temporary left behind after the next run.

#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/program_runner.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr int kSets = 12;

std::string Content(const std::string& seed, std::size_t size)
{
    return SeededContent(seed, size);
}

std::string Disk(int set, int disk)
{
    return Content("set " + std::to_string(set) + " disk " + std::to_string(disk), 20000);
}

std::string Record(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& files)
{
    return Record98(name, files);
}

// Settings of a home folder whose system folder is `systemFolder` (shared by two homes).
std::string Ini(const std::string& incoming, const std::string& systemFolder)
{
    return "[Options]\r\nGlobalOpts=C0283\r\nFlagMask=FFFFFFFF FFFFFFFF\r\nWarnings=3\r\n"
           "Language=0\r\nCompatibility=2\r\nRenameDir=" +
           incoming + "\r\n[Default]\r\nDir=" + systemFolder + "\r\n";
}

// The program started without waiting for it; standard output and error go to `log`.
pid_t Start(const std::vector<std::string>& args, const std::string& folder, const std::string& log)
{
    const std::string program = KarvoProgram();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        if (::chdir(folder.c_str()) != 0)
        {
            ::_exit(127);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
        {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        char path[] = "PATH=/usr/bin:/bin";
        char lang[] = "LC_ALL=C";
        char* env[] = {path, lang, nullptr};
        ::execve(program.c_str(), argv.data(), env);
        ::_exit(127);
    }
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RunsAtOnce : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::access(KarvoProgram().c_str(), X_OK), 0) << KarvoProgram() << " is not built";
        m_root = m_folder.Path() + "/";
        std::string kdb = KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 1"});
        for (int s = 0; s < kSets; ++s)
        {
            kdb += Record("Set " + std::to_string(s),
                          {{"a.bin", Disk(s, 1)}, {"b.bin", Disk(s, 2)}, {"c.bin", Disk(s, 3)}});
        }
        m_kdb = kdb;
    }

    // A home folder (created when missing) with the database and settings.
    void MakeHome(const std::string& home, const std::string& incoming,
                  const std::string& systemFolder) const
    {
        fs::create_directories(home);
        WriteStoredZip(home + "karvo.kdb", {{"Acme Sets", m_kdb}});
        std::ofstream(home + "Karvo.ini", std::ios::binary) << Ini(incoming, systemFolder);
    }

    // The incoming folder: disk 1 of every set in its own archive, disks 2 and 3 of every set
    // in a second one, and disk 3 also already in half of the set archives.
    void MakeIncoming(const std::string& incoming, const std::string& systemFolder) const
    {
        fs::remove_all(incoming);
        fs::remove_all(systemFolder);
        fs::create_directories(incoming);
        fs::create_directories(systemFolder);
        for (int s = 0; s < kSets; ++s)
        {
            const std::string n = std::to_string(s);
            WriteStoredZip(incoming + "first" + n + ".zip", {{"x" + n + "a.bin", Disk(s, 1)}});
            WriteStoredZip(incoming + "rest" + n + ".zip",
                           {{"x" + n + "b.bin", Disk(s, 2)}, {"keep" + n + ".txt", "stays " + n}});
            WriteStoredZip(incoming + "more" + n + ".zip", {{"x" + n + "c.bin", Disk(s, 3)}});
        }
    }

    // Every member content of every zip below the folder, with how often it occurs.
    static std::map<std::string, int> Contents(const std::string& folder)
    {
        std::map<std::string, int> seen;
        for (const auto& item : fs::recursive_directory_iterator(folder))
        {
            if (!item.is_regular_file() || item.path().extension() != ".zip")
            {
                continue;
            }
            const std::unique_ptr<ArchiveStream> stream = OpenArchive(item.path().c_str());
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

    static std::vector<std::string> Temporaries(const std::string& folder)
    {
        std::vector<std::string> found;
        for (const auto& item : fs::recursive_directory_iterator(folder))
        {
            if (item.path().filename().string().rfind(".karvo-", 0) == 0)
            {
                found.push_back(item.path().string());
            }
        }
        return found;
    }

    void ExpectNothingLost(const std::string& folder) const
    {
        const std::map<std::string, int> now = Contents(folder);
        for (int s = 0; s < kSets; ++s)
        {
            for (int d = 1; d <= 3; ++d)
            {
                EXPECT_GE(now.count(Disk(s, d)), 1u) << "set " << s << " disk " << d << " lost";
            }
            EXPECT_GE(now.count("stays " + std::to_string(s)), 1u) << "a member of no set lost";
        }
    }

    TempFolder m_folder;
    std::string m_root;
    std::string m_kdb;
};

} // namespace

// Two rebuilds of one home folder: the second waits for the first (and says so), or under -n
// stops with a clear message; both find everything.
TEST_F(RunsAtOnce, TwoRebuildsOfOneHomeFolderTakeTurns)
{
    const std::string home = m_root + "home/";
    MakeHome(home, "in/", "%tsets/");
    int waited = 0;
    int refused = 0;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        SCOPED_TRACE(attempt);
        MakeIncoming(home + "in/", home + "sets/");
        const bool automatic = attempt % 2 == 1;
        std::vector<std::string> args = {"-b", "-c", "Acme Sets"};
        if (automatic)
        {
            args.insert(args.begin(), "-n");
        }
        const pid_t one = Start(args, home, m_root + "one.txt");
        const pid_t two = Start(args, home, m_root + "two.txt");
        const int first = Wait(one);
        const int second = Wait(two);
        const std::string out = ReadText(m_root + "one.txt") + ReadText(m_root + "two.txt");
        if (automatic && (first == 1 || second == 1))
        {
            ++refused;
            EXPECT_NE(out.find("Another Karvo run is working in "), std::string::npos) << out;
            EXPECT_EQ(first + second, 1) << out;
        }
        else
        {
            EXPECT_EQ(first, 0) << out;
            EXPECT_EQ(second, 0) << out;
            waited += out.find("waiting for it to end") != std::string::npos ? 1 : 0;
        }
        ExpectNothingLost(home);
        EXPECT_EQ(Temporaries(home), std::vector<std::string>{});
        // Every set is complete in its set archive.
        for (int s = 0; s < kSets; ++s)
        {
            EXPECT_TRUE(fs::exists(home + "sets/Set " + std::to_string(s) + ".zip")) << s;
        }
    }
    EXPECT_GT(waited + refused, 0) << "the two runs never met";
    // The log's lines stay whole although two runs wrote it.
    const std::string log = ReadText(home + "karvo.log");
    std::size_t heads = 0;
    for (std::size_t at = log.find("Begin "); at != std::string::npos;
         at = log.find("Begin ", at + 1))
    {
        EXPECT_TRUE(at == 0 || log[at - 1] == '\n') << "a line cut into another";
        ++heads;
    }
    EXPECT_GE(heads, 20u);
}

// Two rebuilds from two home folders into one shared set folder and one shared incoming
// folder: only the archives' own locks keep them apart, and nothing may be lost.
TEST_F(RunsAtOnce, TwoRebuildsIntoTheSameSetArchivesLoseNothing)
{
    const std::string incoming = m_root + "in/";
    const std::string sets = m_root + "sets/";
    MakeHome(m_root + "h1/", incoming, sets);
    MakeHome(m_root + "h2/", incoming, sets);
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        SCOPED_TRACE(attempt);
        MakeIncoming(incoming, sets);
        const pid_t one = Start({"-b", "-c", "Acme Sets"}, m_root + "h1/", m_root + "one.txt");
        const pid_t two = Start({"-b", "-c", "Acme Sets"}, m_root + "h2/", m_root + "two.txt");
        EXPECT_EQ(Wait(one), 0) << ReadText(m_root + "one.txt");
        EXPECT_EQ(Wait(two), 0) << ReadText(m_root + "two.txt");
        ExpectNothingLost(m_root);
        EXPECT_EQ(Temporaries(m_root), std::vector<std::string>{});
    }
}

// A rebuild killed at random moments, then run again: every member is still somewhere, and no
// temporary archive is left once the next run is done.
TEST_F(RunsAtOnce, AKilledRebuildLeavesNoTemporaryAfterTheNextRun)
{
    const std::string home = m_root + "home/";
    MakeHome(home, "in/", "%tsets/");
    MakeIncoming(home + "in/", home + "sets/");
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Wait(Start({"-b", "-c", "Acme Sets"}, home, m_root + "one.txt")), 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        SCOPED_TRACE(attempt);
        MakeIncoming(home + "in/", home + "sets/");
        const pid_t run = Start({"-b", "-c", "Acme Sets"}, home, m_root + "one.txt");
        std::this_thread::sleep_for(whole * attempt / 20);
        ::kill(run, SIGKILL);
        Wait(run);
        ExpectNothingLost(home);
        ASSERT_EQ(Wait(Start({"-b", "-c", "Acme Sets"}, home, m_root + "two.txt")), 0)
            << ReadText(m_root + "two.txt");
        ExpectNothingLost(home);
        EXPECT_EQ(Temporaries(home), std::vector<std::string>{});
    }
}
