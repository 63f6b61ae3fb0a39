// Catalogues as objects of their runs: two threads, each with its own catalogue of its own home
// folder and container, build, walk and load at once and see only their own databases; one
// thread's catalogue never moves another's cursor nor changes another's database.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/loader.h"
#include "core/run_context.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/test_sinks.h"
#include "tests/support/tool_runner.h"

namespace
{
// A home folder of its own: a container of KDB members and loose clrmamepro dats in "_Dat".
class Home
{
public:
    struct Member
    {
        std::string name;
        std::string manufacturer;
        std::string record; // the name of its one entry
    };
    struct Dat
    {
        std::string file;   // without ".dat"
        std::string system; // the name its header gives
    };

    Home(const std::vector<Member>& members, const std::vector<Dat>& dats)
    {
        std::vector<std::pair<std::string, std::string>> texts;
        for (const Member& m : members)
            texts.emplace_back(m.name, KdbHeader("98", {"Mnftr: " + m.manufacturer}) +
                                           Record98(m.record, {{m.record + ".bin", m.record}}));
        WriteStoredZip(Container(), texts);
        EXPECT_EQ(::mkdir((Path() + "_Dat").c_str(), 0777), 0);
        for (const Dat& d : dats)
        {
            std::ofstream(Path() + "_Dat/" + d.file + ".dat")
                << "clrmamepro (\n\tname \"" << d.system << "\"\n)\n\ngame (\n\tname \"" << d.file
                << " game\"\n\tdescription \"" << d.file
                << " game\"\n\trom ( name a.bin size 1 crc 00000001 )\n)\n";
        }
    }

    std::string Path() const { return m_dir.Path() + "/"; }
    std::string Container() const { return Path() + "karvo.kdb"; }

private:
    TempFolder m_dir;
};

// One catalogue entry as a walk sees it.
struct Seen
{
    std::string name;
    std::string group;
    int number;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> WalkCurrent(const std::string& container)
{
    std::vector<Seen> seen;
    for (const CatalogueEntry* e = krv_Catalogue(true, true, true, container.c_str()); e != nullptr;
         e = krv_Catalogue(false, true, true, container.c_str()))
        seen.push_back({e->pszName, e->pszGroup != nullptr ? e->pszGroup : "", e->nIndex});
    return seen;
}

// What a run of one thread does with its home, over and over: builds and walks its catalogue,
// then loads its first member and its last dat into its own database.
struct Expected
{
    std::vector<Seen> walk;
    std::string firstRecord;   // the entry of member 1
    std::string lastMnftr;     // the header the walk leaves: the last member's
    std::string lastDatKey;    // the system key of the last dat
    std::string lastDatRecord; // its entry
};

struct ThreadRun
{
    ThreadRun(const Home& h, Expected e) : home(h), want(std::move(e)) {}

    const Home& home;
    const Expected want;
    Catalogue catalogue;
    Database database;
    KeptMessages messages;
    RunContext context;
    std::vector<std::string> faults; // what differed, per round

    void Prepare()
    {
        context = RunContext::FromCurrent();
        context.options.homeFolder = home.Path();
        context.options.globalOpts = 0;
        context.options.warningLevel = 0;
        context.messages = &messages;
        context.catalogue = &catalogue;
        context.database = &database;
    }

    void Run(int rounds)
    {
        for (int round = 0; round < rounds; ++round)
        {
            {
                const RunScope scope(context);
                if (WalkCurrent(home.Container()) != want.walk)
                    faults.push_back("walk of round " + std::to_string(round));
                if (LoadedHeader().szMnftr != want.lastMnftr)
                    faults.push_back("header after the walk: " +
                                     std::string(LoadedHeader().szMnftr));
                (void)krv_FreeData(false);
            }
            if (LoadDatabase(context, 1, true, nullptr) != 1 ||
                database.pool.Text(database.entries[0].iName) != want.firstRecord)
                faults.push_back("member 1 of round " + std::to_string(round));
            {
                const DatabaseScope scope(database);
                (void)krv_FreeData(false);
            }
            const int last = static_cast<int>(want.walk.size());
            const int read = LoadDatabase(context, last, true, nullptr);
            if (read != 1 || context.system.key != want.lastDatKey ||
                database.pool.Text(database.entries[0].iName) != want.lastDatRecord)
                faults.push_back("last dat of round " + std::to_string(round) + ": " +
                                 std::to_string(read) + " " + context.system.key + ", " +
                                 database.pool.Text(database.entries[0].iName));
            const DatabaseScope scope(database);
            (void)krv_FreeData(false);
        }
    }
};

class CatalogueThreads : public ::testing::Test
{
protected:
    void SetUp() override { ResetDatabaseState(); }
    void TearDown() override { ResetDatabaseState(); }
};

TEST_F(CatalogueThreads, TwoThreadsBuildWalkAndLoadTheirOwnCatalogues)
{
    const Home first({{"Atari Lynx", "Atari", "Blue Lightning"}, {"Sega Genesis", "Sega", "Sonic"}},
                     {{"Arcade", "Arcade"}, {"Beta", "Arcade"}});
    const Home second({{"Nintendo NES", "Nintendo", "Zelda"},
                       {"Nintendo SNES", "Nintendo", "Mario"},
                       {"NEC PC Engine", "NEC", "Bonk"}},
                      {{"Gamma", "Gamma"}});
    ThreadRun runs[2] = {
        {first,
         {{{"Atari Lynx", "Atari", 1},
           {"Sega Genesis", "Sega", 2},
           {"Arcade", "_Dat", 3},
           {"Beta", "_Dat", 4}},
          "Blue Lightning",
          "Sega",
          "_Dat Beta", // its header names the system of Arcade.dat, which keeps that name
          "Beta game"}},
        {second,
         {{{"Nintendo NES", "Nintendo", 1},
           {"Nintendo SNES", "Nintendo", 2},
           {"NEC PC Engine", "NEC", 3},
           {"Gamma", "_Dat", 4}},
          "Zelda",
          "NEC",
          "_Dat Gamma",
          "Gamma game"}},
    };
    // The thread that starts the runs keeps its own database and catalogue meanwhile.
    SetHeaderText(LoadedHeader().szSystem, kSystemChars, "Loaded here");
    for (ThreadRun& run : runs)
        run.Prepare();

    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (ThreadRun& run : runs)
        threads.emplace_back(
            [&]
            {
                ++ready;
                while (ready.load() < 2)
                    std::this_thread::yield();
                run.Run(25);
            });
    for (std::thread& t : threads)
        t.join();

    for (const ThreadRun& run : runs)
    {
        SCOPED_TRACE(run.want.firstRecord);
        EXPECT_EQ(run.faults, std::vector<std::string>{});
        EXPECT_EQ(run.messages.messages, std::vector<std::string>{});
    }
    EXPECT_STREQ(LoadedHeader().szSystem, "Loaded here");
    EXPECT_EQ(CatalogueCount(), 0u) << "the process catalogue was never built";
}

TEST_F(CatalogueThreads, ACatalogueBuiltOnAnotherThreadLeavesThisCursorWhereItIs)
{
    const Home mine({{"Atari Lynx", "Atari", "A"}, {"Sega Genesis", "Sega", "B"}},
                    {{"Gamma", "Gamma"}});
    const Home theirs({{"Nintendo NES", "Nintendo", "C"}}, {{"Delta", "Delta"}});
    RunContext here = RunContext::FromCurrent();
    here.options.homeFolder = mine.Path();
    KeptMessages kept;
    here.messages = &kept;
    const RunScope scope(here); // the process catalogue, walked by this thread

    const std::string container = mine.Container();
    const CatalogueEntry* e = krv_Catalogue(true, true, true, container.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->pszName, "Atari Lynx");
    const DbHeader before = LoadedHeader(); // "catalogued last": the last member's

    Catalogue other;
    RunContext there = here;
    there.options.homeFolder = theirs.Path();
    there.catalogue = &other;
    std::vector<std::string> walked;
    std::thread worker(
        [&]
        {
            const RunScope workerScope(there);
            // The worker's own catalogue, through the members: no database changes, and through
            // the entry points, with a reset and a free.
            for (const CatalogueEntry* w = other.Next(true, true, true, theirs.Container().c_str());
                 w != nullptr; w = other.Next(false, true, true, nullptr))
                walked.emplace_back(w->pszName);
            krv_FreeCatalogue();
            (void)krv_Catalogue(true, false, true, theirs.Container().c_str());
            walked.emplace_back(CatalogueAt(2) != nullptr ? CatalogueAt(2)->pszName : "");
        });
    worker.join();

    EXPECT_EQ(walked, (std::vector<std::string>{"Nintendo NES", "Delta", "Delta"}));
    EXPECT_STREQ(LoadedHeader().szMnftr, before.szMnftr);
    e = krv_Catalogue(false, true, true, container.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->pszName, "Sega Genesis") << "the walk goes on where it was";

    // A scope on this thread nests: inside it the other catalogue is current; after it this
    // walk goes on again.
    {
        const CatalogueScope inner(other);
        EXPECT_EQ(CatalogueCount(), 2u);
        EXPECT_STREQ(krv_Catalogue(false, false, false, nullptr)->pszName, "Delta")
            << "its own cursor, left by the worker after the first entry";
    }
    e = krv_Catalogue(false, true, true, container.c_str());
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->pszName, "Gamma");
    EXPECT_EQ(krv_Catalogue(false, true, true, container.c_str()), nullptr);
    EXPECT_EQ(CatalogueCount(), 3u);
}

} // namespace
