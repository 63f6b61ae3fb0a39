/*
 * Runs krv_Rename over small folders built in a temporary home folder and checks where the files
 * land, what karvo.log and the reports say, and which entries count as present. A test describes
 * its database as Game values; these become a KDB text, go into karvo.kdb and are loaded through
 * the fixture before the input is written below in/ and the run is started. The settings, the
 * loaded database and the table of file operations are shared by the whole process, so the fixture
 * sets them up and puts them back around each test. Option bits must be set before the load or the
 * run that reads them. Presence carries over from one run to the next inside a test, so a repeat
 * that should see a file as new has to clear it or load again first.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/have_lists.h"
#include "core/loader.h"
#include "core/matching.h"
#include "engine/rename.h"
#include "platform/file_ops.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace fs = std::filesystem;

namespace
{
// The same function gives the CRC written into the database record, so a file with the same
// content is found by it. zlib's return type can be wider than 32 bits, but a CRC32 fits, so the
// cast loses nothing.
uint32_t Crc(const std::string& data)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// Eight lower-case digits, padded with zeros: 0xAB gives "000000ab". The padding matters to the
// cache test near the end, which cuts the text at fixed positions.
std::string Hex(uint32_t v)
{
    char text[16];
    // Eight digits and the terminator need nine bytes, so the text is not cut short.
    std::snprintf(text, sizeof text, "%08x", v);
    return text;
}

// One database entry: its fields and its files (content and database file name).
struct Game
{
    std::string name;
    // Content comes first and the database file name second, the order in which Record unpacks the
    // pair.
    std::vector<std::pair<std::string, std::string>> files;
    // This field and those after it may be left out of a braced list and are then empty. Tests
    // fill them by position, so a new field in between would shift their values: the order is
    // version, date, publisher, country, language.
    std::string version{};
    std::string date{};
    std::string publisher{};
    std::string country{};
    std::string language{};
};

// A KDB record of version 96 (file names, no MD5).
std::string Record(const Game& g)
{
    // Eighteen text fields stand before the files in a record. Those not set below stay empty but
    // still have to be there to keep the later positions right.
    std::vector<std::string> f(18);
    f[0] = g.name;
    f[1] = g.publisher;
    f[3] = g.language;
    f[4] = g.country;
    f[5] = g.date;
    f[11] = g.version;
    // Three more values separate the text fields from the files, so the first file starts at index
    // 21. Each file then adds five values: an entry with two files has 21 + 10 = 31.
    f.insert(f.end(), {"0", "0", ""});
    for (const auto& [content, fileName] : g.files)
        f.insert(f.end(), {Hex(Crc(content)), std::to_string(content.size()), "0", fileName, "-"});
    // Records are separated by their line ends, so DatabaseText can simply append one after
    // another.
    return RecordLine(f) + "\r\n";
}

// Builds a whole member text: header lines, then one record for each game in the given order,
// which is also the order Entry counts in. `multi` selects how files are matched to entries.
std::string DatabaseText(const std::string& manufacturer, int multi, const std::vector<Game>& games,
                         const std::string& extraHeaderLine = "")
{
    std::vector<std::string> lines{"Mnftr: " + manufacturer, "Media: 0",
                                   "Multi: " + std::to_string(multi), "Versn: 1"};
    // An empty line is not passed on as a header line; the one test that gives a line uses it to
    // name a plugin.
    if (!extraHeaderLine.empty())
        lines.push_back(extraHeaderLine);
    std::string text = KdbHeader("96", lines);
    for (const Game& g : games)
        text += Record(g);
    return text;
}

// Tests that take permissions away with chmod ask this first, because root may read and write
// regardless of the mode and their expectations would then fail.
bool RunningAsRoot()
{
    return ::geteuid() == 0;
}

std::string s_otherFile; // removed by VanishingMove before it moves
// Stands in for the move operation and works in two ways. With s_otherFile set, that file is
// deleted and the requested move goes ahead; with it empty, the source itself is deleted, so the
// real move fails with "No such file or directory". Later calls may find the other file already
// gone; the failed unlink is ignored.
int VanishingMove(const char* from, const char* to)
{
    if (!s_otherFile.empty())
        ::unlink(s_otherFile.c_str());
    else
        ::unlink(from);
    return PlatformMoveNoReplace(from, to);
}

// Gives each test its own temporary home folder, with the input in in/ and the results of the
// usual database in Test/Sys/. Its helpers load databases, start a run and read back what it left
// on disk.
class Rename : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        // The reports, the log and the system folders are then all created below the temporary
        // directory, where the tests look for them.
        SetText(Settings().szHomeDir, m_dir.Path());
        Settings().iWarningLevel = 5;
        // By default a run really moves files. A test that assigns dwGlobalOpts replaces all the
        // bits, so it must name OPT_SCAN_RENAMES again if files are to be moved.
        Settings().dwGlobalOpts = OPT_SCAN_RENAMES;
        fs::create_directories(In());
    }
    void TearDown() override
    {
        // Some tests put their own function into the table. Restoring it here also covers a test
        // that ended early at a failed ASSERT; otherwise the next test would run with vanishing
        // files.
        FileOps() = DefaultFileOps();
        s_otherFile.clear();
        ResetDatabaseState();
    }

    // Writes the container and loads its members one after another.
    void Load(const std::vector<std::pair<std::string, std::string>>& members)
    {
        // The old records and catalogue are dropped before karvo.kdb is written anew, so a test
        // can load several databases in turn.
        krv_FreeData(false);
        krv_FreeCatalogue();
        WriteStoredZip(m_dir.Path() + "karvo.kdb", members);
        // Member numbers start at 1. A failed ASSERT_GT leaves only this function, not the calling
        // test, which then goes on and fails at its own checks.
        for (int i = 1; i <= static_cast<int>(members.size()); ++i)
            ASSERT_GT(krv_LoadData(i, true), 0) << "member " << i;
    }
    // Loads a single database under the member name "Test Sys". That name fixes the paths the
    // tests spell out: the folder Test/Sys/ and the reports "Test Sys_have.txt" and "Test
    // Sys_miss.txt".
    void LoadGames(const std::vector<Game>& games, int multi = 0)
    {
        Load({{"Test Sys", DatabaseText("Test", multi, games)}});
    }

    // Ends in "/", so a file name can be appended directly.
    std::string In() const { return m_dir.Path() + "in/"; }
    std::string Sys() const { return m_dir.Path() + "Test/Sys/"; }
    std::string Log() const { return m_dir.Read("karvo.log"); }
    // Looks for the text anywhere in the log, so "b.bin\r\n -> " also matches behind "DUPE: ". A
    // test that must see the lines of one run alone deletes karvo.log before it.
    bool Logged(const std::string& line) const { return Log().find(line) != std::string::npos; }
    // The result is 0 in these tests even when files could not be moved; what became of them has
    // to be read from the log, the entries and LastRenameCounts.
    int Run() const { return krv_Rename(In().c_str()); }

    // Every file below the home folder but the log, the reports and the scan cache, with its
    // content.
    std::map<std::string, std::string> Tree() const
    {
        // Maps each path to its content, so comparing two of these maps shows added, lost and
        // changed files alike. karvo.kdb is part of the result.
        std::map<std::string, std::string> tree;
        for (const auto& item : fs::recursive_directory_iterator(m_dir.Path()))
        {
            // The home path ends in "/", so cutting off its length leaves a relative path such as
            // "in/a.bin".
            const std::string path = item.path().string().substr(m_dir.Path().size());
            if (item.is_regular_file() && path != "karvo.log" && path != "karvo.scan" &&
                path.rfind("Reports", 0) != 0)
                tree[path] = m_dir.Read(path);
        }
        return tree;
    }

    // Entries are counted in load order across all loaded databases: after one database with one
    // entry, index 1 is the first entry of the second database.
    static DbEntry& Entry(size_t i) { return krv_GetEntry(i); }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

// Every text field is filled, so the naming styles give different results. The standard name is
// "Foo v1.2 (1990)(Bar)(US)", which shows the country but not the language "en".
const Game s_foo{"Foo", {{"foo content", "foo.bin"}}, "1.2", "1990", "Bar", "US", "en"};
} // namespace

TEST_F(Rename, NewFilesTakeTheStandardNameInEveryStyle)
{
    LoadGames({s_foo});
    // The format stays set in all three cases, yet only the one with OPT_NAME_CUSTOM may use it.
    // Its last part yields the language "en", so its result cannot be mistaken for the standard
    // name, which ends in "US".
    SetText(Settings().szNameFmt, "%n <v%v ><(%y)><(%p)><(%c)>");
    struct Case
    {
        uint32_t options;
        const char* name;
    };
    const Case cases[] = {
        {0, "Foo v1.2 (1990)(Bar)(US)"},
        {OPT_NAME_GAME, "Foo v1.2"},
        {OPT_NAME_CUSTOM, "Foo v1.2 (1990)(Bar)(en)"},
    };
    for (const Case& c : cases)
    {
        // Without this the entry would still be present from the pass before, and the new foo.bin
        // would be treated as a duplicate instead of being renamed.
        krv_ResetHave();
        m_dir.Write("in/foo.bin", "foo content");
        Settings().dwGlobalOpts = OPT_SCAN_RENAMES | c.options;
        EXPECT_EQ(Run(), 0);
        const std::string target = std::string("Test/Sys/") + c.name + ".bin";
        EXPECT_EQ(m_dir.Read(target), "foo content") << c.name;
        EXPECT_FALSE(m_dir.Exists("in/foo.bin"));
        // A rename is logged in two lines, the old file name and then the new name without its
        // extension.
        EXPECT_TRUE(Logged(std::string("foo.bin\r\n -> ") + c.name + "\r\n")) << c.name;
        EXPECT_EQ(Entry(0).nHave, 1u);
        EXPECT_EQ(Entry(0).pFiles[0].bHave, 1);
        // The lists carry the standard name whatever the style, and the style stays set.
        EXPECT_EQ(m_dir.Read("Reports/Test Sys_have.txt"),
                  "KARVO report for Test Sys\r\nFound 1 of 1 files\r\n\r\n"
                  "Foo v1.2 (1990)(Bar)(US)\r\n");
        EXPECT_EQ(Settings().dwGlobalOpts, OPT_SCAN_RENAMES | c.options);
        fs::remove(m_dir.Path() + target);
    }
}

TEST_F(Rename, CopyModeLeavesTheOriginal)
{
    LoadGames({s_foo});
    m_dir.Write("in/foo.bin", "foo content");
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_COPY_FILES;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("in/foo.bin"), "foo content");
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "foo content");
}

// A name that is taken stops a copy just as it stops a move: the file at the target keeps its
// content, the entry stays unrecorded and the input counts as left.
TEST_F(Rename, ACopyThatCannotBeMadeIsLogged)
{
    LoadGames({s_foo});
    m_dir.Write("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin", "precious");
    m_dir.Write("in/foo.bin", "foo content");
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_COPY_FILES;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "precious");
    EXPECT_EQ(m_dir.Read("in/foo.bin"), "foo content");
    EXPECT_TRUE(Logged("copy(): File exists\nold: " + In() + "foo.bin\nnew: " + Sys() +
                       "Foo v1.2 (1990)(Bar)(US).bin\r\n"))
        << Log();
    EXPECT_EQ(Entry(0).nHave, 0u);
    EXPECT_EQ(LastRenameCounts().left, 1u);
}

TEST_F(Rename, SecondCopyIsADuplicate)
{
    struct Case
    {
        uint32_t options;
        const char* target;
        const char* logged;
    };
    // With OPT_SCAN_DUPES the duplicate goes to Dupes under the standard name, and the log gives
    // that name without extension. Without the option it keeps its own file name, extension
    // included.
    const Case cases[] = {
        {OPT_SCAN_DUPES, "Foo v1.2 (1990)(Bar)(US).bin", "Foo v1.2 (1990)(Bar)(US)"},
        {0, "b.bin", "b.bin"},
    };
    for (const Case& c : cases)
    {
        // Loading again also clears the presence recorded by the pass before. In each pass a.bin
        // is taken first and becomes the entry's copy, so b.bin is the duplicate.
        LoadGames({s_foo});
        m_dir.Write("in/a.bin", "foo content");
        m_dir.Write("in/b.bin", "foo content");
        Settings().dwGlobalOpts = OPT_SCAN_RENAMES | c.options;
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "foo content");
        EXPECT_EQ(m_dir.Read(std::string("Test/Sys/Dupes/") + c.target), "foo content");
        EXPECT_TRUE(Logged(std::string("DUPE: b.bin\r\n -> ") + c.logged + "\r\n"));
        EXPECT_FALSE(m_dir.Exists("in/a.bin"));
        EXPECT_FALSE(m_dir.Exists("in/b.bin"));
        // Frees the standard name for the next pass; left in place, it would stop a.bin from being
        // renamed.
        fs::remove_all(m_dir.Path() + "Test");
    }
}

TEST_F(Rename, ADuplicateThatCannotBeMovedIsLoggedAsNotMoved)
{
    LoadGames({s_foo});
    m_dir.Write("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin", "foo content");
    // Occupies the place the duplicate would get. Without OPT_SCAN_DUPES that is its own name
    // inside Dupes.
    m_dir.Write("Test/Sys/Dupes/b.bin", "precious");
    m_dir.Write("in/b.bin", "foo content");
    krv_ResetHave();
    // Presence is set by hand so that b.bin is a duplicate on the very first run. Both values must
    // agree: nHave counts the files of the entry whose bHave is set.
    Entry(0).nHave = 1;
    Entry(0).pFiles[0].bHave = 1;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("in/b.bin"), "foo content");
    EXPECT_EQ(m_dir.Read("Test/Sys/Dupes/b.bin"), "precious");
    EXPECT_FALSE(Logged("DUPE: b.bin")) << Log();
    EXPECT_TRUE(
        Logged("Wrn: duplicate " + In() + "b.bin not moved to " + Sys() + "Dupes/b.bin\r\n"))
        << Log();
    EXPECT_EQ(LastRenameCounts().duplicates, 0u);
    // A duplicate that stays where it is counts as left, not as a duplicate.
    EXPECT_EQ(LastRenameCounts().left, 1u);
}

// With the numbered retry a third copy of "Title 1" must not land under "Title 10", the name
// of another entry, and the log names the file it did get.
TEST_F(Rename, NumberedRetryNeverTakesAnotherEntrysName)
{
    LoadGames({{"Title 1", {{"one", "t1.bin"}}}, {"Title 10", {{"ten", "t10.bin"}}}});
    m_dir.Write("in/a.bin", "one");
    m_dir.Write("in/b.bin", "one");
    m_dir.Write("in/c.bin", "one");
    // OPT_ROMEO_LENGTHS turns on the retry that appends a digit. a.bin takes "Title 1" and b.bin
    // takes Dupes/"Title 1". For c.bin the digit 0 would give "Title 10", which belongs to the
    // second entry, so digit 1 is used and it becomes "Title 11".
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_SCAN_DUPES | OPT_ROMEO_LENGTHS;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/Title 1.bin"), "one");
    EXPECT_EQ(m_dir.Read("Test/Sys/Dupes/Title 1.bin"), "one");
    EXPECT_FALSE(m_dir.Exists("Test/Sys/Dupes/Title 10.bin"));
    EXPECT_EQ(m_dir.Read("Test/Sys/Dupes/Title 11.bin"), "one");
    EXPECT_TRUE(Logged("DUPE: c.bin\r\n -> Title 11\r\n")) << Log();

    // A new file whose name is taken: the retry passes over "Title 10" there too.
    fs::remove_all(m_dir.Path() + "Test");
    // Other content under the wanted name, so the retry is needed for a new file and not just for
    // duplicates.
    m_dir.Write("Test/Sys/Title 1.bin", "not a dump of it");
    m_dir.Write("in/d.bin", "one");
    krv_ResetHave();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/Title 11.bin"), "one");
    EXPECT_TRUE(Logged("d.bin\r\n -> Title 11\r\n")) << Log();
}

TEST_F(Rename, UnknownFilesStayAndAreLogged)
{
    LoadGames({s_foo});
    m_dir.Write("in/mystery.bin", "nobody knows");
    m_dir.Write("in/empty.bin", "");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("in/mystery.bin"), "nobody knows");
    EXPECT_TRUE(Logged("UNK: mystery.bin\r\n"));
    // A file with nothing to identify is skipped without a line.
    EXPECT_FALSE(Logged("UNK: empty.bin"));
    EXPECT_FALSE(Logged("empty.bin\r\n -> "));
    EXPECT_EQ(m_dir.Read("in/empty.bin"), "");
    // The system folder is not created when there is nothing to put into it.
    EXPECT_FALSE(m_dir.Exists("Test"));
}

TEST_F(Rename, ScanOnlyChangesNothingOnDisk)
{
    LoadGames({s_foo, {"Other", {{"other", "o.bin"}}}});
    m_dir.Write("in/a.bin", "foo content");
    m_dir.Write("in/b.bin", "foo content");
    m_dir.Write("in/c.bin", "unknown");
    // OPT_SCAN_RENAMES is left out, which makes the run a scan: it identifies files, logs them,
    // records presence and writes the lists, but moves nothing.
    Settings().dwGlobalOpts = OPT_SCAN_DUPES;
    // Tree leaves out the log and the reports, which a scan does write, so the comparison covers
    // the input and the database container.
    const auto before = Tree();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Tree(), before);
    EXPECT_TRUE(Logged("a.bin\r\n -> Foo v1.2 (1990)(Bar)(US)\r\n"));
    EXPECT_TRUE(Logged("DUPE: b.bin\r\n -> Foo v1.2 (1990)(Bar)(US)\r\n"));
    EXPECT_TRUE(Logged("UNK: c.bin\r\n"));
    EXPECT_EQ(Entry(0).nHave, 1u);
    EXPECT_EQ(Entry(1).nHave, 0u);
    EXPECT_EQ(m_dir.Read("Reports/Test Sys_miss.txt"),
              "KARVO report for Test Sys\r\nMissing 1 of 2 files\r\n\r\nOther\r\n");
}

TEST_F(Rename, InPlaceRenamesInsideTheFilesOwnFolder)
{
    LoadGames({s_foo});
    m_dir.Write("in/sub/foo.bin", "foo content");
    // OPT_RECURSIVE is needed to reach in/sub. The two subfolder options are set to show that they
    // have no effect on a rename in place.
    Settings().dwGlobalOpts =
        OPT_SCAN_RENAMES | OPT_IN_PLACE | OPT_RECURSIVE | OPT_EXT_SUBDIRS | OPT_LANG_SUBDIRS;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("in/sub/Foo v1.2 (1990)(Bar)(US).bin"), "foo content");
    EXPECT_FALSE(m_dir.Exists("Test"));
}

TEST_F(Rename, ExtensionAndCountrySubfolders)
{
    // The last five texts are version, date, publisher, country and language. "Disk" thus has a
    // language only, "Both" has a country and a language, and "Plain" has neither, nor an
    // extension in its database file name.
    LoadGames(
        {
            {"Disk", {{"disk", "game.adf"}}, "", "", "", "", "De"},
            {"Plain", {{"plain", "README"}}, "", "", "", "", ""},
            {"Both", {{"both", "b.rom"}}, "", "", "", "UK", "en"},
            {"Set", {{"s1", "s1.rom"}, {"s2", "s2.rom"}}, "", "", "", "", ""},
        },
        kMatchMultiFile);
    struct Case
    {
        uint32_t options;
        const char* content;
        const char* target;
    };
    // The extension folder comes from the database file name in capitals, so "game.adf" gives ADF
    // although the file on disk stays .bin. The other folder takes the country, or the language if
    // there is no country: "Both" goes to UK, "Disk" to De. With both options the extension folder
    // is the outer one.
    const Case cases[] = {
        {OPT_EXT_SUBDIRS, "disk", "Test/Sys/ADF/Disk (De).bin"},
        {OPT_EXT_SUBDIRS, "plain", "Test/Sys/Plain.bin"},
        {OPT_LANG_SUBDIRS, "disk", "Test/Sys/De/Disk (De).bin"},
        {OPT_LANG_SUBDIRS, "plain", "Test/Sys/Plain.bin"},
        {OPT_LANG_SUBDIRS | OPT_EXT_SUBDIRS, "both", "Test/Sys/ROM/UK/Both (UK).bin"},
        {OPT_EXT_SUBDIRS, "s1", "Test/Sys/Set.bin"}, // several files: no database extension
    };
    for (const Case& c : cases)
    {
        // Each pass matches a different entry or option set, and "disk" and "plain" come up twice;
        // without clearing they would be duplicates the second time.
        krv_ResetHave();
        m_dir.Write("in/x.bin", c.content);
        Settings().dwGlobalOpts = OPT_SCAN_RENAMES | c.options;
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(m_dir.Read(c.target), c.content) << c.target;
        fs::remove_all(m_dir.Path() + "Test");
    }
}

TEST_F(Rename, NameLengthLimitKeepsTheExtension)
{
    // With ".adf" the full name has 144 characters, beyond the limit of 128 that OPT_ROMEO_LENGTHS
    // applies.
    const std::string longName(140, 'L');
    LoadGames({{longName, {{"long", "l.adf"}}}, {"Short", {{"short", "s.adf"}}}});
    m_dir.Write("in/long.adf", "long");
    m_dir.Write("in/short.adf", "short");
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_ROMEO_LENGTHS;
    EXPECT_EQ(Run(), 0);
    // The limit covers the whole file name: 124 characters of the title and 4 of the extension
    // make 128. The title is shortened, not the extension.
    const std::string cut = std::string(124, 'L') + ".adf";
    EXPECT_EQ(cut.size(), 128u);
    EXPECT_EQ(m_dir.Read("Test/Sys/" + cut), "long");
    EXPECT_EQ(m_dir.Read("Test/Sys/Short.adf"), "short");

    // Without the option the whole name is used.
    LoadGames({{longName, {{"long", "l.adf"}}}});
    m_dir.Write("in/long.adf", "long");
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/" + longName + ".adf"), "long");
}

TEST_F(Rename, AnExistingFileIsNeverReplaced)
{
    LoadGames({s_foo});
    m_dir.Write("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin", "precious");
    m_dir.Write("in/foo.bin", "foo content");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "precious");
    EXPECT_EQ(m_dir.Read("in/foo.bin"), "foo content");
    EXPECT_TRUE(Logged("rename(): File exists\nold: " + In() + "foo.bin\nnew: " + Sys() +
                       "Foo v1.2 (1990)(Bar)(US).bin\r\n"));
    EXPECT_FALSE(Logged("foo.bin\r\n -> "));
    EXPECT_EQ(Entry(0).nHave, 0u);
    // The failed move recorded no entry, and no cache was written that could claim the file as
    // present on the next load.
    EXPECT_FALSE(m_dir.Exists("Reports/Test Sys.db"));

    // With the numbered retry the file lands beside it.
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_ROMEO_LENGTHS;
    // No reset is needed before this run, since the one before recorded nothing. The retry starts
    // with the digit 0, which gives "...(US)0".
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "precious");
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US)0.bin"), "foo content");
    EXPECT_TRUE(Logged("foo.bin\r\n -> Foo v1.2 (1990)(Bar)(US)0\r\n"));
}

TEST_F(Rename, RunsOverTheSystemFolderItself)
{
    LoadGames({s_foo});
    m_dir.Write("in/foo.bin", "foo content");
    EXPECT_EQ(Run(), 0);
    const std::string renamed = "Test/Sys/Foo v1.2 (1990)(Bar)(US).bin";
    ASSERT_EQ(m_dir.Read(renamed), "foo content");

    // Cleared have list: the file is already in place and is recorded again.
    krv_ResetHave();
    // The run now reads the folder it also writes to, so the file's target is its own path. That
    // must be seen as already done and not as a name taken by another file.
    EXPECT_EQ(krv_Rename(Sys().c_str()), 0);
    EXPECT_TRUE(Logged("Wrn: File " + m_dir.Path() + renamed + " is already renamed\r\n\r\n" +
                       "Foo v1.2 (1990)(Bar)(US).bin\r\n -> Foo v1.2 (1990)(Bar)(US)\r\n"));
    EXPECT_EQ(m_dir.Read(renamed), "foo content");
    EXPECT_EQ(Entry(0).nHave, 1u);
    EXPECT_EQ(LastRenameCounts().renamed, 0u) << "nothing was renamed";
    // A file found in place has a counter of its own; adding it to `renamed` would report moves
    // that never took place.
    EXPECT_EQ(LastRenameCounts().already, 1u);

    // Have list kept: the file is the entry's own copy where it belongs, not a duplicate of
    // itself; it stays (moving it to Dupes would empty the collection into Dupes).
    EXPECT_EQ(krv_Rename(Sys().c_str()), 0);
    EXPECT_EQ(m_dir.Read(renamed), "foo content");
    EXPECT_FALSE(m_dir.Exists("Test/Sys/Dupes"));
    EXPECT_EQ(LastRenameCounts().already, 1u);
    EXPECT_EQ(LastRenameCounts().duplicates, 0u);

    // A second copy beside it is a duplicate all the same.
    m_dir.Write("Test/Sys/copy.bin", "foo content");
    // The entry is still present, so copy.bin is a duplicate while the file under the standard
    // name stays. The content is the same; what tells them apart is the place.
    EXPECT_EQ(krv_Rename(Sys().c_str()), 0);
    EXPECT_EQ(m_dir.Read(renamed), "foo content");
    EXPECT_EQ(m_dir.Read("Test/Sys/Dupes/copy.bin"), "foo content");
    EXPECT_EQ(LastRenameCounts().duplicates, 1u);

    // The folder written another way (relative to the current directory, the home folder):
    // the file is found in place and recorded, with the have list cleared or kept.
    for (const bool cleared : {true, false})
    {
        SCOPED_TRACE(cleared ? "cleared" : "kept");
        if (cleared)
            krv_ResetHave();
        // The log is removed so that the checks below see the lines of this pass alone.
        fs::remove(m_dir.Path() + "karvo.log");
        // The path is relative, and the warning repeats it as given, while the target built from
        // the home folder is absolute. The two must still be recognised as the same file.
        EXPECT_EQ(krv_Rename("Test/Sys/"), 0);
        EXPECT_EQ(m_dir.Read(renamed), "foo content");
        EXPECT_EQ(Entry(0).nHave, 1u);
        EXPECT_FALSE(Logged("rename()")) << Log();
        EXPECT_TRUE(Logged("Wrn: File Test/Sys/Foo v1.2 (1990)(Bar)(US).bin is already renamed"))
            << Log();
    }

    // Renamed in place before, found again in its own folder: it stays there too.
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_IN_PLACE;
    m_dir.Write("in/own.bin", "other content");
    LoadGames({s_foo, {"Own", {{"other content", "o.bin"}}}});
    // This run gives own.bin its new name inside in/. The next one meets it there with the entry
    // already present, where it could be taken for a duplicate of itself.
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(m_dir.Read("in/Own.bin"), "other content");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("in/Own.bin"), "other content");
    EXPECT_FALSE(m_dir.Exists("Test/Sys/Dupes/Own.bin"));
}

TEST_F(Rename, SingleFileModeArchiveOnlyRecordsPresence)
{
    LoadGames({{"A", {{"aaa", "a.bin"}}}, {"B", {{"bbb", "b.bin"}}}, {"C", {{"ccc", "c.bin"}}}});
    // The database matches single files, so the archive as a whole belongs to no entry and stays
    // put, but its members still mark A and B as present.
    WriteStoredZip(In() + "pack.zip", {{"a.bin", "aaa"}, {"b.bin", "bbb"}});
    const auto before = Tree();
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Tree(), before);
    EXPECT_TRUE(Logged("UNK: pack.zip\r\n"));
    EXPECT_EQ(Entry(0).nHave, 1u);
    EXPECT_EQ(Entry(1).nHave, 1u);
    EXPECT_EQ(Entry(2).nHave, 0u);
    EXPECT_EQ(m_dir.Read("Reports/Test Sys_have.txt"),
              "KARVO report for Test Sys\r\nFound 2 of 3 files\r\n\r\nA\r\nB\r\n");
}

TEST_F(Rename, MultiFileModeArchiveWithSomeFilesTakesTheSetNameAndRecordsWhatItHolds)
{
    LoadGames({{"Set", {{"one", "1.bin"}, {"two", "2.bin"}, {"three", "3.bin"}}}}, kMatchMultiFile);
    // The member names are unlike those in the database on purpose: the set is recognised by the
    // content alone, and two of its three files are enough.
    WriteStoredZip(In() + "part.zip", {{"x", "one"}, {"y", "three"}});
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(m_dir.Exists("Test/Sys/Set.zip"));
    EXPECT_FALSE(m_dir.Exists("in/part.zip"));
    // Only the files the archive holds are present: the set is partial, its missing file listed.
    EXPECT_EQ(Entry(0).nHave, 2u);
    EXPECT_EQ(Entry(0).pFiles[0].bHave, 1);
    EXPECT_EQ(Entry(0).pFiles[1].bHave, 0);
    EXPECT_EQ(Entry(0).pFiles[2].bHave, 1);
    EXPECT_EQ(
        m_dir.Read("Reports/Test Sys_miss.txt"),
        "KARVO report for Test Sys\r\nMissing 1 of 3 files\r\n\r\nSet [Partial]\r\n\t2.bin\r\n");

    // An archive with the missing file is no duplicate: it is new, and stays only because the
    // set's name is taken. One holding only files that are present is a duplicate.
    WriteStoredZip(In() + "rest.zip", {{"z", "two"}});
    WriteStoredZip(In() + "again.zip", {{"x", "one"}});
    // rest.zip brings the missing file, so it is new, but Set.zip exists and it has to stay; its
    // file is not recorded and nHave remains 2. again.zip holds nothing that is missing and moves
    // to Dupes under its own name.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(m_dir.Exists("in/rest.zip"));
    EXPECT_FALSE(m_dir.Exists("Test/Sys/Dupes/rest.zip"));
    EXPECT_TRUE(Logged("DUPE: again.zip\r\n"));
    EXPECT_TRUE(m_dir.Exists("Test/Sys/Dupes/again.zip"));
    EXPECT_EQ(Entry(0).nHave, 2u);
    EXPECT_EQ(LastRenameCounts().left, 1u);
    EXPECT_EQ(LastRenameCounts().duplicates, 1u);
}

TEST_F(Rename, PartialModeRecordsOnePartAtATime)
{
    LoadGames(
        {{"Trio", {{"disk one", "d1.adf"}, {"disk two", "d2.adf"}, {"disk three", "d3.adf"}}}},
        kMatchPartial);
    m_dir.Write("in/second.adf", "disk two");
    EXPECT_EQ(Run(), 0);
    // The part number is the file's position in the record, counted from 1: d2.adf is the second
    // of three.
    EXPECT_EQ(m_dir.Read("Test/Sys/Trio (Disk 2 of 3).adf"), "disk two");
    EXPECT_EQ(Entry(0).nHave, 1u);
    EXPECT_EQ(Entry(0).pFiles[0].bHave, 0);
    EXPECT_EQ(Entry(0).pFiles[1].bHave, 1);
    EXPECT_EQ(m_dir.Read("Reports/Test Sys_miss.txt"),
              "KARVO report for Test Sys\r\nMissing 2 of 3 files\r\n\r\n"
              "Trio (Disk 2 of 3) [Partial]\r\n\td1.adf\r\n\td3.adf\r\n");

    // The same part again is not counted twice; the next part is.
    m_dir.Write("in/again.adf", "disk two");
    m_dir.Write("in/third.adf", "disk three");
    // again.adf is the part already recorded and goes to Dupes. third.adf is missing so far, so
    // the entry counts as new for it and nHave rises from 1 to 2.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Entry(0).nHave, 2u);
    EXPECT_EQ(m_dir.Read("Test/Sys/Trio (Disk 3 of 3).adf"), "disk three");
    // A second copy of a part that is present is a duplicate.
    EXPECT_EQ(m_dir.Read("Test/Sys/Dupes/again.adf"), "disk two");
    EXPECT_TRUE(Logged("DUPE: again.adf\r\n"));
}

TEST_F(Rename, AllDatsModeUsesEachEntrysFolders)
{
    // The option has to be set before the load: both databases must stay loaded together for the
    // run to choose between them.
    Settings().dwGlobalOpts = OPT_ALL_DATS;
    Load({{"Test Sys", DatabaseText("Test", 0, {s_foo})},
          {"Other Box", DatabaseText("Other", 0, {{"Boxed", {{"box content", "b.box"}}}})}});
    m_dir.Write("in/1.bin", "box content");
    m_dir.Write("in/2.bin", "foo content");
    Settings().dwGlobalOpts = OPT_ALL_DATS | OPT_SCAN_RENAMES;
    // The run places files in the folders of two databases, so the values are kept here to show
    // that it leaves the settings as they were.
    const std::string systemDir = Settings().szSystemDir;
    const std::string backupDir = Settings().szBackupDir;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Other/Box/Boxed.bin"), "box content");
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "foo content");
    // Each file's folders are the run's own: the settings keep the folders of the load.
    EXPECT_EQ(Settings().szSystemDir, systemDir);
    EXPECT_EQ(Settings().szBackupDir, backupDir);
    EXPECT_EQ(m_dir.Read("Reports/Other Box_have.txt"),
              "KARVO report for Other Box\r\nFound 1 of 1 files\r\n\r\nBoxed\r\n");
    EXPECT_EQ(m_dir.Read("Reports/Test Sys_have.txt"),
              "KARVO report for Test Sys\r\nFound 1 of 1 files\r\n\r\n"
              "Foo v1.2 (1990)(Bar)(US)\r\n");
    EXPECT_TRUE(m_dir.Exists("Reports/Other Box.db"));
    EXPECT_TRUE(m_dir.Exists("Reports/Test Sys.db"));
}

TEST_F(Rename, DatabaseTextsNeverLeaveTheSystemFolder)
{
    LoadGames({{"../../evil", {{"evil", "x.bin"}}, "", "", "", "../up", ""}});
    m_dir.Write("in/e.bin", "evil");
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_LANG_SUBDIRS;
    EXPECT_EQ(Run(), 0);
    // Each "/" in the database texts becomes "_", so "../up" is the single folder ".._up" and
    // "../../evil" the plain name ".._.._evil". What is left cannot climb out of Test/Sys.
    EXPECT_EQ(m_dir.Read("Test/Sys/.._up/.._.._evil (.._up).bin"), "evil");
    const auto tree = Tree();
    EXPECT_EQ(tree.size(), 2u); // the container and the placed file
}

TEST_F(Rename, OwnFilesAndEmptyFoldersAreLeftAlone)
{
    // The first entry matches the content of Karvo.ini exactly. If the run did not pass over the
    // file, it would be renamed to "Settings", so the test does not succeed just because the file
    // is unknown.
    LoadGames({{"Settings", {{"[Options]\r\n", "k.ini"}}}, s_foo});
    m_dir.Write("in/Karvo.ini", "[Options]\r\n");
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("in/Karvo.ini"), "[Options]\r\n");
    EXPECT_FALSE(Logged("UNK: Karvo.ini"));
    EXPECT_FALSE(Logged("Karvo.ini\r\n -> "));
    EXPECT_TRUE(Logged("Writing .db file\r\n"));

    fs::remove(In() + "Karvo.ini");
    // The folder is empty now; that is no error.
    EXPECT_EQ(Run(), 0);

    // A folder given without its final "/".
    m_dir.Write("in/foo.bin", "foo content");
    const std::string bare = m_dir.Path() + "in";
    EXPECT_EQ(krv_Rename(bare.c_str()), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "foo content");
}

TEST_F(Rename, FilesVanishingDuringTheRun)
{
    LoadGames({{"A", {{"aaa", "a.bin"}}}, {"B", {{"bbb", "b.bin"}}}});
    m_dir.Write("in/a.bin", "aaa");
    m_dir.Write("in/b.bin", "bbb");
    // The move of a.bin removes b.bin first: b.bin is gone when its turn comes.
    s_otherFile = In() + "b.bin";
    // s_otherFile is set, so the move itself succeeds and b.bin is what disappears. It must then
    // be neither matched nor reported as unknown.
    FileOps().moveNoReplace = VanishingMove;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/A.bin"), "aaa");
    EXPECT_FALSE(Logged("UNK: b.bin"));
    EXPECT_FALSE(Logged("b.bin\r\n -> "));
    EXPECT_EQ(Entry(1).nHave, 0u);

    // A file that disappears between identification and its move.
    krv_ResetHave();
    s_otherFile.clear();
    m_dir.Write("in/b.bin", "bbb");
    // s_otherFile is empty now, so the replaced move deletes b.bin after it was identified, and
    // the real move fails. The entry may be recorded only after a move that worked, so nHave stays
    // 0.
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(Logged("rename(): No such file or directory\nold: " + In() + "b.bin"));
    EXPECT_FALSE(Logged("b.bin\r\n -> B"));
    EXPECT_EQ(Entry(1).nHave, 0u);
}

TEST_F(Rename, UnreadableFilesAndFolders)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "permissions do not bind root";
    LoadGames({{"A", {{"aaa", "a.bin"}}}, {"B", {{"bbb", "b.bin"}}}, {"C", {{"ccc", "c.bin"}}}});
    m_dir.Write("in/a.bin", "aaa");
    m_dir.Write("in/b.bin", "bbb");
    m_dir.Write("in/locked/c.bin", "ccc");
    ::chmod((In() + "b.bin").c_str(), 0);
    ::chmod((In() + "locked").c_str(), 0);
    // The recursive walk makes the run try in/locked as well. Neither the unreadable file nor the
    // closed folder may stop it from handling a.bin.
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_RECURSIVE;
    EXPECT_EQ(Run(), 0);
    ::chmod((In() + "locked").c_str(), 0755);
    ::chmod((In() + "b.bin").c_str(), 0644);
    EXPECT_EQ(m_dir.Read("Test/Sys/A.bin"), "aaa");
    EXPECT_EQ(m_dir.Read("in/b.bin"), "bbb");
    EXPECT_EQ(m_dir.Read("in/locked/c.bin"), "ccc");
    // A file that could not be read was not compared with the database, so calling it unknown
    // would be wrong.
    EXPECT_FALSE(Logged("UNK: b.bin"));
    EXPECT_FALSE(Logged("UNK: c.bin"));
    EXPECT_EQ(Entry(0).nHave, 1u);
    EXPECT_EQ(Entry(1).nHave, 0u);
    EXPECT_EQ(Entry(2).nHave, 0u);
}

TEST_F(Rename, ADestinationWithoutWritePermission)
{
    if (RunningAsRoot())
        GTEST_SKIP() << "permissions do not bind root";
    LoadGames({s_foo});
    fs::create_directories(Sys());
    ::chmod(Sys().c_str(), 0555);
    // Mode 0555 lets the folder be read and entered but allows no new names in it, so the move
    // fails with "Permission denied" and the file stays in in/.
    m_dir.Write("in/foo.bin", "foo content");
    EXPECT_EQ(Run(), 0);
    ::chmod(Sys().c_str(), 0755);
    EXPECT_EQ(m_dir.Read("in/foo.bin"), "foo content");
    EXPECT_TRUE(Logged("rename(): Permission denied\nold: " + In() + "foo.bin"));
    EXPECT_EQ(Entry(0).nHave, 0u);
}

TEST_F(Rename, PresenceSurvivesAReloadThroughTheCache)
{
    LoadGames({s_foo, {"Other", {{"other", "o.bin"}}}});
    m_dir.Write("in/a.bin", "foo content");
    EXPECT_EQ(Run(), 0);
    // The cache is what the second load depends on, so the test ends here if it was not written.
    ASSERT_TRUE(m_dir.Exists("Reports/Test Sys.db"));

    // With these operations installed and OPT_MAKE_LISTS set, loading the database also reads the
    // cached presence back. Both must be in place before LoadGames.
    InstallHaveListOperations();
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_MAKE_LISTS;
    LoadGames({s_foo, {"Other", {{"other", "o.bin"}}}});
    EXPECT_EQ(Entry(0).nHave, 1u);
    EXPECT_EQ(Entry(1).nHave, 0u);
    m_dir.Write("in/again.bin", "foo content");
    // Shows that the presence read back counts for matching too: the same content is now a
    // duplicate, although no run since the reload has seen the first copy.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/Dupes/again.bin"), "foo content");
}

TEST_F(Rename, NormalisedFilesMatchDatabasesListingTheContentSize)
{
    // The database lists the image without its 16-byte header, as header-skipping dats do.
    const std::string image(4096, '\x5A');
    // Four bytes of signature and twelve zeros make the 16-byte header, so the file has 4112 bytes
    // against the 4096 in the database. The explicit length keeps the string constructor from
    // depending on a terminator.
    const std::string headered = std::string("NES\x1A", 4) + std::string(12, '\0') + image;
    struct Case
    {
        int compatibility;
        bool renamed;
    };
    // Compatibility 1 and 2 accept the file by the size of its content without the header; 0 does
    // not, and the file stays.
    for (const Case c : {Case{1, true}, Case{2, true}, Case{0, false}})
    {
        Load({{"Test Sys",
               DatabaseText("Test", 0, {{"Rom", {{image, "rom.nes"}}}}, "plugin=nes.dll")}});
        // Makes sure that the plugin line took effect. Otherwise the pass with compatibility 0
        // would succeed for the wrong reason, since a file that is not normalised does not match
        // either.
        ASSERT_EQ(LoadedHeader().nNormType, 4);
        Settings().iCompatibility = c.compatibility;
        m_dir.Write("in/game.nes", headered);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(m_dir.Exists("Test/Sys/Rom.nes"), c.renamed) << c.compatibility;
        EXPECT_EQ(m_dir.Exists("in/game.nes"), !c.renamed);
        fs::remove_all(m_dir.Path() + "Test");
        // The last pass leaves its file behind. The folder can go as a whole, as Write creates it
        // again.
        fs::remove_all(In());
    }
}

TEST_F(Rename, SymbolicLinksAreNeverMovedWhereTheirTargetIsLost)
{
    // A link's relative target would point elsewhere, or nowhere, from another folder; the
    // link is then left alone and its entry is not recorded. An absolute target, a rename
    // inside the link's own folder and a copy (which copies the content) are safe.
    struct Case
    {
        const char* title;
        uint32_t options;
        bool absolute;
        const char* placed; // where the file ends up, relative to the home folder
        bool recorded;
    };
    const Case cases[] = {
        {"relative, moved", 0, false, "in/link.bin", false},
        {"absolute, moved", 0, true, "Test/Sys/Foo v1.2 (1990)(Bar)(US).bin", true},
        {"relative, in place", OPT_IN_PLACE, false, "in/Foo v1.2 (1990)(Bar)(US).bin", true},
        {"relative, copied", OPT_COPY_FILES, false, "Test/Sys/Foo v1.2 (1990)(Bar)(US).bin", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        LoadGames({s_foo});
        fs::remove_all(m_dir.Path() + "in");
        fs::remove_all(m_dir.Path() + "Test");
        fs::remove(m_dir.Path() + "karvo.log");
        m_dir.Write("data/foo.bin", "foo content");
        fs::create_directories(In());
        // From in/ the relative target leads to data/foo.bin in the home folder. The same text
        // read from Test/Sys/ would mean Test/data/foo.bin, which does not exist, so a moved link
        // would be broken.
        const std::string target = c.absolute ? m_dir.Path() + "data/foo.bin" : "../data/foo.bin";
        ASSERT_EQ(::symlink(target.c_str(), (In() + "link.bin").c_str()), 0);
        Settings().dwGlobalOpts = OPT_SCAN_RENAMES | c.options;
        EXPECT_EQ(Run(), 0);
        // Reading goes through the link, so this also proves that it still leads to its content at
        // its final place.
        EXPECT_EQ(m_dir.Read(c.placed), "foo content");
        EXPECT_EQ(m_dir.Read("data/foo.bin"), "foo content");
        EXPECT_EQ(Entry(0).nHave, c.recorded ? 1u : 0u);
        EXPECT_EQ(Logged("link.bin\r\n -> Foo"), c.recorded) << Log();
        if (!c.recorded)
        {
            EXPECT_TRUE(Logged("Wrn: " + In() +
                               "link.bin is a symbolic link with a relative "
                               "target: not moved to " +
                               Sys() + "\r\n"))
                << Log();
        }
    }

    // A duplicate that is such a link stays too.
    LoadGames({s_foo});
    fs::remove_all(m_dir.Path() + "in");
    fs::remove_all(m_dir.Path() + "Test");
    m_dir.Write("in/a.bin", "foo content");
    // data/foo.bin is still there from the last pass, so the link can be read and is recognised as
    // a second copy of a.bin. Only its being a relative link keeps it out of Dupes.
    ASSERT_EQ(::symlink("../data/foo.bin", (In() + "b.bin").c_str()), 0);
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "foo content");
    EXPECT_TRUE(fs::is_symlink(In() + "b.bin"));
    EXPECT_FALSE(m_dir.Exists("Test/Sys/Dupes"));
}

TEST_F(Rename, TheRunCountsWhatItDid)
{
    LoadGames({s_foo, {"Other", {{"other", "o.bin"}}}, {"Third", {{"third", "t.bin"}}}});
    m_dir.Write("in/a.bin", "foo content");
    m_dir.Write("in/b.bin", "foo content");
    m_dir.Write("in/c.bin", "foo content");
    m_dir.Write("in/d.bin", "unknown");
    m_dir.Write("in/e.bin", "other");
    m_dir.Write("in/f.bin", "third");
    m_dir.Write("in/empty.bin", "");
    // The third entry's name is taken, and the second duplicate's place in Dupes too.
    m_dir.Write("Test/Sys/Third.bin", "precious");
    struct Case
    {
        uint32_t options;
        RenameCounts counts; // files, new, duplicates, unknown, archives kept, left
    };
    // The six files are a to f; empty.bin is not counted. The scan finds a, e and f new, b and c
    // duplicates and d unknown. In the real run a and e are renamed and b takes the name in Dupes,
    // so c has no place there, f finds Third.bin taken, and both are left: 2 + 1 + 1 + 2 = 6. The
    // scan comes first because it leaves the input untouched for the second pass.
    const Case cases[] = {
        {0, {6, 3, 2, 1, 0, 0}}, // a scan: nothing is moved, so nothing is left
        {OPT_SCAN_RENAMES | OPT_SCAN_DUPES, {6, 2, 1, 1, 0, 2}}, // c.bin and f.bin stay
    };
    for (const Case& c : cases)
    {
        krv_ResetHave();
        Settings().dwGlobalOpts = c.options;
        EXPECT_EQ(Run(), 0);
        const RenameCounts& counts = LastRenameCounts();
        EXPECT_EQ(counts.files, c.counts.files);
        EXPECT_EQ(counts.renamed, c.counts.renamed);
        EXPECT_EQ(counts.duplicates, c.counts.duplicates);
        EXPECT_EQ(counts.unknown, c.counts.unknown);
        EXPECT_EQ(counts.packed, c.counts.packed);
        EXPECT_EQ(counts.left, c.counts.left);
    }
    EXPECT_EQ(m_dir.Read("in/c.bin"), "foo content");
    EXPECT_EQ(m_dir.Read("in/f.bin"), "third");
    EXPECT_EQ(m_dir.Read("Test/Sys/Third.bin"), "precious");
}

TEST_F(Rename, AnArchiveOfKnownSingleFilesIsNotCountedAsUnknown)
{
    // Its members are recorded as present and the archive stays: somebody tidying up the
    // unknown files must not take it for one.
    LoadGames({{"A", {{"aaa", "a.bin"}}}, {"B", {{"bbb", "b.bin"}}}});
    WriteStoredZip(In() + "pack.zip", {{"a.bin", "aaa"}, {"x.bin", "xxx"}, {"b.bin", "bbb"}});
    WriteStoredZip(In() + "junk.zip", {{"x.bin", "xxx"}, {"y.bin", "yyy"}});
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES;
    EXPECT_EQ(Run(), 0);
    // Both archives get an UNK line; the warning that follows sets this one apart. It counts the
    // two members that belong to entries and leaves out x.bin.
    EXPECT_TRUE(Logged("UNK: pack.zip\r\nWrn: pack.zip holds 2 files of entries (recorded as "
                       "present); it stays as it is\r\n"))
        << Log();
    EXPECT_TRUE(Logged("UNK: junk.zip\r\n"));
    EXPECT_FALSE(Logged("junk.zip holds"));
    const RenameCounts& counts = LastRenameCounts();
    EXPECT_EQ(counts.files, 2u);
    // This is junk.zip. pack.zip is counted in `packed` instead, so the two counters add up to the
    // two files seen.
    EXPECT_EQ(counts.unknown, 1u);
    EXPECT_EQ(counts.packed, 1u);
    EXPECT_EQ(Entry(0).nHave, 1u);
    EXPECT_EQ(Entry(1).nHave, 1u);
    EXPECT_TRUE(m_dir.Exists("in/pack.zip"));
}

namespace
{
// Asks for the stop and then still carries out the move, as a request that arrives in the middle
// of a file. That file must be finished and recorded; the ones after it must not be started.
int StoppingMove(const char* from, const char* to)
{
    RequestRenameStop();
    return PlatformMoveNoReplace(from, to);
}
} // namespace

TEST_F(Rename, AStoppedRunSkipsTheRestAndStillWritesTheLists)
{
    LoadGames({{"A", {{"aaa", "a.bin"}}}, {"B", {{"bbb", "b.bin"}}}, {"C", {{"ccc", "c.bin"}}}});
    m_dir.Write("in/1.bin", "aaa");
    m_dir.Write("in/2.bin", "bbb");
    m_dir.Write("in/3.bin", "ccc");
    // The first move asks the run to stop, as an interrupted program does.
    FileOps().moveNoReplace = StoppingMove;
    EXPECT_EQ(Run(), 0);
    // The plain move has to be back before the second run, or its first move would ask for a stop
    // again.
    FileOps() = DefaultFileOps();
    ClearRenameStop();
    EXPECT_EQ(m_dir.Read("Test/Sys/A.bin"), "aaa");
    EXPECT_EQ(m_dir.Read("in/2.bin"), "bbb");
    EXPECT_EQ(m_dir.Read("in/3.bin"), "ccc");
    EXPECT_FALSE(Logged("UNK: 2.bin"));
    EXPECT_EQ(LastRenameCounts().renamed, 1u);
    // 2.bin and 3.bin were not looked at, so they are counted as skipped and get no UNK line.
    EXPECT_EQ(LastRenameCounts().skipped, 2u);
    EXPECT_EQ(m_dir.Read("Reports/Test Sys_have.txt"),
              "KARVO report for Test Sys\r\nFound 1 of 3 files\r\n\r\nA\r\n");
    // The next run starts afresh.
    EXPECT_EQ(Run(), 0);
    // The second run takes up the two files left over from the first without any reset in between.
    EXPECT_EQ(m_dir.Read("Test/Sys/C.bin"), "ccc");
    EXPECT_EQ(LastRenameCounts().skipped, 0u);
}

TEST_F(Rename, MatchingWithoutMd5IsSaidOnce)
{
    // The database carries no MD5 digests: asking for MD5 matching gives one line, and the
    // files are matched by CRC32 and size.
    LoadGames({s_foo, {"Other", {{"other", "o.bin"}}}});
    m_dir.Write("in/a.bin", "foo content");
    m_dir.Write("in/b.bin", "other");
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES | OPT_MD5;
    EXPECT_EQ(Run(), 0);
    const std::string line = "Wrn: MD5 matching is off for Test Sys: 2 of its 2 files have no MD5 "
                             "in the database; files are matched by CRC32 and size\r\n";
    const std::string log = Log();
    ASSERT_NE(log.find(line), std::string::npos) << log;
    // Searches on from one character past the first match; finding nothing there proves that the
    // line occurs once although two files were matched.
    EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    EXPECT_EQ(LastRenameCounts().renamed, 2u);

    fs::remove(m_dir.Path() + "karvo.log");
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES;
    // The log was removed and OPT_MD5 is off, so the warning must depend on the option and not on
    // the database alone.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Log().find("MD5 matching is off"), std::string::npos);
}

TEST_F(Rename, AllDatsTheFirstDatabaseThatClaimsAFileTakesItAndEachKeepsItsOwnCache)
{
    // Both databases know "foo content"; the second also has a set of two files.
    const std::vector<Game> other = {{"Also Foo", {{"foo content", "f.bin"}}},
                                     {"Pair", {{"left", "l.bin"}, {"right", "r.bin"}}}};
    // A cache of the second database that names the first one's file must not mark it.
    const std::string fooCrc = Hex(Crc("foo content"));
    // The cache begins with a four-byte tag whose last byte is zero, so the length must be given
    // or the zero would be lost. One CRC of four bytes follows, eight bytes in all.
    std::string cache = std::string("CRC\0", 4);
    // Writes the CRC with its lowest byte first by reading the digits in pairs from the end:
    // "12345678" would give the bytes 78, 56, 34, 12.
    for (int i = 0; i < 4; ++i)
        cache += static_cast<char>(std::stoul(fooCrc.substr(6 - 2 * i, 2), nullptr, 16));
    m_dir.Write("Reports/Other Box.db", cache);
    InstallHaveListOperations();
    Settings().dwGlobalOpts = OPT_ALL_DATS | OPT_MAKE_LISTS;
    Load({{"Test Sys", DatabaseText("Test", 0, {s_foo})},
          {"Other Box", DatabaseText("Other", 1, other)}});
    // Both entries have the same CRC, but the cache belongs to "Other Box": it marks "Also Foo"
    // and must leave Foo in the first database alone.
    EXPECT_EQ(Entry(0).nHave, 0u);
    EXPECT_EQ(Entry(1).nHave, 1u);

    m_dir.Write("in/a.bin", "foo content");
    WriteStoredZip(In() + "half.zip", {{"x", "left"}});
    Settings().dwGlobalOpts = OPT_ALL_DATS | OPT_SCAN_RENAMES | OPT_MAKE_LISTS;
    EXPECT_EQ(Run(), 0);
    // The first database in load order takes the file; the second matches the archive as a set
    // (its own mode), and records only the file it holds.
    EXPECT_EQ(m_dir.Read("Test/Sys/Foo v1.2 (1990)(Bar)(US).bin"), "foo content");
    EXPECT_TRUE(m_dir.Exists("Other/Box/Pair.zip"));
    EXPECT_EQ(Entry(0).nHave, 1u);
    // Index 2 is "Pair", the second entry of the second database. half.zip holds just its left
    // file, so one of two is recorded.
    EXPECT_EQ(Entry(2).nHave, 1u);
    EXPECT_EQ(m_dir.Read("Reports/Test Sys_have.txt"),
              "KARVO report for Test Sys\r\nFound 1 of 1 files\r\n\r\n"
              "Foo v1.2 (1990)(Bar)(US)\r\n");
    // The three files are f.bin, present through the cache written above, l.bin from the archive,
    // and r.bin, the one still missing.
    EXPECT_EQ(m_dir.Read("Reports/Other Box_miss.txt"),
              "KARVO report for Other Box\r\nMissing 1 of 3 files\r\n\r\nPair [Partial]\r\n"
              "\tr.bin\r\n");
}

TEST_F(Rename, AFileGoneBetweenTheWalkAndItsTurnIsSaidAndCounted)
{
    LoadGames({s_foo});
    m_dir.Write("in/a.bin", "foo content");
    m_dir.Write("in/b.bin", "listed, then gone");
    // Moving a.bin takes b.bin away after the walk has listed it.
    s_otherFile = In() + "b.bin";
    FileOps().moveNoReplace = VanishingMove;
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(m_dir.Exists("in/a.bin"));
    EXPECT_TRUE(Logged("Skipped " + In() + "b.bin: No such file or directory\r\n")) << Log();
    const RenameCounts& counts = LastRenameCounts();
    // b.bin is not among the files counted; a file that was listed but is gone at its turn goes
    // into `passedOver` alone.
    EXPECT_EQ(counts.files, 1u);
    EXPECT_EQ(counts.renamed, 1u);
    EXPECT_EQ(counts.passedOver, 1u);
}
