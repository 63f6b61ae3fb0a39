// Dats as the program finds them: loose files in "_Dat" under the home folder, listed by the
// catalogue and loaded with krv_LoadData, whatever their kind.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/catalogue.h"
#include "core/dat_logiqx.h"
#include "core/database_pieces.h"
#include "core/db_tables.h"
#include "core/identify_options.h"
#include "core/loader.h"
#include "tests/support/dat_helpers.h"
#include "tests/support/kdb_helpers.h"
#include "ui/session.h"
#include "ui/settings.h"

class DatLoader : public DatTest
{
protected:
    void SetUp() override
    {
        DatTest::SetUp();
        SetText(Settings().szHomeDir, m_dir.Path());
    }

    // Loads the only dat of the catalogue.
    int LoadOnly(const std::string& name, const std::string& text)
    {
        m_dir.Write("_Dat/" + name + ".dat", text);
        krv_FreeCatalogue();
        return krv_LoadData(1, true);
    }
};

TEST_F(DatLoader, EveryKindLoadsFromTheDatFolder)
{
    struct Case
    {
        const char* file;
        const char* name;
        int entries;
        int32_t kind;
        const char* system;
    };
    const Case cases[] = {
        {"dat-real/headered - Atari - Lynx.dat", "Lynx", 85, static_cast<int32_t>(DatKind::ClrMame),
         "Atari - Lynx"},
        {"dat/test-romcenter-files.dat", "Jukebox", 54, static_cast<int32_t>(DatKind::RomCenter),
         "Jukebox"},
        {"dat/test-logiqx.xml", "Logiqx", 2, kDatKindLogiqx, "Internal DAT Name"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_dir.Path());
        m_dir.Write("_Dat/" + std::string(c.name) + ".dat", ReadDataText(c.file));
        ASSERT_EQ(krv_LoadData(1, true), c.entries);
        const DbHeader& header = LoadedHeader();
        EXPECT_EQ(header.nDatKind, c.kind);
        EXPECT_STREQ(header.szSystem, c.system);
        EXPECT_STREQ(header.szMnftr, "_Dat");
        EXPECT_EQ(std::string(Settings().szSystemKey), std::string("_Dat ") + c.system);
        // The index pass has placed every entry's files and added the terminator.
        EXPECT_EQ(EntryCount(), static_cast<size_t>(c.entries));
        EXPECT_EQ(krv_GetEntry(static_cast<size_t>(c.entries)).nIndex, -1);
        const DbEntry& last = krv_GetEntry(static_cast<size_t>(c.entries) - 1);
        EXPECT_EQ(last.pFiles + last.nFiles, FileArray().Data() + FileArray().Size());
        EXPECT_TRUE(m_outlets.messages.empty());
        std::filesystem::remove(m_dir.Path() + "_Dat/" + c.name + ".dat");
    }
}

TEST_F(DatLoader, DatFilesLoadUnderTheNameTheyHaveOnDisk)
{
    // The catalogue finds ".dat" in any case and shows names as UTF-8; loading must still open
    // the file by its own name.
    const std::string dat = "clrmamepro (\n\tname \"X\"\n)\n\ngame (\n\tname \"A\"\n"
                            "\trom ( name a.bin size 4 crc 12345678 )\n)\n";
    struct Case
    {
        const char* file;
        const char* shown;
    };
    const Case cases[] = {
        {"Upper.DAT", "Upper"},
        {"Mixed.Dat", "Mixed"},
        {"Caf\xE9.dat", "Caf\xC3\xA9"}, // a code page 1252 name on disk
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_dir.Path());
        m_dir.Write(std::string("_Dat/") + c.file, dat);
        krv_FreeCatalogue();
        ASSERT_NE(krv_Catalogue(true, false, true, nullptr), nullptr);
        ASSERT_EQ(CatalogueCount(), 1u);
        EXPECT_STREQ(CatalogueAt(1)->pszName, c.shown);
        EXPECT_EQ(krv_LoadData(1, true), 1);
        EXPECT_TRUE(m_outlets.messages.empty());
        std::filesystem::remove(m_dir.Path() + "_Dat/" + c.file);
    }
}

TEST_F(DatLoader, XmlHeaderDetectorSetsTheNormalisationAndContentReading)
{
    const std::string dat = "<?xml version=\"1.0\"?>\n<datafile><header>"
                            "<name>Nintendo - Nintendo Entertainment System</name>"
                            "<version>20240101-000000</version><author>No-Intro</author>"
                            "<clrmamepro header=\"No-Intro_NES.xml\"/></header>"
                            "<game name=\"A (World)\"><description>A (World)</description>"
                            "<rom name=\"A (World).nes\" size=\"16384\" crc=\"A2C2C172\" "
                            "md5=\"D1B2DFAA40FED85B7DBDBD5568346F9B\"/></game></datafile>\n";
    ASSERT_EQ(LoadOnly("Nintendo - NES", dat), 1);
    const DbHeader& header = LoadedHeader();
    EXPECT_EQ(header.nNormType, static_cast<int32_t>(NormalisationType::Nes));
    EXPECT_STREQ(header.szVersion, "20240101-000000");
    EXPECT_STREQ(header.szAuthor, "No-Intro");
    EXPECT_EQ(header.bHasMd5, 1);
    EXPECT_TRUE(CurrentIdentifyOptions().readContents);
    EXPECT_STREQ(krv_GetEntry(0).pFiles[0].pszName, ".nes");
}

TEST_F(DatLoader, HeaderOnlyLoadOfAnXmlDatReadsNoEntries)
{
    m_dir.Write("_Dat/x.dat", ReadDataText("dat/test-logiqx.xml"));
    EXPECT_EQ(krv_LoadData(1, false), -1);
    EXPECT_STREQ(LoadedHeader().szSystem, "Internal DAT Name");
    EXPECT_EQ(EntryCount(), 0u);
}

TEST_F(DatLoader, MalformedXmlDatKeepsWhatWasRead)
{
    ASSERT_EQ(LoadOnly("broken",
                       "<?xml version=\"1.0\"?>\n<datafile>\n"
                       "<game name=\"one\"><rom name=\"a\" size=\"1\" crc=\"1\"/></game>\n"
                       "<game name=\"two\"><rom name=\"b\" size=\"2\" crc=\"2\"/>\n"),
              1);
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0], "Err: Entry is corrupt: line 5, column 0: no element found");
    EXPECT_EQ(Name(0), "one");
}

// A large dat is read in pieces whose text is given back as they are joined; the load gives
// what one pass gives, also when a damage at the end makes the body be read in one pass after
// all (from the file again).
TEST_F(DatLoader, DatsReadInPiecesWhoseTextIsGivenBackLoadAsInOnePass)
{
    std::string games = "<?xml version=\"1.0\"?>\n<datafile>\n";
    for (int i = 0; i < 400; ++i)
        games += "\t<game name=\"Game " + std::to_string(i) + "\">\n\t\t<rom name=\"g" +
                 std::to_string(i) + ".bin\" size=\"" + std::to_string(i) + "\" crc=\"" +
                 std::to_string(10000 + i) + "\"/>\n\t</game>\n";
    const std::string lynx = ReadDataText("dat-real/no-intro - Atari - Lynx.dat");
    ASSERT_FALSE(lynx.empty());
    for (const std::string& text : {games + "</datafile>\n", games + "\t<game name=\"cut\">\n",
                                    lynx, lynx.substr(0, lynx.size() - 40)})
    {
        SCOPED_TRACE(text.substr(0, 60));
        const PieceSettings saved = DatPieceSettings();
        auto load = [&](const PieceSettings& settings)
        {
            ResetDatabaseState();
            SetText(Settings().szHomeDir, m_dir.Path());
            m_outlets.messages.clear();
            DatPieceSettings() = settings;
            std::vector<std::string> got = {std::to_string(LoadOnly("pieces", text))};
            DatPieceSettings() = saved;
            for (size_t i = 0; i < EntryCount(); ++i)
            {
                const DbEntry& e = krv_GetEntry(i);
                got.push_back(Name(i) + " " + std::to_string(e.nFiles) + " " +
                              (e.nFiles > 0 ? std::to_string(e.pFiles[0].crc) : ""));
            }
            got.insert(got.end(), m_outlets.messages.begin(), m_outlets.messages.end());
            return got;
        };
        PieceSettings one;
        one.threads = 1;
        PieceSettings pieces;
        pieces.parallelFrom = 0;
        pieces.pieceBytes = 1;
        pieces.threads = 4;
        pieces.releaseBytes = 1;
        const std::vector<std::string> expected = load(one);
        EXPECT_GT(expected.size(), 50u);
        EXPECT_EQ(load(pieces), expected);
    }
}

// Dats whose headers give one system name: the one whose file has that name (without regard to
// case), else the first, keeps it; the others take their file names, numbered when taken.
TEST_F(DatLoader, DatsOfOneHeaderNameGetSystemKeysOfTheirOwn)
{
    // A clrmamepro dat naming `system` (none: no name in the header) with one game, after
    // `padding` bytes of lines the header reader passes over.
    const auto dat = [](const std::string& system, size_t padding)
    {
        std::string text;
        while (text.size() < padding)
            text += "; a long preamble of lines that name nothing\n";
        text += "clrmamepro (\n";
        if (!system.empty())
            text += "\tname \"" + system + "\"\n";
        return text + ")\n\ngame (\n\tname \"A\"\n\tdescription \"A\"\n"
                      "\trom ( name a.bin size 1 crc 00000001 )\n)\n";
    };
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> dats; // file (without .dat), header
        std::map<std::string, std::string> keys;               // file -> system key
        size_t padding = 0;                                    // before each header
    };
    const Case cases[] = {
        {"the one named as the system keeps it",
         {{"Addons", "Arcade"}, {"Arcade", "Arcade"}},
         {{"Addons", "_Dat Addons"}, {"Arcade", "_Dat Arcade"}}},
        {"else the first; a file name that is a third dat's system is numbered",
         {{"Alpha", "Arcade"}, {"Beta", "Arcade"}, {"Gamma", "Beta"}},
         {{"Alpha", "_Dat Arcade"}, {"Beta", "_Dat Beta (2)"}, {"Gamma", "_Dat Beta"}}},
        {"names differ in case only",
         {{"Arcade", "Arcade"}, {"arcade", "ARCADE"}},
         {{"Arcade", "_Dat Arcade"}, {"arcade", "_Dat arcade (2)"}}},
        {"a header without a name gives the file name",
         {{"Bar", "Foo"}, {"Foo", ""}},
         {{"Bar", "_Dat Bar"}, {"Foo", "_Dat Foo"}}},
        {"different names stay as they are",
         {{"One", "Arcade"}, {"Two", "Other"}},
         {{"One", "_Dat Arcade"}, {"Two", "_Dat Other"}}},
        {"a name after a long preamble counts too",
         {{"Big", "Arcade"}, {"Arcade", "Arcade"}},
         {{"Big", "_Dat Big"}, {"Arcade", "_Dat Arcade"}},
         300 * 1024},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(m_dir.Path() + "_Dat");
        for (const auto& [file, system] : c.dats)
            m_dir.Write("_Dat/" + file + ".dat", dat(system, c.padding));
        krv_FreeCatalogue();
        std::map<std::string, std::string> keys;
        for (int number = 1; number <= static_cast<int>(c.dats.size()); ++number)
        {
            (void)krv_FreeData(false);
            ASSERT_EQ(krv_LoadData(number, true), 1) << number;
            keys[CatalogueAt(number)->pszName] = Settings().szSystemKey;
            EXPECT_EQ(std::string("_Dat ") + LoadedHeader().szSystem, Settings().szSystemKey);
        }
        EXPECT_EQ(keys, c.keys);
    }
}

// A file in the dat folder that no reader knows loads nothing and says so: the user who picks
// its system sees why the list stays empty. A dat of a known kind without games is the empty
// system it describes, and loads without a message.
TEST_F(DatLoader, FileNoReaderKnowsSaysSo)
{
    const std::string lynx = ReadDataText("dat-real/no-intro - Atari - Lynx.dat");
    const std::string romcenter = ReadDataText("dat/test-romcenter.dat");
    ASSERT_FALSE(lynx.empty());
    struct Case
    {
        const char* what;
        std::string text;
        bool unsupported;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"only line breaks", "\r\n\r\n\n", true},
        {"text", "this is not a dat file\n", true},
        {"text of several lines", "line one\nline two\r\nline three", true},
        {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe\x01", 20), true},
        {"clrmamepro header without games", lynx.substr(0, lynx.find("game (")), false},
        {"RomCenter dat without games", romcenter.substr(0, romcenter.find("[GAMES]") + 8), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetDatabaseState();
        m_outlets.messages.clear();
        SetText(Settings().szHomeDir, m_dir.Path());
        const int loaded = LoadOnly("odd", c.text);
        if (c.unsupported)
        {
            EXPECT_EQ(loaded, 0);
            EXPECT_EQ(EntryCount(), 0u);
            EXPECT_EQ(m_outlets.messages,
                      std::vector<std::string>{"Err: Database type unsupported!"});
        }
        else
        {
            EXPECT_TRUE(m_outlets.messages.empty());
        }
        std::filesystem::remove(m_dir.Path() + "_Dat/odd.dat");
    }
    // The log has the lines too (as every numbered message).
    EXPECT_NE(LogText().find("Database type unsupported"), std::string::npos);
}
