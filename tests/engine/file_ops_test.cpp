/*
 * Runs renaming, copying, folder making and name cleaning against real files in a temporary
 * current directory, and checks the return code, the contents on both sides and the log. Disk
 * conditions that are hard to stage, such as two volumes or a full disk, come from functions
 * assigned into the shared table that FileOps() returns. The fixture resets that table and the
 * settings after a test, so an injected function does not reach the next one. Target paths are
 * passed as variables because the calls write back the name they settled on, and many tests
 * compare that value as well as the disk.
 */
#include "engine/file_ops.h"

#include "platform/file_ops.h"
#include "platform/messages.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

// Puts the real file operations back when a test is done with its injected ones.
class FileOpsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset has to come before the level is set, or it would undo it. Level 5 lets the
        // level 4 "already renamed" message through to the log.
        ResetSettings();
        Settings().iWarningLevel = 5;
    }
    void TearDown() override
    {
        // FileOps() gives a reference to one table for the whole process, so a function left in it
        // would act in later tests too.
        FileOps() = DefaultFileOps();
        ResetSettings();
    }

    // Reads the whole log written so far. A log file that does not exist reads as "<missing>" and
    // is turned into an empty string, so comparing with "" also covers the case where nothing was
    // ever logged.
    std::string Log() const
    {
        const std::string text = m_dir.Read(kLogFileName);
        return text == "<missing>" ? std::string() : text;
    }

    // This is the current directory as well, so "a" and Path() + "a" are the same file. Path()
    // ends in a slash, and names are appended to it directly.
    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

// Calls of MoveAcrossVolumes. It outlives a test, so a test that checks it sets it to 0 first.
int s_moves = 0;

// Fails as a rename between two file systems does, touching no file. The error is the return
// value, not errno, which is the convention of the table's move and copy functions.
int MoveAcrossVolumes(const char*, const char*)
{
    ++s_moves;
    return EXDEV;
}

// Stands in for the copy step and fails before a target exists.
int CopyToFullDisk(const char*, const char*)
{
    return ENOSPC;
}

// Refuses every folder, which shows how callers treat a failed creation.
int FailMakeFolder(const char*)
{
    return EACCES;
}

// Paths in the order they were asked for. Tests clear it before each part they check.
std::vector<std::string> s_madeFolders;

// Records the request and then really makes the folder, so that a nested folder finds its parent
// and later calls find it present.
int RecordMakeFolder(const char* path)
{
    s_madeFolders.emplace_back(path);
    return PlatformMakeFolder(path);
}

// Steps from lead byte to lead byte. The top bits give the length: 0xC3 >> 5 is 6, so two bytes;
// 0xE2 >> 4 is 14, so three. It checks the structure, which is what a cut in the middle of a
// character breaks.
bool IsValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size())
    {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80         ? 1
                                   : (c >> 5) == 6  ? 2
                                   : (c >> 4) == 14 ? 3
                                   : (c >> 3) == 30 ? 4
                                                    : 0;
        // A continuation byte in lead position has length 0. The second test catches a sequence
        // that runs past the end, and must come before the loop below reads text[i + k].
        if (length == 0 || i + length > text.size())
        {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k)
        {
            // Continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80.
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            {
                return false;
            }
        }
        i += length;
    }
    return true;
}

} // namespace

TEST_F(FileOpsTest, RenameMovesTheFile)
{
    m_dir.Write("old.adf", "data");
    std::string newPath = m_dir.Path() + "new.adf";
    // The last argument turns the numbered retry off, so just the name asked for is tried.
    EXPECT_EQ(RenameFile(m_dir.Path() + "old.adf", newPath, false), 0);
    EXPECT_FALSE(m_dir.Exists("old.adf"));
    EXPECT_EQ(m_dir.Read("new.adf"), "data");
    EXPECT_EQ(Log(), "");
}

TEST_F(FileOpsTest, RenameNeverReplacesAnExistingTarget)
{
    m_dir.Write("old.adf", "mine");
    m_dir.Write("new.adf", "theirs");
    std::string newPath = m_dir.Path() + "new.adf";
    EXPECT_NE(RenameFile(m_dir.Path() + "old.adf", newPath, false), 0);
    EXPECT_EQ(m_dir.Read("old.adf"), "mine");
    EXPECT_EQ(m_dir.Read("new.adf"), "theirs");
    // One log entry holds the system's error text and both full paths. The breaks inside it are
    // plain \n and the entry ends in \r\n.
    EXPECT_EQ(Log(), "rename(): File exists\nold: " + m_dir.Path() +
                         "old.adf\nnew: " + m_dir.Path() + "new.adf\r\n");
}

// The digit goes in before the extension: overwriting the character there would turn
// "Title 00063.bin" into "Title 00060.bin", another entry's name.
TEST_F(FileOpsTest, NumberedRetryInsertsADigitBeforeTheExtension)
{
    m_dir.Write("src.adf", "mine");
    m_dir.Write("Game (1990)(Pub).adf", "first");
    // With digit 0 taken as well, the retry has to go on to 1.
    m_dir.Write("Game (1990)(Pub)0.adf", "second");
    std::string newPath = m_dir.Path() + "Game (1990)(Pub).adf";
    EXPECT_EQ(RenameFile(m_dir.Path() + "src.adf", newPath, true), 0);
    // The caller learns the name really used through newPath.
    EXPECT_EQ(newPath, m_dir.Path() + "Game (1990)(Pub)1.adf");
    EXPECT_EQ(m_dir.Read("Game (1990)(Pub)1.adf"), "mine");
    EXPECT_EQ(m_dir.Read("Game (1990)(Pub).adf"), "first");
    EXPECT_EQ(m_dir.Read("Game (1990)(Pub)0.adf"), "second");
    EXPECT_FALSE(m_dir.Exists("src.adf"));
    EXPECT_EQ(Log(), "");
}

TEST_F(FileOpsTest, NumberedRetryPassesOverNamesItIsToldToSkip)
{
    m_dir.Write("src.bin", "mine");
    m_dir.Write("Title 00063.bin", "taken");
    std::vector<std::string> asked;
    // The callback gets the bare name without its folder, and returning true rejects it. Keeping
    // the names in asked lets the test check the order of the questions and that they stop at the
    // first accepted name.
    const RetrySkip skip = [&asked](std::string_view name)
    {
        asked.emplace_back(name);
        return name == "Title 000630.bin" || name == "Title 000631.bin";
    };
    std::string newPath = m_dir.Path() + "Title 00063.bin";
    EXPECT_EQ(RenameFile(m_dir.Path() + "src.bin", newPath, true, &skip), 0);
    EXPECT_EQ(newPath, m_dir.Path() + "Title 000632.bin");
    EXPECT_EQ(m_dir.Read("Title 000632.bin"), "mine");
    // The original name is not put to the callback, just the numbered ones.
    EXPECT_EQ(asked, (std::vector<std::string>{"Title 000630.bin", "Title 000631.bin",
                                               "Title 000632.bin"}));
    // This name was free on disk, so it was passed over because of the callback alone.
    EXPECT_FALSE(m_dir.Exists("Title 000630.bin"));
}

TEST_F(FileOpsTest, NumberedRetryOfANameAtItsLongestMakesRoomForTheDigit)
{
    m_dir.Write("src.adf", "mine");
    // Four bytes are left for ".adf", so the full name is exactly kMaxNameBytes long.
    const std::string stem(kMaxNameBytes - 4, 'x');
    m_dir.Write(stem + ".adf", "taken");
    std::string newPath = m_dir.Path() + stem + ".adf";
    EXPECT_EQ(RenameFile(m_dir.Path() + "src.adf", newPath, true), 0);
    // The last x gives way to the digit: a stem one byte shorter, the digit and ".adf" come to
    // kMaxNameBytes again.
    const std::string got = stem.substr(0, stem.size() - 1) + "0.adf";
    EXPECT_EQ(newPath, m_dir.Path() + got);
    EXPECT_EQ(m_dir.Read(got), "mine");
    EXPECT_EQ(m_dir.Read(stem + ".adf"), "taken");
}

TEST_F(FileOpsTest, NumberedRetryGivesUpAfterNineWithoutLogging)
{
    m_dir.Write("src.adf", "mine");
    m_dir.Write("Gamex.adf", "taken");
    // Takes all ten numbered names, each file holding its own digit so that an overwritten one
    // would show.
    for (char digit = '0'; digit <= '9'; ++digit)
    {
        m_dir.Write(std::string("Gamex") + digit + ".adf", std::string(1, digit));
    }
    std::string newPath = m_dir.Path() + "Gamex.adf";
    EXPECT_NE(RenameFile(m_dir.Path() + "src.adf", newPath, true), 0);
    EXPECT_EQ(m_dir.Read("src.adf"), "mine");
    for (char digit = '0'; digit <= '9'; ++digit)
    {
        EXPECT_EQ(m_dir.Read(std::string("Gamex") + digit + ".adf"), std::string(1, digit));
    }
    // A clash without the retry is logged, but running out of digits is left to the caller to
    // report.
    EXPECT_EQ(Log(), "");
}

TEST_F(FileOpsTest, NumberedRetryNeedsADotInTheName)
{
    // The dot in the folder name must not be used: the name itself has none.
    m_dir.Write("dir.d/Game", "taken");
    m_dir.Write("src", "mine");
    std::string newPath = m_dir.Path() + "dir.d/Game";
    // A search for the last dot in the whole path would find the one in "dir.d" and give
    // "dir0.d/Game".
    EXPECT_NE(RenameFile(m_dir.Path() + "src", newPath, true), 0);
    EXPECT_EQ(newPath, m_dir.Path() + "dir.d/Game");
    EXPECT_EQ(m_dir.Read("src"), "mine");
    EXPECT_EQ(m_dir.Read("dir.d/Game"), "taken");
}

TEST_F(FileOpsTest, NumberedRetryKeepsAUtf8CharacterWhole)
{
    m_dir.Write("src.adf", "mine");
    m_dir.Write("Caf\xC3\xA9.adf", "taken");
    std::string newPath = m_dir.Path() + "Caf\xC3\xA9.adf";
    EXPECT_EQ(RenameFile(m_dir.Path() + "src.adf", newPath, true), 0);
    // The digit follows both bytes of the accented letter. The literal is split because a hex
    // escape takes in every hex digit after it, so "\xA9" directly followed by 0 would be read as
    // one escape.
    EXPECT_EQ(newPath, m_dir.Path() + "Caf\xC3\xA9"
                                      "0.adf");
    EXPECT_EQ(m_dir.Read("Caf\xC3\xA9"
                         "0.adf"),
              "mine");
}

TEST_F(FileOpsTest, LongNamesAreCutOnTheNameKeepingTheExtension)
{
    m_dir.Write("src.adf", "mine");
    // 150 two-byte characters: 300 bytes of name before the extension.
    std::string stem;
    for (int i = 0; i < 150; ++i)
    {
        stem += "\xC3\xA9";
    }
    // The name is 1 + 300 + 4 = 305 bytes. The single "a" puts the start of each two-byte
    // character at an odd offset.
    std::string newPath = m_dir.Path() + "a" + stem + ".adf";
    EXPECT_EQ(RenameFile(m_dir.Path() + "src.adf", newPath, false), 0);
    const std::string name = newPath.substr(m_dir.Path().size());
    EXPECT_LE(name.size(), kMaxNameBytes);
    // At most one byte may be given up, which is what keeping a two-byte character whole can cost.
    EXPECT_GE(name.size(), kMaxNameBytes - 1);
    EXPECT_TRUE(IsValidUtf8(name));
    EXPECT_EQ(name.substr(name.size() - 4), ".adf");
    EXPECT_EQ(m_dir.Read(name), "mine");
    // A shortened name is logged although the call succeeds, and the entry shows the path after
    // the cut.
    EXPECT_EQ(Log(), "rename(): New name too long " + newPath + "\r\n");
}

TEST_F(FileOpsTest, APathTooLongIsRefusedNeverFittedByCuttingTheName)
{
    // A folder so deep that a 100-byte name no longer fits the longest path: the name is not
    // cut down to the few bytes left (a junk name), and the file stays where it is.
    std::string folder = m_dir.Path();
    // Each round adds 251 bytes, 250 letters and a slash. The bound keeps the folder path itself
    // more than 40 bytes under kMaxPathBytes, so that it can still be made.
    while (folder.size() + 251 < kMaxPathBytes - 40)
    {
        folder += std::string(250, 'f') + "/";
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << folder.size();
    }
    m_dir.Write("src.adf", "mine");
    for (const bool copy : {false, true})
    {
        SCOPED_TRACE(copy ? "copy" : "move");
        std::string newPath = folder + std::string(100, 'n') + ".adf";
        // newPath may be written to by the call, so the request is kept apart to show that a
        // refusal leaves it unchanged.
        const std::string asked = newPath;
        const int err = copy ? CopyFileNoReplace(m_dir.Path() + "src.adf", newPath, true)
                             : RenameFile(m_dir.Path() + "src.adf", newPath, true);
        EXPECT_EQ(err, ENAMETOOLONG);
        EXPECT_EQ(newPath, asked);
        EXPECT_EQ(m_dir.Read("src.adf"), "mine");
        EXPECT_NE(Log().find("rename(): New path too long (" + std::to_string(asked.size()) +
                             " bytes, at most 4095)\nold: " + m_dir.Path() +
                             "src.adf\nnew: " + asked + "\r\n"),
                  std::string::npos)
            << Log().substr(0, 200);
    }
}

TEST_F(FileOpsTest, CrossVolumeMoveCopiesAndDeletes)
{
    m_dir.Write("old.adf", "payload");
    ASSERT_EQ(::chmod("old.adf", 0640), 0);
    // The first element is the access time, the second the modification time. A moment far in the
    // past cannot be mistaken for the time of the copy.
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, "old.adf", times, 0), 0);

    s_moves = 0;
    // Just the move is replaced; the copy that follows is the real one.
    FileOps().moveNoReplace = MoveAcrossVolumes;
    std::string newPath = m_dir.Path() + "new.adf";
    EXPECT_EQ(RenameFile(m_dir.Path() + "old.adf", newPath, false), 0);
    // The move is tried once, and EXDEV leads to the copy instead of another try.
    EXPECT_EQ(s_moves, 1);
    EXPECT_FALSE(m_dir.Exists("old.adf"));
    EXPECT_EQ(m_dir.Read("new.adf"), "payload");
    struct stat info = {};
    ASSERT_EQ(::stat("new.adf", &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(Log(), "");
}

TEST_F(FileOpsTest, CrossVolumeMoveOntoAFullDiskKeepsTheSource)
{
    m_dir.Write("old.adf", "payload");
    FileOps().moveNoReplace = MoveAcrossVolumes;
    FileOps().copyNoReplace = CopyToFullDisk;
    std::string newPath = m_dir.Path() + "new.adf";
    // The source may be deleted only after the copy has succeeded; here it fails, so the old file
    // must survive.
    EXPECT_NE(RenameFile(m_dir.Path() + "old.adf", newPath, false), 0);
    EXPECT_EQ(m_dir.Read("old.adf"), "payload");
    EXPECT_FALSE(m_dir.Exists("new.adf"));
}

TEST_F(FileOpsTest, CrossVolumeMoveOntoAnExistingTargetTakesTheNumberedName)
{
    m_dir.Write("old.adf", "mine");
    m_dir.Write("new.adf", "theirs");
    // The injected move answers EXDEV for a taken name too, so the clash with new.adf has to be
    // noticed outside the move for the numbered retry to start.
    FileOps().moveNoReplace = MoveAcrossVolumes;
    std::string newPath = m_dir.Path() + "new.adf";
    EXPECT_EQ(RenameFile(m_dir.Path() + "old.adf", newPath, true), 0);
    EXPECT_EQ(newPath, m_dir.Path() + "new0.adf");
    EXPECT_EQ(m_dir.Read("new.adf"), "theirs");
    EXPECT_EQ(m_dir.Read("new0.adf"), "mine");
    EXPECT_FALSE(m_dir.Exists("old.adf"));
}

TEST_F(FileOpsTest, LinkFallbackNeverReplacesEither)
{
    m_dir.Write("a", "mine");
    m_dir.Write("b", "theirs");
    // Called directly instead of through the table. It returns the error code itself, so the exact
    // reason can be compared.
    EXPECT_EQ(PlatformMoveByLink("a", "b"), EEXIST);
    EXPECT_EQ(m_dir.Read("a"), "mine");
    EXPECT_EQ(m_dir.Read("b"), "theirs");
    EXPECT_EQ(PlatformMoveByLink("a", "c"), 0);
    EXPECT_FALSE(m_dir.Exists("a"));
    EXPECT_EQ(m_dir.Read("c"), "mine");
}

TEST_F(FileOpsTest, CopyKeepsThePermissionBitsWhateverTheUmask)
{
    // 0444 is the awkward one: the copy must end up read-only and still receive its data.
    for (const mode_t mode : {0644u, 0600u, 0755u, 0444u})
    {
        SCOPED_TRACE(mode);
        ::unlink("copy");
        m_dir.Write("a", "mine");
        ASSERT_EQ(::chmod("a", mode), 0);
        // This mask would strip a plainly created 0644 file to 0600, so a matching mode shows that
        // the bits were set regardless of the mask.
        const mode_t oldMask = ::umask(077);
        const int err = PlatformCopyNoReplace("a", "copy");
        ::umask(oldMask);
        // Asserted after the mask is back, because a failed ASSERT leaves the test at once and
        // would keep 077 for the tests that follow.
        ASSERT_EQ(err, 0);
        struct stat info = {};
        ASSERT_EQ(::stat("copy", &info), 0);
        EXPECT_EQ(info.st_mode & 0777, mode);
        EXPECT_EQ(m_dir.Read("copy"), "mine");
        ::chmod("copy", 0644);
        ::chmod("a", 0644);
    }
}

TEST_F(FileOpsTest, FailedCopyLeavesNoPartialTarget)
{
    // Reading this file fails after the target has been created.
    EXPECT_NE(PlatformCopyNoReplace("/proc/self/mem", "copy"), 0);
    EXPECT_FALSE(m_dir.Exists("copy"));
    // A copy onto an existing file fails and leaves it alone.
    m_dir.Write("a", "mine");
    m_dir.Write("b", "theirs");
    EXPECT_EQ(PlatformCopyNoReplace("a", "b"), EEXIST);
    EXPECT_EQ(m_dir.Read("b"), "theirs");
}

TEST_F(FileOpsTest, PlaceFileNamesAndExtensions)
{
    struct Case
    {
        const char* fileName;
        const char* newName; // null: keep the file's own name
        const char* expected;
    };
    // The file's last extension is added unless the new name already ends in it, compared without
    // regard to case: "Game.ADF" stays, "Game.zip" becomes "Game.zip.adf". The dot in "(v1.0)"
    // does not count as an extension, and a file without one adds nothing.
    const Case cases[] = {
        {"x.adf", "Game", "Game.adf"},
        {"x.adf", "Game.ADF", "Game.ADF"},
        {"x.ADF", "Game.adf", "Game.adf"},
        {"x.adf", "Game.zip", "Game.zip.adf"},
        {"x.adf", "Game (v1.0)", "Game (v1.0).adf"},
        {"noext", "Game", "Game"},
        {"x.tar.gz", "Game", "Game.gz"},
        {"plain.adf", nullptr, "plain.adf"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        // Several cases reuse x.adf, so each gets an empty directory of its own. The target folder
        // out/sys/ is not made here; PlaceFile has to create it.
        TempCurrentDir dir;
        dir.Write(std::string("in/") + c.fileName, "data");
        EXPECT_EQ(
            PlaceFile(c.fileName, dir.Path() + "in/", c.newName, dir.Path() + "out/sys/", false),
            0);
        EXPECT_EQ(dir.Read(std::string("out/sys/") + c.expected), "data");
        EXPECT_FALSE(dir.Exists(std::string("in/") + c.fileName));
    }
}

TEST_F(FileOpsTest, PlaceFileAlreadyRenamedDoesNothing)
{
    m_dir.Write("sys/Game.adf", "data");
    const std::string folder = m_dir.Path() + "sys/";
    // Source and target are the same path: "Game" takes the extension of Game.adf, in the same
    // folder. This counts as success even though the target exists.
    EXPECT_EQ(PlaceFile("Game.adf", folder, "Game", folder, true), 0);
    EXPECT_EQ(m_dir.Read("sys/Game.adf"), "data");
    EXPECT_EQ(Log(), "Wrn: File " + folder + "Game.adf is already renamed\r\n\r\n");

    // Level 4 is above the first-run threshold.
    std::remove(kLogFileName);
    Settings().iWarningLevel = 3;
    // The level decides about the message alone; the result is still 0.
    EXPECT_EQ(PlaceFile("Game.adf", folder, "Game", folder, true), 0);
    EXPECT_EQ(Log(), "");
}

TEST_F(FileOpsTest, PlaceFileMoveUsesTheRetryOnlyWithRomeoLengths)
{
    m_dir.Write("in/x.adf", "mine");
    m_dir.Write("out/Game.adf", "theirs");
    const std::string in = m_dir.Path() + "in/";
    const std::string out = m_dir.Path() + "out/";
    // The caller's request does not count for moves.
    EXPECT_NE(PlaceFile("x.adf", in, "Game", out, true), 0);
    EXPECT_EQ(m_dir.Read("in/x.adf"), "mine");
    EXPECT_EQ(m_dir.Read("out/Game.adf"), "theirs");

    Settings().dwGlobalOpts = OPT_ROMEO_LENGTHS;
    // The argument is now false and the retry happens all the same, so for moves the option
    // decides.
    EXPECT_EQ(PlaceFile("x.adf", in, "Game", out, false), 0);
    EXPECT_EQ(m_dir.Read("out/Game0.adf"), "mine");
    EXPECT_EQ(m_dir.Read("out/Game.adf"), "theirs");
}

TEST_F(FileOpsTest, PlaceFileCopyMode)
{
    Settings().dwGlobalOpts = OPT_COPY_FILES;
    m_dir.Write("in/x.adf", "mine");
    m_dir.Write("out/Game.adf", "theirs");
    const std::string in = m_dir.Path() + "in/";
    const std::string out = m_dir.Path() + "out/";

    // A copy leaves in/x.adf in place, so the same source serves all the calls of this test.
    EXPECT_EQ(PlaceFile("x.adf", in, "Other", out, false), 0);
    EXPECT_EQ(m_dir.Read("out/Other.adf"), "mine");
    EXPECT_EQ(m_dir.Read("in/x.adf"), "mine");

    // When copying, the last argument does decide: false fails on the taken name, true below gives
    // Game0.adf.
    EXPECT_NE(PlaceFile("x.adf", in, "Game", out, false), 0);
    EXPECT_EQ(m_dir.Read("out/Game.adf"), "theirs");

    EXPECT_EQ(PlaceFile("x.adf", in, "Game", out, true), 0);
    EXPECT_EQ(m_dir.Read("out/Game0.adf"), "mine");
    EXPECT_EQ(m_dir.Read("out/Game.adf"), "theirs");
    EXPECT_EQ(m_dir.Read("in/x.adf"), "mine");
}

TEST_F(FileOpsTest, PlaceFileWithAFailedFolderCreationFailsInTheMove)
{
    m_dir.Write("in/x.adf", "mine");
    FileOps().makeFolder = FailMakeFolder;
    // The missing folder makes the later move fail, and the source stays where it was.
    EXPECT_NE(PlaceFile("x.adf", m_dir.Path() + "in/", "Game", m_dir.Path() + "new/", false), 0);
    EXPECT_EQ(m_dir.Read("in/x.adf"), "mine");
}

TEST_F(FileOpsTest, MakeFoldersCreatesEveryFolderButNotTheFileName)
{
    s_madeFolders.clear();
    FileOps().makeFolder = RecordMakeFolder;
    // Text after the last slash is taken as a file name and not made. The result is 1 for success
    // and 0 for failure, the reverse of the error codes used by the renaming calls.
    EXPECT_EQ(MakeFolders("a/b/c.zip"), 1);
    EXPECT_EQ(s_madeFolders, (std::vector<std::string>{"a", "a/b"}));
    EXPECT_FALSE(m_dir.Exists("a/b/c.zip"));

    s_madeFolders.clear();
    const std::string absolute = m_dir.Path() + "a/b/d//e/";
    EXPECT_EQ(MakeFolders(absolute), 1);
    // Folders that exist, here everything up to a/b, are not asked for again. The doubled slash
    // causes no request of its own but stays in the path passed on.
    EXPECT_EQ(s_madeFolders,
              (std::vector<std::string>{m_dir.Path() + "a/b/d", m_dir.Path() + "a/b/d//e"}));

    s_madeFolders.clear();
    EXPECT_EQ(MakeFolders("nofolder.txt"), 1);
    // With no slash there is no folder to make, and a/b/ exists already; both count as success.
    EXPECT_EQ(MakeFolders("a/b/"), 1);
    EXPECT_TRUE(s_madeFolders.empty());

    FileOps().makeFolder = FailMakeFolder;
    EXPECT_EQ(MakeFolders("x/y/"), 0);
}

TEST_F(FileOpsTest, JoinFolderReportsTooLongResultsOnce)
{
    const std::string folder = m_dir.Path();
    // Short components, so that every folder along the way can be made.
    std::string name;
    // Stops when folder, name and closing slash come to 501 bytes, one more than the limit of 500
    // passed below.
    while (folder.size() + name.size() + 1 < 501)
    {
        // Nine letters and a slash by turns, so a component stays far below the limit for one
        // name.
        name += name.size() % 10 == 9 ? '/' : 'n';
    }
    // JoinFolder adds the closing slash itself, so a final slash is swapped for a letter, which
    // keeps the length.
    if (name.back() == '/')
    {
        name.back() = 'n';
    }
    std::string result;
    // Too long a result is reported but not refused: the path is complete, the folder is made and
    // the call returns 1.
    EXPECT_EQ(JoinFolder(result, folder, name, 500, true), 1);
    EXPECT_EQ(result.size(), 501u);
    EXPECT_EQ(result, folder + name + "/");
    EXPECT_TRUE(m_dir.Exists(name));
    EXPECT_EQ(m_outlets.messages, std::vector<std::string>{"Err: Filename is too long: " + result});

    std::string inPlace = folder;
    // This form extends the string it is given. With false as the last argument no folder is made.
    EXPECT_EQ(JoinFolder(inPlace, "Reports", 300, false), 1);
    EXPECT_EQ(inPlace, folder + "Reports/");
    EXPECT_FALSE(m_dir.Exists("Reports"));
    EXPECT_EQ(m_outlets.messages.size(), 1u);

    FileOps().makeFolder = FailMakeFolder;
    // A folder that cannot be made is the failure that returns 0.
    EXPECT_EQ(JoinFolder(result, folder, "Dupes", 4096, true), 0);
}

TEST_F(FileOpsTest, SafeMemberNameNeverLeavesTheFolder)
{
    // A backslash counts as a separator, and empty and "." components vanish. ".." becomes "__"
    // instead of being resolved, so "x/../../y/" keeps its depth as "x/__/__/y/". A drive prefix
    // goes only at the front, even behind "/" or "./"; in "a/C:x" it stays. A name with nothing
    // left becomes "_".
    const std::pair<std::string, std::string> cases[] = {
        // Names that are fine stay as they are, byte for byte.
        {"Game (1990)(Publisher)[!].adf", "Game (1990)(Publisher)[!].adf"},
        {"disks/Disk 1.adf", "disks/Disk 1.adf"},
        {"docs/", "docs/"},
        {"...", "..."},
        {"a..b/c.", "a..b/c."},
        {"Spiel (\xC3\x84rger).adf", "Spiel (\xC3\x84rger).adf"},
        // Names that would write elsewhere, or forge lines.
        {"../../evil.bin", "__/__/evil.bin"},
        {"/etc/passwd", "etc/passwd"},
        {"//server/share/x", "server/share/x"},
        {"C:\\Windows\\evil.dll", "Windows/evil.dll"},
        {"c:evil.bin", "evil.bin"},
        {"a\\..\\..\\b", "a/__/__/b"},
        {"./a/./b//c", "a/b/c"},
        {"x/../../y/", "x/__/__/y/"},
        {"line\nbreak\x7F.bin", "line_break_.bin"},
        {"..", "__"},
        {"", "_"},
        {"/", "_"},
        {"./", "_"},
        {"C:", "_"},
        {"/C:x", "x"},
        {"./d:/x", "x"},
        {"a/C:x", "a/C:x"},
    };
    for (const auto& [in, out] : cases)
    {
        EXPECT_EQ(SafeMemberName(in), out) << in;
        // A safe name is safe again as it is.
        EXPECT_EQ(SafeMemberName(out), out) << in;
    }
}

TEST_F(FileOpsTest, SanitiseNameGivesOneSafeComponent)
{
    // The whole text becomes one component, so slashes turn into "_" while backslashes and colons
    // stay. Control characters are replaced one for one. The NUL case gives its length because a
    // string built from the bare literal would end at "a".
    const std::pair<std::string, std::string> cases[] = {
        {"Atari", "Atari"},
        {"Sinclair/Amstrad", "Sinclair_Amstrad"},
        {std::string("a\0b", 3), "a_b"},
        {".", "_"},
        {"..", "__"},
        {"...", "..."},
        {"", "_"},
        {"../../etc", ".._.._etc"},
        {"Game [a]", "Game [a]"},
        {"Game\nUNK: forged", "Game_UNK: forged"},
        {"a\r\tb\x7F\x1B", "a__b__"},
        {"Spiel (\xC3\x84rger) \\ 1:2", "Spiel (\xC3\x84rger) \\ 1:2"},
    };
    for (const auto& [in, out] : cases)
    {
        EXPECT_EQ(SanitiseName(in), out);
    }
    std::string longName;
    for (int i = 0; i < 200; ++i)
    {
        longName += "\xE2\x82\xAC"; // three bytes each
    }
    const std::string cut = SanitiseName(longName);
    // 600 bytes are cut to 255, which is exactly 85 of the three-byte characters.
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_TRUE(IsValidUtf8(cut));
}
