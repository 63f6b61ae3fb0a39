// Two databases loaded at once, each a Database object made current by a scope: each keeps its
// own entries, texts, header and folders, also when both are read on two threads at once; and
// reading an entry never changes the array.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/name_builder.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace
{

std::string Kdb(const std::string& manufacturer, const std::vector<std::string>& names)
{
    std::string text = KdbHeader("96", {"Mnftr: " + manufacturer, "Media: 0", "Versn: 1"});
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        std::vector<std::string> f(18);
        f[0] = names[i];
        f[5] = "199" + std::to_string(i);
        f.insert(f.end(), {"0", "0", ""});
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(0x1000 + i));
        f.insert(f.end(), {crc, "10", "0", "f.bin", "-"});
        text += RecordLine(f) + "\r\n";
    }
    return text;
}

// Every entry's standard name and date field, in order, from the current database.
std::vector<std::string> Names()
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < EntryCount(); ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        names.push_back(BuildName(e, NameForm{}) + "|" + FieldText(e, 2));
    }
    return names;
}

class TwoDatabases : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_dir.Path());
    }
    void TearDown() override { ResetDatabaseState(); }
    TempCurrentDir m_dir;
};

} // namespace

TEST_F(TwoDatabases, EachKeepsItsOwnEntriesNamesAndFolders)
{
    WriteStoredZip("karvo.kdb", {{"Atari Lynx", Kdb("Atari", {"Alpha", "Beta", "Gamma"})},
                                 {"Nintendo NES", Kdb("Nintendo", {"Delta", "Epsilon"})}});
    Database lynx;
    Database nes;
    {
        DatabaseScope scope(lynx);
        ASSERT_EQ(krv_LoadData(1, true), 3);
    }
    {
        DatabaseScope scope(nes);
        ASSERT_EQ(krv_LoadData(2, true), 2);
    }
    EXPECT_EQ(EntryCount(), 0u) << "the process-wide database was not touched";

    const std::vector<std::string> lynxNames = {"Alpha (1990)|1990", "Beta (1991)|1991",
                                                "Gamma (1992)|1992"};
    const std::vector<std::string> nesNames = {"Delta (1990)|1990", "Epsilon (1991)|1991"};
    {
        DatabaseScope scope(lynx);
        EXPECT_EQ(Names(), lynxNames);
        EXPECT_STREQ(LoadedHeader().szSystem, "Lynx");
        EXPECT_STREQ(Pool().Text(krv_GetEntry(0).iSystemKey), "Atari Lynx");
        EXPECT_EQ(std::string(Pool().Text(krv_GetEntry(0).iSystemFolder)),
                  m_dir.Path() + "Atari/Lynx/");
        // A name of each database, side by side: owned texts compare as they are.
        const std::string alpha = BuildName(krv_GetEntry(0), NameForm{});
        DatabaseScope inner(nes);
        EXPECT_NE(alpha, BuildName(krv_GetEntry(0), NameForm{}));
        EXPECT_EQ(FieldText(krv_GetEntry(0), 0), "Delta");
        EXPECT_GT(BuildName(krv_GetEntry(0), NameForm{}), alpha); // a comparator over both
    }
    {
        DatabaseScope scope(nes);
        EXPECT_EQ(Names(), nesNames);
        EXPECT_STREQ(LoadedHeader().szSystem, "NES");
        EXPECT_EQ(std::string(Pool().Text(krv_GetEntry(1).iSystemFolder)),
                  m_dir.Path() + "Nintendo/NES/");
    }

    // Both read at once on two threads, many times over.
    std::vector<std::string> seenLynx;
    std::vector<std::string> seenNes;
    auto read = [](Database& db, std::vector<std::string>& seen)
    {
        DatabaseScope scope(db);
        for (int i = 0; i < 300; ++i)
            seen = Names();
    };
    std::thread a(read, std::ref(lynx), std::ref(seenLynx));
    std::thread b(read, std::ref(nes), std::ref(seenNes));
    a.join();
    b.join();
    EXPECT_EQ(seenLynx, lynxNames);
    EXPECT_EQ(seenNes, nesNames);
}

TEST_F(TwoDatabases, ReadingAnEntryNeverChangesTheArray)
{
    Database empty;
    DatabaseScope scope(empty);
    const DbEntry& end = krv_GetEntry(7);
    EXPECT_TRUE(IsTerminator(end));
    EXPECT_EQ(empty.entries.Size(), 0u);
    EXPECT_EQ(EntryCount(), 0u);
    krv_GetEntry(0).nHave = 5; // a caller writing into the terminator it was given
    EXPECT_EQ(krv_GetEntry(0).nHave, 0u);
    EXPECT_EQ(empty.entries.Size(), 0u);
}
