// Rebuild runs end to end: a set database written into a container and loaded, scattered zip
// archives in a temporary folder, krv_Rebuild over it, and the results read back with Python's
// zipfile and unzip -t.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

#include "core/database.h"
#include "core/have_lists.h"
#include "core/matching.h"
#include "engine/rebuild.h"
#include "platform/file_ops.h"
#include "tests/engine/rebuild_testkit.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

using namespace rebuildkit;
using zipw::MemberSpec;
namespace fs = std::filesystem;

namespace
{
const std::string A1 = Content(1, 5000);
const std::string A2 = Content(2, 7000);
const std::string B1 = Content(3, 3000);
const std::string B2 = Content(4, 4500);
const std::string G = Content(5, 2500);
const std::string D = Content(6, 1800); // both files of Delta
const std::string E1 = Content(7, 1200);
const std::string E2 = Content(8, 1300);
const std::string E3 = Content(9, 1400);
const std::string T = Content(10, 2200); // all three files of Triple
const std::string U = Content(11, 900);  // belongs to no set

const std::vector<SetSpec> s_sets = {
    {"Alpha", {{"alpha1.adf", A1}, {"alpha2.adf", A2}}},
    {"Beta", {{"beta1.adf", B1}, {"beta2.adf", B2}}},
    {"Gamma", {{"gamma.adf", G}}},
    {"Delta", {{"d1.adf", D}, {"d2.adf", D}}},
    {"Epsilon", {{"disk1.adf", E1}, {".dms", E2}, {"", E3}}},
    {"Triple", {{"t1.adf", T}, {"t2.adf", T}, {"t3.adf", T}}},
};

class Rebuild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_home.Path());
    }
    void TearDown() override
    {
        FileOps() = DefaultFileOps();
        ResetDatabaseState();
    }

    void Load(int multi = 1, const std::vector<SetSpec>& sets = s_sets)
    {
        ASSERT_EQ(LoadSets(multi, sets), static_cast<int>(sets.size()));
        ASSERT_EQ(std::string(Settings().szSystemDir), m_home.Path() + kSystemFolder);
    }

    std::string In(const std::string& name) const { return m_home.Path() + "in/" + name; }

    // Path of the set archive of the entry `title`.
    std::string SetPath(const std::string& title) const
    {
        const DbEntry* e = FindEntry(title);
        EXPECT_NE(e, nullptr) << title;
        return e == nullptr ? "" : m_home.Path() + kSystemFolder + StandardName(*e) + ".zip";
    }

    static void Zip(const std::string& path, const std::vector<MemberSpec>& members)
    {
        fs::create_directories(fs::path(path).parent_path());
        zipw::WriteFile(path, zipw::BuildZip(members));
    }

    // Runs over "in/" with the options given, answering the question with `answer`.
    int Run(std::uint32_t opts = 0, bool answer = false)
    {
        Settings().dwGlobalOpts = opts;
        QuestionRecorder question(answer);
        const int rc = krv_Rebuild(In("").c_str());
        m_asked = question.asked;
        return rc;
    }

    static unsigned Have(const std::string& title)
    {
        const DbEntry* e = FindEntry(title);
        return e == nullptr ? 99 : e->nHave;
    }

    // The bHave flags of an entry's files, as a text of 0 and 1.
    static std::string HaveBits(const std::string& title)
    {
        const DbEntry* e = FindEntry(title);
        std::string bits;
        for (std::uint32_t j = 0; e != nullptr && j < e->nFiles; ++j)
        {
            bits += e->pFiles[j].bHave != 0 ? '1' : '0';
        }
        return bits;
    }

    static void MarkComplete(const std::string& title)
    {
        DbEntry* e = FindEntry(title);
        ASSERT_NE(e, nullptr);
        for (std::uint32_t j = 0; j < e->nFiles; ++j)
        {
            e->pFiles[j].bHave = 1;
        }
        e->nHave = e->nFiles;
    }

    TempCurrentDir m_home;
    OutletRecorder m_outlets;
    std::vector<std::string> m_asked;
};

std::vector<NamedData> Expect(const std::vector<std::pair<std::string, const std::string*>>& m)
{
    std::vector<NamedData> out;
    for (const auto& [name, data] : m)
    {
        out.emplace_back(name, Md5Hex(*data));
    }
    return out;
}
} // namespace

TEST_F(Rebuild, GathersScatteredSetsIntoOneArchiveEach)
{
    // Members are identified from the archives' directories, or from their contents.
    for (std::uint32_t opts : {0u, OPT_READ_CONTENTS})
    {
        SCOPED_TRACE(opts);
        fs::remove_all(m_home.Path() + "Karvo");
        fs::remove_all(In(""));
        Load();
        Zip(In("a.zip"), {{"a1.adf", A1, true}, {"b1.adf", B1, false, true}});
        Zip(In("b.zip"), {{"a2.adf", A2, true, true}, {"readme.txt", U, true}});
        Zip(In("c.zip"), {{"b2.adf", B2}});
        Zip(In("d.zip"), {{"g.adf", G, true}});
        m_home.Write("in/loose.adf", A1); // not a zip archive: never looked at
        m_home.Write("in/g.gz.txt", G);
        Zip(In("sub/e.zip"), {{"e1.bin", E1}}); // in a subfolder: not entered

        EXPECT_EQ(Run(opts), 0);

        EXPECT_EQ(Members(SetPath("Alpha")), Expect({{"a1.adf", &A1}, {"a2.adf", &A2}}));
        EXPECT_EQ(Members(SetPath("Beta")), Expect({{"b1.adf", &B1}, {"b2.adf", &B2}}));
        EXPECT_EQ(Members(SetPath("Gamma")), Expect({{"g.adf", &G}}));
        for (const char* title : {"Alpha", "Beta", "Gamma"})
        {
            SCOPED_TRACE(title);
            EXPECT_TRUE(UnzipAccepts(SetPath(title)));
            EXPECT_EQ(Have(title), FindEntry(title)->nFiles);
        }
        EXPECT_EQ(Members(In("b.zip")), Expect({{"readme.txt", &U}})) << "the unknown stays";
        EXPECT_TRUE(UnzipAccepts(In("b.zip")));
        EXPECT_EQ(FilesBelow(In("")),
                  (std::set<std::string>{"b.zip", "g.gz.txt", "loose.adf", "sub/e.zip"}));
        EXPECT_EQ(m_home.Read("in/loose.adf"), A1);
        EXPECT_EQ(FilesBelow(m_home.Path() + kSystemFolder).size(), 3u) << "nothing else";
        EXPECT_EQ(Have("Delta"), 0u);
        EXPECT_EQ(m_asked, std::vector<std::string>{"Full rebuild?"});
        EXPECT_TRUE(m_outlets.messages.empty());
    }
}

TEST_F(Rebuild, MemberNamesFollowTheRenamingOption)
{
    struct Case
    {
        std::uint32_t opts;
        std::vector<std::string> names; // of the members e1.bin, e2.bin, e3.bin
    };
    const Case cases[] = {
        {0, {"e1.bin", "e2.bin", "e3.bin"}},
        {OPT_ZIPNAME_FULL, {"Epsilon.adf", "Epsilon.dms", "e3.bin"}},
        {OPT_ZIPNAME_SHORT, {"disk1.adf", "Epsilon.dms", "e3.bin"}},
        {OPT_ZIPNAME_FULL | OPT_ZIPNAME_SHORT, {"Epsilon.adf", "Epsilon.dms", "e3.bin"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opts);
        fs::remove_all(m_home.Path() + "Karvo");
        fs::remove_all(In(""));
        Load();
        ASSERT_EQ(StandardName(*FindEntry("Epsilon")), "Epsilon");
        Zip(In("x.zip"), {{"e2.bin", E2, true}, {"e1.bin", E1}});
        Zip(In("y.zip"), {{"e3.bin", E3, true, true}});
        EXPECT_EQ(Run(c.opts), 0);
        // Members come in the order they arrived: x.zip's two, then y.zip's.
        EXPECT_EQ(Members(SetPath("Epsilon")),
                  Expect({{c.names[1], &E2}, {c.names[0], &E1}, {c.names[2], &E3}}));
        EXPECT_TRUE(UnzipAccepts(SetPath("Epsilon")));
        EXPECT_EQ(HaveBits("Epsilon"), "111");
        EXPECT_FALSE(zipw::Exists(In("x.zip")));
        EXPECT_FALSE(zipw::Exists(In("y.zip")));
    }
}

TEST_F(Rebuild, CompletesAnExistingPartialSetArchive)
{
    for (bool walkSetFolder : {false, true})
    {
        SCOPED_TRACE(walkSetFolder);
        fs::remove_all(m_home.Path() + "Karvo");
        fs::remove_all(In(""));
        Load();
        Zip(SetPath("Alpha"), {{"a1.adf", A1, true}, {"notes.txt", U}});
        Zip(In("x.zip"), {{"a2.adf", A2, true}});
        Settings().dwGlobalOpts = walkSetFolder ? OPT_RECURSIVE : 0;
        QuestionRecorder question(false);
        EXPECT_EQ(krv_Rebuild((walkSetFolder ? m_home.Path() : In("")).c_str()), 0);

        EXPECT_EQ(Members(SetPath("Alpha")),
                  Expect({{"a1.adf", &A1}, {"notes.txt", &U}, {"a2.adf", &A2}}));
        EXPECT_TRUE(UnzipAccepts(SetPath("Alpha")));
        EXPECT_FALSE(zipw::Exists(In("x.zip")));
        // The member already in the set archive is known only when the walk meets it there.
        EXPECT_EQ(HaveBits("Alpha"), walkSetFolder ? "11" : "01");
    }
}

TEST_F(Rebuild, CompleteEntriesAreLeftUnlessPresenceIsCleared)
{
    struct Case
    {
        std::uint32_t opts;
        bool answer;
        bool asked;
        bool moved;
    };
    const Case cases[] = {
        {0, false, true, false},
        {0, true, true, true},
        {OPT_AUTOMATIC, true, true, true}, // the question is asked in automatic mode too
        {OPT_CLEAR_HAVE, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.opts << " " << c.answer);
        fs::remove_all(m_home.Path() + "Karvo");
        fs::remove_all(In(""));
        Load();
        MarkComplete("Alpha");
        MarkComplete("Gamma");
        Zip(In("a.zip"), {{"a1.adf", A1}, {"a2.adf", A2}});
        const auto before = zipw::ReadFile(In("a.zip"));
        EXPECT_EQ(Run(c.opts, c.answer), 0);
        EXPECT_EQ(m_asked.size(), c.asked ? 1u : 0u);
        EXPECT_EQ(zipw::Exists(SetPath("Alpha")), c.moved);
        EXPECT_EQ(zipw::Exists(In("a.zip")), !c.moved);
        if (!c.moved)
        {
            EXPECT_EQ(zipw::ReadFile(In("a.zip")), before);
        }
        EXPECT_EQ(HaveBits("Alpha"), "11");
        // Gamma was found nowhere: cleared presence stays cleared.
        EXPECT_EQ(Have("Gamma"), c.moved ? 0u : 1u);
    }
}

TEST_F(Rebuild, DuplicatesStayWhereTheyAre)
{
    Load();
    Zip(In("a.zip"), {{"a1.adf", A1}});
    Zip(In("b.zip"), {{"copy of a1.adf", A1, true}, {"a2.adf", A2}});
    // Two files of one set with the same data: two members fill them in set order.
    Zip(In("c.zip"), {{"dx.bin", D}, {"dy.bin", D, true}, {"dz.bin", D}});
    EXPECT_EQ(Run(), 0);

    EXPECT_EQ(Members(SetPath("Alpha")), Expect({{"a1.adf", &A1}, {"a2.adf", &A2}}));
    EXPECT_EQ(Members(In("b.zip")), Expect({{"copy of a1.adf", &A1}}));
    EXPECT_EQ(Members(SetPath("Delta")), Expect({{"dx.bin", &D}, {"dy.bin", &D}}));
    EXPECT_EQ(Members(In("c.zip")), Expect({{"dz.bin", &D}})) << "the third copy has no file";
    EXPECT_EQ(HaveBits("Delta"), "11");
}

TEST_F(Rebuild, AMemberMovesOnlyOnceWhenItsSetComesBackInTheSameArchive)
{
    // Triple's records come back after Beta's in the walk over m.zip: the second visit must not
    // count the member that left with the first as a third file.
    Load();
    Zip(In("m.zip"), {{"tx.bin", T}, {"b1.adf", B1}, {"ty.bin", T}, {"u.txt", U}});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Members(SetPath("Triple")), Expect({{"tx.bin", &T}, {"ty.bin", &T}}));
    EXPECT_EQ(HaveBits("Triple"), "110");
    EXPECT_EQ(Have("Triple"), 2u);
    EXPECT_EQ(Members(SetPath("Beta")), Expect({{"b1.adf", &B1}}));
    EXPECT_EQ(Members(In("m.zip")), Expect({{"u.txt", &U}}));
}

TEST_F(Rebuild, ArchivesWithoutKnownMembersAreNotTouched)
{
    Load();
    Zip(In("u.zip"), {{"u.txt", U, true}, {"v.txt", Content(12, 100)}});
    const auto before = zipw::ReadFile(In("u.zip"));
    struct stat st0;
    ASSERT_EQ(::stat(In("u.zip").c_str(), &st0), 0);
    EXPECT_EQ(Run(), 0);
    struct stat st1;
    ASSERT_EQ(::stat(In("u.zip").c_str(), &st1), 0);
    EXPECT_EQ(zipw::ReadFile(In("u.zip")), before);
    EXPECT_EQ(st0.st_ino, st1.st_ino);
    EXPECT_FALSE(zipw::Exists(m_home.Path() + "Karvo/Sets"));
}

TEST_F(Rebuild, PartialSetsGetOneArchivePerPart)
{
    const std::string P1 = Content(20, 1500);
    const std::string P2 = Content(21, 1600);
    Load(2, {{"Parts", {{"p1.adf", P1}, {"p2.adf", P2}}}});
    Zip(In("x.zip"), {{"first.adf", P1}});
    Zip(In("y.zip"), {{"second.adf", P2, true}});
    EXPECT_EQ(Run(), 0);

    DbEntry* e = FindEntry("Parts");
    ASSERT_NE(e, nullptr);
    std::string names[2];
    for (int part = 1; part <= 2; ++part)
    {
        e->wPart = static_cast<std::uint16_t>((2 << 8) | part);
        names[part - 1] = m_home.Path() + kSystemFolder + StandardName(*e) + ".zip";
    }
    ASSERT_NE(names[0], names[1]);
    EXPECT_EQ(Members(names[0]), Expect({{"first.adf", &P1}}));
    EXPECT_EQ(Members(names[1]), Expect({{"second.adf", &P2}}));
    EXPECT_EQ(FilesBelow(m_home.Path() + kSystemFolder).size(), 2u);
    EXPECT_EQ(HaveBits("Parts"), "11");
}

// When members do not arrive in the set archive, presence is not recorded and the members stay
// in their source.
TEST_F(Rebuild, PresenceOnlyForMembersThatArrived)
{
    Load();
    // The set folder cannot be made: a file stands where it should be.
    m_home.Write("Karvo/Sets", "not a folder");
    Zip(In("a.zip"), {{"a1.adf", A1}, {"a2.adf", A2}});
    const auto before = zipw::ReadFile(In("a.zip"));
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(zipw::ReadFile(In("a.zip")), before);
    EXPECT_EQ(HaveBits("Alpha"), "00");
    EXPECT_EQ(Have("Alpha"), 0u);
}

TEST_F(Rebuild, NoPresenceWhenTheFolderCannotBeCreated)
{
    Load();
    Zip(In("a.zip"), {{"g.adf", G}});
    FileOps().makeFolder = [](const char*) { return EACCES; };
    EXPECT_EQ(Run(), 0);
    FileOps() = DefaultFileOps();
    EXPECT_TRUE(zipw::Exists(In("a.zip")));
    EXPECT_EQ(Have("Gamma"), 0u);
    EXPECT_EQ(HaveBits("Gamma"), "0");
}

TEST_F(Rebuild, NoPresenceForAMemberWhoseNameIsTakenInTheSetArchive)
{
    for (std::uint32_t opts : {0u, OPT_READ_CONTENTS})
    {
        SCOPED_TRACE(opts);
        fs::remove_all(m_home.Path() + "Karvo");
        fs::remove_all(In(""));
        Load();
        Zip(SetPath("Alpha"), {{"a2.adf", U}}); // other data under the member's name
        Zip(In("a.zip"), {{"a1.adf", A1}, {"a2.adf", A2}});
        EXPECT_EQ(Run(opts), 0);
        EXPECT_EQ(Members(SetPath("Alpha")), Expect({{"a2.adf", &U}, {"a1.adf", &A1}}));
        EXPECT_EQ(Members(In("a.zip")), Expect({{"a2.adf", &A2}})) << "the clashing member stays";
        EXPECT_EQ(HaveBits("Alpha"), "10");
    }
}

TEST_F(Rebuild, NoArchiveAndNoPresenceForAZipNameOverAnotherKind)
{
    Load();
    // A gzip file under a zip name: its member is identified, but there is nothing to move.
    gzFile gz = gzopen(In("g.zip").c_str(), "wb");
    if (gz == nullptr)
    {
        fs::create_directories(In(""));
        gz = gzopen(In("g.zip").c_str(), "wb");
    }
    ASSERT_NE(gz, nullptr);
    ASSERT_EQ(gzwrite(gz, G.data(), static_cast<unsigned>(G.size())), static_cast<int>(G.size()));
    gzclose(gz);
    const auto before = zipw::ReadFile(In("g.zip"));
    Settings().iWarningLevel = 1;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(zipw::ReadFile(In("g.zip")), before);
    EXPECT_FALSE(zipw::Exists(SetPath("Gamma"))) << "no empty archive under the set's name";
    EXPECT_EQ(Have("Gamma"), 0u);
    // Passed over as what it is, never read as a zip archive.
    EXPECT_EQ(m_outlets.messages, std::vector<std::string>{});
    EXPECT_EQ(LastRebuildCounts().passedOver, 1u);
    EXPECT_NE(m_home.Read("karvo.log").find("Skipped " + In("g.zip") + ": not a zip archive\r\n"),
              std::string::npos)
        << m_home.Read("karvo.log");
}

TEST_F(Rebuild, HaveListsAfterTheRun)
{
    Load();
    Zip(In("a.zip"), {{"a1.adf", A1}, {"a2.adf", A2}, {"b1.adf", B1}});
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(HaveBits("Beta"), "10");

    const std::string reports = ReportsFolder();
    const std::string have = m_home.Read(ListPath(reports, kMember, "_have.txt"));
    EXPECT_EQ(have, "KARVO report for Karvo Sets\r\nFound 3 of 13 files\r\n\r\nAlpha\r\n");
    const std::string miss = m_home.Read(ListPath(reports, kMember, "_miss.txt"));
    EXPECT_NE(miss.find("Missing 10 of 13 files\r\n"), std::string::npos) << miss;
    EXPECT_NE(miss.find("Beta [Partial]\r\n\tbeta2.adf\r\n"), std::string::npos) << miss;

    // The cache brings every present file back at the next load: the complete entry, and the
    // file of the partial one, so that a later run adds to it.
    Settings().dwGlobalOpts = OPT_MAKE_LISTS;
    Load();
    EXPECT_EQ(HaveBits("Alpha"), "11");
    EXPECT_EQ(HaveBits("Beta"), "10");
}

TEST_F(Rebuild, NamesTwoFilesWouldShareAreNotUsed)
{
    // Under the full form both files of a set of .adf disks would be called "<name>.adf": they
    // take their database names instead; two files named by an extension alone keep their
    // members' names.
    const std::string X1 = Content(40, 800);
    const std::string X2 = Content(41, 900);
    const std::vector<SetSpec> sets = {
        {"Disks", {{"disk1.adf", A1}, {"disk2.adf", A2}, {"extra.dms", B1}}},
        {"Twins", {{".adf", X1}, {".adf", X2}}},
    };
    struct Case
    {
        std::uint32_t opts;
        std::vector<std::string> disks; // members of Disks' files in order
    };
    const Case cases[] = {
        {OPT_ZIPNAME_FULL, {"disk1.adf", "disk2.adf", "Disks.dms"}},
        {OPT_ZIPNAME_SHORT, {"disk1.adf", "disk2.adf", "extra.dms"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.opts);
        fs::remove_all(m_home.Path() + "Karvo");
        Load(1, sets);
        Zip(In("a.zip"), {{"a.bin", A1}, {"b.bin", A2}, {"c.bin", B1}, {"x1", X1}, {"x2", X2}});
        EXPECT_EQ(Run(c.opts), 0);
        EXPECT_EQ(Members(SetPath("Disks")),
                  Expect({{c.disks[0], &A1}, {c.disks[1], &A2}, {c.disks[2], &B1}}));
        EXPECT_EQ(Members(SetPath("Twins")), Expect({{"x1", &X1}, {"x2", &X2}}));
        EXPECT_EQ(HaveBits("Disks"), "111");
        EXPECT_EQ(HaveBits("Twins"), "11");
        EXPECT_FALSE(zipw::Exists(In("a.zip")));
    }
}

TEST_F(Rebuild, EveryEntryGoesToTheFoldersOfItsOwnSystem)
{
    // Two systems loaded one after the other: each set archive goes to its entry's system
    // folder, and a damaged set archive to the backup folder of that system.
    const std::string other =
        KdbHeader("96", {"Mnftr: Other", "Media: 0", "Multi: 1", "Versn: 1"}) +
        RecordLine(
            []
            {
                std::vector<std::string> f(18);
                f[0] = "Omega";
                f.insert(f.end(), {"0", "0", "", CrcHex(U), std::to_string(U.size()), "00",
                                   "omega.bin", Md5Hex(U)});
                return f;
            }()) +
        "\r\n";
    WriteStoredZip("karvo.kdb", {{kMember, SetsKdb(1, s_sets)}, {"Other Things", other}});
    krv_FreeData(false);
    ASSERT_NE(krv_Catalogue(true, true, false, nullptr), nullptr);
    Settings().dwGlobalOpts = OPT_ALL_DATS;
    ASSERT_GT(krv_LoadData(1, true), 0);
    ASSERT_GT(krv_LoadData(2, true), 0);
    ASSERT_EQ(EntryCount(), s_sets.size() + 1);
    m_home.Write(std::string(kSystemFolder) + "Gamma.zip", "damaged");
    Zip(In("a.zip"), {{"g.adf", G}, {"o.bin", U}});

    EXPECT_EQ(Run(OPT_ALL_DATS | OPT_CLEAR_HAVE), 0);
    EXPECT_EQ(Members(SetPath("Gamma")), Expect({{"g.adf", &G}}));
    EXPECT_EQ(Members(m_home.Path() + "Other/Things/Omega.zip"), Expect({{"o.bin", &U}}));
    EXPECT_EQ(m_home.Read(std::string(kSystemFolder) + "backup/Gamma.zip"), "damaged");
    EXPECT_FALSE(zipw::Exists(In("a.zip")));
    EXPECT_EQ(Have("Omega"), 1u);
}

TEST_F(Rebuild, MembersSharingANameStayInTheirArchive)
{
    // Members move by name, so of two members called a1.adf either could leave: neither does.
    Load();
    Zip(In("a.zip"), {{"a1.adf", U}, {"a1.adf", A1}, {"a2.adf", A2}});
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Members(SetPath("Alpha")), Expect({{"a2.adf", &A2}}));
    EXPECT_EQ(Members(In("a.zip")), Expect({{"a1.adf", &U}, {"a1.adf", &A1}}));
    EXPECT_EQ(HaveBits("Alpha"), "01");
}
