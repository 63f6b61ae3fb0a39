// Every file the program writes through a temporary (the settings file, the presence cache and
// the have/miss lists, a set archive) gets the permission bits any new file would get under the
// process umask, and the umask itself is never changed on the way.

#include "core/database.h"
#include "core/have_lists.h"
#include "engine/zip_writer.h"
#include "platform/ini.h"
#include "platform/temp_file.h"
#include "tests/engine/zip_writer_testkit.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/memory_db.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// The umask as the kernel reports it, read without changing it.
mode_t UmaskNow()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        // The line looks like "Umask:", a tab and octal digits. stoul skips the tab, and base 8
        // turns 0027 into the same value as the literal 027.
        if (line.rfind("Umask:", 0) == 0)
        {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    // No mask used here equals this value, so a missing line makes the comparison fail instead of
    // passing unnoticed.
    return static_cast<mode_t>(-1);
}

mode_t ModeOf(const std::string& path)
{
    struct stat info = {};
    // 07777 takes in the set-id and sticky bits too, so a stray one would show. A file that cannot
    // be read gives a value no expected mode has.
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : static_cast<mode_t>(-1);
}

// The files under `folder` (not recursive), our temporaries too.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::directory_iterator(folder))
    {
        names.push_back(item.path().filename().string());
    }
    // Directory order is unspecified; sorting keeps the order of failure messages stable.
    std::sort(names.begin(), names.end());
    return names;
}

// Writes the file(s) of one kind into the home folder `home`; returns the paths written.
using Writer = std::vector<std::string> (*)(const std::string& home);

std::vector<std::string> WriteSettingsFile(const std::string& home)
{
    IniDocument ini;
    ini.Set("Options", "Warnings", "3");
    // The writers return a value, and ASSERT macros work only in void functions, so they use
    // EXPECT and carry on.
    EXPECT_EQ(ini.Save(home + "Karvo.ini"), 0);
    return {home + "Karvo.ini"};
}

std::vector<std::string> WriteLists(const std::string& home)
{
    LoadMemoryDb({{"A", {MakeFile(0x11, 10, "a.bin")}}, {"B", {MakeFile(0x22, 20, "b.bin")}}});
    // One entry is marked as present and the other is not, so both the have list and the miss list
    // have something to hold. The flag and the entry's count are set together to agree.
    krv_GetEntry(0).pFiles[0].bHave = 1;
    krv_GetEntry(0).nHave = 1;
    EXPECT_EQ(krv_WriteLists(), 1);
    // These names depend on the home folder and system key that SetUp stores in the settings.
    const std::string reports = home + "Reports/";
    return {reports + "Atari Lynx.db", reports + "Atari Lynx_have.txt",
            reports + "Atari Lynx_miss.txt"};
}

std::vector<std::string> WriteSetArchive(const std::string& home)
{
    // The test empties the home folder before each call, so the folders are made anew here.
    std::filesystem::create_directories(home + "in");
    std::filesystem::create_directories(home + "sets");
    zipw::WriteFile(home + "in/src.zip", zipw::BuildZip({{"a.bin", "the data of a"}}));
    // The item with a null name ends the list.
    const ZipItem items[] = {{"a.bin", nullptr, 0}, {nullptr, nullptr, 0}};
    EXPECT_EQ(MergeZip(home + "in/src.zip", home + "sets/", "Set.zip", items, MERGE_TARGET,
                       MERGE_ONLY_LISTED),
              1);
    // Just the merged archive is returned; the source archive was written by a test helper, and
    // its mode is not the subject.
    return {home + "sets/Set.zip"};
}

struct ModeCase
{
    const char* what;
    Writer write;
};

// A row added here is run under every mask and both kinds of temporary. Its writer must return at
// least one path, and all its paths must lie in one folder, because the search for leftovers looks
// only beside the first.
const ModeCase kWriters[] = {
    {"settings file", WriteSettingsFile},
    {"presence cache and lists", WriteLists},
    {"set archive", WriteSetArchive},
};

class NewFileModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSettings();
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_dir.Path());
        SetText(Settings().szSystemKey, "Atari Lynx");
        // umask() returns the previous mask, which TearDown puts back. The mask belongs to the
        // whole process.
        m_oldMask = ::umask(022);
    }
    void TearDown() override
    {
        ::umask(m_oldMask);
        // The switch is global too, and the loop below ends with it off.
        AllowAnonymousTemporaries(true);
        ResetDatabaseState();
        ResetSettings();
    }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
    mode_t m_oldMask = 022;
};

TEST_F(NewFileModeTest, NewFilesGetTheModeOfAnyNewFileAndTheUmaskStays)
{
    for (const mode_t mask : {mode_t{027}, mode_t{022}, mode_t{077}, mode_t{002}})
    {
        for (const bool anonymous : {true, false})
        {
            for (const ModeCase& c : kWriters)
            {
                // The mask is spelled out digit by digit in octal: 027 gives 0, 2 and 7, shown as
                // "umask 0027".
                SCOPED_TRACE(std::string(c.what) + (anonymous ? "" : ", named temporary") +
                             ", umask 0" + std::to_string(mask >> 6 & 7) +
                             std::to_string(mask >> 3 & 7) + std::to_string(mask & 7));
                // Files of the round before must go first. An existing settings file keeps its old
                // bits when rewritten, so the new mask would not show.
                for (const auto& item : std::filesystem::directory_iterator(m_dir.Path()))
                {
                    std::filesystem::remove_all(item.path());
                }
                // False forces the temporary to have a name, so both ways of creating one are held
                // to the same result.
                AllowAnonymousTemporaries(anonymous);
                ::umask(mask);
                const std::vector<std::string> written = c.write(m_dir.Path());
                // Checked right after the writer returns, before the next round sets the mask
                // again and hides a change.
                EXPECT_EQ(UmaskNow(), mask);
                for (const std::string& path : written)
                {
                    // A mask of 027 gives 0640, 077 gives 0600 and 002 gives 0664.
                    EXPECT_EQ(ModeOf(path), 0666 & ~mask) << path;
                }
                // No temporary is left beside the files.
                const std::string folder = written[0].substr(0, written[0].rfind('/') + 1);
                for (const std::string& name : FilesIn(folder))
                {
                    EXPECT_FALSE(IsTemporaryName(name)) << name;
                }
            }
        }
    }
}

TEST_F(NewFileModeTest, ARewrittenSettingsFileKeepsItsBits)
{
    for (const mode_t bits : {mode_t{0600}, mode_t{0644}, mode_t{0640}})
    {
        SCOPED_TRACE(bits);
        ::umask(027);
        WriteSettingsFile(m_dir.Path());
        ASSERT_EQ(::chmod((m_dir.Path() + "Karvo.ini").c_str(), bits), 0);
        ::umask(077);
        // A new file would get 0600 under this mask, so finding 0644 or 0640 afterwards shows that
        // the bits were taken from the file being replaced.
        WriteSettingsFile(m_dir.Path());
        EXPECT_EQ(ModeOf(m_dir.Path() + "Karvo.ini"), bits);
    }
}

} // namespace
