/*
 * Feeds small ClrMamePro dat texts to the reader and checks the header, entries and file records
 * it leaves behind. Most tests pass a text to Read, compare its result with the number of sets
 * expected, and then inspect the loaded database through the fixture's helpers; one calls the rom
 * line parser directly. The database outlives a single Read, so tests that load several texts in a
 * loop forget it before each one. Entries share one file array, which is why some tests check that
 * array's total size as well as the entries themselves.
 */
#include "core/dat_clrmame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/dat_logiqx.h"
#include "tests/support/dat_helpers.h"

namespace
{

// Sum of nFiles over the entries read: the file array must hold exactly that many records.
size_t FilesOfEntries()
{
    size_t files = 0;
    for (const DbEntry& entry : EntryArray())
        files += entry.nFiles;
    return files;
}

} // namespace

// Adds nothing to DatTest; it gives these tests a suite name of their own while the loading and
// lookup helpers come from the base.
class ClrMameDat : public DatTest
{
};

TEST_F(ClrMameDat, ReadsHeaderGamesAndRoms)
{
    // The result counts sets, not blocks or roms: the header block adds nothing and the two roms
    // of the second game do not raise it, so the text gives 2.
    ASSERT_EQ(
        Read("clrmamepro (\n"
             "\tname \"Atari - Lynx\"\n"
             "\tdescription \"Atari - Lynx\"\n"
             "\tversion 20140326-040142\n"
             "\tauthor \"Someone <a@b.c>\"\n"
             ")\n"
             "\n"
             "game (\n"
             "\tname \"A.P.B. (USA, Europe)\"\n"
             "\tdescription \"A.P.B. (USA, Europe)\"\n"
             "\trom ( name \"A.P.B. (USA, Europe).lnx\" size 262208 crc 68A0ACAB md5 "
             "c302613d0e837cab485ddcd8f4d8ea5e sha1 4abef1bc702319d4347d839ac8513193164a08a0 )\n"
             ")\n"
             "\n"
             "game (\n"
             "\tname \"Two Files\"\n"
             "\trom ( name \"Two Files (Disk 1).ipf\" size 10 crc 1 md5 "
             "00000000000000000000000000000001 )\n"
             "\trom ( name \"Two Files (Disk 2).ipf\" size 20 crc 2 md5 "
             "00000000000000000000000000000002 )\n"
             ")\n"),
        2);
    const DbHeader& header = LoadedHeader();
    EXPECT_STREQ(header.szSystem, "Atari - Lynx");
    EXPECT_STREQ(header.szVersion, "20140326-040142");
    EXPECT_STREQ(header.szAuthor, "Someone <a@b.c>");
    EXPECT_EQ(header.nDatKind, static_cast<int32_t>(DatKind::ClrMame));
    // The flag is 1 here because all three roms carry an MD5; a single rom without one would clear
    // it.
    EXPECT_EQ(header.bHasMd5, 1);

    ASSERT_EQ(EntryArray().Size(), 2u);
    EXPECT_EQ(Name(0), "A.P.B. (USA, Europe)");
    ASSERT_EQ(Entry(0).nFiles, 1u);
    // The rom is called like its entry plus ".lnx", so only the extension is stored.
    EXPECT_STREQ(File(0, 0).pszName, ".lnx");
    EXPECT_EQ(File(0, 0).size, 262208u);
    EXPECT_EQ(File(0, 0).crc, 0x68A0ACABu);
    EXPECT_EQ(Md5Hex(File(0, 0)), "c302613d0e837cab485ddcd8f4d8ea5e");
    EXPECT_EQ(Entry(0).crcFirst, 0x68A0ACABu);

    EXPECT_EQ(Name(1), "Two Files");
    ASSERT_EQ(Entry(1).nFiles, 2u);
    // After the entry's name this one goes on with " (Disk 1)" before the extension, so the name
    // is kept whole.
    EXPECT_STREQ(File(1, 0).pszName, "Two Files (Disk 1).ipf");
    EXPECT_EQ(File(1, 1).size, 20u);
    EXPECT_EQ(File(1, 1).crc, 2u);
    // crcFirst is the checksum of the entry's first file, 1 here, not that of the second.
    EXPECT_EQ(Entry(1).crcFirst, 1u);
    EXPECT_EQ(FileArray().Size(), 3u);
}

TEST_F(ClrMameDat, MergedRomWithCrcZeroAndNoMd5)
{
    ASSERT_EQ(Read("game (\n"
                   "\tname x\n"
                   "\trom ( name x.bin merge y.bin size 100 crc 0 )\n"
                   "\trom ( name z.bin size 5 crc 7 md5 0123456789abcdef0123456789abcdef )\n"
                   ")\n"),
              1);
    ASSERT_EQ(Entry(0).nFiles, 2u);
    // The name comes from "name x.bin"; "merge y.bin" does not replace it. With the entry called
    // x, what is left to store is ".bin".
    EXPECT_STREQ(File(0, 0).pszName, ".bin");
    EXPECT_EQ(File(0, 0).size, 100u);
    // A crc written as 0 is stored as 0xFFFFFFFF, and crcFirst carries the stored value rather
    // than the written one.
    EXPECT_EQ(File(0, 0).crc, 0xFFFFFFFFu);
    EXPECT_EQ(Md5Hex(File(0, 0)), "");
    EXPECT_EQ(Entry(0).crcFirst, 0xFFFFFFFFu);
    EXPECT_EQ(Md5Hex(File(0, 1)), "0123456789abcdef0123456789abcdef");
    // One rom without MD5 takes it from the whole database.
    EXPECT_EQ(LoadedHeader().bHasMd5, 0);
}

TEST_F(ClrMameDat, DescriptionNamesTheEntryElseTheName)
{
    struct Case
    {
        // Whole lines, each with its newline, put between the "game (" line and a fixed rom line.
        const char* lines;
        const char* name;
    };
    // The description wins wherever it stands, before or after the name. A value without quotes
    // ends at the first blank, so Game One gives "Game". A game with neither key still makes an
    // entry, with an empty name.
    const Case cases[] = {
        {"\tname game1\n", "game1"},
        {"\tname \"Game One (Europe)\"\n", "Game One (Europe)"},
        {"\tname game1\n\tdescription \"Game One\"\n", "Game One"},
        {"\tdescription \"Game One\"\n\tname game1\n", "Game One"},
        {"\tdescription Game One\n", "Game"},
        // An empty description names nothing.
        {"\tname game1\n\tdescription \"\"\n", "game1"},
        {"\tyear 1980\n", ""},
        // The keywords are lower case.
        {"\tNAME game1\n\tDescription \"Game One\"\n", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lines);
        // Without this the entry of the previous case would still be loaded, and Name(0) could
        // show that one.
        ForgetDatabase();
        ASSERT_EQ(
            Read(std::string("game (\n") + c.lines + "\trom ( name r.bin size 1 crc 2 )\n)\n"), 1);
        EXPECT_EQ(Name(0), c.name);
    }
}

TEST_F(ClrMameDat, FilesAreStoredAgainstTheNameInForceWhenTheyAreRead)
{
    // The second rom, game.bin with crc 2, comes after the description has turned the entry's name
    // into Game, and is still cut to ".bin": a difference in case alone does not keep the whole
    // name.
    ASSERT_EQ(Read("game (\n"
                   "\tname game\n"
                   "\trom ( name game.bin size 1 crc 1 )\n"
                   "\tdescription \"Game\"\n"
                   "\trom ( name game.bin size 2 crc 2 )\n"
                   "\trom ( name Game.bin size 3 crc 3 )\n"
                   ")\n"),
              1);
    EXPECT_EQ(Name(0), "Game");
    EXPECT_STREQ(File(0, 0).pszName, ".bin");
    EXPECT_STREQ(File(0, 1).pszName, ".bin");
    EXPECT_STREQ(File(0, 2).pszName, ".bin");
}

TEST_F(ClrMameDat, HeaderBlockLines)
{
    struct Case
    {
        const char* line;
        const char* system;
        const char* version;
    };
    const std::string longVersion = "12345678901234567890123";
    // Header keys are taken in any case (NAME, Version), unlike the keys inside a game block. A
    // version keeps its first 19 characters, so 23 digits lose their last four. A key without a
    // value, or with an empty quoted one, leaves the field empty.
    const Case cases[] = {
        {"\tname \"Atari - Lynx\"", "Atari - Lynx", ""},
        {"  name \"MAME 0.37b5\"", "MAME 0.37b5", ""},
        {" \tname \"Other Emulated Arcade Games\"", "Other Emulated Arcade Games", ""},
        {"\tNAME Upper", "Upper", ""},
        // The first character is the indentation: without one the key loses its first letter.
        {"name x", "", ""},
        {"\tname", "", ""},
        {"\tname \"\"", "", ""},
        {"\tversion 12345678901234567890123", "", "1234567890123456789"},
        {"\tVersion \"2026.08.01\"", "", "2026.08.01"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        ForgetDatabase();
        // The game after the header gives Read one entry to report, so the result is 1 even for
        // the header lines that set nothing.
        EXPECT_EQ(Read(std::string("clrmamepro (\n") + c.line + "\n)\ngame (\n\tname g\n)\n"), 1);
        EXPECT_STREQ(LoadedHeader().szSystem, c.system);
        EXPECT_STREQ(LoadedHeader().szVersion, c.version);
    }
}

TEST_F(ClrMameDat, AuthorIsCutToItsCapacity)
{
    const std::string author(100, 'a');
    ASSERT_EQ(Read("clrmamepro (\n\tauthor \"" + author + "\"\n)\ngame (\n)\n"), 1);
    // The 74 characters are counted without the opening quote: all of them are letters of the
    // author's name. The empty game block in the text is still counted as an entry.
    EXPECT_EQ(std::string(LoadedHeader().szAuthor), author.substr(0, 74));
}

TEST_F(ClrMameDat, GameWithoutItsOwnClosingLineIsDroppedWithItsFiles)
{
    // Only a closing bracket at the start of a line ends a game. The indented one leaves "lost"
    // open, so the next "game (" discards it, and the end of the text discards the last game in
    // the same way.
    ASSERT_EQ(Read("game (\n"
                   "\tname lost\n"
                   "\trom ( name lost.bin size 1 crc 11 )\n"
                   "\t)\n"
                   "game (\n"
                   "\tname kept\n"
                   "\trom ( name kept.bin size 2 crc 22 )\n"
                   ")\n"
                   "game (\n"
                   "\tname open at the end\n"
                   "\trom ( name end.bin size 3 crc 33 )\n"),
              1);
    EXPECT_EQ(Name(0), "kept");
    EXPECT_EQ(Entry(0).crcFirst, 0x22u);
    // Rom lines of a discarded game have been read by then, so their records must go as well. Of
    // the checksums 11, 22 and 33, read as hexadecimal, only 0x22 remains.
    ASSERT_EQ(FileArray().Size(), 1u);
    EXPECT_EQ(FileArray()[0].crc, 0x22u);
}

TEST_F(ClrMameDat, OnlySetBlocksMakeEntries)
{
    // Blocks opened by game, machine, resource and SET become entries, in upper or lower case. The
    // second closing bracket, the rom line outside a set, the emulator block and the comment line
    // are passed over without disturbing the sets after them.
    ASSERT_EQ(Read("game (\n"
                   "\tname one\n"
                   "\trom ( name a size 1 crc 1 )\n"
                   ")\n"
                   ")\n"
                   "\trom ( name stray size 9 crc 9 )\n"
                   "emulator (\n"
                   "\tname \"not a set\"\n"
                   ")\n"
                   "machine (\n"
                   "\tname two\n"
                   "\trom ( name b size 2 crc 2 )\n"
                   ")\n"
                   "resource (\n"
                   "\tname bios\n"
                   "\trom ( name c size 3 crc 3 )\n"
                   ")\n"
                   "SET (\n"
                   "\tname four\n"
                   ")\n"
                   "# comment\n"),
              4);
    EXPECT_EQ(Name(0), "one");
    EXPECT_EQ(Name(1), "two");
    EXPECT_EQ(Name(2), "bios");
    EXPECT_EQ(Name(3), "four");
    // A set without roms is still an entry; it just owns no file records.
    EXPECT_EQ(Entry(3).nFiles, 0u);
    // The three roms inside sets add up to the array size; keeping the stray rom with crc 9 would
    // make it 4 and break the match.
    EXPECT_EQ(FileArray().Size(), FilesOfEntries());
    EXPECT_EQ(FileArray().Size(), 3u);
}

TEST_F(ClrMameDat, HeaderEndsAtTheFirstSetOfAnyKind)
{
    for (const char* opener : {"machine (", "Resource (", "set ("})
    {
        SCOPED_TRACE(opener);
        ForgetDatabase();
        // The set's own name line follows the header's. If the header were still being read at
        // that point, "m" would replace "x" as the system, so both names are checked.
        ASSERT_EQ(Read(std::string("clrmamepro (\n\tname x\n)\n") + opener +
                       "\n\tname m\n\trom ( name m.bin size 1 crc 1 )\n)\n"),
                  1);
        EXPECT_EQ(Name(0), "m");
        EXPECT_STREQ(LoadedHeader().szSystem, "x");
    }
}

TEST_F(ClrMameDat, RomLinesAreReadAsPairsOfKeyAndValue)
{
    struct Case
    {
        // What follows the word rom on its line, from the opening bracket on.
        const char* rest;
        // Null where the line must yield no name at all.
        const char* name;
        uint64_t size;
        uint32_t crc;
        const char* md5;
    };
    // Unknown keys are skipped together with their value, so "merge y" or "flags baddump" cannot
    // shift the pairs after them. Pairs may come in any order, and brackets may touch the text. A
    // crc is hexadecimal with or without 0x; a missing one stays 0 here. Too large a size becomes
    // UINT64_MAX, a key cut off before its value gives 0, and an MD5 is returned as written, even
    // when only "ab".
    const Case cases[] = {
        {"( name x.bin size 100 crc 0x1234abcd )", "x.bin", 100, 0x1234abcd, nullptr},
        {"( name 803jaa01.6a size 524288 flags baddump crc 0xb5b5a6c1 sha1 45f5 )", "803jaa01.6a",
         524288, 0xb5b5a6c1, nullptr},
        {"( name 988jaa01.6a size 524288 flags nodump sha1 - )", "988jaa01.6a", 524288, 0, nullptr},
        {"( name \"A B.bin\" size 10 crc AA md5 00112233445566778899aabbccddeeff sha1 x )",
         "A B.bin", 10, 0xAA, "00112233445566778899aabbccddeeff"},
        {"( name x merge y size 5 crc 6 )", "x", 5, 6, nullptr},
        {"( crc 9 size 10 name z )", "z", 10, 9, nullptr},
        {"(name w size 7 crc 8)", "w", 7, 8, nullptr},
        {"( name \"\" size 1 crc 2 )", nullptr, 1, 2, nullptr},
        {"( name x size 1 crc 2 MD5 abc )", "x", 1, 2, nullptr},
        {"( name x size 1 crc 2 serial \"T-48073-00\" md5 ab )", "x", 1, 2, "ab"},
        {"( name x size 99999999999 crc FFFFFFFFF )", "x", 99999999999u, 0xFFFFFFFF, nullptr},
        {"( name x size 99999999999999999999 crc 1 )", "x", UINT64_MAX, 1, nullptr},
        {"( name x size", "x", 0, 0, nullptr},
        {"", nullptr, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rest);
        // The parser works on a copy, so the table's literals are left alone; the copy lives until
        // the end of the loop body, past the last look at rom.name and rom.md5.
        std::string text = c.rest;
        RomLine rom = ReadRomLine(text.data());
        // Null must come back as null and not as an empty text; the row with an empty quoted name
        // also expects null.
        if (c.name == nullptr)
        {
            EXPECT_EQ(rom.name, nullptr);
        }
        else
        {
            EXPECT_STREQ(rom.name, c.name);
        }
        EXPECT_EQ(rom.size, c.size);
        EXPECT_EQ(rom.crc, c.crc);
        if (c.md5 == nullptr)
        {
            EXPECT_EQ(rom.md5, nullptr);
        }
        else
        {
            EXPECT_STREQ(rom.md5, c.md5);
        }
    }
}

TEST_F(ClrMameDat, Cp1252TextIsReadAsUtf8)
{
    // In code page 1252 the byte E9 is one letter, which UTF-8 writes as C3 A9; likewise C0
    // becomes C3 80. The same rom name is cut to ".bin" under the entry it matches and kept whole,
    // already converted, under the other.
    ASSERT_EQ(
        Read("clrmamepro (\n\tname \"Caf\xE9 Dat\"\n)\n"
             "game (\n\tname \"Caf\xE9\"\n\trom ( name \"Caf\xE9.bin\" size 1 crc 2 )\n)\n"
             "game (\n\tname \"\xC0 part\"\n\trom ( name \"Caf\xE9.bin\" size 1 crc 3 )\n)\n"),
        2);
    EXPECT_STREQ(LoadedHeader().szSystem, "Caf\xC3\xA9 Dat");
    EXPECT_EQ(Name(0), "Caf\xC3\xA9");
    EXPECT_STREQ(File(0, 0).pszName, ".bin");
    EXPECT_EQ(Name(1), "\xC3\x80 part");
    EXPECT_STREQ(File(1, 0).pszName, "Caf\xC3\xA9.bin");
}

TEST_F(ClrMameDat, LongLinesAndLongNames)
{
    // Two MiB in the name line and again in the rom line: unlike the header fields, entry names
    // are not cut, and the rom's name is still compared over its full length.
    const std::string longName(2 * 1024 * 1024, 'n');
    ASSERT_EQ(Read("game (\n\tname \"" + longName + "\"\n\trom ( name \"" + longName +
                   ".bin\" size 1 crc 2 )\n)\n"),
              1);
    EXPECT_EQ(Name(0), longName);
    EXPECT_STREQ(File(0, 0).pszName, ".bin");
}

// libretro-database writes rom blocks over several lines; their keys belong to the rom, so a
// game without a description keeps its own name, never a rom's.
TEST_F(ClrMameDat, RomBlocksOverSeveralLinesBelongToTheRom)
{
    // The indented closing brackets end only the rom and video blocks, and the game runs on to the
    // bracket at the start of a line. The name inside the video block must not reach the entry.
    ASSERT_EQ(Read("game (\n"
                   "\tname \"Game One (USA)\"\n"
                   "\tserial \"GALE01\"\n"
                   "\trom (\n"
                   "\t\tname \"Game One (USA) (Disc 1).iso\"\n"
                   "\t\tsize 1459978240\n"
                   "\t\tcrc 0A1B2C3D\n"
                   "\t\tmd5 0123456789abcdef0123456789abcdef\n"
                   "\t)\n"
                   "\trom (\n"
                   "\t\tserial \"GALE01\"\n"
                   "\t)\n"
                   "\tvideo (\n"
                   "\t\tname ignored\n"
                   "\t)\n"
                   ")\n"
                   "game (\n"
                   "\tname second\n"
                   "\trom ( name second.bin size 4 crc 4 )\n"
                   ")\n"),
              2);
    EXPECT_EQ(Name(0), "Game One (USA)");
    // The second rom block holds nothing but a serial and still makes a file record, hence 2.
    ASSERT_EQ(Entry(0).nFiles, 2u);
    EXPECT_STREQ(File(0, 0).pszName, "Game One (USA) (Disc 1).iso");
    EXPECT_EQ(File(0, 0).size, 1459978240u);
    EXPECT_EQ(File(0, 0).crc, 0x0A1B2C3Du);
    EXPECT_EQ(Md5Hex(File(0, 0)), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(Name(1), "second");
    EXPECT_EQ(FilesOfEntries(), FileArray().Size());
}

TEST_F(ClrMameDat, ClosingLineWithBlanksAroundItClosesTheGame)
{
    // Blanks or a tab after the bracket do not stop it from closing the game. If the first bracket
    // were missed, "one" would be dropped at the next "game (" and the result would fall below 2.
    ASSERT_EQ(Read("game (\n"
                   "\tname one\n"
                   "\trom ( name one.bin size 1 crc 1 )\n"
                   ") \t\n"
                   "game (\n"
                   "\tname two\n"
                   "\trom ( name two.bin size 2 crc 2 )\n"
                   ")  \n"),
              2);
    EXPECT_EQ(Name(0), "one");
    EXPECT_EQ(Name(1), "two");
}

// A rom of which no dump exists is not part of what the set needs, so the set can be complete.
TEST_F(ClrMameDat, NoDumpRomsAreLeftOut)
{
    // The mark is honoured after flags and after status, in either case. c.bin is left out
    // although it has a size, a crc and an MD5, while d.bin stays because baddump means a dump
    // exists.
    ASSERT_EQ(Read("game (\n"
                   "\tname board\n"
                   "\trom ( name a.bin size 1 crc 1 md5 00000000000000000000000000000001 )\n"
                   "\trom ( name b.bin size 1024 flags nodump )\n"
                   "\trom ( name c.bin size 2 crc 2 md5 00000000000000000000000000000002 "
                   "status NODUMP )\n"
                   "\trom ( name d.bin size 3 crc 3 md5 00000000000000000000000000000003 "
                   "flags baddump )\n"
                   ")\n"),
              1);
    ASSERT_EQ(Entry(0).nFiles, 2u);
    EXPECT_STREQ(File(0, 0).pszName, "a.bin");
    EXPECT_STREQ(File(0, 1).pszName, "d.bin");
    EXPECT_EQ(FileArray().Size(), 2u);
    EXPECT_EQ(LoadedHeader().bHasMd5, 1) << "a left-out rom does not switch MD5 matching off";
}
