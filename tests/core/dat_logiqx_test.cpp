/*
 * Feeds XML dat texts to the Logiqx reader and checks the database it builds: header values,
 * entries, files, messages and log lines. Most tests wrap a header and a body in a complete
 * document, read it, then look at the loaded header and at entries and files by index. The count
 * that a read returns is checked first, so that later index lookups have something to find. Tables
 * that run several texts forget the database before each one, because loaded data lives in shared
 * state that outlasts a single read.
 */
#include "core/dat_logiqx.h"

#include <gtest/gtest.h>

#include <string>

#include "core/db_tables.h"
#include "tests/support/dat_helpers.h"

namespace
{

std::string Dat(const std::string& header, const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n"
           "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
           "\"http://www.logiqx.com/Dats/datafile.dtd\">\n"
           "<datafile>\n<header>\n" +
           header + "</header>\n" + body + "</datafile>\n";
}

} // namespace

// Adds nothing to DatTest; it only gives these tests a suite of their own.
class LogiqxDat : public DatTest
{
};

// The recognition looks past a UTF-8 byte order mark and leading blank space, and does not need
// the XML declaration. An opening "<" is not enough, as the "<html>" case shows.
TEST_F(LogiqxDat, RecognisesXmlDatsOnly)
{
    struct Case
    {
        const char* text;
        bool xml;
    };
    const Case cases[] = {
        {"<?xml version=\"1.0\"?><datafile/>", true},
        {"\xEF\xBB\xBF\r\n  <?xml version=\"1.0\"?>", true},
        {"<!DOCTYPE datafile>", true},
        {"<datafile>", true},
        {"clrmamepro (\n", false},
        {"[GAMES]\n", false},
        {"<html>", false},
        {"", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsLogiqxDat(c.text), c.xml);
    }
}

TEST_F(LogiqxDat, SampleDatWithMachinesAndGamesInAFolder)
{
    ASSERT_EQ(Read(ReadDataText("dat/test-logiqx.xml")), 2);
    const DbHeader& header = LoadedHeader();
    EXPECT_STREQ(header.szSystem, "Internal DAT Name");
    EXPECT_STREQ(header.szVersion, "1.0");
    EXPECT_STREQ(header.szAuthor, "Unknown");
    EXPECT_EQ(header.nNormType, 0);
    EXPECT_EQ(header.nDatKind, kDatKindLogiqx);
    EXPECT_EQ(header.bHasMd5, 1);
    EXPECT_TRUE(m_outlets.messages.empty());

    EXPECT_EQ(Name(0), "Game! (Version 1)");
    ASSERT_EQ(Entry(0).nFiles, 1u);
    EXPECT_STREQ(File(0, 0).pszName, "rom.bin");
    EXPECT_EQ(File(0, 0).size, 1024u);
    EXPECT_EQ(File(0, 0).crc, 0xDEADBEEFu);
    EXPECT_EQ(Md5Hex(File(0, 0)), "c41d8cd98f00b204e9800998ecf8427e");
    // The entry carries the CRC of its first file as well, so the two values must agree.
    EXPECT_EQ(Entry(0).crcFirst, 0xDEADBEEFu);
    EXPECT_EQ(Name(1), "game2");
    // A game without roms still counts as an entry; it just owns no files.
    EXPECT_EQ(Entry(1).nFiles, 0u);
}

// The system name is "Atari - Lynx" in every case, yet several expect None: here the type comes
// from the detector or plugin named in the header, not from the system name. A clrmamepro element
// without a header attribute chooses nothing.
TEST_F(LogiqxDat, HeaderDetectorChoosesTheNormalisation)
{
    struct Case
    {
        const char* element;
        NormalisationType type;
    };
    const Case cases[] = {
        {"<clrmamepro header=\"No-Intro_LNX.xml\"/>", NormalisationType::Lynx},
        {"<clrmamepro header=\"No-Intro_A7800.xml\"/>", NormalisationType::Atari7800},
        {"<clrmamepro header=\"No-Intro_NES.xml\"/>", NormalisationType::Nes},
        {"<clrmamepro header=\"No-Intro_SNES.xml\"/>", NormalisationType::Snes},
        {"<clrmamepro header=\"No-Intro_FDS.xml\"/>", NormalisationType::None},
        {"<clrmamepro forcemerging=\"split\"/>", NormalisationType::None},
        {"<romcenter plugin=\"lynx.dll\"/>", NormalisationType::Lynx},
        {"<romcenter plugin=\"arcade\"/>", NormalisationType::None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.element);
        ForgetDatabase();
        ASSERT_EQ(Read(Dat(std::string("<name>Atari - Lynx</name>") + c.element,
                           "<game name=\"g\"><rom name=\"g.lnx\" size=\"1\" crc=\"2\"/></game>")),
                  1);
        EXPECT_EQ(LoadedHeader().nNormType, static_cast<int32_t>(c.type));
        EXPECT_STREQ(LoadedHeader().szSystem, "Atari - Lynx");
    }
}

// No detector is given here, so the system name alone chooses the type. A dat without games reads
// as 0 entries and still fills the header.
TEST_F(LogiqxDat, DmsSystemNameChoosesTheDmsType)
{
    ASSERT_EQ(Read(Dat("<name>Commodore Amiga DMS</name>", "")), 0);
    EXPECT_EQ(LoadedHeader().nNormType, static_cast<int32_t>(NormalisationType::AmigaDms));
}

// Only roms directly inside a game or machine become files: the one outside, the nested one, the
// disk and the sample add none. That leaves two files for the first game and one for the second, 3
// in all.
TEST_F(LogiqxDat, MissingAttributesAndUnknownElements)
{
    ASSERT_EQ(Read(Dat("<name>x</name><unknown a=\"b\"><name>inner</name></unknown>",
                       "<rom name=\"outside.bin\" size=\"1\" crc=\"1\"/>\n"
                       "<game>\n"
                       "  <rom/>\n"
                       "  <rom name=\"n.bin\" size=\"-5\" crc=\"zz\" md5=\"-\" sha1=\"x\"/>\n"
                       "  <disk name=\"d\" md5=\"00112233445566778899aabbccddeeff\"/>\n"
                       "  <sample name=\"s\"/>\n"
                       "  <extra><rom name=\"nested.bin\" size=\"3\" crc=\"3\"/></extra>\n"
                       "</game>\n"
                       "<machine name=\"m\"><description>Machine M</description>"
                       "<rom name=\"Machine M.bin\" size=\"99999999999\" crc=\"123456789\" "
                       "md5=\"ABCDEF\"/></machine>\n")),
              2);
    EXPECT_STREQ(LoadedHeader().szSystem, "x");
    EXPECT_EQ(Name(0), "");
    ASSERT_EQ(Entry(0).nFiles, 2u);
    // A rom without attributes is kept, with a null name, size 0 and a CRC of all ones, which is
    // also what an unreadable CRC gives.
    EXPECT_EQ(File(0, 0).pszName, nullptr);
    EXPECT_EQ(File(0, 0).size, 0u);
    EXPECT_EQ(File(0, 0).crc, 0xFFFFFFFFu);
    EXPECT_STREQ(File(0, 1).pszName, "n.bin");
    EXPECT_EQ(File(0, 1).crc, 0xFFFFFFFFu);
    EXPECT_EQ(Md5Hex(File(0, 1)), "");
    // The description wins over the name attribute "m". The file name then loses the part equal to
    // the entry's name, so "Machine M.bin" is stored as ".bin".
    EXPECT_EQ(Name(1), "Machine M");
    ASSERT_EQ(Entry(1).nFiles, 1u);
    EXPECT_STREQ(File(1, 0).pszName, ".bin");
    EXPECT_EQ(File(1, 0).size, 99999999999u) << "sizes of 4 GiB and more are kept";
    // Nine hex digits do not fit 32 bits, so the CRC counts as missing instead of being cut.
    EXPECT_EQ(File(1, 0).crc, 0xFFFFFFFFu);
    // A short md5 is filled with zeros on the left to 32 digits; the header's md5 flag stays 0 all
    // the same.
    EXPECT_EQ(Md5Hex(File(1, 0)), "00000000000000000000000000abcdef");
    EXPECT_EQ(LoadedHeader().bHasMd5, 0);
    EXPECT_EQ(FileArray().Size(), 3u);
}

// The final name is known only after the rom has been read, so file names can be shortened no
// earlier than the end of the game. Shortening against "short" would have left "Long Title.bin"
// whole.
TEST_F(LogiqxDat, DescriptionAfterTheRomsStillNamesTheirFiles)
{
    ASSERT_EQ(
        Read(Dat("", "<game name=\"short\"><rom name=\"Long Title.bin\" size=\"1\" crc=\"1\"/>"
                     "<description>Long Title</description></game>")),
        1);
    EXPECT_EQ(Name(0), "Long Title");
    EXPECT_STREQ(File(0, 0).pszName, ".bin");
}

TEST_F(LogiqxDat, MalformedXmlKeepsTheGamesBeforeTheFault)
{
    ASSERT_EQ(Read(Dat("<name>x</name>", "<game name=\"one\"><rom name=\"a\" size=\"1\" crc=\"1\"/>"
                                         "</game>\n<game name=\"two\"><rom name=\"b\" size=\"2\" "
                                         "crc=\"2\"/>\n<oops></game>")),
              1);
    EXPECT_EQ(Name(0), "one");
    // The rom of the unfinished game "two" must go along with its entry, or the file array would
    // hold a file that no entry owns.
    EXPECT_EQ(FileArray().Size(), 1u);
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0], "Err: Entry is corrupt: line 8, column 8: mismatched tag");
}

// Each text has one fault and must give exactly one message. Games closed before the fault stay,
// even when it comes after the root element; a game whose own tag holds the unknown entity is not
// added.
TEST_F(LogiqxDat, TruncatedAndEmptyTexts)
{
    struct Case
    {
        std::string text;
        int entries;
    };
    const Case cases[] = {
        {Dat("", "<game name=\"one\"></game><game name=\"two\">"), 1},
        {"<?xml version=\"1.0\"?>", 0},
        {"<datafile><game name=\"a\"></game></datafile><garbage/>", 1},
        {"<datafile><game name=\"&bogus;\"></game></datafile>", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ForgetDatabase();
        // Messages pile up in the list, so without this the count of one would fail from the
        // second case on.
        m_outlets.messages.clear();
        EXPECT_EQ(Read(c.text), c.entries);
        EXPECT_EQ(m_outlets.messages.size(), 1u);
    }
}

// Names come out as UTF-8 whatever the encoding of the text: byte 80 in windows-1252 is the euro
// sign, stored as the three bytes E2 82 AC.
TEST_F(LogiqxDat, EntitiesAndEncodings)
{
    struct Case
    {
        std::string text;
        const char* name;
    };
    const std::string body = "<datafile><game name=\"g\"><description>";
    const std::string end = "</description></game></datafile>";
    const Case cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body + "Caf\xC3\xA9 &amp; Co" + end,
         "Caf\xC3\xA9 & Co"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body + "Caf\xE9" + end, "Caf\xC3\xA9"},
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?>" + body + "\x80 5" + end,
         "\xE2\x82\xAC 5"},
        // Not UTF-8 and naming no other encoding: code page 1252, as for every database.
        {"<?xml version=\"1.0\"?>" + body + "\x93quoted\x94" + end,
         "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>" + body + "\x93quoted\x94" + end,
         "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Name(0) is the first entry of the database, so the entry of the preceding case must be
        // gone before the next read.
        ForgetDatabase();
        ASSERT_EQ(Read(c.text), 1);
        EXPECT_EQ(Name(0), c.name);
    }
    EXPECT_TRUE(m_outlets.messages.empty());
}

// Of the 204800 bytes given, the first 65536 are kept and the game still loads; the cut is
// reported in the log.
TEST_F(LogiqxDat, HugeDescriptionIsCutAndSaidSo)
{
    const std::string huge(200 * 1024, 'd');
    ASSERT_EQ(Read(Dat("", "<game name=\"g\"><description>" + huge + "</description></game>")), 1);
    EXPECT_EQ(Name(0), huge.substr(0, 64 * 1024));
    EXPECT_NE(LogText().find("XML text longer than 65536 bytes cut at line"), std::string::npos);
}

TEST_F(LogiqxDat, HeaderAloneStopsBeforeTheGames)
{
    std::vector<char> buffer;
    const std::string text =
        Dat("<name>N</name><version>V</version><author>A</author>", "<game name=\"g\"/>");
    EXPECT_EQ(krv_ReadLogiqxHeader(text.data(), text.size()), kReadKindLogiqx);
    EXPECT_STREQ(LoadedHeader().szSystem, "N");
    EXPECT_STREQ(LoadedHeader().szVersion, "V");
    EXPECT_STREQ(LoadedHeader().szAuthor, "A");
    // The text does contain a game, so an empty entry array shows that reading the header alone
    // adds none.
    EXPECT_EQ(EntryArray().Size(), 0u);
}

TEST_F(LogiqxDat, NoDumpRomsAreLeftOut)
{
    ASSERT_EQ(Read(Dat("", "<machine name=\"board\">"
                           "<rom name=\"a.bin\" size=\"1\" crc=\"00000001\"/>"
                           "<rom name=\"b.bin\" size=\"1024\" status=\"nodump\"/>"
                           "<rom name=\"c.bin\" size=\"2\" crc=\"00000002\" status=\"baddump\"/>"
                           "</machine>")),
              1);
    ASSERT_EQ(Entry(0).nFiles, 2u);
    EXPECT_STREQ(File(0, 0).pszName, "a.bin");
    EXPECT_STREQ(File(0, 1).pszName, "c.bin");
}
