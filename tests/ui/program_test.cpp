// The karvo program run as a user runs it: start-up, command line, batch runs, settings saved or
// not at exit, help. Every test works in a fresh home folder without a display.

#include "fileaccess/archive_stream.h"
#include "fileaccess/crc32.h"
#include "tests/support/hex_text.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/program_runner.h"
#include "tests/support/tool_runner.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// Contents of the files the fixture databases describe.
std::string Content(const std::string& seed, std::size_t size)
{
    return SeededContent(seed, size);
}

const std::string kOne = Content("one", 700);
const std::string kTwo = Content("two", 900);
const std::string kSet1 = Content("set disk 1", 1200);
const std::string kSet2 = Content("set disk 2", 1100);
const std::string kThree = Content("three", 800);

// A version 98 record: the name, 20 empty named fields, two numbers and an ignored field, then
// CRC, size, attribute and name of every file (no MD5).
std::string Record(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& files)
{
    return Record98(name, files);
}

const std::string kAlphaKdb = KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 0"}) +
                              Record("One", {{"one.bin", kOne}}) +
                              Record("Two", {{"two.bin", kTwo}});
const std::string kBetaKdb = KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 1"}) +
                             Record("Set", {{"set1.bin", kSet1}, {"set2.bin", kSet2}}) +
                             Record("Three", {{"three.bin", kThree}});

// Option bits of the fixture: show have and missing, scan renames duplicates, scan renames
// games, make lists.
const char* const kCompleteIni = "[Options]\r\n"
                                 "GlobalOpts=C0283\r\n"
                                 "FlagMask=FFFFFFFF FFFFFFFF\r\n"
                                 "Warnings=3\r\n"
                                 "Language=0\r\n"
                                 "Compatibility=2\r\n"
                                 "RenameDir=in/\r\n"
                                 "[Default]\r\n"
                                 "Dir=%t%m/%s/\r\n";

// `text` without its first occurrence of `line`.
std::string Without(std::string text, const std::string& line)
{
    text.erase(text.find(line), line.size());
    return text;
}

// The same without the Language key: the settings count as changed, so a run that saves
// completes the file.
const std::string kIncompleteIni = Without(kCompleteIni, "Language=0\r\n");

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::access(KarvoProgram().c_str(), X_OK), 0) << KarvoProgram() << " is not built";
        m_home = m_folder.Path() + "/";
        WriteStoredZip(m_home + "karvo.kdb", {{"Acme Alpha", kAlphaKdb}, {"Acme Beta", kBetaKdb}});
        Write("Karvo.ini", kCompleteIni);
        Write("in/a.bin", kOne);
        Write("in/a_copy.bin", kOne);
        WriteStoredZip(m_home + "in/b.zip", {{"bee.bin", kTwo}});
        Write("in/e.bin", kThree);
        Write("in/junk.txt", "nothing anybody knows\n");
        fs::create_directories(m_home + "in/sets");
        WriteStoredZip(m_home + "in/sets/s1.zip", {{"c.bin", kSet1}, {"keep.txt", "stays"}});
        WriteStoredZip(m_home + "in/sets/s2.zip", {{"d.bin", kSet2}});
    }

    void Write(const std::string& name, const std::string& content) const
    {
        const fs::path path = m_home + name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_home + name, std::ios::binary);
        if (!in)
        {
            return "<missing>";
        }
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    bool Exists(const std::string& name) const { return fs::exists(m_home + name); }

    // Every file below the home folder, relative names, except the database container.
    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& item : fs::recursive_directory_iterator(m_home))
        {
            if (item.is_regular_file())
            {
                names.insert(fs::relative(item.path(), m_home).string());
            }
        }
        names.erase("karvo.kdb");
        return names;
    }

    // The member names of a zip archive, in order.
    std::vector<std::string> Members(const std::string& name) const
    {
        std::vector<std::string> names;
        const std::unique_ptr<ArchiveStream> stream = OpenArchive((m_home + name).c_str());
        while (stream && stream->NextMember())
        {
            names.emplace_back(stream->memberName);
        }
        return names;
    }

    ProgramRun Run(const std::vector<std::string>& args,
                   const std::vector<std::string>& environment = {}) const
    {
        return RunProgram(KarvoProgram(), args, m_home, environment);
    }

    // A first rebuild completes the set of "Acme Beta"; one of its members is then put back in
    // in/again.zip, the log removed, and karvo run with `args` on a terminal that answers
    // `answer` to the full rebuild question (after `beforeAnswer`).
    ProgramRun RebuildAgainAnswering(const std::vector<std::string>& args,
                                     const std::string& answer,
                                     const std::function<void(int pid)>& beforeAnswer = {}) const
    {
        EXPECT_EQ(Run({"-b", "-s", "Acme Beta"}).status, 0);
        WriteStoredZip(m_home + "in/again.zip", {{"c2.bin", kSet1}});
        fs::remove(m_home + "karvo.log");
        return RunProgramOnTerminal(KarvoProgram(), args, m_home, "Full rebuild? [y/N]", answer,
                                    beforeAnswer);
    }

    TempFolder m_folder;
    std::string m_home;
};

TEST_F(ProgramTest, HelpPrintsTheOptionTableAndEndsAtOnce)
{
    Write("Karvo.ini", kIncompleteIni);
    for (const char* option : {"-h", "--help"})
    {
        SCOPED_TRACE(option);
        const ProgramRun run = Run({option, "-a", "Acme Alpha"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        for (const char* row :
             {"-a           All Dats", "-b           Rebuild",
              "-n           Automatic (non-interactive)", "-s           Subdirs (Recursive)",
              "-q <string>  Source Dir", "-t <string>  KARVO Base Dir",
              "system       Default: Database name"})
        {
            EXPECT_NE(run.out.find(row), std::string::npos) << row << "\n" << run.out;
        }
    }
    // Nothing ran and nothing was saved, although the settings file is incomplete.
    EXPECT_TRUE(Exists("in/a.bin"));
    EXPECT_FALSE(Exists("Reports"));
    EXPECT_EQ(Read("Karvo.ini"), kIncompleteIni);
    EXPECT_FALSE(Exists("karvo.log"));
}

TEST_F(ProgramTest, VersionIsPrinted)
{
    Write("Karvo.ini", kIncompleteIni);
    const ProgramRun run = Run({"--version", "Acme Alpha"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Karvo 3.6.6.0\n");
    EXPECT_TRUE(Exists("in/a.bin"));
    EXPECT_EQ(Read("Karvo.ini"), kIncompleteIni);
}

TEST_F(ProgramTest, RenameOfOneSystem)
{
    const ProgramRun run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Files(), (std::set<std::string>{
                           "Karvo.ini", "karvo.log", "Acme/Alpha/One.bin", "Acme/Alpha/Two.zip",
                           "Acme/Alpha/Dupes/One.bin", "in/e.bin", "in/junk.txt", "in/sets/s1.zip",
                           "in/sets/s2.zip", "Reports/Acme Alpha.db", "Reports/Acme Alpha_have.txt",
                           "Reports/Acme Alpha_miss.txt"}));
    EXPECT_EQ(Read("Acme/Alpha/One.bin"), kOne);
    EXPECT_EQ(Members("Acme/Alpha/Two.zip"), std::vector<std::string>{"bee.bin"});
    EXPECT_NE(Read("Reports/Acme Alpha_have.txt").find("Found 2 of 2 files"), std::string::npos);
    const std::string log = Read("karvo.log");
    EXPECT_NE(log.find("a.bin\r\n -> One\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("DUPE: a_copy.bin\r\n -> One\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("UNK: junk.txt\r\n"), std::string::npos) << log;
    EXPECT_EQ(Read("Karvo.ini"), kCompleteIni); // nothing changed, nothing written
}

TEST_F(ProgramTest, SystemNameMatchesWithoutRegardToCaseAndTheLastBareWordCounts)
{
    const ProgramRun run = Run({"Acme Beta", "aCME alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists("Acme/Alpha/One.bin"));
    EXPECT_TRUE(Exists("in/e.bin")); // Beta was not loaded
}

TEST_F(ProgramTest, RenameOfAllSystems)
{
    Write("Karvo.ini", kIncompleteIni);
    const ProgramRun run = Run({"-a"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists("Acme/Alpha/One.bin"));
    EXPECT_TRUE(Exists("Acme/Alpha/Two.zip"));
    EXPECT_TRUE(Exists("Acme/Beta/Three.bin"));
    EXPECT_FALSE(Exists("in/e.bin"));
    EXPECT_TRUE(Exists("in/junk.txt"));
    EXPECT_NE(Read("Reports/Acme Alpha_have.txt").find("Found 2 of 2 files"), std::string::npos);
    EXPECT_NE(Read("Reports/Acme Beta_have.txt").find("Found 1 of 3 files"), std::string::npos);
    EXPECT_NE(Read("Reports/Acme Beta_miss.txt").find("Set\r\n"), std::string::npos);
    // An all-systems run never saves the settings.
    EXPECT_EQ(Read("Karvo.ini"), kIncompleteIni);
}

TEST_F(ProgramTest, RebuildOfOneSystemGathersTheSplitSet)
{
    Write("Karvo.ini", kIncompleteIni);
    const ProgramRun run = Run({"-b", "-s", "Acme Beta"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Members("Acme/Beta/Set.zip"), (std::vector<std::string>{"c.bin", "d.bin"}));
    EXPECT_EQ(Members("in/sets/s1.zip"), std::vector<std::string>{"keep.txt"});
    EXPECT_FALSE(Exists("in/sets/s2.zip"));
    // Rebuild takes zip archives only, and b.zip belongs to another system.
    EXPECT_TRUE(Exists("in/e.bin"));
    EXPECT_TRUE(Exists("in/b.zip"));
    EXPECT_NE(Read("Reports/Acme Beta_have.txt").find("Found 2 of 3 files"), std::string::npos);
    // The question was asked without a terminal: answered No, and the log says so.
    EXPECT_NE(Read("karvo.log").find("Full rebuild? No (asked without a terminal to answer on)"),
              std::string::npos)
        << Read("karvo.log");
    EXPECT_EQ(Read("Karvo.ini"), kIncompleteIni); // a rebuild run never saves
}

TEST_F(ProgramTest, RebuildOfAllSystems)
{
    Write("Karvo.ini", kIncompleteIni);
    const ProgramRun run = Run({"-ab", "-s"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Members("Acme/Beta/Set.zip"), (std::vector<std::string>{"c.bin", "d.bin"}));
    EXPECT_EQ(Members("Acme/Alpha/Two.zip"), std::vector<std::string>{"bee.bin"});
    EXPECT_FALSE(Exists("in/b.zip"));
    EXPECT_TRUE(Exists("in/a.bin")); // loose files are not rebuilt
    EXPECT_NE(Read("Reports/Acme Alpha_have.txt").find("Found 1 of 2 files"), std::string::npos);
    EXPECT_NE(Read("Reports/Acme Beta_have.txt").find("Found 2 of 3 files"), std::string::npos);
    EXPECT_EQ(Read("Karvo.ini"), kIncompleteIni);
}

TEST_F(ProgramTest, SingleSystemBatchSavesLikeANormalExit)
{
    Write("Karvo.ini", kIncompleteIni);
    const ProgramRun run = Run({"-e", "Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string ini = Read("Karvo.ini");
    EXPECT_NE(ini.find("Language=0"), std::string::npos) << ini;
    // The command line's bits are saved with the rest: 0xC0283 plus -e (bit 30).
    EXPECT_NE(ini.find("GlobalOpts=400C0283"), std::string::npos) << ini;
    // -e put the new files into extension subfolders.
    EXPECT_TRUE(Exists("Acme/Alpha/BIN/One.bin"));
    // Later runs work with -e too, and the program says so.
    EXPECT_NE(run.err.find("Karvo.ini was completed and keeps what this command line added, for "
                           "later runs too: -e (GlobalOpts=400C0283)."),
              std::string::npos)
        << run.err;
}

TEST_F(ProgramTest, SavedCommandLineValuesAreNamed)
{
    Write("box/a.bin", kOne);
    const std::string cases[][3] = {
        // settings file, command line, what the note names ("" for no note)
        {kIncompleteIni, "-q", "box"},
        {kCompleteIni, "-q", ""}, // nothing to complete: nothing is saved
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c[2]);
        Write("Karvo.ini", c[0]);
        const ProgramRun run = Run({"-s", c[1], "box", "Acme Alpha"});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::size_t note = run.err.find("Karvo.ini was completed");
        if (c[2].empty())
        {
            EXPECT_EQ(note, std::string::npos) << run.err;
            continue;
        }
        EXPECT_NE(run.err.find("keeps what this command line added, for later runs too: -s "
                               "(GlobalOpts=C0683), RenameDir=box."),
                  std::string::npos)
            << run.err;
        EXPECT_NE(Read("Karvo.ini").find("RenameDir=box"), std::string::npos);
    }
}

struct NoBatchCase
{
    const char* title;
    std::vector<std::string> args;
    bool saved;       // settings saved at exit
    int status;       // exit status
    const char* note; // expected on standard error
};

TEST_F(ProgramTest, WithoutABatchTheWindowWouldOpen)
{
    const NoBatchCase cases[] = {
        {"nothing asked", {}, true, 0, "This build of Karvo has no window."},
        {"a name no system has",
         {"Acme Gamma"},
         true,
         1,
         "No batch ran: no system of the catalogue is named \"Acme Gamma\"."},
        {"-b without a system", {"-b"}, false, 0, "This build of Karvo has no window."},
        {"an empty argument ends the line",
         {"-s", "", "Acme Alpha"},
         true,
         0,
         "This build of Karvo has no window."},
    };
    for (const NoBatchCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        Write("Karvo.ini", kIncompleteIni);
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.note), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("Systems of this home folder: \"Acme Alpha\", \"Acme Beta\""),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(Exists("in/a.bin"));
        EXPECT_EQ(Read("Karvo.ini") != kIncompleteIni, c.saved);
    }
}

TEST_F(ProgramTest, WorksWithoutADisplayEvenWhenOneIsNamed)
{
    // A display that does not exist must not matter to a batch run.
    const ProgramRun run = Run({"Acme Alpha"}, {"DISPLAY=:97", "WAYLAND_DISPLAY=none"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists("Acme/Alpha/One.bin"));
}

struct ParserCase
{
    const char* title;
    std::vector<std::string> args;
    const char* err;                // standard error, exactly
    std::vector<std::string> moved; // files of the fixture that must have left in/
    std::vector<std::string> kept;  // files that must still be in in/
};

TEST_F(ProgramTest, ParserCasesThroughTheProgram)
{
    const ParserCase cases[] = {
        {"-qd stops before the system name",
         {"-qd", "in", "Acme Alpha"},
         "Parsing option 'q': use '-q <string>'! Stopping.\n",
         {},
         {"a.bin", "b.zip"}},
        {"-x is reported and the rest still runs",
         {"-x", "Acme Alpha"},
         "Parsing option x: option not valid, ignoring!\n",
         {"a.bin", "b.zip"},
         {}},
        {"-n before a faulty option silences it", {"-n", "-x", "Acme Alpha"}, "", {"a.bin"}, {}},
        {"-q without a value stops",
         {"Acme Alpha", "-q"},
         "Parsing option 'q': string must follow! Stopping.\n",
         {"a.bin"},
         {}},
        {"-sp enters subfolders", {"-sp", "Acme Beta"}, "", {"e.bin"}, {}},
        {"/s is -s", {"/s", "-b", "Acme Beta"}, "", {"sets/s2.zip"}, {"e.bin"}},
    };
    for (const ParserCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        SetUp();
        ProgramRun run = Run(c.args);
        // Without a batch the program adds its note; only the numbered messages are compared.
        const std::size_t note = run.err.find("This build of Karvo has no window.");
        if (note != std::string::npos)
        {
            run.err.resize(note);
        }
        EXPECT_EQ(run.err, c.err);
        for (const std::string& name : c.moved)
        {
            EXPECT_FALSE(Exists("in/" + name)) << name;
        }
        for (const std::string& name : c.kept)
        {
            EXPECT_TRUE(Exists("in/" + name)) << name;
        }
        fs::remove_all(m_home + "Acme");
        fs::remove_all(m_home + "Reports");
    }
}

TEST_F(ProgramTest, MessagesGoToTheLogUnlessAutomatic)
{
    (void)Run({"-x", "Acme Alpha"});
    EXPECT_NE(Read("karvo.log").find("Parsing option x: option not valid, ignoring!\r\n"),
              std::string::npos);
    fs::remove(m_home + "karvo.log");
    SetUp();
    (void)Run({"-n", "-x", "Acme Alpha"});
    EXPECT_EQ(Read("karvo.log").find("Parsing option"), std::string::npos);
}

TEST_F(ProgramTest, QuotedValueWithBlanksAndAValueThatLooksLikeAnOption)
{
    Write("in box/a.bin", kOne);
    Write("-s/two.bin", kTwo);
    Write("-s/deeper/one.bin", kOne);
    ProgramRun run = Run({"-q", "in box", "Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Exists("in box/a.bin"));
    EXPECT_TRUE(Exists("Acme/Alpha/One.bin"));
    // "-s" is the incoming folder here, not the recursive option: the subfolder stays.
    run = Run({"-q", "-s", "Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists("Acme/Alpha/Two.bin"));
    EXPECT_TRUE(Exists("-s/deeper/one.bin"));
    EXPECT_TRUE(Exists("in/a.bin")); // the folder of the settings file was not used
}

TEST_F(ProgramTest, HomeFolderWithoutAnIncomingFolder)
{
    Write("Karvo.ini", Without(kCompleteIni, "RenameDir=in/\r\n"));
    Write("two.bin", kTwo);
    const ProgramRun run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists("Acme/Alpha/Two.bin"));
    EXPECT_TRUE(Exists("in/a.bin"));
}

TEST_F(ProgramTest, ALoadFailureIsReportedAndNoBatchRuns)
{
    WriteStoredZip(m_home + "karvo.kdb", {{"Acme Alpha", KdbHeader("100", {"Mnftr: Acme"}) +
                                                             Record("One", {{"o", kOne}})},
                                          {"Acme Beta", kBetaKdb}});
    const ProgramRun run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err.find("Err: KDB version 100 incompatible!\n"
                           "Err: Database type unsupported!\n"
                           "Err: Failed to load data index 1\n"),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("No batch ran: the system \"Acme Alpha\" did not load.\n"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Exists("in/a.bin"));
}

// A system that does not load (a damaged database, a dat without games) is said and left out;
// the systems before and after it run as they would without it.
TEST_F(ProgramTest, AllSystemsGoOnPastASystemThatDoesNotLoad)
{
    const std::string emptyDat = "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>Quiet</name>"
                                 "</header>\n</datafile>\n";
    // The dat after the empty one copies its files' headers out of the checksums (SNES).
    const std::string snesRom = Content("snes rom", 4096);
    const std::string snesDat = "[CREDITS]\r\nAuthor=Test\r\n[DAT]\r\nplugin=snes.dll\r\n"
                                "[EMULATOR]\r\nrefname=SNES\r\n[GAMES]\r\n\xac\xacKart\xac\xac"
                                "\xac" +
                                std::string("Kart.smc") + "\xac" + CrcHex(snesRom) +
                                "\xac"
                                "4096\xac\xac\xac\r\n";
    WriteStoredZip(m_home + "karvo.kdb", {{"Acme Alpha", kAlphaKdb},
                                          {"Acme Broken", KdbHeader("100", {"Mnftr: Acme"})},
                                          {"Acme Beta", kBetaKdb}});
    Write("_Dat/Kart.dat", snesDat);
    Write("_Dat/Quiet.dat", emptyDat);
    Write("in/kart.smc", std::string(512, '\0') + snesRom);
    const ProgramRun run = Run({"-a"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Err: Failed to load data index 2\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Err: Failed to load data index 5\n"), std::string::npos) << run.err;
    EXPECT_TRUE(Exists("Acme/Alpha/One.bin"));
    EXPECT_TRUE(Exists("Acme/Beta/Three.bin"));
    // The database before the empty one keeps its own header: the copier header is left out.
    EXPECT_TRUE(Exists("_Dat/SNES/Kart.smc")) << Read("karvo.log");
}

TEST_F(ProgramTest, InvalidLanguageInTheSettingsFile)
{
    std::string ini = kCompleteIni;
    ini.replace(ini.find("Language=0"), 10, "Language=7");
    Write("Karvo.ini", ini);
    const ProgramRun run = Run({"-x", "Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The command line is read before the language is checked, so its message comes first (in
    // English: an index outside the table reads the English texts).
    EXPECT_EQ(run.err.find("Parsing option x: option not valid, ignoring!\n"
                           "INI file contains an invalid language, using default language "
                           "setting!\n"),
              0u)
        << run.err;
}

TEST_F(ProgramTest, NumberedMessagesFollowTheUsersLanguage)
{
    Write("Karvo.ini", Without(kCompleteIni, "Language=0\r\n"));
    const ProgramRun run = Run({"-x", "-b"}, {"LC_ALL=", "LANG=de_DE.UTF-8"});
    EXPECT_EQ(run.err.find("Option x: ungültige Option, wird ignoriert!\n"), 0u) << run.err;
}

TEST_F(ProgramTest, FullRebuildQuestionOnATerminalAtLowerPriority)
{
    // A first rebuild makes the set present; with "y" the second one starts from nothing and
    // rebuilds the set again from the archive that was put back.
    int niceWhileAsking = -100;
    const ProgramRun run = RebuildAgainAnswering(
        {"-n", "-b", "Acme Beta"}, "y\n", [&](int pid) { niceWhileAsking = NiceValueOf(pid); });
    EXPECT_EQ(run.status, 0) << run.err;
    // Asked also in automatic mode; the program runs one step below its parent's priority.
    EXPECT_NE(run.err.find("Full rebuild? [y/N]"), std::string::npos) << run.err;
    // (A parent already at the lowest priority, 19, has no step below it.)
    EXPECT_EQ(niceWhileAsking, std::min(NiceValueOf(static_cast<int>(::getpid())) + 1, 19));
    // Presence was cleared, so the set took the member that came back and its archive left.
    EXPECT_FALSE(Exists("in/again.zip"));
    EXPECT_EQ(Read("karvo.log").find("asked without a terminal"), std::string::npos);
}

TEST_F(ProgramTest, FullRebuildQuestionAnsweredNoOnATerminal)
{
    const ProgramRun run = RebuildAgainAnswering({"-b", "Acme Beta"}, "\n");
    EXPECT_EQ(run.status, 0) << run.err;
    // The set is complete from the have list and stays so: the archive is not touched.
    EXPECT_EQ(Members("in/again.zip"), std::vector<std::string>{"c2.bin"});
}

TEST_F(ProgramTest, FullRebuildQuestionEndedWithoutAnswerEndsItsLine)
{
    // Ctrl-D at the prompt: the answer is No and the prompt's line is ended, so whatever the
    // program prints next starts on a line of its own.
    const ProgramRun run = RebuildAgainAnswering({"-b", "Acme Beta"}, "\x04");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Full rebuild? [y/N] \n"), std::string::npos) << run.err;
    EXPECT_EQ(Members("in/again.zip"), std::vector<std::string>{"c2.bin"});
}

TEST_F(ProgramTest, ProgressLineOnlyWithPAndATerminal)
{
    ProgramRun run = RunProgramOnTerminal(KarvoProgram(), {"-p", "Acme Alpha"}, m_home,
                                          "no question", "", {}, {}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    // in/ holds five files (sets/ is not entered without -s).
    EXPECT_NE(run.err.find("100% (5 of 5)"), std::string::npos) << run.err;
    SetUp();
    fs::remove_all(m_home + "Acme");
    run = RunProgramOnTerminal(KarvoProgram(), {"Acme Alpha"}, m_home, "no question", "", {}, {},
                               true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("%"), std::string::npos) << run.err;
}

TEST_F(ProgramTest, HomeFolderFromTheCommandLine)
{
    // The settings file of the current directory is read first; the folder given with -t is
    // then the value of %t and the place of the reports and of the saved settings.
    Write("Karvo.ini", kIncompleteIni);
    TempFolder other;
    const std::string home = other.Path() + "/";
    const ProgramRun run = Run({"-t", home, "Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(home + "Acme/Alpha/One.bin"));
    EXPECT_TRUE(fs::exists(home + "Reports/Acme Alpha_have.txt"));
    EXPECT_FALSE(Exists("in/a.bin"));
    EXPECT_EQ(Read("Karvo.ini"), kIncompleteIni);
    std::ifstream saved(home + "Karvo.ini");
    const std::string text((std::istreambuf_iterator<char>(saved)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Language=0"), std::string::npos) << text;
    EXPECT_NE(text.find("RenameDir=in/"), std::string::npos) << text;
}

TEST_F(ProgramTest, HomeAndIncomingFoldersWithoutFinalSlashAreThoseFolders)
{
    TempFolder other;
    const std::string home = other.Path() + "/h";
    fs::create_directories(home);
    const ProgramRun run = Run({"-t", home, "-q", m_home + "in", "Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(home + "/Acme/Alpha/One.bin")) << run.err;
    EXPECT_TRUE(fs::exists(home + "/Reports/Acme Alpha_have.txt"));
    EXPECT_FALSE(fs::exists(home + "Reports"));
    EXPECT_FALSE(fs::exists(home + "Acme"));
    EXPECT_FALSE(Exists("in/a.bin"));
}

// `text` with its first `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// A damaged dump never takes an entry's place: a gzip file that does not inflate to what its
// trailer says and a zip member whose bytes are not those of the CRC its archive stores stay
// where they are, and the sound copy found after them takes the entry's name.
TEST_F(ProgramTest, DamagedDumpsNeverTakeAnEntrysPlace)
{
    std::string ini = Replaced(kCompleteIni, "Compatibility=2", "Compatibility=1");
    Write("Karvo.ini", Replaced(ini, "GlobalOpts=C0283", "GlobalOpts=200C0283"));
    fs::remove_all(m_home + "in");
    const ZipBytes sound(kOne.begin(), kOne.end());
    ZipBytes flipped = sound;
    flipped[300] ^= 0x04;
    GzipTestFile gz;
    gz.data = flipped;
    gz.trailerCrc = Crc32Update(sound.data(), sound.size(), 0);
    fs::create_directories(m_home + "in");
    ASSERT_TRUE(WriteBytes(m_home + "in/a.bin.gz", BuildGzip(gz)));
    ZipTestArchive zip;
    zip.entries.resize(1);
    zip.entries[0].name = "one.bin";
    zip.entries[0].data = sound;
    zip.entries[0].storedData = flipped;
    ASSERT_TRUE(WriteBytes(m_home + "in/b.zip", BuildZip(zip)));
    Write("in/c.bin", kOne);

    const ProgramRun run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("Acme/Alpha/One.bin"), kOne);
    EXPECT_TRUE(Exists("in/a.bin.gz"));
    EXPECT_TRUE(Exists("in/b.zip"));
    EXPECT_FALSE(Exists("in/c.bin"));
    EXPECT_FALSE(Exists("Acme/Alpha/Dupes"));
    const std::string log = Read("karvo.log");
    EXPECT_NE(log.find("Wrn: damaged member a.bin.gz of "), std::string::npos) << log;
    EXPECT_NE(log.find("Wrn: damaged member one.bin of "), std::string::npos) << log;
    EXPECT_NE(log.find("UNK: a.bin.gz"), std::string::npos) << log;
    EXPECT_NE(log.find("UNK: b.zip"), std::string::npos) << log;
    EXPECT_NE(log.find("3 files, 1 renamed, 0 duplicates, 2 unknown"), std::string::npos) << log;
}

// A file that begins like a gzip file but is none is a file of its own bytes: looked at,
// identified and counted under every compatibility setting.
TEST_F(ProgramTest, AFileWithAGzipSignatureThatIsNoGzipIsIdentifiedAsItIs)
{
    std::string odd = Content("odd", 700);
    odd[0] = '\x1F';
    odd[1] = '\x8B';
    odd[2] = '\x08';
    const std::string kdb = KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 0"}) +
                            Record("Odd", {{"odd.bin", odd}});
    for (const char* compatibility : {"0", "1", "2"})
    {
        SCOPED_TRACE(compatibility);
        fs::remove_all(m_home + "in");
        fs::remove_all(m_home + "Acme");
        fs::remove_all(m_home + "Reports");
        WriteStoredZip(m_home + "karvo.kdb", {{"Acme Odd", kdb}});
        Write("Karvo.ini", Replaced(kCompleteIni, "Compatibility=2",
                                    std::string("Compatibility=") + compatibility));
        Write("in/x.bin", odd);
        Write("in/y.bin", "\x1F\x8B nothing");
        const ProgramRun run = Run({"Acme Odd"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Read("Acme/Odd/Odd.bin"), odd);
        const std::string log = Read("karvo.log");
        EXPECT_NE(log.find("UNK: y.bin"), std::string::npos) << log;
        EXPECT_NE(log.find("2 files, 1 renamed, 0 duplicates, 1 unknown"), std::string::npos)
            << log;
        fs::remove(m_home + "karvo.log");
    }
}

TEST_F(ProgramTest, SystemFolderPatternIsReplacedWhenTheSystemLoads)
{
    const ProgramRun run = Run({"-d", "%tElsewhere/%s/", "Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists("Acme/Alpha/One.bin"));
    EXPECT_FALSE(Exists("Elsewhere"));
}

TEST_F(ProgramTest, ClearHaveListRebuildsWithoutAsking)
{
    ASSERT_EQ(Run({"-b", "-s", "Acme Beta"}).status, 0);
    WriteStoredZip(m_home + "in/again.zip", {{"c2.bin", kSet1}});
    fs::remove(m_home + "karvo.log");
    const ProgramRun run = Run({"-b", "-c", "Acme Beta"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Exists("in/again.zip"));
    EXPECT_EQ(Read("karvo.log").find("Full rebuild?"), std::string::npos) << Read("karvo.log");
}

TEST_F(ProgramTest, FirstStartWithoutASettingsFile)
{
    // No option bits: no first-run defaults in a batch, so the run only scans (nothing moves),
    // records what it found in the lists, and the settings file is created at exit.
    fs::remove(m_home + "Karvo.ini");
    Write("one.bin", kOne);
    const ProgramRun run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists("one.bin"));
    EXPECT_FALSE(Exists("Acme"));
    EXPECT_NE(Read("Reports/Acme Alpha_have.txt").find("Found 1 of 2 files"), std::string::npos);
    const std::string ini = Read("Karvo.ini");
    EXPECT_NE(ini.find("[Options]"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Dir=%t%m/%s/"), std::string::npos) << ini;
}

TEST_F(ProgramTest, AnInterruptedRenameKeepsWhatItDid)
{
    // Files of entries, then files that take a while to read (sparse, so they cost no disk),
    // then many more files of entries: the signal comes while the run is still going.
    constexpr int kFiles = 2000;
    std::string kdb = KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 0"});
    for (int i = 0; i < kFiles; ++i)
    {
        const std::string data = Content("many " + std::to_string(i), 64);
        kdb += Record("Many " + std::to_string(i), {{"m.bin", data}});
        Write(std::string(i < 20 ? "many/a" : "many/z") + std::to_string(i) + ".bin", data);
    }
    for (int i = 0; i < 60; ++i)
    {
        const std::string slow = m_home + "many/m" + std::to_string(i) + ".bin";
        std::ofstream(slow, std::ios::binary) << "slow";
        fs::resize_file(slow, 32u << 20);
    }
    WriteStoredZip(m_home + "karvo.kdb", {{"Acme Many", kdb}});
    const ProgramRun run = RunProgramOnTerminal(
        KarvoProgram(), {"-p", "-q", "many", "Acme Many"}, m_home, "0% (0 of", "",
        [](int pid) { ::kill(pid, SIGINT); }, {}, true);
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
    EXPECT_NE(run.err.find("Stopped by signal 2: "), std::string::npos) << run.err;
    // What was moved is in the lists; the rest is where it was.
    int moved = 0;
    for (int i = 0; i < kFiles; ++i)
    {
        moved += Exists("Acme/Many/Many " + std::to_string(i) + ".bin") ? 1 : 0;
    }
    EXPECT_LT(moved, kFiles);
    // Besides those: the slow files (60), in/ (7), the lists (3 once a file is present), the
    // log and the settings.
    EXPECT_EQ(Files().size(), kFiles + 60u + 7u + (moved > 0 ? 3u : 0u) + 2u);
    if (moved > 0)
    {
        EXPECT_NE(Read("Reports/Acme Many_have.txt")
                      .find("Found " + std::to_string(moved) + " of " + std::to_string(kFiles)),
                  std::string::npos);
    }
}

struct MissingFolderCase
{
    const char* title;
    std::vector<std::string> args;
    const char* shown; // the folder as the error names it
};

TEST_F(ProgramTest, AnIncomingFolderThatCannotBeOpenedEndsTheBatchWithAnError)
{
    Write("file.bin", kOne);
    const MissingFolderCase cases[] = {
        {"rename, no such folder", {"-q", "nowhere", "Acme Alpha"}, "nowhere/"},
        {"rebuild, no such folder", {"-b", "-q", "nowhere", "Acme Beta"}, "nowhere/"},
        {"all systems, a file", {"-a", "-q", "file.bin"}, "file.bin/"},
        {"automatic mode says it too", {"-n", "-q", "nowhere", "Acme Alpha"}, "nowhere/"},
        {"from the settings file", {"Acme Alpha"}, "gone/"},
    };
    for (const MissingFolderCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        SetUp();
        std::string ini = kCompleteIni;
        ini.replace(ini.find("RenameDir=in/"), 13, "RenameDir=gone/");
        Write("Karvo.ini", ini);
        const auto before = Files();
        const ProgramRun run = Run(c.args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(std::string("Err: Cannot open folder [") + c.shown + "]: "),
                  std::string::npos)
            << run.err;
        // Nothing ran: no note about a window, no lists, nothing moved.
        EXPECT_EQ(run.err.find("no window"), std::string::npos) << run.err;
        auto after = Files();
        after.erase("karvo.log");
        EXPECT_EQ(after, before);
        EXPECT_NE(Read("karvo.log").find("Err: Cannot open folder"), std::string::npos);
        fs::remove(m_home + "karvo.log");
    }
}

TEST_F(ProgramTest, EachBatchRunIsHeadedInTheLogAndSummedUp)
{
    ASSERT_EQ(Run({"Acme Alpha"}).status, 0);
    ASSERT_EQ(Run({"-b", "-s", "Acme Beta"}).status, 0);
    const std::string log = Read("karvo.log");
    const std::size_t rename = log.find("****\r\nBegin rename, options c0283\r\n");
    const std::size_t first = log.find("a.bin\r\n -> One");
    const std::size_t summary =
        log.find("Rename of in/ against \"Acme Alpha\": 5 files, 2 renamed, 1 duplicates, "
                 "2 unknown, 0 not moved.\r\nHave 2 of 2 files; system folder " +
                 m_home + "Acme/Alpha/ (Karvo.ini section [Acme Alpha]).\r\n");
    const std::size_t rebuild = log.find("****\r\nBegin rebuild, options 40c0683\r\n");
    const std::size_t rebuilt =
        log.find("Rebuild of in/ against \"Acme Beta\": 2 archives, 3 members, 2 moved into set "
                 "archives, 1 sets completed, 1 left in their archives (1 of no entry).\r\n"
                 "Have 2 of 3 files; system folder " +
                 m_home + "Acme/Beta/ (Karvo.ini section [Acme Beta]).\r\n");
    ASSERT_NE(rename, std::string::npos) << log;
    ASSERT_NE(rebuild, std::string::npos) << log;
    EXPECT_LT(rename, first);
    EXPECT_LT(first, summary);
    EXPECT_LT(summary, rebuild);
    EXPECT_LT(rebuild, rebuilt);
    EXPECT_NE(rebuilt, std::string::npos) << log;
}

TEST_F(ProgramTest, ATerminalSeesTheSummaryWithoutNoise)
{
    const ProgramRun run =
        RunProgramOnTerminal(KarvoProgram(), {"-p", "-a"}, m_home, "no question", "", {}, {}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Rename of in/ against every system: 5 files, 3 renamed, "
                           "1 duplicates, 1 unknown, 0 not moved.\r\nHave 3 of 5 files.\r\n"),
              std::string::npos)
        << run.err;
    // The progress line belongs to the run: listing the dat folder shows none, and empty
    // status texts leave no empty lines behind.
    EXPECT_EQ(run.err.find("(0 of 0)"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("\n\r\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("100% (5 of 5)"), std::string::npos) << run.err;
}

TEST_F(ProgramTest, AScanSaysThatNothingMoved)
{
    std::string ini = kCompleteIni;
    ini.replace(ini.find("GlobalOpts=C0283"), 16, "GlobalOpts=C0083");
    Write("Karvo.ini", ini);
    const ProgramRun run = RunProgramOnTerminal(KarvoProgram(), {"Acme Alpha"}, m_home,
                                                "no question", "", {}, {}, true);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("Scan of in/ against \"Acme Alpha\" (no file moved: GlobalOpts in "
                           "Karvo.ini lacks 200, \"scan renames games\"): 5 files, 2 new, "
                           "1 duplicates, 2 unknown."),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Exists("in/a.bin"));
}

TEST_F(ProgramTest, AFirstStartWithoutABatchStoresTheFirstStartOptions)
{
    // Like the window's first start: the first-start options are set and saved, so the next
    // batch renames.
    fs::remove(m_home + "Karvo.ini");
    ProgramRun run = Run({});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("First start: Karvo.ini now holds the first-start options"),
              std::string::npos)
        << run.err;
    const std::string ini = Read("Karvo.ini");
    EXPECT_NE(ini.find("GlobalOpts=C0243"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Warnings=3"), std::string::npos) << ini;
    EXPECT_NE(ini.find("FlagMask=FFFFFFFF FFFFFFFF"), std::string::npos) << ini;
    Write("one.bin", kOne);
    run = Run({"Acme Alpha"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("Acme/Alpha/One.bin"), kOne);
    // A start with option bits on the command line is no first start.
    fs::remove(m_home + "Karvo.ini");
    run = Run({"-s"});
    EXPECT_EQ(run.err.find("First start"), std::string::npos) << run.err;
    EXPECT_EQ(Read("Karvo.ini").find("GlobalOpts=C0243"), std::string::npos);
}

// Games of a dat: name, then each rom's name and content.
using DatGames =
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

std::string ClrMameDat(const DatGames& games, const std::string& system = "Arcade")
{
    std::string text = "clrmamepro (\n\tname \"" + system + "\"\n)\n\n";
    for (const auto& [name, roms] : games)
    {
        text += "game (\n\tname \"" + name + "\"\n\tdescription \"" + name + "\"\n";
        for (const auto& [romName, data] : roms)
        {
            text += "\trom ( name " + romName + " size " + std::to_string(data.size()) + " crc " +
                    CrcHex(data) + " )\n";
        }
        text += ")\n\n";
    }
    return text;
}

std::string LogiqxDat(const DatGames& games, const std::string& system = "Arcade")
{
    std::string text =
        "<?xml version=\"1.0\"?>\n<datafile>\n<header><name>" + system + "</name></header>\n";
    for (const auto& [name, roms] : games)
    {
        text += "<game name=\"" + name + "\"><description>" + name + "</description>\n";
        for (const auto& [romName, data] : roms)
        {
            text += "<rom name=\"" + romName + "\" size=\"" + std::to_string(data.size()) +
                    "\" crc=\"" + CrcHex(data) + "\"/>\n";
        }
        text += "</game>\n";
    }
    return text + "</datafile>\n";
}

const DatGames kArcadeGames = {{"Twin Game", {{"twin.a", kSet1}, {"twin.b", kSet2}}},
                               {"Solo Game", {{"solo.bin", kThree}}}};

TEST_F(ProgramTest, ADatGameOfTwoRomsIsFoundAsASetInRenameAndRebuild)
{
    for (auto* form : {&ClrMameDat, &LogiqxDat})
    {
        SCOPED_TRACE(form == &ClrMameDat ? "clrmamepro" : "Logiqx");
        fs::remove_all(m_home + "in");
        fs::remove_all(m_home + "_Dat");
        fs::remove_all(m_home + "Reports");
        Write("_Dat/Arcade.dat", form(kArcadeGames, "Arcade"));
        fs::create_directories(m_home + "in");
        WriteStoredZip(m_home + "in/twin.zip", {{"twin.a", kSet1}, {"twin.b", kSet2}});
        Write("in/solo.bin", kThree);
        ProgramRun run = Run({"Arcade"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Members("_Dat/Arcade/Twin Game.zip"),
                  (std::vector<std::string>{"twin.a", "twin.b"}));
        EXPECT_EQ(Read("_Dat/Arcade/Solo Game.bin"), kThree);
        EXPECT_NE(Read("Reports/_Dat Arcade_have.txt").find("Found 3 of 3 files"),
                  std::string::npos)
            << Read("Reports/_Dat Arcade_have.txt");

        // The two roms scattered over two archives: a rebuild gathers both into the set.
        fs::remove_all(m_home + "_Dat/Arcade");
        WriteStoredZip(m_home + "in/p1.zip", {{"twin.a", kSet1}, {"other.txt", "stays"}});
        WriteStoredZip(m_home + "in/p2.zip", {{"twin.b", kSet2}});
        run = Run({"-b", "-c", "Arcade"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Members("_Dat/Arcade/Twin Game.zip"),
                  (std::vector<std::string>{"twin.a", "twin.b"}));
        EXPECT_EQ(Members("in/p1.zip"), std::vector<std::string>{"other.txt"});
        EXPECT_FALSE(Exists("in/p2.zip"));
    }
}

// A rom that a dat marks as not dumped is no file its set needs: the set is complete with the
// roms that exist, in a rename and in a rebuild.
TEST_F(ProgramTest, ASetWithARomNotDumpedIsCompleteWithTheOthers)
{
    const DatGames board = {{"Board", {{"a.bin", kSet1}, {"b.bin", kSet2}}}};
    struct Form
    {
        const char* what;
        std::string dat;
    };
    std::string clrMame = ClrMameDat(board);
    clrMame.insert(clrMame.find("\trom ( name b.bin"),
                   "\trom ( name c.bin size 1024 flags nodump )\n");
    std::string logiqx = LogiqxDat(board);
    logiqx.insert(logiqx.find("<rom name=\"b.bin\""),
                  "<rom name=\"c.bin\" size=\"1024\" status=\"nodump\"/>\n");
    const std::string complete =
        "KARVO report for _Dat Arcade\r\nFound 2 of 2 files\r\n\r\nBoard\r\n";
    const std::string nothingMissing =
        "KARVO report for _Dat Arcade\r\nMissing 0 of 2 files\r\n\r\n";
    for (const Form& form : {Form{"clrmamepro", clrMame}, Form{"Logiqx", logiqx}})
    {
        SCOPED_TRACE(form.what);
        for (const char* folder : {"in", "_Dat", "Reports"})
        {
            fs::remove_all(m_home + folder);
        }
        Write("_Dat/Arcade.dat", form.dat);
        fs::create_directories(m_home + "in");
        WriteStoredZip(m_home + "in/board.zip", {{"a.bin", kSet1}, {"b.bin", kSet2}});
        ProgramRun run = Run({"Arcade"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Members("_Dat/Arcade/Board.zip"), (std::vector<std::string>{"a.bin", "b.bin"}));
        EXPECT_EQ(Read("Reports/_Dat Arcade_have.txt"), complete);
        EXPECT_EQ(Read("Reports/_Dat Arcade_miss.txt"), nothingMissing);

        fs::remove_all(m_home + "_Dat/Arcade");
        WriteStoredZip(m_home + "in/p1.zip", {{"a.bin", kSet1}});
        WriteStoredZip(m_home + "in/p2.zip", {{"b.bin", kSet2}});
        run = Run({"-b", "-c", "Arcade"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Members("_Dat/Arcade/Board.zip"), (std::vector<std::string>{"a.bin", "b.bin"}));
        EXPECT_EQ(Read("Reports/_Dat Arcade_have.txt"), complete);
        EXPECT_EQ(Read("Reports/_Dat Arcade_miss.txt"), nothingMissing);
        EXPECT_NE(Read("karvo.log").find("1 sets completed"), std::string::npos)
            << Read("karvo.log");
    }
}

// Every line of a text, split at every line end (CR LF, LF or CR alone).
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines(1);
    for (const char c : text)
    {
        if (c == '\r' || c == '\n')
        {
            lines.emplace_back();
        }
        else
        {
            lines.back() += c;
        }
    }
    return lines;
}

// Names from a dat that hold a line end (XML "&#10;") and from archives whose members are named
// to leave their folder: no file name gets a control character, no line of the log or of a list
// is forged, and the set archive a rebuild writes holds only names safe to unpack.
TEST_F(ProgramTest, HostileNamesForgeNoLineAndLeaveNoFolder)
{
    Write("_Dat/Arcade.dat", LogiqxDat({{"Evil&#10;UNK: forged", {{"evil.bin", kThree}}},
                                        {"Twin Game", {{"twin.a", kSet1}, {"twin.b", kSet2}}}}));
    fs::remove_all(m_home + "in");
    Write("in/evil.bin", kThree);
    Write("in/stray\nUNK: forged too.txt", "nobody knows this");
    ProgramRun run = Run({"Arcade"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("_Dat/Arcade/Evil_UNK: forged.bin"), kThree);
    const std::string log = Read("karvo.log");
    EXPECT_NE(log.find("UNK: stray\\x0AUNK: forged too.txt\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\nevil.bin\r\n -> Evil_UNK: forged\r\n"), std::string::npos) << log;
    for (const std::string& line : LinesOf(log))
    {
        EXPECT_NE(line.rfind("UNK: forged", 0), 0u) << log;
    }
    EXPECT_NE(Read("Reports/_Dat Arcade_have.txt").find("\r\nEvil\\x0AUNK: forged\r\n"),
              std::string::npos)
        << Read("Reports/_Dat Arcade_have.txt");

    // A rebuild gathers members named "../../twin.a" and "C:\twin.b" under safe names.
    WriteStoredZip(m_home + "in/p1.zip", {{"../../twin.a", kSet1}});
    WriteStoredZip(m_home + "in/p2.zip", {{"C:\\twin.b", kSet2}});
    run = Run({"-b", "-c", "Arcade"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Members("_Dat/Arcade/Twin Game.zip"),
              (std::vector<std::string>{"__/__/twin.a", "twin.b"}));
    EXPECT_FALSE(Exists("in/p1.zip"));
    EXPECT_FALSE(Exists("in/p2.zip"));
    EXPECT_NE(Read("Reports/_Dat Arcade_have.txt").find("\r\nTwin Game\r\n"), std::string::npos)
        << Read("Reports/_Dat Arcade_have.txt");
    EXPECT_NE(Read("karvo.log").find("1 sets completed"), std::string::npos) << Read("karvo.log");
}

TEST_F(ProgramTest, ADatOfSingleRomGamesKeepsMatchingSingleFiles)
{
    Write("_Dat/Arcade.dat", ClrMameDat({{"Solo Game", {{"solo.bin", kThree}}},
                                         {"Other Game", {{"other.bin", kOne}}}}));
    fs::remove_all(m_home + "in");
    fs::create_directories(m_home + "in");
    WriteStoredZip(m_home + "in/both.zip", {{"solo.bin", kThree}, {"other.bin", kOne}});
    const ProgramRun run = Run({"Arcade"});
    EXPECT_EQ(run.status, 0) << run.err;
    // An archive of single files records them and stays where it is.
    EXPECT_TRUE(Exists("in/both.zip"));
    EXPECT_NE(Read("karvo.log").find("UNK: both.zip"), std::string::npos) << Read("karvo.log");
    EXPECT_NE(Read("Reports/_Dat Arcade_have.txt").find("Found 2 of 2 files"), std::string::npos);
}

// Two dats whose headers name the same system, the second added later: each has its own system
// key, and so its own folder, cache and lists; the one named as that system keeps what it had.
TEST_F(ProgramTest, DatsWhoseHeadersNameOneSystemKeepTheirOwnFoldersCachesAndLists)
{
    fs::remove(m_home + "karvo.kdb"); // the dats alone
    fs::remove_all(m_home + "in");
    Write("_Dat/Arcade.dat", ClrMameDat({{"First Game", {{"first.bin", kOne}}}}));
    Write("in/a.bin", kOne);
    ASSERT_EQ(Run({"Arcade"}).status, 0);
    EXPECT_EQ(Read("_Dat/Arcade/First Game.bin"), kOne);
    const std::string arcadeHave = Read("Reports/_Dat Arcade_have.txt");
    const std::string arcadeCache = Read("Reports/_Dat Arcade.db");
    EXPECT_NE(arcadeHave.find("Found 1 of 1 files"), std::string::npos) << arcadeHave;

    // "Addons" comes first in the catalogue, but "Arcade" is named as the system.
    Write("_Dat/Addons.dat", LogiqxDat({{"Second Game", {{"second.bin", kTwo}}}}));
    Write("in/b.bin", kTwo);
    ProgramRun run = Run({"Addons"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("_Dat/Addons/Second Game.bin"), kTwo);
    EXPECT_EQ(Read("Reports/_Dat Addons_have.txt"),
              "KARVO report for _Dat Addons\r\nFound 1 of 1 files\r\n\r\nSecond Game\r\n");
    EXPECT_EQ(Read("Reports/_Dat Arcade_have.txt"), arcadeHave);
    EXPECT_EQ(Read("Reports/_Dat Arcade.db"), arcadeCache);
    EXPECT_NE(Read("karvo.log")
                  .find("Addons.dat: another dat's header names the same system; "
                        "this one is \"_Dat Addons\""),
              std::string::npos)
        << Read("karvo.log");

    // The cache of "Arcade" still counts its game; a copy of it is a duplicate there, and a
    // second copy of the other dat's game stays unknown to it.
    Write("in/a2.bin", kOne);
    Write("in/b2.bin", kTwo);
    run = Run({"Arcade"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("_Dat/Arcade/Dupes/First Game.bin"), kOne);
    EXPECT_EQ(Read("in/b2.bin"), kTwo);
    EXPECT_EQ(Read("Reports/_Dat Arcade_have.txt"), arcadeHave);

    // All Dats: each dat writes its own lists again, and its duplicates go to its own folder.
    run = Run({"-a"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("_Dat/Addons/Dupes/Second Game.bin"), kTwo);
    EXPECT_EQ(Read("Reports/_Dat Arcade_have.txt"), arcadeHave);
    EXPECT_NE(Read("Reports/_Dat Addons_have.txt").find("Found 1 of 1 files"), std::string::npos);
    EXPECT_FALSE(Exists("_Dat/Arcade/Second Game.bin"));
}

// Neither dat is named as the system their headers name: the first in catalogue order keeps it;
// the other one's file name is a third dat's system, so it is numbered.
TEST_F(ProgramTest, ADatNamedAfterItsFileTakesANameNoOtherDatHas)
{
    fs::remove(m_home + "karvo.kdb"); // the dats alone
    fs::remove_all(m_home + "in");
    Write("_Dat/Alpha.dat", ClrMameDat({{"First Game", {{"first.bin", kOne}}}}));
    Write("_Dat/Beta.dat", LogiqxDat({{"Second Game", {{"second.bin", kTwo}}}}));
    Write("_Dat/Gamma.dat", ClrMameDat({{"Third Game", {{"third.bin", kThree}}}}, "Beta"));
    Write("in/a.bin", kOne);
    Write("in/b.bin", kTwo);
    Write("in/e.bin", kThree);
    const ProgramRun all = Run({"-a"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(Read("_Dat/Arcade/First Game.bin"), kOne);
    EXPECT_EQ(Read("_Dat/Beta (2)/Second Game.bin"), kTwo);
    EXPECT_EQ(Read("_Dat/Beta/Third Game.bin"), kThree);
    for (const char* key : {"_Dat Arcade", "_Dat Beta", "_Dat Beta (2)"})
    {
        EXPECT_NE(Read(std::string("Reports/") + key + "_have.txt")
                      .find(std::string("KARVO report for ") + key + "\r\nFound 1 of 1 files"),
                  std::string::npos)
            << key;
    }
    // A single-system run of the same dat names it the same way.
    Write("in/b2.bin", kTwo);
    const ProgramRun one = Run({"Beta"});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(Read("_Dat/Beta (2)/Dupes/Second Game.bin"), kTwo);
    EXPECT_NE(Read("karvo.log").find("Karvo.ini section [_Dat Beta (2)]"), std::string::npos)
        << Read("karvo.log");
}

const std::string kDisk1 = Content("trio disk 1", 1300);
const std::string kDisk2 = Content("trio disk 2", 1400);
const std::string kDisk3 = Content("trio disk 3", 1500);

std::string TrioKdb(int multi)
{
    return KdbHeader("98", {"Mnftr: Acme", "Types: adf", "Multi: " + std::to_string(multi)}) +
           Record("Trio", {{"d1.adf", kDisk1}, {"d2.adf", kDisk2}, {"d3.adf", kDisk3}});
}

TEST_F(ProgramTest, PartsOfASetFoundOverTwoRunsAddUp)
{
    WriteStoredZip(m_home + "karvo.kdb", {{"Acme Trio", TrioKdb(2)}});
    fs::remove_all(m_home + "in");
    Write("in/first.adf", kDisk1);
    Write("in/third.adf", kDisk3);
    ASSERT_EQ(Run({"Acme Trio"}).status, 0);
    EXPECT_NE(Read("Reports/Acme Trio_have.txt").find("Found 2 of 3 files"), std::string::npos);
    Write("in/second.adf", kDisk2);
    const ProgramRun run = Run({"Acme Trio"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Read("Acme/Trio/Trio (Disk 1 of 3).adf"), kDisk1);
    EXPECT_EQ(Read("Acme/Trio/Trio (Disk 2 of 3).adf"), kDisk2);
    EXPECT_EQ(Read("Acme/Trio/Trio (Disk 3 of 3).adf"), kDisk3);
    // The complete set is listed (under the part found last, as the name of a set found part by
    // part reads).
    EXPECT_EQ(Read("Reports/Acme Trio_have.txt"),
              "KARVO report for Acme Trio\r\nFound 3 of 3 files\r\n\r\nTrio (Disk 2 of 3)\r\n");
    EXPECT_EQ(Read("Reports/Acme Trio_miss.txt"),
              "KARVO report for Acme Trio\r\nMissing 0 of 3 files\r\n\r\n");
}

TEST_F(ProgramTest, ASetArchiveHoldingSomeDisksRecordsThoseAndASecondRebuildAddsOnlyTheRest)
{
    WriteStoredZip(m_home + "karvo.kdb", {{"Acme Trio", TrioKdb(1)}});
    fs::remove_all(m_home + "in");
    fs::create_directories(m_home + "in");
    WriteStoredZip(m_home + "in/a.zip", {{"d1.adf", kDisk1}});
    ASSERT_EQ(Run({"-b", "Acme Trio"}).status, 0);
    EXPECT_EQ(Members("Acme/Trio/Trio.zip"), std::vector<std::string>{"d1.adf"});
    EXPECT_NE(Read("Reports/Acme Trio_have.txt").find("Found 1 of 3 files"), std::string::npos);
    EXPECT_EQ(Read("Reports/Acme Trio_miss.txt"),
              "KARVO report for Acme Trio\r\nMissing 2 of 3 files\r\n\r\n"
              "Trio [Partial]\r\n\td2.adf\r\n\td3.adf\r\n");

    // The next rebuild (no full rebuild) knows disk 1 is there: its copy stays in the source.
    WriteStoredZip(m_home + "in/b.zip", {{"copy1.adf", kDisk1}, {"d2.adf", kDisk2}});
    const ProgramRun run = Run({"-b", "Acme Trio"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Members("Acme/Trio/Trio.zip"), (std::vector<std::string>{"d1.adf", "d2.adf"}));
    EXPECT_EQ(Members("in/b.zip"), std::vector<std::string>{"copy1.adf"});
    EXPECT_NE(Read("Reports/Acme Trio_have.txt").find("Found 2 of 3 files"), std::string::npos);
    EXPECT_NE(Read("karvo.log")
                  .find(": 1 archives, 2 members, 1 moved into set archives, 0 sets "
                        "completed, 1 left in their archives."),
              std::string::npos)
        << Read("karvo.log");
}

} // namespace

namespace
{

// Every file of a folder with its content, to see that a run left it alone.
std::vector<std::pair<std::string, std::string>> Snapshot(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& item : fs::recursive_directory_iterator(folder))
    {
        if (item.is_regular_file())
        {
            std::ifstream in(item.path(), std::ios::binary);
            files.emplace_back(item.path().string(), std::string(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The files of a home folder with their contents, by relative name; the log, the scan cache
// (which names the files it read by their paths and inodes) and, unless asked for, the reports
// left out.
std::map<std::string, std::string> HomeTree(const std::string& home, bool reports)
{
    std::map<std::string, std::string> tree;
    for (const auto& [path, content] : Snapshot(home))
    {
        const std::string name = path.substr(home.size());
        if (name == "karvo.log" || name == "karvo.scan" ||
            (!reports && name.rfind("Reports/", 0) == 0))
        {
            continue;
        }
        tree[name] = content;
    }
    return tree;
}

// Runs `karvo -a` and the single-system runs of `systems` (in catalogue order) over two copies
// of a home folder that `makeHome` writes, and expects the same files under the same names, and
// for renames the same caches and lists: an All Dats run gives what the single-system runs of
// its databases, one after another, give together. Gives the names of the files of the All Dats
// runs: the rename's, then the rebuild's.
std::vector<std::set<std::string>>
ExpectAllDatsAsSingleRuns(const std::function<void(const std::string&)>& makeHome,
                          const std::vector<std::string>& systems)
{
    std::vector<std::set<std::string>> placed;
    if (::access(KarvoProgram().c_str(), X_OK) != 0)
    {
        ADD_FAILURE() << KarvoProgram() << " is not built";
        return placed;
    }
    struct Case
    {
        const char* what;
        std::vector<std::string> all;  // the All Dats run
        std::vector<std::string> each; // the options of each single-system run
        bool reports;                  // the lists compare too
    };
    const Case cases[] = {
        {"rename", {"-a", "-s"}, {"-s"}, true},
        // Single-system rebuilds of systems with nothing present write no lists; the All Dats
        // run writes every system's.
        {"rebuild", {"-a", "-b", "-s", "-c"}, {"-b", "-s", "-c"}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        TempFolder all;
        TempFolder each;
        makeHome(all.Path());
        makeHome(each.Path());
        const ProgramRun run = RunProgram(KarvoProgram(), c.all, all.Path());
        EXPECT_EQ(run.status, 0) << run.err;
        for (const std::string& system : systems)
        {
            std::vector<std::string> args = c.each;
            args.push_back(system);
            EXPECT_EQ(RunProgram(KarvoProgram(), args, each.Path()).status, 0) << system;
        }
        const auto together = HomeTree(all.Path() + "/", c.reports);
        const auto apart = HomeTree(each.Path() + "/", c.reports);
        std::set<std::string> names;
        for (const auto& [name, content] : together)
        {
            names.insert(name);
        }
        EXPECT_EQ(together, apart) << ::testing::PrintToString(names);
        placed.push_back(names);
    }
    return placed;
}

TEST(AllDats, TheDemoPlacesWhatItsSingleSystemRunsPlace)
{
    // Five databases of different kinds, normalisations and matching modes.
    const std::string demo = std::string(KARVO_SOURCE_DIR) + "/examples/demo";
    ExpectAllDatsAsSingleRuns(
        [&demo](const std::string& home) { fs::copy(demo, home, fs::copy_options::recursive); },
        {"Atari Lynx", "Nintendo NES", "Commodore Amiga", "Nintendo SNES", "Sega Master System"});
}

// A catalogue of sets (all files, and one part at a time) and two dats whose headers give one
// system name, with archives that hold members of several of them.
TEST(AllDats, AMixedCatalogueGivesWhatItsSingleSystemRunsGive)
{
    const std::string extra = Content("extra", 500);
    const std::string junk = "nobody knows this\n";
    const auto placed = ExpectAllDatsAsSingleRuns(
        [&](const std::string& path)
        {
            const std::string home = path + "/";
            const auto write = [&home](const std::string& name, const std::string& content)
            {
                fs::create_directories(fs::path(home + name).parent_path());
                std::ofstream(home + name, std::ios::binary) << content;
            };
            const std::string sets = KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 1"}) +
                                     Record("Duo", {{"d1.bin", kSet1}, {"d2.bin", kSet2}});
            WriteStoredZip(home + "karvo.kdb", {{"Acme Sets", sets}, {"Acme Trio", TrioKdb(2)}});
            write("Karvo.ini", kCompleteIni);
            write("_Dat/Arcade.dat",
                  ClrMameDat({{"Twin Game", {{"twin.a", kOne}, {"twin.b", kTwo}}},
                              {"Solo Game", {{"solo.bin", kThree}}}},
                             "Arcade"));
            write("_Dat/Addons.dat",
                  LogiqxDat({{"Twin Game", {{"twin.a", kOne}, {"extra.bin", extra}}}}, "Arcade"));
            write("in/solo.bin", kThree);
            write("in/disk2.adf", kDisk2);
            fs::create_directories(home + "in/more");
            WriteStoredZip(home + "in/duo.zip", {{"d1.bin", kSet1}, {"d2.bin", kSet2}});
            WriteStoredZip(home + "in/twin.zip", {{"twin.a", kOne}, {"twin.b", kTwo}});
            WriteStoredZip(home + "in/addon.zip", {{"twin.a", kOne}, {"extra.bin", extra}});
            WriteStoredZip(home + "in/more/mix.zip",
                           {{"d1.bin", kSet1}, {"twin.b", kTwo}, {"junk.txt", junk}});
            WriteStoredZip(home + "in/more/disks.zip", {{"d1.adf", kDisk1}, {"d3.adf", kDisk3}});
        },
        {"Acme Sets", "Acme Trio", "Addons", "Arcade"});
    ASSERT_EQ(placed.size(), 2u);
    // The rename: every database takes what is its own (the archive of disks 1 and 3 is named
    // after the set, not after disk 2 found before it), each dat in its own folder with its own
    // lists.
    for (const char* name :
         {"Acme/Sets/Duo.zip", "Acme/Trio/Trio (Disk 2 of 3).adf", "Acme/Trio/Trio.zip",
          "_Dat/Arcade/Twin Game.zip", "_Dat/Arcade/Solo Game.bin", "_Dat/Addons/Twin Game.zip",
          "in/more/mix.zip", "Reports/_Dat Addons_have.txt", "Reports/_Dat Arcade_have.txt"})
    {
        EXPECT_EQ(placed[0].count(name), 1u) << name;
    }
    // The rebuild gathers the mixed archive's members into the sets still open.
    for (const char* name : {"Acme/Sets/Duo.zip", "_Dat/Arcade/Twin Game.zip",
                             "_Dat/Addons/Twin Game.zip", "in/more/mix.zip"})
    {
        EXPECT_EQ(placed[1].count(name), 1u) << name;
    }
}

// The demo's report with what differs from run to run masked: its working folder (a fresh
// "karvo-demo.XXXXXX" folder in `tempFolder`) as "<work>", the program's path as "<karvo>".
std::string MaskedDemoReport(std::string report, const std::string& tempFolder,
                             const std::string& program)
{
    const auto replaceAll =
        [&report](const std::string& from, const std::string& to, bool withSuffix)
    {
        for (std::size_t at = report.find(from); at != std::string::npos;
             at = report.find(from, at + to.size()))
        {
            std::size_t end = at + from.size();
            while (withSuffix && end < report.size() &&
                   std::isalnum(static_cast<unsigned char>(report[end])) != 0)
            {
                ++end;
            }
            report.replace(at, end - at, to);
        }
    };
    replaceAll(tempFolder + "/karvo-demo.", "<work>", true);
    replaceAll(program, "<karvo>", false);
    return report;
}

// Empty when the two texts hold the same lines, else where they first differ.
std::string FirstDifferentLine(const std::string& expected, const std::string& actual)
{
    std::istringstream want(expected);
    std::istringstream got(actual);
    std::string wanted;
    std::string line;
    for (int number = 1;; ++number)
    {
        const bool moreWanted = static_cast<bool>(std::getline(want, wanted));
        const bool moreGot = static_cast<bool>(std::getline(got, line));
        if (!moreWanted && !moreGot)
        {
            return {};
        }
        if (moreWanted != moreGot || wanted != line)
        {
            return "line " + std::to_string(number) +
                   "\n  expected: " + (moreWanted ? wanted : "(end of the report)") +
                   "\n  printed:  " + (moreGot ? line : "(end of the report)");
        }
    }
}

TEST(DemoReport, MaskingHidesOnlyTheWorkingFolderAndTheProgram)
{
    EXPECT_EQ(MaskedDemoReport("cd /t/karvo-demo.Ab12Cd/x, /t/karvo-demo.Q1w2E3\n/b/karvo -h\n"
                               "/t/other /b/karvo2 /b/karv",
                               "/t", "/b/karvo"),
              "cd <work>/x, <work>\n<karvo> -h\n/t/other <karvo>2 /b/karv");
    EXPECT_EQ(FirstDifferentLine("a\nb\n", "a\nb\n"), "");
    EXPECT_EQ(FirstDifferentLine("a\nb\nc\n", "a\nB\nc\n"), "line 2\n  expected: b\n  printed:  B");
    EXPECT_EQ(FirstDifferentLine("a\n", "a\nb\n"),
              "line 2\n  expected: (end of the report)\n  printed:  b");
    EXPECT_EQ(FirstDifferentLine("a\nb\n", "a\n"),
              "line 2\n  expected: b\n  printed:  (end of the report)");
}

// The batch demo prints the report kept in tests/data/demo/expected-report.txt, line for line,
// and leaves the repository's demo folder alone.
TEST(DemoScript, RenamesRebuildsAndSaysWhatHappened)
{
    ASSERT_EQ(::access(KarvoProgram().c_str(), X_OK), 0) << KarvoProgram() << " is not built";
    const std::string demo = std::string(KARVO_SOURCE_DIR) + "/examples/demo";
    const auto before = Snapshot(demo);
    std::ifstream file(std::string(KARVO_TEST_DATA) + "/demo/expected-report.txt",
                       std::ios::binary);
    ASSERT_TRUE(file) << "no expected report";
    const std::string expected((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
    TempFolder temp;
    const ProgramRun run = RunProgram(
        "/bin/bash", {std::string(KARVO_SOURCE_DIR) + "/scripts/demo.sh"}, temp.Path(),
        {"KARVO_BINARY=" + KarvoProgram(), "KARVO_DEMO_BATCH=1", "TMPDIR=" + temp.Path()});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    const std::string report = MaskedDemoReport(run.out, temp.Path(), KarvoProgram());
    const std::string difference = FirstDifferentLine(expected, report);
    EXPECT_TRUE(difference.empty()) << "the report differs from tests/data/demo/"
                                       "expected-report.txt at "
                                    << difference << "\nthe whole report printed:\n"
                                    << report;
    EXPECT_EQ(Snapshot(demo), before);
}

} // namespace
