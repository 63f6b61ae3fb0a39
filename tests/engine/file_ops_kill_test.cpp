// Copies and moves across file systems killed at many moments: never a partial file under a
// final name, every content intact, and a later placement still works.

#include "engine/file_ops.h"

#include "platform/file_ops.h"
#include "platform/temp_file.h"
#include "tests/support/child_process.h"
#include "tests/support/tool_runner.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

int MoveAcrossVolumes(const char*, const char*)
{
    return EXDEV;
}

Bytes Payload(std::size_t size)
{
    Bytes data(size);
    std::uint32_t x = 12345;
    for (unsigned char& b : data)
    {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return data;
}

std::vector<std::string> Names(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str()))
    {
        while (const dirent* e = ::readdir(dir))
        {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
            {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

bool Exists(const std::string& path)
{
    struct stat info = {};
    return ::lstat(path.c_str(), &info) == 0;
}

dev_t DeviceOf(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_dev : 0;
}

// A second file system for the destination: a tmpfs mounted for the test where that is allowed,
// else /dev/shm when it is another device than the test's folder; empty when there is none.
class SecondVolume
{
public:
    explicit SecondVolume(const std::string& beside)
    {
        m_mountPoint = beside + "/mnt";
        if (::mkdir(m_mountPoint.c_str(), 0700) == 0 &&
            ::mount("karvo-test", m_mountPoint.c_str(), "tmpfs", 0, "size=512m") == 0)
        {
            m_mounted = true;
            m_folder = m_mountPoint + "/";
            return;
        }
        char shm[] = "/dev/shm/karvo-test-XXXXXX";
        if (DeviceOf("/dev/shm") != 0 && DeviceOf("/dev/shm") != DeviceOf(beside) &&
            ::mkdtemp(shm) != nullptr)
        {
            m_shm = shm;
            m_folder = m_shm + "/";
        }
    }
    ~SecondVolume()
    {
        if (m_mounted)
        {
            ::umount(m_mountPoint.c_str());
        }
        if (!m_shm.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_shm, ignored);
        }
        ::rmdir(m_mountPoint.c_str());
    }
    SecondVolume(const SecondVolume&) = delete;
    SecondVolume& operator=(const SecondVolume&) = delete;

    const std::string& Folder() const { return m_folder; }

private:
    std::string m_mountPoint;
    std::string m_shm;
    std::string m_folder;
    bool m_mounted = false;
};

enum class Way
{
    MoveToSecondVolume, // a real move across file systems
    MoveForcedToCopy,   // the move of the file operations says EXDEV
    Copy,               // copy mode
};

struct KillCase
{
    const char* what;
    Way way;
    bool anonymous; // temporaries without a name (O_TMPFILE) where the file system has them
};

// Puts the source back (it may lie on another volume than the target) and frees the final name.
bool Restore(const std::string& source, const std::string& target, const Bytes& payload)
{
    if (!Exists(source) && !WriteFileBytes(source, payload))
    {
        return false;
    }
    return ::unlink(target.c_str()) == 0;
}

// Runs the placement in a child; returns the child's status, or -1 when it was killed.
int PlaceInChild(const KillCase& c, const std::string& from, const std::string& to,
                 long killAfterUs)
{
    return RunInChild(
        [&]
        {
            AllowAnonymousTemporaries(c.anonymous);
            if (c.way == Way::MoveForcedToCopy)
            {
                FileOps().moveNoReplace = MoveAcrossVolumes;
            }
            std::string target = to;
            return c.way == Way::Copy ? CopyFileNoReplace(from, target, false)
                                      : RenameFile(from, target, false);
        },
        killAfterUs);
}

class FileOpsKillTest : public ::testing::TestWithParam<KillCase>
{
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override
    {
        FileOps() = DefaultFileOps();
        AllowAnonymousTemporaries(true);
        ResetSettings();
    }
};

TEST_P(FileOpsKillTest, AKilledPlacementLeavesNoPartialFileUnderTheFinalName)
{
    const KillCase& c = GetParam();
    TempFolder dir;
    const std::string source = dir.File("in.bin");
    std::string destFolder = dir.Path() + "/out/";
    std::unique_ptr<SecondVolume> volume;
    if (c.way == Way::MoveToSecondVolume)
    {
        volume = std::make_unique<SecondVolume>(dir.Path());
        if (volume->Folder().empty())
        {
            GTEST_SKIP() << "no second file system here (no tmpfs mount, /dev/shm the same)";
        }
        destFolder = volume->Folder() + "out/";
    }
    ASSERT_EQ(::mkdir(destFolder.c_str(), 0777), 0);
    const std::string target = destFolder + "Title (Europe).bin";
    const Bytes payload = Payload(8u << 20);
    ASSERT_TRUE(WriteFileBytes(source, payload));

    // How long one whole placement takes, to spread the kills over it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(PlaceInChild(c, source, target, -1), 0);
    const long wholeUs = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                               std::chrono::steady_clock::now() - start)
                                               .count());
    ASSERT_EQ(ReadFileBytes(target), payload);
    ASSERT_EQ(Exists(source), c.way == Way::Copy);
    ASSERT_TRUE(Restore(source, target, payload));

    constexpr int kKills = 30;
    int killedBeforeTheEnd = 0;
    for (int i = 0; i < kKills; ++i)
    {
        SCOPED_TRACE(i);
        const long after = wholeUs * i / (kKills - 4); // the last few land after the end
        const int status = PlaceInChild(c, source, target, after);
        killedBeforeTheEnd += status == -1 && !Exists(target) ? 1 : 0;
        // Every name in the destination is the final name with the whole content, or one of
        // our temporaries; the source is whole unless the copy under the final name is.
        bool complete = false;
        for (const std::string& name : Names(destFolder))
        {
            if (IsTemporaryName(name))
            {
                EXPECT_FALSE(c.anonymous) << "an anonymous temporary got a name: " << name;
                continue;
            }
            ASSERT_EQ(destFolder + name, target);
            ASSERT_EQ(ReadFileBytes(target), payload) << "a partial file under the final name";
            complete = true;
        }
        if (Exists(source))
        {
            ASSERT_EQ(ReadFileBytes(source), payload);
        }
        else
        {
            ASSERT_TRUE(complete) << "the source went before its copy was complete";
        }
        // Back to the start: the source in place, the final name free.
        if (complete)
        {
            ASSERT_TRUE(Restore(source, target, payload));
        }
    }
    EXPECT_GT(killedBeforeTheEnd, 0) << "no kill landed inside a placement";

    // A later run places the file whatever temporaries the kills left, and removes those.
    ASSERT_EQ(PlaceInChild(c, source, target, -1), 0);
    EXPECT_EQ(ReadFileBytes(target), payload);
    EXPECT_EQ(Exists(source), c.way == Way::Copy);
    RemoveStaleTemporaries(destFolder, (std::time(nullptr) + 1) * 1000000000LL);
    EXPECT_EQ(Names(destFolder), std::vector<std::string>{"Title (Europe).bin"});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FileOpsKillTest,
    ::testing::Values(KillCase{"MoveToSecondVolume", Way::MoveToSecondVolume, true},
                      KillCase{"MoveToSecondVolumeNamedTemporary", Way::MoveToSecondVolume, false},
                      KillCase{"MoveForcedToCopy", Way::MoveForcedToCopy, true},
                      KillCase{"MoveForcedToCopyNamedTemporary", Way::MoveForcedToCopy, false},
                      KillCase{"Copy", Way::Copy, true},
                      KillCase{"CopyNamedTemporary", Way::Copy, false}),
    [](const ::testing::TestParamInfo<KillCase>& param) { return std::string(param.param.what); });

TEST(TemporaryNames, OnlyOurOwnPatternCounts)
{
    struct Case
    {
        const char* name;
        bool ours;
    };
    const Case cases[] = {
        {".karvo-zip-a1B2c3", true},   {".karvo-copy-XXXXXX", true}, {".karvo-zip-a1B2c", false},
        {".karvo-zip-a1B2c34", false}, {"karvo-zip-a1B2c3", false},  {".karvo--a1B2c3", false},
        {".karvo-zip-a1B2c.", false},  {".karvo-Zip-a1B2c3", false}, {".karvo-zip-a1/2c3", false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsTemporaryName(c.name), c.ours) << c.name;
    }
}

TEST(TemporaryNames, StaleOnesGoOthersStay)
{
    TempFolder dir;
    const std::string folder = dir.Path() + "/";
    const std::time_t now = std::time(nullptr);
    auto make = [&](const std::string& name, std::time_t mtime)
    {
        ASSERT_TRUE(WriteFileBytes(folder + name, Bytes{1, 2, 3}));
        const struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder + name).c_str(), times, 0), 0);
    };
    make(".karvo-zip-old111", now - 3600);
    make(".karvo-copy-old222", now - 3600);
    make(".karvo-zip-new333", now + 5);   // a run at work now
    make(".karvo-zip-old44", now - 3600); // not our pattern
    make("Game.zip", now - 3600);
    ASSERT_EQ(::mkdir((folder + ".karvo-zip-dir555").c_str(), 0777), 0);
    ASSERT_EQ(::symlink("Game.zip", (folder + ".karvo-zip-lnk666").c_str()), 0);
    EXPECT_EQ(RemoveStaleTemporaries(folder, now * 1000000000LL), 2);
    std::vector<std::string> left = Names(folder);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
              (std::vector<std::string>{".karvo-zip-dir555", ".karvo-zip-lnk666",
                                        ".karvo-zip-new333", ".karvo-zip-old44", "Game.zip"}));
    ::rmdir((folder + ".karvo-zip-dir555").c_str());
}

} // namespace
