/*
 * Builds small folder trees in a temporary current folder, walks them with WalkFolder and compares
 * what the step callback was handed with a list written out by hand. A Visit travels through the
 * walk's context pointer, and Record fills it with paths relative to the walk's root, so the
 * expected lists do not depend on where the temporary folder lies. Other callbacks create files or
 * start a second walk from inside a step. Progress and the log are checked through outlets and
 * settings that outlive a single walk, so the fixture resets the settings around each test.
 * MatchesPattern is also checked directly, without a folder.
 */
#include "platform/walk.h"

#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{

// The members are built before SetUp and destroyed after TearDown, so both resets run while the
// temporary folder and the recorder exist. Tests here change Settings(), and without the resets a
// changed option would reach the next test.
class WalkTest : public ::testing::Test
{
protected:
    void SetUp() override { ResetSettings(); }
    void TearDown() override { ResetSettings(); }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

// What one or more walks handed to Record. The names pile up across walks that share a Visit,
// while flags and value hold only those of the last call.
struct Visit
{
    std::vector<std::string> seen; // folder relative to the walk's root, then the name
    // Must be the exact start of the folder texts, with its slash. Left empty, it strips nothing
    // and the folder is recorded as the walk gave it.
    std::string root;
    std::uint32_t flags = 0;
    std::intptr_t value = 0;
};

int Record(const char* fileName, const char* folder, std::uint32_t walkFlags, std::intptr_t value,
           void* context)
{
    auto& visit = *static_cast<Visit*>(context);
    std::string relative(folder);
    EXPECT_EQ(relative.substr(0, visit.root.size()), visit.root);
    EXPECT_EQ(relative.back(), '/');
    // With root "/t/root/", folder "/t/root/b/Y/" and file "x.adf", this stores "b/Y/x.adf".
    visit.seen.push_back(relative.substr(visit.root.size()) + fileName);
    visit.flags = walkFlags;
    visit.value = value;
    return 0;
}

// A tree whose sorted order differs from creation order and from plain byte order.
void MakeTree(const TempCurrentDir& dir)
{
    // The two dot entries are in no expected list: a hidden file is not handed out and a hidden
    // folder is not entered, even with recursion.
    for (const char* name :
         {"root/c.adf", "root/B.adf", "root/a.adf", "root/b/z.adf", "root/b/Y/x.adf", "root/C.adf",
          "root/.hidden.adf", "root/.dot/in-dot.adf", "root/d.zip"})
    {
        dir.Write(name, "x");
    }
}

} // namespace

TEST_F(WalkTest, OrderWithAndWithoutRecursion)
{
    MakeTree(m_dir);
    struct Case
    {
        std::uint32_t flags;
        const char* pattern;
        std::vector<std::string> expected;
    };
    // A subfolder takes its place among the files by its own name: "b" sorts before "B.adf", so
    // all of b/ comes first. The pattern filters files only, since b/ is still entered under
    // "*.adf" although its name does not match.
    const Case cases[] = {
        {OPT_RECURSIVE,
         nullptr,
         {"a.adf", "b/Y/x.adf", "b/z.adf", "B.adf", "C.adf", "c.adf", "d.zip"}},
        {0, nullptr, {"a.adf", "B.adf", "C.adf", "c.adf", "d.zip"}},
        {OPT_RECURSIVE, "*.adf", {"a.adf", "b/Y/x.adf", "b/z.adf", "B.adf", "C.adf", "c.adf"}},
        {0, "*.zip", {"d.zip"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "flags " << c.flags << " pattern " << (c.pattern ? c.pattern : "none"));
        Visit visit;
        visit.root = m_dir.Path() + "root/";
        WalkFolder(visit.root.c_str(), Record, c.pattern, c.flags, 42, &visit);
        EXPECT_EQ(visit.seen, c.expected);
        EXPECT_EQ(visit.value, 42);
        EXPECT_EQ(visit.flags, c.flags);
    }
}

TEST_F(WalkTest, NamesAreOrderedWithoutRegardToCaseThenShorterFirstThenByBytes)
{
    // Lowered, "[" and "_" come before the letters (in bytes "A" to "Z" come before them); a name
    // that the other starts with comes first; names that differ only in case come in byte
    // order; bytes above ASCII come after "z".
    const std::vector<std::string> expected = {"[.bin",  "_x.bin", "a.bin", "ab",
                                               "Ab.bin", "aB.bin", "ABC",   "Ax.bin",
                                               "ax.bin", "b.bin",  "Z.bin", "\xC3\xA9.bin"};
    // Written last to first, so a walk that merely kept creation order would fail. In the list,
    // "ab" precedes "Ab.bin" because the lowered "ab" is the start of "ab.bin"; "Ab.bin" and
    // "aB.bin" tie when lowered, and byte 0x41 goes before 0x61.
    for (auto name = expected.rbegin(); name != expected.rend(); ++name)
        m_dir.Write("names/" + *name, "x");
    Visit visit;
    visit.root = m_dir.Path() + "names/";
    WalkFolder(visit.root.c_str(), Record, nullptr, 0, 0, &visit);
    EXPECT_EQ(visit.seen, expected);
}

TEST_F(WalkTest, CountsFoldersOpenedAndFilesCollected)
{
    MakeTree(m_dir);
    const std::string root = m_dir.Path() + "root/";
    Visit visit;
    visit.root = root;
    // root, b and b/Y opened; seven files.
    EXPECT_EQ(WalkFolder(root.c_str(), Record, nullptr, OPT_RECURSIVE, 0, &visit), 3u + 7u);
    // Without recursion only the root is opened, and only d.zip is collected.
    EXPECT_EQ(WalkFolder(root.c_str(), Record, "*.zip", 0, 0, &visit), 1u + 1u);
    // A folder that cannot be opened is not counted, so the result is 0 and not 1.
    EXPECT_EQ(WalkFolder((m_dir.Path() + "missing/").c_str(), Record, nullptr, 0, 0, &visit), 0u);
}

TEST_F(WalkTest, FolderTextsAlwaysEndInASlash)
{
    m_dir.Write("root/sub/a.adf", "x");
    Visit visit;
    visit.root = m_dir.Path() + "root/";
    const std::string withoutSlash = m_dir.Path() + "root";
    WalkFolder(withoutSlash.c_str(), Record, nullptr, OPT_RECURSIVE, 0, &visit);
    EXPECT_EQ(visit.seen, std::vector<std::string>{"sub/a.adf"});

    Visit relative;
    // A relative start stays relative in the folder texts. It resolves because the fixture's
    // folder is the current one.
    WalkFolder("root", Record, nullptr, OPT_RECURSIVE, 0, &relative);
    EXPECT_EQ(relative.seen, std::vector<std::string>{"root/sub/a.adf"});
}

TEST_F(WalkTest, SymbolicLinksToFoldersAreNotEntered)
{
    m_dir.Write("root/real.adf", "x");
    m_dir.Write("elsewhere/far.adf", "x");
    ASSERT_EQ(::symlink((m_dir.Path() + "elsewhere").c_str(), "root/link"), 0);
    ASSERT_EQ(::symlink((m_dir.Path() + "elsewhere/far.adf").c_str(), "root/filelink.adf"), 0);
    ASSERT_EQ(::symlink((m_dir.Path() + "nowhere").c_str(), "root/dangling.adf"), 0);
    // A link loop would never end if links to folders were followed.
    ASSERT_EQ(::symlink((m_dir.Path() + "root").c_str(), "root/loop"), 0);
    Visit visit;
    visit.root = m_dir.Path() + "root/";
    WalkFolder(visit.root.c_str(), Record, nullptr, OPT_RECURSIVE, 0, &visit);
    // A link to a file is handed out under the link's own name, not its target's. The dangling
    // link is dropped.
    EXPECT_EQ(visit.seen, (std::vector<std::string>{"filelink.adf", "real.adf"}));
}

int CreateMore(const char* fileName, const char* folder, std::uint32_t, std::intptr_t,
               void* context)
{
    auto& visit = *static_cast<Visit*>(context);
    visit.seen.emplace_back(fileName);
    // For "a.adf" this makes "new-a.adf", which sorts between a.adf and z.adf, so a walk that read
    // the folder as it went could still meet it.
    const std::string created = std::string(folder) + "new-" + fileName;
    const int fd = ::open(created.c_str(), O_CREAT | O_WRONLY, 0644);
    if (fd >= 0)
    {
        ::close(fd);
    }
    return 0;
}

TEST_F(WalkTest, FilesCreatedByStepsAreNotSeenBySameWalk)
{
    m_dir.Write("root/a.adf", "x");
    m_dir.Write("root/z.adf", "x");
    Visit visit;
    const std::string root = m_dir.Path() + "root/";
    WalkFolder(root.c_str(), CreateMore, nullptr, 0, 0, &visit);
    EXPECT_EQ(visit.seen, (std::vector<std::string>{"a.adf", "z.adf"}));
    EXPECT_TRUE(m_dir.Exists("root/new-a.adf"));
}

// Runs a complete second walk in the middle of the outer one, with a Visit of its own, and then
// adds its names to the outer list. If the two walks shared one list of files, b.adf would be lost
// or inner names would appear as outer steps.
int NestedWalk(const char* fileName, const char*, std::uint32_t, std::intptr_t, void* context)
{
    auto& visit = *static_cast<Visit*>(context);
    visit.seen.emplace_back(fileName);
    Visit inner;
    inner.root = visit.root + "inner/";
    WalkFolder(inner.root.c_str(), Record, nullptr, 0, 0, &inner);
    for (const std::string& name : inner.seen)
    {
        visit.seen.push_back("inner:" + name);
    }
    return 0;
}

TEST_F(WalkTest, AWalkInsideAStepKeepsTheOuterList)
{
    m_dir.Write("root/a.adf", "x");
    m_dir.Write("root/b.adf", "x");
    m_dir.Write("root/inner/i.adf", "x");
    Visit visit;
    visit.root = m_dir.Path() + "root/";
    WalkFolder(visit.root.c_str(), NestedWalk, "*.adf", 0, 0, &visit);
    EXPECT_EQ(visit.seen,
              (std::vector<std::string>{"a.adf", "inner:i.adf", "b.adf", "inner:i.adf"}));
}

TEST_F(WalkTest, ProgressFollowsTheSteps)
{
    m_dir.Write("root/a.adf", "x");
    m_dir.Write("root/b.adf", "x");
    Visit visit;
    visit.root = m_dir.Path() + "root/";
    WalkFolder(visit.root.c_str(), Record, nullptr, 0, 0, &visit);
    EXPECT_TRUE(m_outlets.progress.empty());

    // Progress is switched on by the global options, not by the flags given to the walk, which
    // stay 0 here. The total of 2 is announced before the first step, so the files must be
    // collected by then.
    Settings().dwGlobalOpts = OPT_PROGRESS;
    WalkFolder(visit.root.c_str(), Record, nullptr, 0, 0, &visit);
    EXPECT_EQ(m_outlets.progress,
              (std::vector<std::string>{"start 0 2", "advance 1", "advance 1", "finish"}));

    m_outlets.progress.clear();
    WalkFolder((m_dir.Path() + "missing/").c_str(), Record, nullptr, 0, 0, &visit);
    // Even a walk that finds no folder sends a matching start and finish.
    EXPECT_EQ(m_outlets.progress, (std::vector<std::string>{"start 0 0", "finish"}));
}

// Keeps only the announced total and the sum of the steps, so the check does not depend on how
// many steps each Advance reports.
class CountingProgress final : public ProgressOutlet
{
public:
    void Start(std::uint64_t, std::uint64_t total) override { m_total = total; }
    void Advance(std::uint64_t steps) override { m_steps += steps; }
    void Finish() override {}

    std::uint64_t m_total = 0;
    std::uint64_t m_steps = 0;
};

int Ignore(const char*, const char*, std::uint32_t, std::intptr_t, void*)
{
    return 0;
}

TEST_F(WalkTest, ProgressTotalIsNotCutTo16Bits)
{
    // Above 65535: cut to 16 bits, the total would be 70000 - 65536 = 4464.
    constexpr int kFiles = 70000;
    ASSERT_EQ(::mkdir("many", 0755), 0);
    for (int i = 0; i < kFiles; ++i)
    {
        const std::string name = "many/" + std::to_string(i);
        const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    CountingProgress progress;
    // The outlet is a local object, so the previous one must be put back before the test returns.
    // The ASSERT lines, which leave the test early, all stand before this swap.
    ProgressOutlet* before = SetProgressOutlet(&progress);
    Settings().dwGlobalOpts = OPT_PROGRESS;
    WalkFolder((m_dir.Path() + "many/").c_str(), Ignore, nullptr, 0, 0, nullptr);
    SetProgressOutlet(before);
    EXPECT_EQ(progress.m_total, static_cast<std::uint64_t>(kFiles));
    EXPECT_EQ(progress.m_steps, static_cast<std::uint64_t>(kFiles));
}

TEST(MatchesPattern, Cases)
{
    struct Case
    {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // The text after a leading star must be the end of the name, whatever the case, and the star
    // may be absent: "adf" accepts "GAME.ADF". "dat" fails "*.dat" because it is shorter than
    // ".dat". An earlier ".zip" inside a name neither helps nor hurts, and a null name or null
    // pattern matches.
    const Case cases[] = {
        {"X.DAT", "*.dat", true},
        {"x.dat", "*.dat", true},
        {"x.dat.old", "*.dat", false},
        {"dat", "*.dat", false},
        {"anything", nullptr, true},
        {nullptr, "*.dat", true},
        {"a.zip", "*", true},
        {"a.zip", "", true},
        {"a.ZIP", "*.zip", true},
        {"a.zip.bak", "*.zip", false},
        {"zip", "*.zip", false},
        {"GAME.ADF", "adf", true},
        {"game.adf", "*adf", true},
        {"df", "*adf", false},
        {"a.b.zip", "*.zip", true},
        {"a.zip.b.zip", "*.zip", true},
        {"Game (1).adf", "(1).adf", true},
        {"x", "*.x", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << (c.name ? c.name : "null") << " / " << (c.pattern ? c.pattern : "null"));
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches);
    }
}

TEST_F(WalkTest, EntriesThatAreNotFilesAreSaidAndCountedOnlyWhenAsked)
{
    Settings().iWarningLevel = 1;
    m_dir.Write("root/real.adf", "x");
    m_dir.Write("root/sub/deep.adf", "x");
    ASSERT_EQ(::mkfifo("root/pipe.adf", 0600), 0);
    ASSERT_EQ(::mkfifo("root/pipe.txt", 0600), 0); // not matched by the pattern: not said
    ASSERT_EQ(::symlink((m_dir.Path() + "nowhere").c_str(), "root/dangling.adf"), 0);
    // Judged by its target: the link leads to a pipe, so it is skipped like the pipe, with a text
    // of its own.
    ASSERT_EQ(::symlink((m_dir.Path() + "root/pipe.adf").c_str(), "root/topipe.adf"), 0);
    ASSERT_EQ(::mkdir("root/closed", 0), 0);

    Visit quiet;
    quiet.root = m_dir.Path() + "root/";
    // Without the counter argument the same entries are passed over silently, and no log is
    // created.
    WalkFolder(quiet.root.c_str(), Record, "*.adf", OPT_RECURSIVE, 0, &quiet);
    EXPECT_EQ(quiet.seen, (std::vector<std::string>{"real.adf", "sub/deep.adf"}));
    EXPECT_FALSE(m_dir.Exists("karvo.log"));

    Visit visit;
    visit.root = quiet.root;
    unsigned skipped = 0;
    WalkFolder(visit.root.c_str(), Record, "*.adf", OPT_RECURSIVE, 0, &visit, &skipped);
    EXPECT_EQ(visit.seen, quiet.seen);
    std::string expected =
        "Skipped " + visit.root +
        "dangling.adf: a symbolic link whose target cannot be reached: No such file or "
        "directory\r\n" +
        "Skipped " + visit.root + "pipe.adf: a named pipe, not a file\r\n" + "Skipped " +
        visit.root + "topipe.adf: a symbolic link to a named pipe, not a file\r\n";
    // The dangling link, the pipe and the link to the pipe. The log is compared whole, so these
    // lines must also come in name order, and "closed" goes in front of them.
    unsigned count = 3;
    if (::geteuid() != 0)
    {
        // A folder that cannot be listed (root lists it all the same).
        expected = "Skipped " + visit.root + "closed/: Permission denied\r\n" + expected;
        ++count;
    }
    EXPECT_EQ(m_dir.Read("karvo.log"), expected);
    EXPECT_EQ(skipped, count);
    ::chmod("root/closed", 0700);
}
