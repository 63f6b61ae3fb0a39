/*
 * Checks how entry records turn into column texts and presence states, and what an empty or freed
 * database looks like. Some tests fill a DbEntry by hand, with texts interned in the string pool,
 * and read it back through krv_GetField; others load a small database text and free it again. The
 * pool, the header and the arrays are shared state, so the fixture resets them before and after
 * each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/database.h"
#include "core/db_tables.h"
#include "core/string_pool.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

namespace
{
class Fields : public ::testing::Test
{
protected:
    void SetUp() override { ResetDatabaseState(); }
    void TearDown() override { ResetDatabaseState(); }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};
} // namespace

TEST_F(Fields, EmptyDatabaseHoldsOnlyTheTerminator)
{
    // A stray value, so that the check below shows krv_GetEntry clearing the header when nothing
    // is loaded.
    LoadedHeader().nDatKind = 1;
    const DbEntry& end = krv_GetEntry(0);
    EXPECT_TRUE(IsTerminator(end));
    EXPECT_EQ(end.nFiles, 0u);
    EXPECT_EQ(end.iName, 0u);
    EXPECT_EQ(LoadedHeader().nDatKind, 0) << "nothing loaded";
    EXPECT_EQ(EntryCount(), 0u);
    EXPECT_TRUE(IsTerminator(krv_GetEntry(5)));

    // A database text without records gives the same.
    EXPECT_EQ(LoadKdbText(KdbHeader("99")), 0);
    EXPECT_TRUE(IsTerminator(krv_GetEntry(0)));
    // The terminator takes a slot in the array but is not counted: the size is 1 while EntryCount
    // is 0.
    EXPECT_EQ(EntryArray().Size(), 1u);
}

TEST_F(Fields, ColumnTexts)
{
    DbEntry e{};
    e.iName = Pool().Intern("Name");
    e.iVersion = Pool().Intern("1.1");
    e.iDate = Pool().Intern("1991");
    e.iPublisher = Pool().Intern("Pub");
    e.iSystem = Pool().Intern("A500");
    e.iCountry = Pool().Intern("Europe");
    e.iLanguage = Pool().Intern("M3");
    e.iLabel = Pool().Intern("Label");
    e.iHackNote = Pool().Intern("hn");
    e.iCrackNote = Pool().Intern("cn");
    e.iTrainNote = Pool().Intern("tn");
    e.iModNote = Pool().Intern("mn");
    e.iFixNote = Pool().Intern("fn");
    e.iVirusNote = Pool().Intern("vn");
    e.iAltNote = Pool().Intern("an");
    e.iBadNote = Pool().Intern("bn");
    e.iComments = Pool().Intern("Comments");
    e.iGenre = 9;
    SetFlag(e.dwFlags, Flag::Alternate, 1);
    SetFlag(e.dwFlags, Flag::Cracked, 2);
    SetFlag(e.dwFlags, Flag::Verified, 1);
    // The low byte is the part and the high byte the total: 0x0201 reads as part 1 of 2.
    e.wPart = 0x0201;
    e.cSide = 'B';
    // One text for each column number, 0 to 19. In the flags column a value of 1 shows the bare
    // code and a higher one is appended: Alternate 1 gives [a], Cracked 2 gives [cr2]. The codes
    // do not follow the order in which the flags were set.
    const char* expected[kFieldCount] = {
        "Name",        "1.1",        "1991",  "Pub", "A500",     "Europe",   "M3",
        "[cr2][!][a]", "1 of 2 s B", "Label", "hn",  "cn",       "tn",       "mn",
        "fn",          "vn",         "an",    "bn",  "God game", "Comments",
    };
    for (int c = 0; c < kFieldCount; ++c)
    {
        SCOPED_TRACE(c);
        ASSERT_NE(krv_GetField(e, c), nullptr);
        EXPECT_STREQ(krv_GetField(e, c), expected[c]);
    }
    EXPECT_TRUE(m_outlets.messages.empty());
    EXPECT_STREQ(FieldTitle(0), "Name");
    EXPECT_STREQ(FieldTitle(7), "Flags");
    EXPECT_STREQ(FieldTitle(19), "Comments");
    EXPECT_EQ(FieldTitle(20), nullptr);
}

TEST_F(Fields, FlagColumnKeepsOnlyTheTranslationNote)
{
    DbEntry e{};
    e.iCrackNote = Pool().Intern("ABC");
    e.iTransNote = Pool().Intern("de");
    SetFlag(e.dwFlags, Flag::Cracked, 1);
    SetFlag(e.dwFlags, Flag::Translation, 1);
    EXPECT_STREQ(krv_GetField(e, 7), "[cr][tr de]");
}

TEST_F(Fields, PartColumnForms)
{
    struct Case
    {
        uint16_t part;
        char side;
        const char* text;
    };
    // 0x0C03 has part 3 and total 12. A word of 0 leaves the part out, so only the side shows, but
    // a total of 0 with a part set is still printed: 0x0005 gives "5 of 0".
    const Case cases[] = {
        {0x0201, 'B', "1 of 2 s B"}, {0x0C03, 0, "3 of 12"}, {0, 'A', "s A"}, {0, 0, ""},
        {0x0005, 0, "5 of 0"},
    };
    for (const Case& c : cases)
    {
        DbEntry e{};
        e.wPart = c.part;
        e.cSide = c.side;
        EXPECT_STREQ(krv_GetField(e, 8), c.text);
    }
}

TEST_F(Fields, GenreOutsideTheTableReadsAsNone)
{
    DbEntry e{};
    // 21 is the last genre with a text, so 22 tests the upper edge of the table and -1 the lower
    // one.
    for (int genre : {0, 22, 40, -1})
    {
        e.iGenre = genre;
        EXPECT_STREQ(krv_GetField(e, 18), "");
    }
    e.iGenre = 21;
    EXPECT_STREQ(krv_GetField(e, 18), "textadventure");
    EXPECT_STREQ(GenreCode(15), "rm");
    EXPECT_STREQ(GenreName(15), "resource managment");
}

TEST_F(Fields, InvalidColumnRaisesMessage80)
{
    DbEntry e{};
    // The message prints the column as unsigned, so -1 appears as 4294967295. The messages are
    // cleared in each pass so that the count of one belongs to this column alone.
    for (int column : {20, -1, 1000})
    {
        m_outlets.messages.clear();
        EXPECT_EQ(krv_GetField(e, column), nullptr);
        ASSERT_EQ(m_outlets.messages.size(), 1u);
        EXPECT_EQ(m_outlets.messages[0], "krv_GetField: invalid index " +
                                             std::to_string(static_cast<unsigned>(column)) +
                                             " requested");
    }
}

TEST_F(Fields, CompletenessStates)
{
    // The state follows from nHave against nFiles: equal is complete, even at 0 of 0; 0 of 3 is
    // missing and 1 of 3 partial.
    DbEntry e{};
    EXPECT_TRUE(IsComplete(e)) << "no files, none present";
    EXPECT_FALSE(IsMissing(e));
    e.nFiles = 3;
    EXPECT_TRUE(IsMissing(e));
    e.nHave = 1;
    EXPECT_TRUE(IsPartial(e));
    e.nHave = 3;
    EXPECT_TRUE(IsComplete(e));
}

TEST_F(Fields, FreeDataEmptiesArraysAndPoolButKeepsHeader)
{
    std::vector<std::string> f(18);
    f[0] = "One";
    f.insert(f.end(), {"0", "0", "", "1", "1", "0", "name.bin"});
    ASSERT_EQ(LoadKdbText(KdbHeader("94", {"Mnftr: M"}) + RecordLine(f)), 1);
    // Taken before the free: equal capacities afterwards show that the arrays keep their storage
    // and only their sizes drop to 0.
    const size_t entryCapacity = EntryArray().Capacity();
    const size_t fileCapacity = FileArray().Capacity();
    EXPECT_EQ(krv_FreeData(true), 1);
    EXPECT_TRUE(EntryArray().Empty());
    EXPECT_TRUE(FileArray().Empty());
    EXPECT_EQ(Pool().Count(), 0u);
    EXPECT_EQ(EntryArray().Capacity(), entryCapacity);
    EXPECT_EQ(FileArray().Capacity(), fileCapacity);
    EXPECT_STREQ(LoadedHeader().szMnftr, "M");
    // With nothing loaded the pool is still cleared.
    (void)Pool().Intern("x");
    EXPECT_EQ(krv_FreeData(false), 1);
    EXPECT_EQ(Pool().Count(), 0u);
}

namespace
{
int s_listsWritten = 0;
int CountWrite()
{
    return ++s_listsWritten;
}
} // namespace

TEST_F(Fields, FreeDataWritesListsOnlyWhenAskedAndEnabled)
{
    SetHaveListOperations(CountWrite, nullptr);
    struct Case
    {
        bool flag;
        bool option;
        int writes;
    };
    // Lists are written only when both the argument and the option say so. Each pass loads again
    // because krv_FreeData has emptied the arrays, and with nothing loaded the writer is not
    // called.
    for (const Case c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}})
    {
        s_listsWritten = 0;
        Settings().dwGlobalOpts = c.option ? OPT_MAKE_LISTS : 0;
        ASSERT_EQ(LoadKdbText(KdbHeader("99") + RecordLine({"x"})), 1);
        krv_FreeData(c.flag);
        EXPECT_EQ(s_listsWritten, c.writes);
    }
    // Nothing loaded: nothing to write.
    s_listsWritten = 0;
    Settings().dwGlobalOpts = OPT_MAKE_LISTS;
    krv_FreeData(true);
    EXPECT_EQ(s_listsWritten, 0);
    SetHaveListOperations(nullptr, nullptr);
}
