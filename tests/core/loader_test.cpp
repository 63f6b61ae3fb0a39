/*
 * Checks how a database gets from a container or a dat folder into memory. Tests write their files
 * into a temporary directory, number them through krv_Catalogue or leave that to krv_LoadData, and
 * load one by its number, counted from 1. The results are read back from state the whole process
 * shares: entry and file arrays, string pool, loaded header and settings. The fixture therefore
 * resets that state around each test, while a recorder collects messages and status texts. Tests
 * further down compare damaged or oddly encoded members with sound ones.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/identify_options.h"
#include "core/kdb_reader.h"
#include "core/loader.h"
#include "core/string_pool.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace
{
// A record of version 96 with one file per CRC given.
std::string Record96(const std::string& name, const std::vector<std::string>& crcs)
{
    // Eighteen leading fields, of which only the name is filled, and three more come before the
    // files; each CRC then adds five. A record with two files so has 18 + 3 + 2 * 5 = 31 fields.
    std::vector<std::string> f(18);
    f[0] = name;
    f.insert(f.end(), {"0", "0", ""});
    for (const std::string& crc : crcs)
        f.insert(f.end(), {crc, "10", "0", name + ".bin", "00112233445566778899aabbccddeeff"});
    return RecordLine(f) + "\r\n";
}

class Loader : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first, so the home directory and warning level set after it are the ones
        // the test runs with.
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_dir.Path());
        Settings().iWarningLevel = 5;
    }
    void TearDown() override
    {
        // The have list functions are registered outside the fixture; left in place, CountRead
        // could still be called by loads in later tests.
        SetHaveListOperations(nullptr, nullptr);
        ResetDatabaseState();
    }

    // The tests give the members in alphabetical order and count on the first pair having
    // catalogue number 1.
    void WriteContainer(const std::vector<std::pair<std::string, std::string>>& members)
    {
        WriteStoredZip(m_dir.Path() + "karvo.kdb", members);
    }

    // iName is an index into the shared pool, not a pointer. The text is returned as a copy, so
    // comparisons go by content.
    static std::string Name(const DbEntry& e) { return Pool().Text(e.iName); }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

// Blue owns place 0 of the file array, Red places 1 and 2. The offsets Data() + 1 and Data() + 3
// in the tests below follow from this, so a file added here shifts them.
const std::string s_lynx =
    KdbHeader("96", {"Mnftr: Atari", "Versn: 1.0", "Media: 2", "Multi: 1", "Authr: Me"}) +
    Record96("Blue", {"11"}) + Record96("Red", {"21", "22"});
// Version 0.92 gives a file three fields instead of five, without file name or MD5, after the same
// 21 leading ones. With no "Versn:" line the catalogue has no version to show.
const std::string s_amiga = KdbHeader("0.92", {"Mnftr: Commodore", "Media: 0", "Multi: 2"}) +
                            RecordLine({"Disk", "", "", "", "", "", "",  "",  "", "",   "",  "",
                                        "",     "", "", "", "", "", "0", "0", "", "31", "5", "0"}) +
                            "\r\n";
} // namespace

// Of six sources four are listed: the extension matches in either case, while notes.txt and the
// dat in the subfolder are passed over. bar comes before Foo, an order that a plain byte
// comparison would reverse, since 'F' (0x46) is less than 'b' (0x62).
TEST_F(Loader, CatalogueListsMembersThenDats)
{
    WriteContainer({{"Atari Lynx", s_lynx}, {"Commodore Amiga DMS", s_amiga}});
    m_dir.Write("_Dat/Foo.dat", "clrmamepro (\n)\n");
    m_dir.Write("_Dat/bar.DAT", "[GAMES]\n");
    m_dir.Write("_Dat/notes.txt", "x");
    m_dir.Write("_Dat/sub/deep.dat", "x");

    const CatalogueEntry* first = krv_Catalogue(false, true, true, nullptr);
    ASSERT_NE(first, nullptr);
    struct Expect
    {
        const char* name;
        const char* group;
        const char* version;
        int media;
        int inContainer;
    };
    const Expect expected[] = {
        {"Atari Lynx", "Atari", "1.0", 2, 1},
        {"Commodore Amiga DMS", "Commodore", nullptr, 0, 1},
        {"bar", "_Dat", nullptr, 0, 0},
        {"Foo", "_Dat", nullptr, 0, 0},
    };
    ASSERT_EQ(CatalogueCount(), 4u);
    const CatalogueEntry* e = first;
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        ASSERT_NE(e, nullptr);
        EXPECT_STREQ(e->pszName, expected[i].name);
        if (expected[i].group == nullptr)
            EXPECT_EQ(e->pszGroup, nullptr);
        else
            EXPECT_STREQ(e->pszGroup, expected[i].group);
        if (expected[i].version == nullptr)
            EXPECT_EQ(e->pszVersion, nullptr);
        else
            EXPECT_STREQ(e->pszVersion, expected[i].version);
        EXPECT_EQ(e->nMedia, expected[i].media);
        EXPECT_EQ(e->bInContainer, expected[i].inContainer);
        // The position counted from 1 is the number that krv_LoadData takes.
        EXPECT_EQ(e->nIndex, i + 1);
        // The cursor is kept between calls, so the same arguments are passed throughout the walk;
        // the fifth call returns null.
        e = krv_Catalogue(false, true, true, nullptr);
    }
    EXPECT_EQ(e, nullptr) << "the terminator ends the walk";
    EXPECT_EQ(krv_Catalogue(false, true, true, nullptr), first) << "and the cursor starts over";

    // Without headers the groups of container members stay empty.
    first = krv_Catalogue(true, false, false, nullptr);
    // The call before this one had left the cursor past the first entry. Changed arguments start a
    // new listing, here of the two members without the dats.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->pszGroup, nullptr);
    EXPECT_EQ(CatalogueCount(), 2u);
}

TEST_F(Loader, CatalogueOfAnotherContainerAndOfNothing)
{
    WriteStoredZip(m_dir.Path() + "update.udb", {{"Nintendo NES", "Mnftr: Nintendo\n"}});
    // The member holds a manufacturer line but no database header, which is enough for a listing
    // that is asked for names alone.
    const CatalogueEntry* first = krv_Catalogue(true, false, false, "update.udb");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->pszName, "Nintendo NES");
    // No container and no dat folder: only the terminator.
    EXPECT_EQ(krv_Catalogue(true, true, true, nullptr), nullptr);
    EXPECT_EQ(CatalogueCount(), 0u);
}

TEST_F(Loader, LoadsAMemberAndNamesTheSystem)
{
    // The same data under two names: the first begins with the manufacturer, which is cut off, the
    // second does not. Both end up as system "Lynx" with the key "Atari Lynx", because the key
    // joins manufacturer and system again.
    WriteContainer({{"Atari Lynx", s_lynx}, {"Lynx", s_lynx}});
    ASSERT_EQ(krv_LoadData(1, true), 2);
    const DbHeader& h = LoadedHeader();
    EXPECT_STREQ(h.szSystem, "Lynx");
    EXPECT_STREQ(h.szMnftr, "Atari");
    EXPECT_STREQ(Settings().szSystemKey, "Atari Lynx");
    EXPECT_EQ(h.nDatKind, 1);
    EXPECT_EQ(h.nMulti, 1);
    EXPECT_EQ(h.bHasMd5, 1);
    EXPECT_EQ(Name(krv_GetEntry(0)), "Blue");
    EXPECT_EQ(krv_GetEntry(1).nFiles, 2u);
    // The return value counts records only; the terminator sits right behind them, at index 2.
    EXPECT_TRUE(IsTerminator(krv_GetEntry(2)));
    EXPECT_EQ(std::string(Pool().Text(krv_GetEntry(0).iSystemKey)), "Atari Lynx");
    // The folder is built from the home directory, the manufacturer and the stripped system name,
    // so the manufacturer appears once.
    EXPECT_EQ(std::string(Pool().Text(krv_GetEntry(0).iSystemFolder)),
              m_dir.Path() + "Atari/Lynx/");
    // Status texts: loading, the summary, then the empty status.
    ASSERT_GE(m_outlets.statuses.size(), 3u);
    // Counted from the end, because only the last three statuses matter here and others may come
    // before them.
    EXPECT_EQ(m_outlets.statuses[m_outlets.statuses.size() - 3], "Loading data...");
    EXPECT_EQ(m_outlets.statuses[m_outlets.statuses.size() - 2], "2 entries - Me, version 1.0");
    EXPECT_EQ(m_outlets.statuses.back(), "\n");
    EXPECT_TRUE(m_outlets.messages.empty());

    krv_FreeData(false);
    ASSERT_EQ(krv_LoadData(2, true), 2);
    EXPECT_STREQ(LoadedHeader().szSystem, "Lynx") << "nothing to strip";
    EXPECT_STREQ(Settings().szSystemKey, "Atari Lynx");
}

TEST_F(Loader, SystemNamesAndManufacturers)
{
    struct Case
    {
        const char* system;
        const char* manufacturer;
        const char* result;
    };
    // The name is kept whole when nothing but blanks and a dash would remain ("Atari", "Atari -
    // ") and when the case differs. No separator is needed after the manufacturer: "AtariLynx"
    // becomes "Lynx".
    const Case cases[] = {
        {"Atari Lynx", "Atari", "Lynx"},
        {"Atari - Lynx", "Atari", "Lynx"},
        {"Atari", "Atari", "Atari"},
        {"Atari -  ", "Atari", "Atari -  "},
        {"atari Lynx", "Atari", "atari Lynx"},
        {"AtariLynx", "Atari", "Lynx"},
        {"Lynx", "", "Lynx"},
    };
    for (const Case& c : cases)
    {
        // StripManufacturer edits the text in place, so each literal is copied into a writable
        // buffer first.
        char system[64];
        std::snprintf(system, sizeof system, "%s", c.system);
        StripManufacturer(system, c.manufacturer);
        EXPECT_STREQ(system, c.result) << c.system;
    }
}

// Without a "Mnftr:" line a container member gets the name of the dat folder as its manufacturer,
// and its key starts with it.
TEST_F(Loader, MissingManufacturerBecomesDat)
{
    WriteContainer({{"Thing", KdbHeader("99") + RecordLine({"x"}) + "\n"}});
    ASSERT_EQ(krv_LoadData(1, true), 1);
    EXPECT_STREQ(LoadedHeader().szMnftr, "_Dat");
    EXPECT_STREQ(Settings().szSystemKey, "_Dat Thing");
}

TEST_F(Loader, NumberZeroAndNumbersBeyondTheCatalogue)
{
    WriteContainer({{"Atari Lynx", s_lynx}});
    // Zero is a wrong call and gives a message; a number past the end, tested below, returns 0
    // silently.
    EXPECT_EQ(krv_LoadData(0, true), 0);
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0], "krv_LoadData: index < 1");

    ASSERT_EQ(krv_LoadData(1, true), 2);
    m_outlets.messages.clear();
    // Three at this point, two records and the terminator. The refused load may neither drop
    // entries nor add a second terminator.
    const size_t entries = EntryArray().Size();
    EXPECT_EQ(krv_LoadData(2, true), 0);
    EXPECT_EQ(EntryArray().Size(), entries);
    EXPECT_STREQ(LoadedHeader().szSystem, "Lynx") << "nothing changes";
    EXPECT_TRUE(m_outlets.messages.empty());
}

TEST_F(Loader, UnreadableDatabasesLoadNothing)
{
    WriteContainer({{"Atari Lynx", s_lynx}, {"Empty", ""}, {"Old", KdbHeader("0.91") + "\n"}});
    m_dir.Write("_Dat/Gone.dat", "x");
    ASSERT_NE(krv_Catalogue(false, false, true, nullptr), nullptr);
    ASSERT_EQ(CatalogueCount(), 4u);
    // Removed only now, when the catalogue has already given it number 4. The load thus meets an
    // entry whose file has gone, and not a number beyond the catalogue.
    std::remove((m_dir.Path() + "_Dat/Gone.dat").c_str());

    struct Case
    {
        int number;
        std::vector<std::string> messages;
    };
    // An empty member has no recognisable type, a version that is too old is reported before the
    // general message, and a file that cannot be opened gives no message.
    const Case cases[] = {
        {2, {"Err: Database type unsupported!"}},
        {3, {"Err: KDB version 0.91 incompatible!", "Err: Database type unsupported!"}},
        {4, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        m_outlets.messages.clear();
        EXPECT_EQ(krv_LoadData(c.number, true), 0);
        EXPECT_EQ(m_outlets.messages, c.messages);
        EXPECT_EQ(LoadedHeader().nDatKind, 0);
        EXPECT_TRUE(IsTerminator(krv_GetEntry(0)));
        EXPECT_EQ(EntryArray().Size(), 1u) << "exactly one terminator";
    }
}

TEST_F(Loader, DeflatedMembersLoadOnlyWhenWhole)
{
    const ZipBytes text = BytesOf(s_lynx);
    const ZipBytes packed = DeflateRaw(text);
    // Builds a sound deflated entry and lets the caller spoil one part of it. storedData replaces
    // the packed bytes, while the stated size and CRC32 still describe the original text.
    auto member = [&](auto change)
    {
        ZipTestEntry e;
        e.name = "Atari Lynx";
        e.data = text;
        e.deflate = true;
        change(e);
        return e;
    };
    const struct
    {
        const char* what;
        ZipTestEntry entry;
        int records;
    } cases[] = {
        {"whole", member([](ZipTestEntry&) {}), 2},
        // Damaged data that still decode to the stated size: only the CRC32 tells.
        {"other text of the same size",
         member(
             [&](ZipTestEntry& e)
             {
                 ZipBytes other = text;
                 // Flipping one bit keeps the length, so a size check alone would let this text
                 // through.
                 other[other.size() - 5] ^= 1;
                 e.storedData = DeflateRaw(other);
             }),
         0},
        {"stream cut short",
         member([&](ZipTestEntry& e)
                { e.storedData = ZipBytes(packed.begin(), packed.end() - 9); }),
         0},
        {"size stated too large",
         member([&](ZipTestEntry& e) { e.uncompressedSize = std::uint32_t(text.size() + 1); }), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetDatabaseState();
        ZipTestArchive archive;
        archive.entries = {c.entry};
        // Each case overwrites the same container, so the state is reset beforehand and the
        // catalogue is read anew afterwards.
        ASSERT_TRUE(WriteBytes(m_dir.Path() + "karvo.kdb", BuildZip(archive)));
        ASSERT_NE(krv_Catalogue(true, false, false, nullptr), nullptr);
        // Cleared after the catalogue call, so that only messages of the load itself are compared.
        m_outlets.messages.clear();
        EXPECT_EQ(krv_LoadData(1, true), c.records);
        EXPECT_EQ(m_outlets.messages, std::vector<std::string>{});
        EXPECT_TRUE(IsTerminator(krv_GetEntry(c.records)));
    }
}

TEST_F(Loader, HeaderOnlyLoad)
{
    WriteContainer({{"Atari Lynx", s_lynx}});
    ASSERT_EQ(krv_LoadData(1, true), 2);
    // With false as second argument only the header is read; -1 tells this apart from a load that
    // found no records, which returns 0.
    EXPECT_EQ(krv_LoadData(1, false), -1);
    EXPECT_STREQ(LoadedHeader().szSystem, "Lynx");
    EXPECT_EQ(EntryArray().Size(), 3u) << "entries kept, one terminator";
    EXPECT_TRUE(IsTerminator(krv_GetEntry(2)));
}

TEST_F(Loader, DatFolderDatabaseStartsFromAClearedHeader)
{
    // Two members whose headers set "Multi:" differently; then a dat file is loaded.
    WriteContainer({{"Atari Lynx", s_lynx}, {"Commodore Amiga DMS", s_amiga}});
    // This header has no "Multi:" line, so only clearing can give the 0 expected below. Without it
    // the 2 left over from the Amiga member would remain.
    m_dir.Write("_Dat/Foo.dat", KdbHeader("99") + RecordLine({"x"}) + "\n");
    ASSERT_NE(krv_Catalogue(false, true, true, nullptr), nullptr);
    EXPECT_EQ(LoadedHeader().nMulti, 2) << "the catalogue leaves the last member's header";
    // Number 3, since the two container members are counted before the dat. The system name is the
    // file name without its extension.
    ASSERT_EQ(krv_LoadData(3, true), 1);
    EXPECT_EQ(LoadedHeader().nMulti, 0);
    EXPECT_STREQ(LoadedHeader().szSystem, "Foo");
    EXPECT_STREQ(Settings().szSystemKey, "_Dat Foo");
}

TEST_F(Loader, ReadContentsOption)
{
    WriteContainer({{"Atari Lynx", s_lynx}, {"Commodore Amiga DMS", s_amiga}});
    struct Case
    {
        int number;
        uint32_t opts;
        bool readContents;
    };
    const Case cases[] = {
        {1, 0, false},      // MD5 in the database, but the option is off
        {1, OPT_MD5, true}, // MD5 in the database and the option on
        {2, 0, true},       // normalisation type 1 (" DMS")
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.number);
        krv_FreeData(false);
        Settings().dwGlobalOpts = c.opts;
        EXPECT_GT(krv_LoadData(c.number, true), 0);
        // The decision shows in the identify options and is not written back to dwGlobalOpts;
        // otherwise one database would change how the next is treated.
        EXPECT_EQ(CurrentIdentifyOptions().readContents, c.readContents);
        EXPECT_EQ(Settings().dwGlobalOpts, c.opts) << "the load leaves the options as they are";
    }
    EXPECT_EQ(LoadedHeader().nNormType, 1);
}

TEST_F(Loader, AllDatsAppendsAndRepairsEveryBlock)
{
    WriteContainer({{"Atari Lynx", s_lynx}, {"Commodore Amiga DMS", s_amiga}});
    // With this option a second load appends to the first instead of replacing it.
    Settings().dwGlobalOpts = OPT_ALL_DATS;
    ASSERT_EQ(krv_LoadData(1, true), 2);
    ASSERT_EQ(krv_LoadData(2, true), 1);
    // EntryCount leaves the terminator out, whereas EntryArray().Size() includes it: 3 against 4.
    // The first load's terminator must be gone, or it would stand between Red and Disk.
    ASSERT_EQ(EntryCount(), 3u);
    const DbEntry& disk = krv_GetEntry(2);
    EXPECT_EQ(Name(disk), "Disk");
    EXPECT_EQ(disk.nIndex, 2);
    // Blue and Red use files 0 to 2, so Disk starts at 3. Appending can move the file array, which
    // is why the pointer of the older entry Red is checked again as well.
    EXPECT_EQ(disk.pFiles, FileArray().Data() + 3);
    EXPECT_EQ(disk.pFiles[0].crc, 0x31u);
    EXPECT_EQ(krv_GetEntry(1).pFiles, FileArray().Data() + 1);
    EXPECT_STREQ(Pool().Text(krv_GetEntry(0).iSystemKey), "Atari Lynx");
    EXPECT_STREQ(Pool().Text(disk.iSystemKey), "Commodore Amiga DMS");
    EXPECT_TRUE(IsTerminator(krv_GetEntry(3)));
    EXPECT_EQ(EntryArray().Size(), 4u);
}

namespace
{
// Kept outside the test because the callback takes no arguments and has no other way to reach a
// counter.
int s_haveReads = 0;
int CountRead()
{
    return ++s_haveReads;
}
} // namespace

TEST_F(Loader, HaveListIsReadAfterAnAlignedLoadWithMakeLists)
{
    WriteContainer({{"Atari Lynx", s_lynx}});
    SetHaveListOperations(nullptr, CountRead);
    // The counter lasts as long as the process, so a repeated run of this test would otherwise
    // start above zero.
    s_haveReads = 0;
    ASSERT_EQ(krv_LoadData(1, true), 2);
    EXPECT_EQ(s_haveReads, 0);
    krv_FreeData(false);
    Settings().dwGlobalOpts = OPT_MAKE_LISTS;
    ASSERT_EQ(krv_LoadData(1, true), 2);
    EXPECT_EQ(s_haveReads, 1);
}

TEST_F(Loader, MisalignedFileArrayStopsTheIndexPass)
{
    WriteContainer({{"Atari Lynx", s_lynx}});
    ASSERT_EQ(krv_LoadData(1, true), 2);
    // The load has already put a terminator behind the two entries. It is taken off so that the
    // index pass starts from bare entries, and entry 2 has to read as a terminator again
    // afterwards.
    EntryArray().PopBack();
    // Red's first file has CRC 0x21, so 0x99 no longer agrees with the file the entry points to,
    // and the pass reports misalignment.
    EntryArray()[1].crcFirst = 0x99;
    EXPECT_EQ(krv_IndexData(0), -1);
    ASSERT_EQ(m_outlets.messages.size(), 1u);
    EXPECT_EQ(m_outlets.messages[0], "Err: Data misaligned!");
    // Every entry still points into the current array.
    EXPECT_EQ(krv_GetEntry(1).pFiles, FileArray().Data() + 1);
    EXPECT_TRUE(IsTerminator(krv_GetEntry(2)));
}

TEST_F(Loader, LoadAddingNothingIsLogged)
{
    // The fixture's level of 5 is lowered for this test, which looks for the line in karvo.log. A
    // header without records loads as 0 entries and still leaves that trace.
    Settings().iWarningLevel = 0;
    WriteContainer({{"Nothing", KdbHeader("99")}});
    EXPECT_EQ(krv_LoadData(1, true), 0);
    EXPECT_NE(m_dir.Read("karvo.log").find("dropped some entries: 0, 0\r\n"), std::string::npos);
}

namespace
{
// A body of `records` version 96 records, one line that is no record after the header (its
// message shows whether the body's messages were given).
std::string LargeLynx(int records)
{
    std::string text = KdbHeader("96", {"Mnftr: Atari", "Versn: 2.0"}) + "no record here\r\n";
    for (int i = 0; i < records; ++i)
    {
        char crc[16];
        // The product wraps modulo 2^32, and as the factor is odd, different i give different
        // CRCs: 1 gives 9e3779b1, 2 gives 3c6ef362. Eight digits and the closing zero fit the
        // buffer.
        std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(i * 2654435761u));
        text += Record96("Game " + std::to_string(i), {crc});
    }
    return text;
}

// What a load left: entries with their names and files, every pool text, the header values.
std::string Snapshot()
{
    std::string out;
    // Pool indices start at 1, so the loop runs up to and including Count().
    for (TextIndex i = 1; i <= Pool().Count(); ++i)
        out += std::string("text ") + Pool().Text(i) + "\n";
    // File pointers are written as offsets into the file array, so two snapshots agree even if the
    // array has moved in between. A null pointer becomes -1, and the terminator is listed too.
    for (const DbEntry& e : EntryArray())
        out += "entry " + std::to_string(e.nIndex) + " " + std::to_string(e.iName) + " " +
               std::to_string(e.nFiles) + " " +
               std::to_string(e.pFiles != nullptr ? e.pFiles - FileArray().Data() : -1) + "\n";
    for (const DbFile& f : FileArray())
        out +=
            "file " + std::to_string(f.crc) + " " + (f.pszName != nullptr ? f.pszName : "-") + "\n";
    const DbHeader& h = LoadedHeader();
    out += std::string("header ") + h.szSystem + "|" + h.szMnftr + "|" + h.szVersion + "|" +
           std::to_string(h.nDatKind) + "|" + std::to_string(h.nKdbVersion) + "|" +
           std::to_string(int{h.bHasMd5}) + "\n";
    return out;
}
} // namespace

// A large deflated member is read while it is inflated, in many pieces: whole, it loads; damaged
// in the middle of its deflate data or in its CRC32, the load gives what a member that cannot
// be read gives: nothing loaded, no message, the database loaded before untouched (pool texts,
// entries, files, header).
TEST_F(Loader, AMemberDamagedAfterManyPiecesUndoesWhatItGave)
{
    // The cutting is shared by the whole process and is put back to its default as the last step
    // of the test.
    KdbStreamSettings() = KdbStreamCutting{4096, 2048};
    const std::string large = LargeLynx(3000);
    const ZipBytes text = BytesOf(large);
    const ZipBytes packed = DeflateRaw(text);
    auto member = [&](auto change)
    {
        ZipTestEntry e;
        e.name = "Atari Lynx Large";
        e.data = text;
        e.deflate = true;
        change(e);
        return e;
    };
    ZipBytes other = text;
    // The length stays the same and the change lies near the end, so nearly all records have been
    // read before the CRC32 can show the damage.
    other[other.size() - 40] ^= 1; // inside the last record's name
    ZipBytes garbled = packed;
    // XOR with a value other than zero changes each of the 64 bytes. Three quarters in, many
    // records have already been delivered and have to be taken back.
    for (size_t i = packed.size() * 3 / 4; i < packed.size() * 3 / 4 + 64; ++i)
        garbled[i] = static_cast<uint8_t>(garbled[i] ^ 0x5A);
    const struct
    {
        const char* what;
        ZipTestEntry entry;
        int records;
    } cases[] = {
        {"whole", member([](ZipTestEntry&) {}), 3000},
        {"other text of the same size",
         member([&](ZipTestEntry& e) { e.storedData = DeflateRaw(other); }), 0},
        {"deflate data damaged three quarters in",
         member([&](ZipTestEntry& e) { e.storedData = garbled; }), 0},
        {"deflate data cut three quarters in",
         member(
             [&](ZipTestEntry& e)
             { e.storedData = ZipBytes(packed.begin(), packed.begin() + packed.size() * 3 / 4); }),
         0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ResetDatabaseState();
        // Appending keeps the small database in place during the second load, so undoing has to
        // stop exactly at what was there before.
        Settings().dwGlobalOpts = OPT_ALL_DATS;
        ZipTestEntry small;
        small.name = "Atari Lynx";
        small.data = BytesOf(s_lynx);
        ZipTestArchive archive;
        archive.entries = {small, c.entry};
        ASSERT_TRUE(WriteBytes(m_dir.Path() + "karvo.kdb", BuildZip(archive)));
        ASSERT_NE(krv_Catalogue(true, false, false, nullptr), nullptr);
        ASSERT_EQ(krv_LoadData(1, true), 2);
        // Taken after the small member has loaded; a failed load must lead back to this state and
        // not to an empty one.
        const std::string before = Snapshot();
        m_outlets.messages.clear();
        m_outlets.statuses.clear();
        EXPECT_EQ(krv_LoadData(2, true), c.records);
        if (c.records == 0)
        {
            EXPECT_EQ(m_outlets.messages, std::vector<std::string>{});
            EXPECT_EQ(Snapshot(), before);
        }
        else
        {
            // The sound member does report its bad line, which shows that the empty lists in the
            // damaged cases come from messages held back.
            EXPECT_EQ(m_outlets.messages,
                      std::vector<std::string>{"Err: Entry is corrupt: no record here"});
            // Two entries of the small member and 3000 of the large one, so the last record, "Game
            // 2999", is at index 3001.
            EXPECT_EQ(EntryCount(), 3002u);
            EXPECT_EQ(Name(krv_GetEntry(3001)), "Game 2999");
            EXPECT_STREQ(LoadedHeader().szVersion, "2.0");
        }
    }
    KdbStreamSettings() = KdbStreamCutting{};
}

// A member that is UTF-8 for its first deliveries but holds a byte of code page 1252 later is
// read in code page 1252 throughout, as its whole text is: its lines of UTF-8 separators are
// then no records, and the messages say so in the same order as for the whole text.
TEST_F(Loader, AMemberProvedNotUtf8LateIsReadInCp1252)
{
    std::string text = KdbHeader("99", {"Mnftr: Caf\xC3\xA9"});
    for (int i = 0; i < 200; ++i)
        text += RecordLine({"Game " + std::to_string(i) + " \xC3\xA9t\xC3\xA9"}, kSepUtf8) + "\r\n";
    // The lone byte E9 is not valid UTF-8 here, and this last line alone decides the encoding of
    // all the text before it.
    text += RecordLine({"Late \xE9"}, kSepUtf8) + "\r\n";
    // Loading the undivided text gives the reference. No line counts as a record, so there are 200
    // + 1 messages.
    ASSERT_EQ(LoadKdbText(text), 0);
    const std::vector<std::string> whole = m_outlets.messages;
    ASSERT_EQ(whole.size(), 201u);
    // Read in code page 1252, the separator bytes C2 AC are two characters, which become C3 82 C2
    // AC in UTF-8; likewise C3 A9 becomes C3 83 C2 A9.
    EXPECT_EQ(whole[0], "Err: Entry is corrupt: \xC3\x82\xC2\xAC"
                        "Game 0 \xC3\x83\xC2\xA9t\xC3\x83\xC2\xA9");
    // Copied, because the reset and the next load overwrite the shared header.
    const std::string mnftr = LoadedHeader().szMnftr;

    ResetDatabaseState();
    m_outlets.messages.clear();
    // Small pieces make the early lines arrive well before the byte that rules out UTF-8.
    KdbStreamSettings() = KdbStreamCutting{512, 256};
    ZipTestEntry e;
    e.name = "Late";
    e.data = BytesOf(text);
    e.deflate = true;
    ZipTestArchive archive;
    archive.entries = {e};
    ASSERT_TRUE(WriteBytes(m_dir.Path() + "karvo.kdb", BuildZip(archive)));
    ASSERT_NE(krv_Catalogue(true, false, false, nullptr), nullptr);
    EXPECT_EQ(krv_LoadData(1, true), 0);
    KdbStreamSettings() = KdbStreamCutting{};
    // Equal lists show that no early line was kept as a UTF-8 record and that no message was lost,
    // repeated or reordered.
    EXPECT_EQ(m_outlets.messages, whole);
    EXPECT_EQ(std::string(LoadedHeader().szMnftr), mnftr) << "the header read in code page 1252";
}
