/*
 * Checks that a string pool stores each distinct text once and hands out indices from 1 upwards,
 * with 0 standing for a null pointer. Interning a known text returns its old index, which lets the
 * tests look for lost or moved texts after the table has grown, been reserved or been cleared.
 * Each test has a pool of its own, so no order between them matters.
 */
#include "core/string_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(StringPool, EqualTextsShareOneIndexAndIndicesCountFromOne)
{
    StringPool pool;
    const TextIndex a = pool.Intern("Alpha");
    const TextIndex b = pool.Intern("beta");
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(pool.Intern(std::string("Alpha")), a);
    EXPECT_NE(pool.Intern("alpha"), a) << "comparison is case-sensitive";
    EXPECT_STREQ(pool.Text(a), "Alpha");
    EXPECT_STREQ(pool.Text(b), "beta");
}

// A default string_view has a null data pointer too, but it counts as the empty text and not as
// null.
TEST(StringPool, NullIsZeroAndEmptyTextIsAnOrdinaryMember)
{
    StringPool pool;
    EXPECT_EQ(pool.Intern(static_cast<const char*>(nullptr)), 0u);
    const TextIndex empty = pool.Intern("");
    EXPECT_EQ(empty, 1u);
    EXPECT_EQ(pool.Intern(std::string_view()), empty);
    EXPECT_STREQ(pool.Text(empty), "");
}

TEST(StringPool, InvalidIndicesReadAsEmptyText)
{
    StringPool pool;
    (void)pool.Intern("x");
    // Index 1 is the only one in use, so 0 and 2 are the nearest invalid neighbours on either
    // side.
    EXPECT_STREQ(pool.Text(0), "");
    EXPECT_STREQ(pool.Text(2), "");
    EXPECT_STREQ(pool.Text(0xFFFFFFFFu), "");
}

TEST(StringPool, ManyTextsSurviveTableGrowthAndClear)
{
    StringPool pool;
    std::vector<TextIndex> ids;
    for (int i = 0; i < 50000; ++i)
        ids.push_back(pool.Intern("text " + std::to_string(i)));
    // Texts longer than an arena block's quarter and binary bytes.
    const std::string big(100000, 'q');
    const TextIndex bigId = pool.Intern(big);
    const std::string binary("a\x00b\xAC", 4);
    const TextIndex binId = pool.Intern(std::string_view(binary));
    for (int i = 0; i < 50000; ++i)
    {
        ASSERT_EQ(ids[i], static_cast<TextIndex>(i + 1));
        ASSERT_EQ(pool.Text(ids[i]), "text " + std::to_string(i));
        ASSERT_EQ(pool.Intern("text " + std::to_string(i)), ids[i]);
    }
    EXPECT_EQ(pool.Text(bigId), big);
    EXPECT_EQ(pool.Length(binId), 4u);
    EXPECT_EQ(pool.Intern(std::string_view(binary)), binId);
    // 50000 numbered texts, the long one and the binary one; interning them again in the loop
    // added nothing.
    EXPECT_EQ(pool.Count(), 50002u);

    pool.Clear();
    EXPECT_EQ(pool.Count(), 0u);
    EXPECT_STREQ(pool.Text(1), "");
    // This text had index 8 before; after Clear the numbering starts over.
    EXPECT_EQ(pool.Intern("text 7"), 1u);
}

// The text table grows geometrically: interning n new texts resizes it O(log n) times, not
// once per text (a large dat would otherwise copy the table on every new name).
TEST(StringPool, TableGrowsGeometricallyNotOneSlotPerText)
{
    StringPool pool;
    size_t changes = 0;
    size_t last = pool.BytesReserved();
    for (int i = 0; i < 20000; ++i)
    {
        (void)pool.Intern("t" + std::to_string(i));
        if (pool.BytesReserved() != last)
            ++changes;
        last = pool.BytesReserved();
    }
    // Doubling from one slot passes 20000 after 15 steps, so 100 leaves ample room, while growing
    // by one slot per text would come close to 20000 changes.
    EXPECT_LT(changes, 100u) << "the pool's reserved size changed on almost every new text";
}

// Hashes from StringPool::Hash must equal those Intern works out itself. Both directions are
// tried: texts added without a hash are found with one, and "text 49999", added with one, is found
// without.
TEST(StringPool, ReservingKeepsWhatIsThereAndHashesGivenBeforehandFindTheSameTexts)
{
    StringPool pool;
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i)
        texts.push_back("text " + std::to_string(i));
    for (const std::string& t : texts)
        (void)pool.Intern(t);
    ASSERT_TRUE(pool.Reserve(100000));
    // Every text keeps its index after the table was made larger at once.
    for (size_t i = 0; i < texts.size(); ++i)
        EXPECT_EQ(pool.Intern(texts[i], StringPool::Hash(texts[i])), i + 1);
    for (int i = 3000; i < 50000; ++i)
    {
        const std::string t = "text " + std::to_string(i);
        ASSERT_EQ(pool.Intern(t, StringPool::Hash(t)), static_cast<TextIndex>(i + 1));
    }
    EXPECT_EQ(pool.Intern("text 49999"), 50000u);
    EXPECT_STREQ(pool.Text(1), "text 0");
}
