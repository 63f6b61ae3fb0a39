#include "ui/emulator_launch.h"

#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// A file that can't be opened gives "", the same as an empty one, so callers compare against text
// that isn't empty.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes a stand-in emulator: a shell script that writes each of its arguments followed by a
// line end into `record` (renamed into place when complete, so a reader never sees half).
void WriteStandIn(const std::string& path, const std::string& record)
{
    std::ofstream script(path);
    // Both paths stand between single quotes in the script, so they may hold spaces but no single
    // quote.
    script << "#!/bin/sh\n"
           << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << ".part'\n"
           << "mv '" << record << ".part' '" << record << "'\n";
    // Closed before it is run: the text must be flushed, and Linux refuses to execute a file still
    // open for writing.
    script.close();
    ::chmod(path.c_str(), 0755);
}

// The arguments the stand-in recorded, waiting up to ten seconds for it to run.
std::vector<std::string> RecordedArguments(const std::string& record)
{
    // The final name appears only through the script's mv, so once it exists the record is
    // complete. After a timeout the list comes back empty and the caller's comparison fails
    // instead of hanging.
    for (int i = 0; i < 1000 && ::access(record.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<std::string> args;
    std::istringstream lines(ReadFile(record));
    // One line is one argument: an empty argument survives as "", but one holding a line end would
    // be read as two.
    for (std::string line; std::getline(lines, line);)
        args.push_back(line);
    return args;
}

using Words = std::vector<std::string>;

} // namespace

// Only the splitting is shell-like; nothing is expanded. $HOME, *, backquotes, ; and | stay plain
// characters, so "$(rm -rf x)" just splits at its blanks into three words.
TEST(EmulatorLaunch, OptionsAreSplitAsAShellSplitsThem)
{
    // Quoted and bare pieces that touch form one word: mixed"a b"'c d'e gives "mixeda bc de".
    // Within double quotes a backslash disappears before a quote but stays before n. An empty pair
    // of quotes still makes one empty word, while blanks alone make none, and an unclosed quote
    // runs to the end of the text.
    const struct
    {
        const char* text;
        Words words;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"-a -b", {"-a", "-b"}},
        {"  -a\t\t-b \n", {"-a", "-b"}},
        {"-cart \"My Games/x.bin\"", {"-cart", "My Games/x.bin"}},
        {"'single $HOME *' after", {"single $HOME *", "after"}},
        {"\"a \\\"quoted\\\" \\n word\"", {"a \"quoted\" \\n word"}},
        {"mixed\"a b\"'c d'e", {"mixeda bc de"}},
        {"back\\ slash", {"back slash"}},
        {"\"\"", {""}},
        {"$(rm -rf x) `id` ;ls|cat", {"$(rm", "-rf", "x)", "`id`", ";ls|cat"}},
        {"\"unclosed quote", {"unclosed quote"}},
    };
    for (const auto& c : cases)
    {
        // Names the row in a failure message, since all rows share the same check line.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SplitShellWords(c.text), c.words);
    }
}

TEST(EmulatorLaunch, CommandTextAndArgumentsFollowTheDriverRule)
{
    // Only the part after the last slash decides: /opt/mess/run gets no driver name although its
    // folder is called mess, and "mes" is too short to match.
    const struct
    {
        const char* emulator;
        const char* driver;
        const char* file;
        const char* options;
        // The text leaves out the emulator, puts the file in quotes only when its path has a
        // space, and appends the options unchanged. The argument list starts with the emulator and
        // holds the options already split, without their quotes.
        const char* text;
        Words argv;
    } cases[] = {
        // An emulator whose file name begins with "mess" (any case) gets the driver name first.
        {"/opt/emu/MESS64",
         "coleco",
         "/tmp/K/Space Game.col",
         "",
         "coleco \"/tmp/K/Space Game.col\"",
         {"/opt/emu/MESS64", "coleco", "/tmp/K/Space Game.col"}},
        {"/opt/emu/messui",
         "coleco",
         "/tmp/K/game.col",
         "-window -skip_gameinfo",
         "coleco /tmp/K/game.col -window -skip_gameinfo",
         {"/opt/emu/messui", "coleco", "/tmp/K/game.col", "-window", "-skip_gameinfo"}},
        // Another emulator, or no driver name in the database: the file alone.
        {"/opt/emu/colem",
         "coleco",
         "/tmp/K/Space Game.col",
         "-x \"a b\"",
         "\"/tmp/K/Space Game.col\" -x \"a b\"",
         {"/opt/emu/colem", "/tmp/K/Space Game.col", "-x", "a b"}},
        {"/opt/mess/run",
         "coleco",
         "/tmp/K/g.col",
         "",
         "/tmp/K/g.col",
         {"/opt/mess/run", "/tmp/K/g.col"}},
        {"/opt/emu/mess",
         "",
         "/tmp/K/g.col",
         "",
         "/tmp/K/g.col",
         {"/opt/emu/mess", "/tmp/K/g.col"}},
        {"mes", "coleco", "g", "", "g", {"mes", "g"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.emulator);
        EXPECT_EQ(BuildCommandText(c.emulator, c.driver, c.file, c.options), c.text);
        EXPECT_EQ(BuildArguments(c.emulator, c.driver, c.file, c.options), c.argv);
    }
}

TEST(EmulatorLaunch, MemberNamesStayInsideTheUnpackFolder)
{
    // Parts that are "." or ".." are dropped, not resolved, so "a/../b" becomes "a/b" and not "b".
    // Backslashes count as separators, a leading slash goes, and a name with no parts left becomes
    // "_", so there is always a file name to write.
    const struct
    {
        const char* member;
        const char* path;
    } cases[] = {
        {"game.bin", "game.bin"},
        {"disks/disk 1.adf", "disks/disk 1.adf"},
        {"../x", "x"},
        {"../../../../etc/passwd", "etc/passwd"},
        {"/etc/x", "etc/x"},
        {"a/../b", "a/b"},
        {"a\\..\\b", "a/b"},
        {"C:\\games\\x.bin", "C:/games/x.bin"},
        {"./.", "_"},
        {"", "_"},
        {"..", "_"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.member);
        EXPECT_EQ(SafeMemberPath(c.member), c.path);
    }
}

TEST(EmulatorLaunch, TheEntryFileIsFoundByItsLiteralName)
{
    TempCurrentDir dir;
    // Read as a pattern, "[a]" would stand for the single letter a and match "Game (1990)a.zip".
    // The other neighbours differ from the wanted name in the bracket or by an extra x before the
    // extension.
    dir.Write("Game (1990)[a].zip", "x");
    dir.Write("Game (1990)[b].zip", "x");
    dir.Write("Game (1990)a.zip", "x");
    dir.Write("Game (1990)[a]x.zip", "x");
    dir.Write("Other.zip", "x");
    ::mkdir((dir.Path() + "Folder.zip").c_str(), 0700);
    EXPECT_EQ(FindEntryFile(dir.Path(), "Game (1990)[a]"), dir.Path() + "Game (1990)[a].zip");
    // Brackets, stars and question marks are no pattern.
    EXPECT_EQ(FindEntryFile(dir.Path(), "Game (1990)[ab]"), "");
    EXPECT_EQ(FindEntryFile(dir.Path(), "Game*"), "");
    EXPECT_EQ(FindEntryFile(dir.Path(), "Other?"), "");
    // Folder.zip exists but is a directory, which doesn't count as an entry file.
    EXPECT_EQ(FindEntryFile(dir.Path(), "Folder"), "");
    // A folder that doesn't exist gives the same empty result as a name that isn't found.
    EXPECT_EQ(FindEntryFile(dir.Path() + "missing/", "Other"), "");
    // Of several extensions the first in byte order.
    dir.Write("Other.bin", "x");
    // ".bin" sorts before ".zip", so the newer file now wins over Other.zip.
    EXPECT_EQ(FindEntryFile(dir.Path(), "Other"), dir.Path() + "Other.bin");
}

TEST(EmulatorLaunch, TheUnpackFolderIsTheUsersOwn)
{
    TempCurrentDir dir;
    std::string error;
    // The base folder t1 doesn't exist yet. It isn't created on the way: the result is empty and
    // the error is set.
    const std::string folder = PrivateUnpackFolder(dir.Path() + "t1", error);
    EXPECT_EQ(folder, "");
    EXPECT_NE(error, "");

    ::mkdir((dir.Path() + "t1").c_str(), 0755);
    const std::string own = PrivateUnpackFolder(dir.Path() + "t1", error);
    // The effective user id in the name keeps users of a shared temp folder apart. The result ends
    // in a slash, so member names can be appended directly.
    ASSERT_EQ(own, dir.Path() + "t1/KARVO-" + std::to_string(::geteuid()) + "/");
    struct stat info
    {
    };
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits and leaves only the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A folder left open to others is closed again.
    ::chmod(own.c_str(), 0777);
    EXPECT_EQ(PrivateUnpackFolder(dir.Path() + "t1", error), own);
    ::lstat(own.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A link planted where the folder belongs is never followed, a file never used.
    ::mkdir((dir.Path() + "t2").c_str(), 0755);
    ::mkdir((dir.Path() + "elsewhere").c_str(), 0700);
    // No slash at the end here, because symlink has to create this very name.
    const std::string planted = dir.Path() + "t2/KARVO-" + std::to_string(::geteuid());
    ASSERT_EQ(::symlink((dir.Path() + "elsewhere").c_str(), planted.c_str()), 0);
    // The link's target is a 0700 folder of the same user, so only the link itself can be the
    // reason for the refusal.
    EXPECT_EQ(PrivateUnpackFolder(dir.Path() + "t2", error), "");
    EXPECT_NE(error.find("link"), std::string::npos) << error;
    ::mkdir((dir.Path() + "t3").c_str(), 0755);
    dir.Write("t3/KARVO-" + std::to_string(::geteuid()), "file");
    EXPECT_EQ(PrivateUnpackFolder(dir.Path() + "t3", error), "");
}

TEST(EmulatorLaunch, UnpackedMembersNeverFollowALink)
{
    TempCurrentDir dir;
    ::mkdir((dir.Path() + "unpack").c_str(), 0700);
    ::mkdir((dir.Path() + "outside").c_str(), 0700);
    const std::string folder = dir.Path() + "unpack/";
    // Neither sub nor sub/dir exists beforehand; the call makes the folders on the way.
    ASSERT_TRUE(WriteUnpackedMember(folder, "sub/dir/a.bin", "abc", 3));
    EXPECT_EQ(dir.Read("unpack/sub/dir/a.bin"), "abc");
    // Written again: overwritten, not appended.
    ASSERT_TRUE(WriteUnpackedMember(folder, "sub/dir/a.bin", "z", 1));
    EXPECT_EQ(dir.Read("unpack/sub/dir/a.bin"), "z");

    // One link stands in the middle of a member's path, the other is its last part; both have to
    // be refused. The second points to a file that doesn't exist, so opening it for creation would
    // make that file outside.
    ASSERT_EQ(::symlink((dir.Path() + "outside").c_str(), (folder + "linkdir").c_str()), 0);
    ASSERT_EQ(::symlink((dir.Path() + "outside/target").c_str(), (folder + "link.bin").c_str()), 0);
    EXPECT_FALSE(WriteUnpackedMember(folder, "linkdir/x.bin", "abc", 3));
    EXPECT_FALSE(WriteUnpackedMember(folder, "link.bin", "abc", 3));
    // A false result alone could still leave a file behind, so the outside folder is checked as
    // well.
    EXPECT_FALSE(dir.Exists("outside/x.bin"));
    EXPECT_FALSE(dir.Exists("outside/target"));
}

TEST(EmulatorLaunch, AThreeMemberZipIsUnpackedAndTheThirdMemberRun)
{
    TempCurrentDir dir;
    ::mkdir((dir.Path() + "sys").c_str(), 0700);
    ::mkdir((dir.Path() + "tmp").c_str(), 0700);
    ::mkdir((dir.Path() + "emu dir").c_str(), 0700);
    ZipTestArchive zip;
    // Entries are stored in call order, which matters here: disk 3.adf is the fourth entry and the
    // third one with any data, and it is the file expected to run.
    const auto member = [&zip](const char* name, const std::string& data, bool deflate)
    {
        ZipTestEntry entry;
        entry.name = name;
        entry.data = BytesOf(data);
        entry.deflate = deflate;
        zip.entries.push_back(entry);
    };
    member("disk 1.adf", "first", true);
    member("../../escape.adf", "second", false);
    member("empty.adf", "", false);
    member("disk 3.adf", "third", true);
    ASSERT_TRUE(WriteBytes(dir.Path() + "sys/Space Game (1990)[a].zip", BuildZip(zip)));

    // The file name begins with "Mess", so the driver name must come first among the arguments.
    // The space in "emu dir" shows that the path reaches the system as one piece.
    const std::string emulator = dir.Path() + "emu dir/MessStandIn";
    const std::string record = dir.Path() + "args.txt";
    WriteStandIn(emulator, record);

    EmulatorRequest request;
    request.systemFolder = dir.Path() + "sys/";
    request.standardName = "Space Game (1990)[a]";
    request.emulatorPath = emulator;
    request.emulatorOptions = "-flop1 \"two words\" 'and $three'";
    request.driverName = "a500";
    request.tempFolder = dir.Path() + "tmp";
    const LaunchResult result = LaunchEmulator(request);
    // Stops here on failure, as the wait for the record would otherwise last its full ten seconds.
    ASSERT_EQ(result.status, LaunchStatus::Started) << result.detail;

    const std::string unpack = dir.Path() + "tmp/KARVO-" + std::to_string(::geteuid()) + "/";
    EXPECT_EQ(result.unpackFolder, unpack);
    EXPECT_EQ(ReadFile(unpack + "disk 1.adf"), "first");
    EXPECT_EQ(ReadFile(unpack + "escape.adf"), "second");
    EXPECT_EQ(ReadFile(unpack + "disk 3.adf"), "third");
    // From tmp/KARVO-<uid>/, the member's two ".." would lead to the test folder and a single one
    // to tmp, so both places must stay empty.
    EXPECT_FALSE(dir.Exists("escape.adf"));
    EXPECT_FALSE(dir.Exists("tmp/escape.adf"));
    EXPECT_EQ(result.fileToRun, unpack + "disk 3.adf");
    EXPECT_EQ(result.commandText,
              "a500 \"" + unpack + "disk 3.adf\" -flop1 \"two words\" 'and $three'");
    // The script's "$@" doesn't include its own path, so the list starts with the driver name. The
    // quotes are gone and $three arrives unexpanded.
    EXPECT_EQ(RecordedArguments(record),
              (Words{"a500", unpack + "disk 3.adf", "-flop1", "two words", "and $three"}));
}

TEST(EmulatorLaunch, FailuresSayWhatWentWrong)
{
    TempCurrentDir dir;
    ::mkdir((dir.Path() + "sys").c_str(), 0700);
    ::mkdir((dir.Path() + "tmp").c_str(), 0700);
    EmulatorRequest request;
    request.systemFolder = dir.Path() + "sys/";
    request.standardName = "Game";
    request.emulatorPath = dir.Path() + "no such emulator";
    request.tempFolder = dir.Path() + "tmp";
    // The emulator is missing too, yet the status names the file: it is looked for before any
    // start is tried.
    EXPECT_EQ(LaunchEmulator(request).status, LaunchStatus::FileNotFound);

    dir.Write("sys/Game.bin", "rom");
    const LaunchResult missing = LaunchEmulator(request);
    EXPECT_EQ(missing.status, LaunchStatus::StartFailed);
    EXPECT_NE(missing.detail, "");
    // The result still names the file to run after a failed start, and that file is readable.
    EXPECT_EQ(ReadFile(missing.fileToRun), "rom");

    // A program that is not executable is not started either; nothing goes through a shell.
    dir.Write("not-executable", "#!/bin/sh\ntouch ran\n");
    request.emulatorPath = dir.Path() + "not-executable";
    EXPECT_EQ(LaunchEmulator(request).status, LaunchStatus::StartFailed);
    // Gives a wrongly started script time to create its file; checked at once, the absence would
    // prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(dir.Exists("ran"));

    // A planted link in place of the unpack folder stops the launch.
    ::mkdir((dir.Path() + "tmp2").c_str(), 0700);
    ::symlink(dir.Path().c_str(),
              (dir.Path() + "tmp2/KARVO-" + std::to_string(::geteuid())).c_str());
    request.tempFolder = dir.Path() + "tmp2";
    const LaunchResult refused = LaunchEmulator(request);
    EXPECT_EQ(refused.status, LaunchStatus::UnpackRefused);
    // The link leads to the test folder itself, so a file written through it would show up there
    // as Game.bin.
    EXPECT_FALSE(dir.Exists("Game.bin"));
}
