// The karvo program given hostile settings and damaged input, as a user could give them: folder
// settings too long for their fields are refused (nothing moves), files it cannot read are
// passed over with a line each and counted in the summary, named pipes under the names of its
// own files never make it wait, and a system of the container that does not load leaves the
// others to an All Dats run.

#include "fileaccess/crc32.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/program_runner.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const std::string kOne = SeededContent("one", 700);
const std::string kThree = SeededContent("three", 800);

const std::string kAlphaKdb = KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 0"}) +
                              Record98("One", {{"one.bin", kOne}});
const std::string kBetaKdb = KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 0"}) +
                             Record98("Three", {{"three.bin", kThree}});

// Option bits C0283 (renames, duplicates renamed, lists), Warnings 5: every line is logged.
std::string Ini(const std::string& extra = {}, const std::string& dir = "%t%m/%s/",
                const std::string& incoming = "in/")
{
    return "[Options]\r\nGlobalOpts=C0283\r\nFlagMask=FFFFFFFF FFFFFFFF\r\nWarnings=5\r\n"
           "Language=0\r\nCompatibility=2\r\nRenameDir=" +
           incoming + "\r\n" + extra + "[Default]\r\nDir=" + dir + "\r\n";
}

class HostileInputTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::access(KarvoProgram().c_str(), X_OK), 0) << KarvoProgram() << " is not built";
        m_home = m_folder.Path();
        WriteStoredZip(m_home + "karvo.kdb", {{"Acme Alpha", kAlphaKdb}, {"Acme Beta", kBetaKdb}});
        Write("Karvo.ini", Ini());
        Write("in/a.bin", kOne);
        Write("in/e.bin", kThree);
    }

    void Write(const std::string& name, const std::string& content) const
    {
        m_folder.Write(name, content);
    }
    std::string Read(const std::string& name) const { return m_folder.Read(name); }
    bool Exists(const std::string& name) const { return m_folder.Exists(name); }

    // Every file and folder below the home folder (relative names) but the log.
    std::set<std::string> Tree() const
    {
        std::set<std::string> names;
        for (const auto& item : fs::recursive_directory_iterator(m_home))
        {
            names.insert(fs::relative(item.path(), m_home).string());
        }
        names.erase("karvo.log");
        return names;
    }

    ProgramRun Run(const std::vector<std::string>& args) const
    {
        return RunProgram(KarvoProgram(), args, m_home);
    }

    TempCurrentDir m_folder;
    std::string m_home; // ends with "/"
};

// The "-q" value, a Dir or a pattern of 5,000 characters: long enough for every field.
const std::string kLong = "%t" + std::string(4990, 'x') + "/";

TEST_F(HostileInputTest, AFolderSettingTooLongForItsFieldIsRefusedAndNothingMoves)
{
    struct Case
    {
        const char* what;
        std::string ini;
        std::vector<std::string> args;
        std::string named; // the setting as the refusal names it
    };
    const std::string longBeta = "[Acme Beta]\r\nDir=" + kLong + "\r\n";
    // A pattern that fits (4,093 bytes) but whose expansion, with the home folder, does not.
    const std::string expands = "%t" + std::string(4090, 'y') + "/";
    const std::vector<Case> cases = {
        {"[Default] Dir", Ini({}, kLong), {"Acme Alpha"}, "[Default] Dir in Karvo.ini"},
        {"a system's Dir",
         Ini() + "[Acme Alpha]\r\nDir=" + kLong + "\r\n",
         {"Acme Alpha"},
         "[Acme Alpha] Dir in Karvo.ini"},
        {"a Dir whose expansion does not fit",
         Ini({}, expands),
         {"Acme Alpha"},
         "the system folder of [Acme Alpha] (its Dir expanded)"},
        {"BackupDir",
         Ini("BackupDir=" + kLong + "\r\n"),
         {"Acme Alpha"},
         "[Options] BackupDir in Karvo.ini"},
        {"RenameDir",
         Ini({}, "%t%m/%s/", kLong),
         {"Acme Alpha"},
         "[Options] RenameDir in Karvo.ini"},
        {"NameFmt",
         Ini("NameFmt=" + std::string(300, 'n') + "\r\n"),
         {"Acme Alpha"},
         "[Options] NameFmt in Karvo.ini"},
        {"-q", Ini(), {"-q", kLong, "Acme Alpha"}, "-q (the incoming folder) on the command line"},
        {"-d",
         Ini(),
         {"-d", kLong, "Acme Alpha"},
         "-d (the system folder pattern) on the command line"},
        {"-k",
         Ini(),
         {"-k", kLong, "Acme Alpha"},
         "-k (the backup folder pattern) on the command line"},
        {"-t", Ini(), {"-t", kLong, "Acme Alpha"}, "-t (the home folder) on the command line"},
        {"the second system of an All Dats run",
         Ini() + longBeta,
         {"-a"},
         "[Acme Beta] Dir in Karvo.ini"},
        {"a rebuild", Ini({}, kLong), {"-b", "Acme Alpha"}, "[Default] Dir in Karvo.ini"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove(m_home + "karvo.log");
        Write("Karvo.ini", c.ini);
        WriteStoredZip(m_home + "in/set.zip", {{"one.bin", kOne}});
        const std::set<std::string> before = Tree();
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 1) << run.err;
        const std::string said = "Err: " + c.named + " is ";
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("it is refused, not cut, and no file is renamed or moved until it "
                               "is shortened."),
                  std::string::npos)
            << run.err;
        EXPECT_NE(Read("karvo.log").find(said), std::string::npos) << Read("karvo.log");
        // Nothing moved or was made, and the settings file keeps what the user wrote.
        EXPECT_EQ(Tree(), before);
        EXPECT_EQ(Read("Karvo.ini"), c.ini);
    }
}

TEST_F(HostileInputTest, ARefusedSettingIsNeverOverwrittenWhenTheSettingsAreSaved)
{
    // Without the Language key the settings count as changed and a single-system run saves
    // them at exit: the long Dir stays in the file as it was written.
    std::string ini = Ini({}, kLong);
    ini.erase(ini.find("Language=0\r\n"), 12);
    Write("Karvo.ini", ini);
    const ProgramRun run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(Read("Karvo.ini").find("Dir=" + kLong + "\r\n"), std::string::npos)
        << Read("Karvo.ini").substr(0, 300);
    EXPECT_TRUE(Exists("in/a.bin"));
}

TEST_F(HostileInputTest, FilesThatCannotBeReadArePassedOverWithTheReasonAndCounted)
{
    Write("in/empty.bin", "");
    ASSERT_EQ(::mkfifo((m_home + "in/pipe.bin").c_str(), 0600), 0);
    fs::create_symlink(m_home + "in/gone.bin", m_home + "in/dangling.bin");
    // A file that cannot be opened: possible only when the tests do not run as root.
    const bool unreadable = ::geteuid() != 0;
    if (unreadable)
    {
        Write("in/locked.bin", kThree);
        ::chmod((m_home + "in/locked.bin").c_str(), 0);
    }
    const ProgramRun run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = Read("karvo.log");
    for (const char* line : {"Skipped in/empty.bin: an empty file (0 bytes)\r\n",
                             "Skipped in/pipe.bin: a named pipe, not a file\r\n",
                             "Skipped in/dangling.bin: a symbolic link whose target cannot be "
                             "reached: No such file or directory\r\n"})
    {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    const unsigned skipped = unreadable ? 4 : 3;
    if (unreadable)
    {
        EXPECT_NE(log.find("Skipped in/locked.bin: Permission denied\r\n"), std::string::npos)
            << log;
    }
    const std::string summary = "Rename of in/ against \"Acme Alpha\": 2 files, 1 renamed, 0 "
                                "duplicates, 1 unknown, 0 not moved, " +
                                std::to_string(skipped) + " skipped.\r\n";
    EXPECT_NE(log.find(summary), std::string::npos) << summary << log;
    EXPECT_TRUE(Exists("Acme/Alpha/One.bin"));
    EXPECT_TRUE(fs::is_fifo(m_home + "in/pipe.bin"));
    EXPECT_EQ(Read("in/empty.bin"), "");
}

TEST_F(HostileInputTest, WithoutSkippedFilesTheSummaryIsAsBefore)
{
    const ProgramRun run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(Read("karvo.log")
                  .find("Rename of in/ against \"Acme Alpha\": 2 files, 1 renamed, "
                        "0 duplicates, 1 unknown, 0 not moved.\r\n"),
              std::string::npos)
        << Read("karvo.log");
    EXPECT_EQ(Read("karvo.log").find("Skipped"), std::string::npos) << Read("karvo.log");
}

TEST_F(HostileInputTest, ARebuildPassesOverArchivesItCannotTakeMembersFrom)
{
    WriteStoredZip(m_home + "in/good.zip", {{"one.bin", kOne}});
    WriteStoredZip(m_home + "in/cut.zip", {{"three.bin", kThree}});
    // Cut short: the central directory and the end record are gone.
    fs::resize_file(m_home + "in/cut.zip", 300);
    Write("in/plain.zip", "not an archive at all");
    Write("in/empty.zip", "");
    ASSERT_EQ(::mkfifo((m_home + "in/pipe.zip").c_str(), 0600), 0);
    const ProgramRun run = Run({"-b", "-c", "Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = Read("karvo.log");
    for (const char* line :
         {"Skipped in/cut.zip: a zip archive that gives no member (damaged, cut short, or "
          "empty)\r\n",
          "Skipped in/plain.zip: not a zip archive\r\n",
          "Skipped in/empty.zip: an empty file (0 bytes)\r\n",
          "Skipped in/pipe.zip: a named pipe, not a file\r\n"})
    {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    EXPECT_NE(log.find("; 4 skipped.\r\n"), std::string::npos) << log;
    EXPECT_EQ(fs::file_size(m_home + "in/cut.zip"), 300u);
    EXPECT_TRUE(Exists("Acme/Alpha/One.zip"));
}

TEST_F(HostileInputTest, NamedPipesUnderTheProgramsOwnFileNamesAreNeverWaitedOn)
{
    // The container is a named pipe; the dat folder holds a dat and a pipe named like one.
    fs::remove(m_home + "karvo.kdb");
    ASSERT_EQ(::mkfifo((m_home + "karvo.kdb").c_str(), 0600), 0);
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", Crc32Update(kOne.data(), kOne.size(), 0));
    Write("_Dat/Alpha.dat", "clrmamepro (\n\tname \"Alpha\"\n)\n\ngame (\n\tname \"One\"\n\trom "
                            "( name one.bin size 700 crc " +
                                std::string(crc) + " )\n)\n");
    ASSERT_EQ(::mkfifo((m_home + "_Dat/Pipe.dat").c_str(), 0600), 0);
    const ProgramRun run = Run({"Alpha"});
    EXPECT_NE(run.status, -1) << "the program hung";
    const std::string log = Read("karvo.log");
    EXPECT_NE(log.find("Skipped karvo.kdb: not a regular file\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("_Dat/Pipe.dat: a named pipe, not a file\r\n"), std::string::npos) << log;
    EXPECT_EQ(Read("_Dat/Alpha/One.bin"), kOne) << run.err;

    // The settings file as a named pipe: read as missing, and not waited on either.
    fs::remove(m_home + "Karvo.ini");
    ASSERT_EQ(::mkfifo((m_home + "Karvo.ini").c_str(), 0600), 0);
    const ProgramRun second = Run({"-n", "Alpha"});
    EXPECT_NE(second.status, -1) << "the program hung";
    EXPECT_TRUE(fs::is_fifo(m_home + "Karvo.ini"));
}

TEST_F(HostileInputTest, AllDatsGoesOnPastASystemThatDoesNotLoad)
{
    WriteStoredZip(m_home + "karvo.kdb", {{"Acme Broken", KdbHeader("100", {"Mnftr: Acme"})},
                                          {"Acme Alpha", kAlphaKdb},
                                          {"Acme Garbage", "\x01\x02 no database at all"},
                                          {"Acme Beta", kBetaKdb}});
    const ProgramRun run = Run({"-a"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Err: Failed to load data index 1\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Err: Failed to load data index 3\n"), std::string::npos) << run.err;
    const std::string log = Read("karvo.log");
    for (const char* line :
         {"Skipped the system \"Acme Broken\": it does not load; the other systems are run\r\n",
          "Skipped the system \"Acme Garbage\": it does not load; the other systems are run\r\n"})
    {
        EXPECT_NE(log.find(line), std::string::npos) << line << log;
    }
    // Both systems that load are run, the one loaded last included.
    EXPECT_EQ(Read("Acme/Alpha/One.bin"), kOne);
    EXPECT_EQ(Read("Acme/Beta/Three.bin"), kThree);
    EXPECT_NE(Read("Reports/Acme Beta_have.txt").find("Found 1 of 1 files"), std::string::npos);
}

} // namespace
