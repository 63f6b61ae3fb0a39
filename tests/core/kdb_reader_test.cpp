/*
 * Feeds database texts to the reader and checks what arrives in the header, the entry array, the
 * file array and the text pool. The usual path is a text put together from KdbHeader and
 * RecordLine and loaded by LoadKdbText; some tests call krv_ReadHeader and krv_ReadKdb themselves.
 * The header has to be read first, because the body reader goes on where it stopped. Both cut the
 * buffer in place, so reading a text again needs a fresh copy. Errors arrive as recorded messages,
 * which the tests compare in full.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/database.h"
#include "core/db_tables.h"
#include "core/kdb_reader.h"
#include "core/string_pool.h"
#include "platform/messages.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

namespace
{
// The reader fills global arrays, so the state is reset before and after each test, and entries
// from one test can't make the next one fail as a read into an array that isn't empty.
class KdbReader : public ::testing::Test
{
protected:
    void SetUp() override { ResetDatabaseState(); }
    void TearDown() override { ResetDatabaseState(); }

    // Text of field `index` of entry `n`.
    static std::string Text(TextIndex index) { return index == 0 ? "" : Pool().Text(index); }

    TempCurrentDir m_dir; // karvo.log lands here
    OutletRecorder m_outlets;
};

// Named fields 1..n of a record, with recognisable texts.
std::vector<std::string> NamedFields(int n)
{
    std::vector<std::string> f;
    for (int i = 1; i <= n; ++i)
        f.push_back("f" + std::to_string(i));
    // These five fields are parsed rather than stored as text, so they need values in their own
    // syntax. The indices count from 0, which makes f[2] the third field, and n must be at least
    // 10 for f[9] to exist.
    f[2] = "9";     // genre
    f[6] = "cr";    // primary flags
    f[8] = "1|2|B"; // part
    f[9] = "a2";    // secondary flags
    return f;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& more)
{
    to.insert(to.end(), more.begin(), more.end());
}
} // namespace

TEST_F(KdbReader, VersionValues)
{
    struct Case
    {
        const char* value;
        int version;
    };
    // 0 stands for a version that can't be read. "0.90" and "0.92" must match exactly, so a
    // trailing blank spoils them, while a two-digit value may be followed by other text, as
    // "98abc" shows.
    const Case cases[] = {
        {"0.90", 90}, {"0.92", 92}, {"94", 94}, {"96", 96}, {"99", 99}, {"98abc", 98},
        {"0.91", 0},  {"0.9", 0},   {"93", 0},  {"100", 0}, {"", 0},    {"0.90 ", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(KdbVersionOf(c.value), c.version);
    }
    // The count decides where the rest of a record begins: three further fields and then the file
    // groups follow the named ones, so a wrong count would shift all of them.
    EXPECT_EQ(KdbNamedFields(0), 18);
    EXPECT_EQ(KdbNamedFields(97), 18);
    EXPECT_EQ(KdbNamedFields(98), 21);
    EXPECT_EQ(KdbNamedFields(99), 32);
}

TEST_F(KdbReader, IncompatibleVersionsRaiseMessage25)
{
    for (const char* value : {"0.91", "100", "93"})
    {
        SCOPED_TRACE(value);
        // Messages pile up in the recorder, so they're dropped here to make the count below belong
        // to this value alone.
        m_outlets.messages.clear();
        // The record itself is well formed, which leaves the version as the reason for the
        // refusal. The result is -1, unlike the 0 of a body without valid records.
        const std::string text = KdbHeader(value) + RecordLine(NamedFields(18));
        EXPECT_EQ(LoadKdbText(text), -1);
        ASSERT_EQ(m_outlets.messages.size(), 1u);
        EXPECT_EQ(m_outlets.messages[0],
                  std::string("Err: KDB version ") + value + " incompatible!");
    }
}

TEST_F(KdbReader, HeaderKeys)
{
    const std::string text = "Mnftr: Atari\r\n"
                             "Types: lnx lyx\r\n"
                             "Image: 3\r\n"
                             "Media: 2\r\n"
                             "Multi:1\r\n" // value starts one character later: 0
                             "Versn: 2024-01\r\n"
                             "Authr: Someone <a@b.c>\r\n"
                             "Mess : lynx\r\n"
                             "mnftr: ignored\r\n" // keys are case-sensitive
                             "Versn: 2024-02\r\n" // the last value wins
                             "KDBvs: 99\r\n"
                             "--==--\r\n"
                             "Mnftr: after the separator\r\n";
    // The reader writes into its input and expects a terminating NUL, so it gets a mutable copy
    // with one added; the size passed leaves the NUL out.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    ClearHeader();
    EXPECT_EQ(krv_ReadHeader(buf.data(), text.size()), 1);
    const DbHeader& h = LoadedHeader();
    EXPECT_STREQ(h.szMnftr, "Atari");
    EXPECT_STREQ(h.szTypes, "lnx lyx");
    EXPECT_EQ(h.nImage, 3);
    EXPECT_EQ(h.nMedia, 2);
    EXPECT_EQ(h.nMulti, 0);
    EXPECT_STREQ(h.szVersion, "2024-02");
    EXPECT_STREQ(h.szAuthor, "Someone <a@b.c>");
    EXPECT_STREQ(h.szMess, "lynx");
    EXPECT_EQ(h.nKdbVersion, 99);
    // The body reader continues after the separator.
    EXPECT_EQ(krv_ReadKdb(), 0);
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0], "Err: Entry is corrupt: Mnftr: after the separator");
}

TEST_F(KdbReader, HeaderTextsAreCutToTheirCapacity)
{
    const std::string longText(200, 'x');
    // 30 two-byte characters: the version keeps 19 whole characters.
    std::string accents;
    for (int i = 0; i < 30; ++i)
        accents += "\xC3\xA9";
    const std::string text = "Mnftr: " + longText + "\nVersn: " + accents + "\nAuthr: " + longText +
                             "\nMess : " + longText + "\nTypes: " + longText + "\n";
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    ClearHeader();
    EXPECT_EQ(krv_ReadHeader(buf.data(), text.size()), 1);
    const DbHeader& h = LoadedHeader();
    // All texts are longer than their fields: 200 characters go in, and 99, 99, 74 and 11 are
    // kept.
    EXPECT_EQ(std::string(h.szMnftr), longText.substr(0, 99));
    EXPECT_EQ(std::string(h.szTypes), longText.substr(0, 99));
    EXPECT_EQ(std::string(h.szAuthor), longText.substr(0, 74));
    EXPECT_EQ(std::string(h.szMess), longText.substr(0, 11));
    // The limit counts characters, not bytes: 19 characters of two bytes each make 38 bytes, so
    // none is cut in half.
    EXPECT_EQ(std::string(h.szVersion), accents.substr(0, 38));
}

TEST_F(KdbReader, HeaderKindsAndDms)
{
    struct Case
    {
        std::string text;
        const char* system;
        int kind;
        int norm;
    };
    // The kinds are 1 for a database with "key: value" lines, 2 for one with a [games] section, 3
    // for one with "game (" blocks in either case, and 4 for a text that matches none.
    // Normalisation type 1 needs " DMS" with its blank at the end of the system name. The literal
    // with the byte AC is split because the "a" after it would otherwise be read as another hex
    // digit.
    const Case cases[] = {
        {"", "X", 4, 0},
        {"\r\n\r\n", "X", 4, 0},
        {"Mnftr: A\n--==--\n", "Amiga DMS", 1, 1},
        {"Mnftr: A\n--==--\n", "AmigaDMS", 1, 0},
        {"Mnftr: A\n", "X", 1, 0}, // end of text without separator
        {"x\n[games]\n\xAC"
         "a\n",
         "X", 2, 0},
        {"x\nGAME (\n", "X", 3, 0},
        {"clrmamepro (\n\tname x\n)\ngame (\n", "X", 3, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        ClearHeader();
        // The normalisation type is derived from the system name while the header is read, so the
        // name has to be set after the clearing and before the call.
        SetHeaderText(LoadedHeader().szSystem, kSystemChars, c.system);
        std::vector<char> buf(c.text.begin(), c.text.end());
        buf.push_back('\0');
        EXPECT_EQ(krv_ReadHeader(buf.data(), c.text.size()), c.kind);
        EXPECT_EQ(LoadedHeader().nNormType, c.norm);
    }
}

TEST_F(KdbReader, Version90RecordHasNoFileNames)
{
    std::vector<std::string> f = NamedFields(18);
    // In this version the last of the three fields after the named ones becomes the virus note.
    Append(f, {"1F", "2E", "virus note"});
    // Each file takes three fields here: CRC in hex, size in decimal and attribute in hex. The
    // digits of "12345678" therefore stand for 0x12345678, while "1024" is simply 1024.
    Append(f, {"deadbeef", "1024", "3", "12345678", "2048", "0"});
    ASSERT_EQ(LoadKdbText(KdbHeader("0.90") + RecordLine(f) + "\r\n"), 1);
    const DbEntry& e = krv_GetEntry(0);
    EXPECT_EQ(Text(e.iName), "f1");
    EXPECT_EQ(Text(e.iPublisher), "f2");
    EXPECT_EQ(e.iGenre, 9);
    EXPECT_EQ(Text(e.iLanguage), "f4");
    EXPECT_EQ(Text(e.iCountry), "f5");
    EXPECT_EQ(Text(e.iDate), "f6");
    EXPECT_EQ(GetFlag(e.dwFlags, Flag::Cracked), 1u);
    EXPECT_EQ(Text(e.iLabel), "f8");
    // "1|2|B" is stored as number 1 in the low byte and total 2 in the high byte.
    EXPECT_EQ(e.wPart, 0x0201);
    EXPECT_EQ(e.cSide, 'B');
    EXPECT_EQ(GetFlag(e.dwFlags2, Flag::Alternate), 2u);
    EXPECT_EQ(Text(e.iComments), "f11");
    EXPECT_EQ(Text(e.iVersion), "f12");
    EXPECT_EQ(Text(e.iSystem), "f13");
    EXPECT_EQ(Text(e.iFixNote), "f14");
    EXPECT_EQ(Text(e.iModNote), "f15");
    EXPECT_EQ(Text(e.iCrackNote), "f16");
    EXPECT_EQ(Text(e.iHackNote), "f17");
    EXPECT_EQ(Text(e.iTrainNote), "f18");
    EXPECT_EQ(Text(e.iVirusNote), "virus note");
    EXPECT_EQ(Text(e.iAltNote), "");
    EXPECT_EQ(Text(e.iBadNote), "");
    ASSERT_EQ(e.nFiles, 2u);
    // The entry repeats the CRC of its first file, so the two must agree.
    EXPECT_EQ(e.crcFirst, 0xDEADBEEFu);
    EXPECT_EQ(e.pFiles[0].crc, 0xDEADBEEFu);
    EXPECT_EQ(e.pFiles[0].size, 1024u);
    EXPECT_EQ(e.pFiles[0].bAttr, 3);
    EXPECT_EQ(e.pFiles[0].pszName, nullptr);
    EXPECT_EQ(e.pFiles[1].crc, 0x12345678u);
    EXPECT_EQ(e.pFiles[1].size, 2048u);
    EXPECT_EQ(LoadedHeader().bHasMd5, 0);
    EXPECT_EQ(LoadedHeader().nDatKind, 1);
    EXPECT_TRUE(m_outlets.messages.empty());
}

TEST_F(KdbReader, Version98NotesAndTwoFiles)
{
    std::vector<std::string> f = NamedFields(21);
    // From version 98 the virus note is a named field, number 19, so the text in the old place is
    // dropped.
    Append(f, {"0", "0", "not kept"});
    // A group now has five fields, the name and the MD5 digest being the last two. The CRC may
    // carry a 0x prefix, and a digest may mix upper and lower case.
    Append(f, {"0x0000abcd", "7", "ff", "  disk1.adf", "0123456789abcdef0123456789ABCDEF"});
    Append(f, {"1", "8", "0", "", "-"});
    ASSERT_EQ(LoadKdbText(KdbHeader("98") + RecordLine(f)), 1);
    const DbEntry& e = krv_GetEntry(0);
    EXPECT_EQ(Text(e.iVirusNote), "f19");
    EXPECT_EQ(Text(e.iAltNote), "f20");
    EXPECT_EQ(Text(e.iBadNote), "f21");
    ASSERT_EQ(e.nFiles, 2u);
    EXPECT_EQ(e.pFiles[0].crc, 0xABCDu);
    EXPECT_EQ(e.pFiles[0].bAttr, 0xFF);
    EXPECT_STREQ(e.pFiles[0].pszName, "disk1.adf") << "leading blanks removed";
    EXPECT_EQ(e.pFiles[0].md5[0], 0x01);
    EXPECT_EQ(e.pFiles[0].md5[15], 0xEF);
    EXPECT_EQ(e.pFiles[1].pszName, nullptr) << "an empty name gives no name";
    // The flag speaks for the whole database: one file without a digest is enough to clear it.
    EXPECT_EQ(LoadedHeader().bHasMd5, 0) << "the second file has no MD5";
}

TEST_F(KdbReader, Version99AllNotes)
{
    std::vector<std::string> f = NamedFields(32);
    // "c" comes from the primary and "cp" from the secondary flags, yet both are found in
    // dwExtFlags below.
    f[6] = "c";
    f[9] = "cp";
    Append(f, {"0", "0", "x"});
    Append(f, {"1", "1", "0", "a", "ffffffffffffffffffffffffffffffff"});
    ASSERT_EQ(LoadKdbText(KdbHeader("99") + RecordLine(f)), 1);
    const DbEntry& e = krv_GetEntry(0);
    EXPECT_EQ(Text(e.iCpNote), "f26");
    EXPECT_EQ(Text(e.iCNote), "f27");
    EXPECT_EQ(Text(e.iIntroNote), "f28");
    EXPECT_EQ(Text(e.iSndNote), "f29");
    EXPECT_EQ(Text(e.iSlowNote), "f30");
    EXPECT_EQ(Text(e.iSoNote), "f31");
    EXPECT_EQ(Text(e.iVidNote), "f32");
    EXPECT_EQ(Text(e.iVirusNote), "f19");
    EXPECT_EQ(GetExtFlag(e.dwExtFlags, ExtFlag::C), 1u);
    EXPECT_EQ(GetExtFlag(e.dwExtFlags, ExtFlag::CopyProtected), 1u);
    EXPECT_EQ(LoadedHeader().bHasMd5, 1);
}

TEST_F(KdbReader, FileGroupsByVersion)
{
    // The same groups read with the fields each version has.
    struct Case
    {
        const char* version;
        std::vector<std::string> groups;
        unsigned files;
        const char* firstName;
        bool md5;
    };
    // A group has three fields in 0.92, four with the name in 94 and 95, and five with the digest
    // in 96 and 97. An empty last field adds no file, but the lone "b" counts as a second file,
    // and its missing digest clears the MD5 flag. A record without files leaves the flag set,
    // since nothing speaks against it.
    const Case cases[] = {
        {"0.92", {"a", "1", "0", "b", "2", "0"}, 2, nullptr, false},
        {"94", {"a", "1", "0", "n1", "b", "2", "0", "n2"}, 2, "n1", false},
        {"95", {"a", "1", "0", "n1"}, 1, "n1", false},
        {"96", {"a", "1", "0", "n1", "11", "b", "2", "0", "n2", "22"}, 2, "n1", true},
        {"97", {"a", "1", "0", "n1", "11"}, 1, "n1", true},
        {"97", {"a", "1", "0", "n1", "11", ""}, 1, "n1", true},   // separator ending the line
        {"97", {"a", "1", "0", "n1", "11", "b"}, 2, "n1", false}, // a group cut short
        {"97", {}, 0, nullptr, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.version) + " groups " + std::to_string(c.groups.size()));
        std::vector<std::string> f = NamedFields(18);
        Append(f, {"0", "0", ""});
        Append(f, c.groups);
        ASSERT_EQ(LoadKdbText(KdbHeader(c.version) + RecordLine(f)), 1);
        const DbEntry& e = krv_GetEntry(0);
        ASSERT_EQ(e.nFiles, c.files);
        if (c.files > 0)
        {
            EXPECT_EQ(e.pFiles[0].crc, 0xAu);
            EXPECT_EQ(e.pFiles[0].size, 1u);
            if (c.firstName == nullptr)
                EXPECT_EQ(e.pFiles[0].pszName, nullptr);
            else
                EXPECT_STREQ(e.pFiles[0].pszName, c.firstName);
        }
        if (c.files == 2)
        {
            EXPECT_EQ(e.pFiles[1].crc, 0xBu);
        }
        EXPECT_EQ(LoadedHeader().bHasMd5, c.md5 ? 1 : 0);
    }
}

TEST_F(KdbReader, ShortRecordsReadAsEmptyFields)
{
    // Only a name: every other field is empty and there are no files.
    ASSERT_EQ(LoadKdbText(KdbHeader("99") + RecordLine({"Lonely"}) + "\n" + kSep1252 + "\n"), 2);
    const DbEntry& e = krv_GetEntry(0);
    EXPECT_EQ(Text(e.iName), "Lonely");
    EXPECT_EQ(Text(e.iComments), "");
    EXPECT_EQ(e.nFiles, 0u);
    EXPECT_EQ(e.iGenre, 0);
    const DbEntry& empty = krv_GetEntry(1);
    EXPECT_EQ(Text(empty.iName), "");
    EXPECT_TRUE(IsTerminator(krv_GetEntry(2)));
}

TEST_F(KdbReader, CorruptLinesAreReportedAndSkipped)
{
    std::vector<std::string> f = NamedFields(18);
    Append(f, {"0", "0", "", "1", "1", "0"});
    const std::string text =
        KdbHeader("0.92") + RecordLine(f) + "\nnot a record\n" + RecordLine(f) + "\n";
    ASSERT_EQ(LoadKdbText(text), 2);
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0], "Err: Entry is corrupt: not a record");
    // File blocks lie back to back in one shared array. The first record has one file, so the
    // second block starts one further on: the skipped line took no place.
    EXPECT_EQ(krv_GetEntry(1).pFiles, krv_GetEntry(0).pFiles + 1);
}

TEST_F(KdbReader, NonEmptyArrayOutsideAllDatsIsCorrupt)
{
    std::vector<std::string> f = NamedFields(18);
    Append(f, {"0", "0", "", "1", "1", "0"});
    const std::string text = KdbHeader("0.92") + RecordLine(f) + "\n";
    ASSERT_EQ(LoadKdbText(text), 1);
    // A second read without freeing.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    // Without the terminator the array holds just the first entry, so the next record would be
    // number 2, the number named in the message.
    EntryArray().PopBack(); // the terminator
    ASSERT_EQ(krv_ReadHeader(buf.data(), text.size()), 1);
    EXPECT_EQ(krv_ReadKdb(), 0);
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0], "Err: Data corrupted at record 2");

    // In "All Dats" mode the same read appends.
    m_outlets.messages.clear();
    Settings().dwGlobalOpts |= OPT_ALL_DATS;
    buf.assign(text.begin(), text.end()); // the readers cut the buffer in place
    buf.push_back('\0');
    ASSERT_EQ(krv_ReadHeader(buf.data(), text.size()), 1);
    // The result counts what this read added, not the entry that was there before.
    EXPECT_EQ(krv_ReadKdb(), 1);
    EXPECT_TRUE(m_outlets.messages.empty());
}

TEST_F(KdbReader, Cp1252TextsBecomeUtf8)
{
    // Code page 1252: é is E9, the euro sign 80; the separator is the byte AC.
    std::vector<std::string> f = NamedFields(18);
    f[0] = "Caf\xE9";
    f[1] = "\x80uro Soft";
    f[8] = "1|2|\xC9"; // side É
    Append(f, {"0", "0", "", "1", "1", "0", "Caf\xE9.adf"});
    // The header goes through the same conversion as the records, so its text is checked as well.
    ASSERT_EQ(LoadKdbText(KdbHeader("94", {"Mnftr: Soci\xE9t\xE9"}) + RecordLine(f)), 1);
    const DbEntry& e = krv_GetEntry(0);
    EXPECT_EQ(Text(e.iName), "Caf\xC3\xA9");
    EXPECT_EQ(Text(e.iPublisher), "\xE2\x82\xACuro Soft");
    EXPECT_STREQ(e.pFiles[0].pszName, "Caf\xC3\xA9.adf");
    EXPECT_STREQ(LoadedHeader().szMnftr, "Soci\xC3\xA9t\xC3\xA9");
    // The side is a single char and keeps the code page byte, although texts are held as UTF-8.
    EXPECT_EQ(static_cast<unsigned char>(e.cSide), 0xC9u);
    // When the part field is put into words, the side byte is turned into UTF-8, here the two
    // bytes C3 89.
    EXPECT_STREQ(krv_GetField(e, 8), "1 of 2 s \xC3\x89");
}

TEST_F(KdbReader, Utf8DatabaseUsesTheTwoByteSeparator)
{
    std::vector<std::string> f = NamedFields(18);
    // Splitting at a lone byte AC would cut this name inside the euro sign E2 82 AC and move all
    // later fields along by one, which the publisher check would reveal.
    f[0] = "Caf\xC3\xA9 \xE2\x82\xAC"; // a text holding a byte AC inside the euro sign
    f[8] = "1|2|\xC3\x89";
    Append(f, {"0", "0", "", "1", "1", "0", "Caf\xC3\xA9.adf"});
    ASSERT_EQ(
        LoadKdbText(KdbHeader("94", {"Mnftr: Soci\xC3\xA9t\xC3\xA9"}) + RecordLine(f, kSepUtf8)),
        1);
    const DbEntry& e = krv_GetEntry(0);
    EXPECT_EQ(Text(e.iName), "Caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Text(e.iPublisher), "f2");
    EXPECT_STREQ(e.pFiles[0].pszName, "Caf\xC3\xA9.adf");
    EXPECT_STREQ(LoadedHeader().szMnftr, "Soci\xC3\xA9t\xC3\xA9");
    // The two bytes C3 89 are folded into the one byte C9, so the side is the same whichever
    // encoding the database has.
    EXPECT_EQ(static_cast<unsigned char>(e.cSide), 0xC9u);
}

TEST_F(KdbReader, ManyRecordsKeepTheirFileBlocks)
{
    std::string text = KdbHeader("96");
    for (int i = 0; i < 3000; ++i)
    {
        std::vector<std::string> f = NamedFields(18);
        f[0] = "Game " + std::to_string(i % 1000); // repeated names share pool entries
        Append(f, {"0", "0", ""});
        // Records have one to four files in turn, so the block offsets can't be worked out from a
        // fixed size.
        for (int k = 0; k <= i % 4; ++k)
        {
            char crc[16];
            // k stays below 4, so i * 8 + k is different for every file, and a pointer to the
            // wrong block shows up as a wrong CRC.
            std::snprintf(crc, sizeof crc, "%x", i * 8 + k);
            Append(f, {crc, std::to_string(k), "0", "f" + std::to_string(k), "ab"});
        }
        text += RecordLine(f) + "\r\n";
    }
    ASSERT_EQ(LoadKdbText(text), 3000);
    size_t files = 0;
    for (size_t i = 0; i < 3000; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        ASSERT_EQ(e.nIndex, static_cast<int32_t>(i));
        ASSERT_EQ(e.nFiles, i % 4 + 1);
        // The running total is the offset of this block, because the blocks follow one another in
        // record order. A pointer left from before the array grew would fail here.
        ASSERT_EQ(e.pFiles, FileArray().Data() + files);
        for (unsigned k = 0; k < e.nFiles; ++k)
            ASSERT_EQ(e.pFiles[k].crc, i * 8 + k);
        files += e.nFiles;
    }
    EXPECT_EQ(FileArray().Size(), files);
    // Records 0 and 1000 are both called "Game 0", and the pool gives equal texts the same index.
    EXPECT_EQ(krv_GetEntry(0).iName, krv_GetEntry(1000).iName);
    EXPECT_EQ(LoadedHeader().bHasMd5, 1);
}

TEST_F(KdbReader, BadInputKeepsWhatWasRead)
{
    // A megabyte-long record name, a megabyte line without separator, a record with a huge
    // number of file groups, numbers far beyond their range, and binary bytes with NULs.
    const std::string longName(1 << 20, 'N');
    std::vector<std::string> big = NamedFields(18);
    big[0] = longName;
    big[2] = "99999999999999999999";
    big[8] = "99999|99999|Z";
    Append(big, {"0", "0", ""});
    for (int i = 0; i < 50000; ++i)
        Append(big, {"ffffffffffffffff", "-1", "1ff"});
    // The length is given because the literal holds NUL bytes, at which the string would otherwise
    // end. Both CR and LF end a line, so it splits into a record with a NUL inside, a line that is
    // one NUL, and a record that is a lone separator.
    const std::string garbage("\xAC\x00\xFF\xAC\x01\r\x00\n\xAC", 9);
    const std::string text = KdbHeader("0.90", {"Media: 99999999999999", "Image: -99999999999"}) +
                             RecordLine(big) + "\n" + std::string(1 << 20, 'x') + "\n" + garbage +
                             "\n" + RecordLine({"last"});
    const int count = LoadKdbText(text);
    EXPECT_EQ(count, 4); // the big record, two garbage lines that are records, and "last"
    // Header numbers stop at the limits of a 32-bit int instead of wrapping round.
    EXPECT_EQ(LoadedHeader().nMedia, 2147483647);
    EXPECT_EQ(LoadedHeader().nImage, -2147483647 - 1);
    const DbEntry& e = krv_GetEntry(0);
    EXPECT_EQ(Pool().Length(e.iName), longName.size());
    EXPECT_EQ(e.iGenre, 2147483647);
    // Unlike the genre, which stops at the limit, the part numbers are cut to their low byte:
    // 99999 is 0x1869F, so both bytes become 0x9F.
    EXPECT_EQ(e.wPart, (99999 & 0xFF) | ((99999 & 0xFF) << 8));
    ASSERT_EQ(e.nFiles, 50000u);
    EXPECT_EQ(e.pFiles[0].crc, 0xFFFFFFFFu);
    EXPECT_EQ(e.pFiles[0].size, 0xFFFFFFFFu);
    EXPECT_EQ(e.pFiles[0].bAttr, 0xFF);
    EXPECT_EQ(Text(krv_GetEntry(3).iName), "last");
    EXPECT_TRUE(IsTerminator(krv_GetEntry(4)));
    // One message for the line without separator, one for the line that is a NUL byte.
    ASSERT_EQ(m_outlets.messages.size(), 2u);
    // The message carries the megabyte line in full, without cutting it.
    EXPECT_EQ(m_outlets.messages[0].size(),
              std::string("Err: Entry is corrupt: ").size() + (1 << 20));
    // The NUL ends the quoted text at once, so nothing follows the prefix.
    EXPECT_EQ(m_outlets.messages[1], "Err: Entry is corrupt: ");
}
