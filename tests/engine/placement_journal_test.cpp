// Presence of a rename or rebuild killed before it writes its lists: the files it placed are
// journalled as it goes, and the next load of the system's cache takes them back, so a killed
// run followed by a normal one writes the same cache and lists as one run that was not killed.
// A journal that is damaged, another database's, or names files no longer in place is not
// trusted.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/have_lists.h"
#include "engine/rebuild.h"
#include "engine/rename.h"
#include "platform/outlets.h"
#include "tests/engine/rebuild_testkit.h"
#include "tests/support/child_process.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

using namespace rebuildkit;
namespace fs = std::filesystem;

namespace
{

constexpr int kSets = 30;
constexpr int kFiles = 300;
constexpr const char* kJournal = "Reports/Karvo Sets.jnl";

std::string Single(int n)
{
    return Content(5000 + n, 3000 + 31 * n);
}

// Three-disk sets for the rebuild.
const std::vector<SetSpec>& Sets()
{
    static const std::vector<SetSpec> sets = ThreeDiskSets(kSets);
    return sets;
}

// Single-file entries for the rename.
const std::vector<SetSpec>& Singles(int count = kFiles)
{
    static std::map<int, std::vector<SetSpec>> made;
    std::vector<SetSpec>& out = made[count];
    if (out.empty())
        for (int n = 0; n < count; ++n)
            out.push_back({"Game " + std::to_string(n), {{"g.bin", Single(n)}}});
    return out;
}

// The answer to "keep the have list?" is always to keep it.
class KeepHave : public QuestionOutlet
{
public:
    bool Ask(std::string_view) override { return false; }
};

enum class Mode
{
    Rename,
    Rebuild,
};

// A run of the mode, with a fresh have list (every run) or the one kept.
struct RunKind
{
    Mode mode;
    bool freshHaveList;
};

class PlacementJournal : public ::testing::TestWithParam<RunKind>
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        m_oldQuestion = SetQuestionOutlet(&m_keep);
    }
    void TearDown() override
    {
        SetQuestionOutlet(m_oldQuestion);
        ResetDatabaseState();
    }

    static bool Rebuilding() { return GetParam().mode == Mode::Rebuild; }

    // Loads the database (its cache and journal are read from root's reports folder).
    static void Load(const std::string& root)
    {
        SetText(Settings().szHomeDir, root);
        Settings().dwGlobalOpts = OPT_MAKE_LISTS | OPT_RECURSIVE |
                                  (Rebuilding() ? 0 : OPT_SCAN_RENAMES) |
                                  (GetParam().freshHaveList ? OPT_CLEAR_HAVE : 0);
        ASSERT_EQ(Rebuilding() ? LoadSets(1, Sets()) : LoadSets(0, Singles()),
                  Rebuilding() ? kSets : kFiles);
    }

    // A fresh home folder with the incoming files, the database loaded without presence.
    static void Prepare(const std::string& root)
    {
        fs::remove_all(root);
        std::map<std::string, std::string> files;
        if (Rebuilding())
        {
            for (int s = 0; s < kSets; ++s)
            {
                const std::string n = std::to_string(s);
                files["in/first" + n + ".zip"] =
                    zipw::BuildZip({{"x" + n + "a.adf", SetDisk(s, 1)}});
                files["in/rest" + n + ".zip"] =
                    zipw::BuildZip({{"x" + n + "b.adf", SetDisk(s, 2), s % 2 == 0},
                                    {"x" + n + "c.adf", SetDisk(s, 3)}});
            }
        }
        else
        {
            for (int n = 0; n < kFiles; ++n)
                files["in/f" + std::to_string(n) + ".bin"] = Single(n);
        }
        for (const auto& [name, bytes] : files)
        {
            fs::create_directories(fs::path(root + name).parent_path());
            zipw::WriteFile(root + name, bytes);
        }
        Load(root);
    }

    // One whole run over root's incoming folder in a child, killed after `killAfterUs` (-1:
    // never); -1 when killed.
    static int RunInChildOver(const std::string& root, long killAfterUs)
    {
        return RunInChild(
            [&]
            {
                const std::string in = root + "in/";
                static_cast<void>(Rebuilding() ? krv_Rebuild(in.c_str()) : krv_Rename(in.c_str()));
                return 0;
            },
            killAfterUs);
    }

    // The cache and lists of root's reports folder by name; the journal is listed when it is
    // there.
    static std::map<std::string, std::string> Reports(const std::string& root)
    {
        std::map<std::string, std::string> out;
        if (!fs::exists(root + "Reports"))
            return out;
        for (const auto& item : fs::directory_iterator(root + "Reports"))
        {
            std::ifstream in(item.path(), std::ios::binary);
            out[item.path().filename().string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }

    KeepHave m_keep;
    QuestionOutlet* m_oldQuestion = nullptr;
    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

TEST_P(PlacementJournal, AKilledRunAndTheNextWriteWhatOneWholeRunWrites)
{
    const std::string whole = m_dir.Path() + "whole/";
    const long wholeUs = ShortestChildRunUs(
        [&] { Prepare(whole); },
        [&]
        {
            const std::string in = whole + "in/";
            static_cast<void>(Rebuilding() ? krv_Rebuild(in.c_str()) : krv_Rename(in.c_str()));
            return 0;
        },
        3);
    ASSERT_GT(wholeUs, 0);
    const std::map<std::string, std::string> expected = Reports(whole);
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_EQ(expected.count("Karvo Sets.jnl"), 0u);

    constexpr int kKills = 12;
    int landed = 0;
    const std::string root = m_dir.Path() + "run/";
    for (int i = 0; i < kKills; ++i)
    {
        SCOPED_TRACE(testing::Message() << "kill " << i << " of a run of " << wholeUs << " us");
        Prepare(root);
        const bool killed = RunInChildOver(root, wholeUs * (i + 1) / (kKills + 2)) == -1;
        landed += killed ? 1 : 0;
        // The next run is a later process: it loads the database, cache and journal afresh.
        Load(root);
        ASSERT_EQ(RunInChildOver(root, -1), 0);
        EXPECT_EQ(Reports(root), expected);
        if (HasFailure())
            break;
    }
    EXPECT_GE(landed, kKills / 2) << "too few kills landed inside a run";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, PlacementJournal,
    ::testing::Values(RunKind{Mode::Rename, false}, RunKind{Mode::Rebuild, false},
                      RunKind{Mode::Rename, true}, RunKind{Mode::Rebuild, true}),
    [](const auto& param)
    {
        return std::string(param.param.mode == Mode::Rename ? "Rename" : "Rebuild") +
               (param.param.freshHaveList ? "WithAFreshHaveList" : "");
    });

// A journal made by hand for single-file entries whose files lie in the system folder.
class JournalFolding : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        Load(m_dir.Path(), kEntries);
    }
    void TearDown() override { ResetDatabaseState(); }

    static constexpr int kEntries = 6;

    static void Load(const std::string& root, int entries, std::uint32_t options = 0)
    {
        SetText(Settings().szHomeDir, root);
        Settings().dwGlobalOpts = OPT_MAKE_LISTS | OPT_SCAN_RENAMES | options;
        ASSERT_EQ(LoadSets(0, Singles(entries)), entries);
    }

    // Places the file of each entry `n` in the system folder and journals it.
    void Place(const std::vector<int>& entries)
    {
        for (const int n : entries)
        {
            DbEntry& e = *FindEntry("Game " + std::to_string(n));
            const std::string path = m_dir.Path() + kSystemFolder + "g" + std::to_string(n);
            fs::create_directories(fs::path(path).parent_path());
            zipw::WriteFile(path, Single(n));
            JournalPlacement(e, path, {{0, std::string(), Single(n).size(), 0}});
        }
    }

    static std::vector<int> Present()
    {
        std::vector<int> present;
        for (int n = 0; n < kEntries; ++n)
            if (FindEntry("Game " + std::to_string(n))->nHave != 0)
                present.push_back(n);
        return present;
    }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

TEST_F(JournalFolding, TheNextLoadMarksWhatIsInPlaceAndTrustsNothingDamagedOrForeign)
{
    Place({0, 1, 2, 3});
    const std::string journal = m_dir.Read(kJournal);
    ASSERT_NE(journal, "<missing>");
    const size_t header = 4 + 4 + 4 + std::string("Karvo Sets").size() + 4 + 4;
    const size_t record = (journal.size() - header) / 4;
    ASSERT_EQ(journal.size(), header + 4 * record);

    struct Case
    {
        const char* what;
        std::string journal;                       // as it lies when the database is loaded
        std::function<void(TempCurrentDir&)> also; // done to the folders besides
        std::vector<int> present;
        bool kept; // a journal remains; when it does, it is whole and names `present`
    };
    std::string flippedHeader = journal;
    flippedHeader[9] ^= 0x20;
    std::string flippedRecord = journal;
    flippedRecord[header + 2 * record + 30] ^= 0x01;
    const std::vector<Case> cases = {
        {"whole", journal, {}, {0, 1, 2, 3}, true},
        {"the last record cut short", journal.substr(0, journal.size() - 3), {}, {0, 1, 2}, true},
        {"a byte of the third record changed", flippedRecord, {}, {0, 1}, true},
        {"a byte of the header changed", flippedHeader, {}, {}, false},
        {"nothing but the header", journal.substr(0, header), {}, {}, true},
        {"shorter than its header", journal.substr(0, header - 1), {}, {}, false},
        {"a file moved away and one changed in size",
         journal,
         [](TempCurrentDir& d)
         {
             fs::rename(d.Path() + kSystemFolder + "g1", d.Path() + "g1");
             d.Write(std::string(kSystemFolder) + "g2", Single(2) + "x");
         },
         {0, 3},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Place({0, 1, 2, 3});
        m_dir.Write(kJournal, c.journal);
        if (c.also)
            c.also(m_dir);
        Load(m_dir.Path(), kEntries);
        EXPECT_EQ(Present(), c.present);
        EXPECT_EQ(m_dir.Exists(kJournal), c.kept);
        if (c.kept)
        {
            // What remains is read again the same way: the damage is gone, every file that
            // was in place is still named.
            ResetDatabaseState();
            Load(m_dir.Path(), kEntries);
            EXPECT_EQ(Present(), c.present);
        }
        fs::remove(m_dir.Path() + kJournal);
    }
}

TEST_F(JournalFolding, AJournalOfAnotherDatabaseOrSystemIsRemovedUnread)
{
    Place({0, 1});
    const std::string journal = m_dir.Read(kJournal);
    // The same system with another database (one entry more).
    Load(m_dir.Path(), kEntries + 1);
    EXPECT_EQ(FindEntry("Game 0")->nHave, 0u);
    EXPECT_FALSE(m_dir.Exists(kJournal));

    // Another system's journal under this system's name.
    std::string other = journal;
    other.replace(12, std::string("Karvo Sets").size(), "Karvo Sett");
    m_dir.Write(kJournal, other);
    Load(m_dir.Path(), kEntries);
    EXPECT_EQ(Present(), std::vector<int>{});
    EXPECT_FALSE(m_dir.Exists(kJournal));
}

TEST_F(JournalFolding, APlacementTakenBackDoesNotCountEvenWithTheFileInPlace)
{
    // A move journalled before it was tried, then failed; a file of that size is there.
    Place({0, 1, 2});
    DbEntry& e = *FindEntry("Game 1");
    JournalPlacement(e, m_dir.Path() + kSystemFolder + "g1", {{0, std::string(), 0, 0}}, true);
    Load(m_dir.Path(), kEntries);
    EXPECT_EQ(Present(), (std::vector<int>{0, 2}));
}

TEST_F(JournalFolding, WrittenListsEndTheJournalAndAFreshHaveListKeepsWhatItHolds)
{
    Place({0, 4});
    Load(m_dir.Path(), kEntries);
    EXPECT_EQ(Present(), (std::vector<int>{0, 4}));
    ASSERT_EQ(krv_WriteLists(), 1);
    EXPECT_FALSE(m_dir.Exists(kJournal));
    Load(m_dir.Path(), kEntries);
    EXPECT_EQ(Present(), (std::vector<int>{0, 4})); // from the cache now

    // A fresh have list leaves out the cache, not what was placed since it was written.
    Place({1});
    Load(m_dir.Path(), kEntries, OPT_CLEAR_HAVE);
    EXPECT_EQ(Present(), std::vector<int>{1});
    ASSERT_EQ(krv_WriteLists(), 1);
    EXPECT_FALSE(m_dir.Exists(kJournal));
}

} // namespace
