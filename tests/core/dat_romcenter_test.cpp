/*
 * Feeds RomCenter DAT text through Read and checks the header, entries, files and messages that
 * result. Most tests join a small header with game lines built by Line, while the last two read
 * sample files from disk. Read returns the number of entries, and Name, Entry and File then look
 * into the loaded database by index. Tests that read more than once call ForgetDatabase before
 * each Read, so that nothing from the previous text is counted.
 */
#include "core/dat_romcenter.h"

#include <gtest/gtest.h>

#include <string>

#include "core/db_tables.h"
#include "tests/support/dat_helpers.h"

namespace
{

// A RomCenter line in code page 1252 from its fields 1 to 9 ("|" stands for the separator).
std::string Line(std::string fields)
{
    // The line opens with a separator, so field 1 comes after it. "a|A|||a1.bin|B|20|" puts a in
    // field 1, A in field 2, nothing in 3 and 4, a1.bin in 5, the CRC in 6 and the size in 7.
    std::string line = "\xAC";
    for (char c : fields)
        line += c == '|' ? '\xAC' : c;
    return line + "\xAC\n";
}

// Ends just after [GAMES], so game lines can be appended directly.
const char* const s_header =
    "[CREDITS]\nAuthor=Someone\n[DAT]\n[EMULATOR]\nrefname=Test\n[GAMES]\n";

} // namespace

class RomCenterDat : public DatTest
{
};

TEST_F(RomCenterDat, ConsecutiveLinesOfOneGameMakeOneEntry)
{
    // Field 4 is empty here, so the entry takes its name from field 2. The CRC is read as
    // hexadecimal without needing leading zeros or upper case, the size as decimal: "10" is 10
    // bytes, not 16.
    ASSERT_EQ(Read(std::string(s_header) + Line("a|A|||a1.bin|0000000A|10|") +
                   Line("a|A|||a2.bin|B|20|") + Line("b|B|||b.bin|c|30|")),
              2);
    EXPECT_STREQ(LoadedHeader().szSystem, "Test");
    EXPECT_STREQ(LoadedHeader().szAuthor, "Someone");
    EXPECT_EQ(LoadedHeader().nDatKind, static_cast<int32_t>(DatKind::RomCenter));
    EXPECT_EQ(LoadedHeader().bHasMd5, 0);
    EXPECT_EQ(Name(0), "A");
    // Stops the test before File(0, 1) is asked for when the second line did not join the first
    // entry.
    ASSERT_EQ(Entry(0).nFiles, 2u);
    EXPECT_STREQ(File(0, 0).pszName, "a1.bin");
    EXPECT_EQ(File(0, 0).crc, 0xAu);
    EXPECT_EQ(File(0, 0).size, 10u);
    EXPECT_EQ(File(0, 1).crc, 0xBu);
    EXPECT_EQ(File(0, 1).size, 20u);
    EXPECT_EQ(Entry(0).crcFirst, 0xAu);
    EXPECT_EQ(Name(1), "B");
    ASSERT_EQ(Entry(1).nFiles, 1u);
    EXPECT_EQ(File(1, 0).crc, 0xCu);
    // Files of all entries share one array: two for A and one for B.
    EXPECT_EQ(FileArray().Size(), 3u);
}

TEST_F(RomCenterDat, ClonesAreEntriesOfTheirOwnNamedByTheirDescription)
{
    // All three lines have the same fields 1 and 2, so only fields 3 and 4 can separate the clone
    // from its parent. The last two lines agree in both and form one entry.
    ASSERT_EQ(Read(std::string(s_header) +
                   Line("bucky|Bucky O'Hare|bucky|Bucky O'Hare (World)|173.a07|4CDAEE71|262144|") +
                   Line("bucky|Bucky O'Hare|buckyua|Bucky O'Hare (US)|173.a07|4CDAEE71|262144|"
                        "bucky|173.a07") +
                   Line("bucky|Bucky O'Hare|buckyua|Bucky O'Hare (US)|u2.bin|5|262144|")),
              2);
    EXPECT_EQ(Name(0), "Bucky O'Hare (World)");
    EXPECT_EQ(Entry(0).nFiles, 1u);
    EXPECT_EQ(Name(1), "Bucky O'Hare (US)");
    ASSERT_EQ(Entry(1).nFiles, 2u);
    // A merge name in field 9 is no size, even when it begins with a digit.
    EXPECT_EQ(File(1, 0).size, 262144u);
    EXPECT_EQ(LogText().find("Check file size"), std::string::npos);
}

TEST_F(RomCenterDat, PlainNumberInField9IsTheSize)
{
    ASSERT_EQ(
        Read(std::string(s_header) + Line("g|G|||g.bin|1|100||200") + Line("g|G|||h.bin|2|x||300")),
        1);
    // When fields 7 and 9 both hold numbers, field 9 wins: 100 and 200 give 200.
    EXPECT_EQ(File(0, 0).size, 200u);
    EXPECT_EQ(File(0, 1).size, 300u);
    const std::string log = LogText();
    // The two sizes for g.bin differ, which is logged. The message shows the stored name, and
    // g.bin in entry G is stored as ".bin".
    EXPECT_NE(log.find("Check file size for G : .bin\r\n"), std::string::npos) << log;
    // Field 7 did not give a size for h.bin: nothing to check.
    EXPECT_EQ(log.find("h.bin"), std::string::npos) << log;
}

TEST_F(RomCenterDat, FileNamesAreStoredAgainstTheEntryName)
{
    ASSERT_EQ(Read(std::string(s_header) + Line("x|Game|||Game.bin|1|1|") +
                   Line("y|Other|||Game.bin|2|2|") + Line("z|Third||||3|3|")),
              3);
    // The base name equals the entry name, so only the extension is kept. Under "Other" the same
    // file name stays whole, and an empty name is stored as a null pointer.
    EXPECT_STREQ(File(0, 0).pszName, ".bin");
    EXPECT_STREQ(File(1, 0).pszName, "Game.bin");
    EXPECT_EQ(File(2, 0).pszName, nullptr);
}

TEST_F(RomCenterDat, EmptyBodyGivesOneNamelessEntry)
{
    ASSERT_EQ(Read(std::string(s_header)), 1);
    EXPECT_EQ(Name(0), "");
    // Even the empty name has a nonzero index.
    EXPECT_NE(Entry(0).iName, 0u);
    EXPECT_EQ(Entry(0).nFiles, 0u);
}

TEST_F(RomCenterDat, BodyEndsAtResourcesAndOtherLinesAreReported)
{
    // The section name is case-sensitive: "[resources]" is reported as a corrupt line and reading
    // goes on, while "[RESOURCES]" ends the body before D. The bad lines do not split the game
    // either, so a.bin, b.bin and c.bin stay in one entry.
    ASSERT_EQ(Read(std::string(s_header) + Line("a|A|||a.bin|1|1|") + "not a file line\n" +
                   Line("a|A|||b.bin|2|2|") + "[resources]\n" + Line("a|A|||c.bin|3|3|") +
                   "[RESOURCES]\n" + Line("d|D|||d.bin|4|4|")),
              1);
    EXPECT_EQ(Entry(0).nFiles, 3u);
    ASSERT_EQ(m_outlets.messages.size(), 2u);
    EXPECT_EQ(m_outlets.messages[0], "Err: Entry is corrupt: not a file line");
    EXPECT_EQ(m_outlets.messages[1], "Err: Entry is corrupt: [resources]");
}

TEST_F(RomCenterDat, ShortLinesReadMissingFieldsAsEmpty)
{
    // The literals are split because a and A are hexadecimal digits and would otherwise be taken
    // into the \xAC escape.
    ASSERT_EQ(Read(std::string(s_header) +
                   "\xAC"
                   "a\xAC"
                   "A\n" +
                   "\xAC\n"),
              2);
    EXPECT_EQ(Name(0), "A");
    ASSERT_EQ(Entry(0).nFiles, 1u);
    EXPECT_EQ(File(0, 0).pszName, nullptr);
    EXPECT_EQ(File(0, 0).size, 0u);
    EXPECT_EQ(Name(1), "");
    // A lone separator still counts as a file line and makes a nameless entry with one file.
    EXPECT_EQ(Entry(1).nFiles, 1u);
}

TEST_F(RomCenterDat, HeaderKeys)
{
    struct Case
    {
        const char* line;
        const char* version;
        NormalisationType type;
    };
    // Keys match by exact case and from the very start of the line, so "version=" and " plugin="
    // are ignored. The 20-character version is cut to 19 characters.
    const Case cases[] = {
        {"Version=1.0", "1.0", NormalisationType::None},
        {"version=1.0", "", NormalisationType::None},
        {"Version=12345678901234567890", "1234567890123456789", NormalisationType::None},
        {"plugin=LYNX.DLL", "", NormalisationType::Lynx},
        {"plugin=genesis.dll", "", NormalisationType::Genesis},
        {"plugin=foo.dll", "", NormalisationType::None},
        {"plugin=Arcade", "", NormalisationType::None},
        {" plugin=lynx.dll", "", NormalisationType::None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        ForgetDatabase();
        ASSERT_EQ(Read(std::string("[DAT]\n") + c.line + "\n[GAMES]\n" + Line("a|A|||a|1|1|")), 1);
        EXPECT_STREQ(LoadedHeader().szVersion, c.version);
        EXPECT_EQ(LoadedHeader().nNormType, static_cast<int32_t>(c.type));
    }
    // ForgetDatabase leaves the log alone, so messages from earlier rows can still be found after
    // the loop.
    const std::string log = LogText();
    EXPECT_NE(log.find("Using Lynx plugin..."), std::string::npos) << log;
    EXPECT_NE(log.find("Unknown plugin requested \"foo.dll\", ..."), std::string::npos) << log;
}

TEST_F(RomCenterDat, Utf8DatReadsLikeItsCp1252Copy)
{
    struct Pair
    {
        const char* utf8;
        const char* cp1252;
    };
    for (const Pair& pair :
         {Pair{"dat/test-romcenter.dat", "dat/test-romcenter.cp1252.dat"},
          Pair{"dat/test-romcenter-files.dat", "dat/test-romcenter-files.cp1252.dat"}})
    {
        SCOPED_TRACE(pair.utf8);
        ForgetDatabase();
        const int count = Read(ReadDataText(pair.cp1252));
        // Without this, two reads that both found nothing would count as equal.
        ASSERT_GT(count, 0);
        std::vector<std::string> names;
        // The copied records still point at names belonging to the loaded database. The names are
        // therefore copied into strings before ForgetDatabase, and afterwards only crc and size
        // are used from these records.
        std::vector<DbFile> files(FileArray().begin(), FileArray().end());
        std::vector<std::string> fileNames;
        for (size_t i = 0; i < EntryArray().Size(); ++i)
            names.push_back(Name(i));
        for (const DbFile& f : files)
            fileNames.emplace_back(f.pszName != nullptr ? f.pszName : "");
        const std::string system = LoadedHeader().szSystem;

        ForgetDatabase();
        ASSERT_EQ(Read(ReadDataText(pair.utf8)), count);
        EXPECT_TRUE(m_outlets.messages.empty());
        EXPECT_EQ(LoadedHeader().szSystem, system);
        // Equal sizes must be certain before the loop indexes both lists.
        ASSERT_EQ(EntryArray().Size(), names.size());
        for (size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(Name(i), names[i]);
        ASSERT_EQ(FileArray().Size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ(FileArray()[i].crc, files[i].crc);
            EXPECT_EQ(FileArray()[i].size, files[i].size);
            EXPECT_EQ(std::string(FileArray()[i].pszName ? FileArray()[i].pszName : ""),
                      fileNames[i]);
        }
    }
}

TEST_F(RomCenterDat, SampleDatWithCloneAndMergeName)
{
    ASSERT_EQ(Read(ReadDataText("dat/test-romcenter.dat")), 1);
    EXPECT_STREQ(LoadedHeader().szSystem, "Internal DAT Name");
    // Lower-case "author=" and "version=" are no RomCenter keys.
    EXPECT_STREQ(LoadedHeader().szAuthor, "");
    EXPECT_STREQ(LoadedHeader().szVersion, "");
    EXPECT_EQ(LoadedHeader().nNormType, 0);
    EXPECT_EQ(Name(0), "Game! (Version 1)");
    ASSERT_EQ(Entry(0).nFiles, 1u);
    EXPECT_STREQ(File(0, 0).pszName, "rom.bin");
    EXPECT_EQ(File(0, 0).crc, 0xDEADBEEFu);
    EXPECT_EQ(File(0, 0).size, 1024u);
}
