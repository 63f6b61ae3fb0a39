#include "core/text_arena.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// Texts taken over from another arena stay where they are and valid after that arena is gone,
// into an empty arena as into one that holds texts already.
TEST(TextArena, AdoptedTextsOutliveTheirArena)
{
    TextArena kept;
    std::vector<const char*> moved;
    for (bool emptyFirst : {false, true})
    {
        TextArena target;
        const char* own = emptyFirst ? kept.Copy("own") : target.Copy("own");
        {
            auto other = std::make_unique<TextArena>();
            moved.clear();
            for (int i = 0; i < 5000; ++i) // several blocks, one text of a block of its own
                moved.push_back(other->Copy("text " + std::to_string(i)));
            moved.push_back(other->Copy(std::string(40000, 'x')));
            const size_t reserved = target.BytesReserved() + other->BytesReserved();
            ASSERT_TRUE(target.Adopt(*other));
            EXPECT_EQ(target.BytesReserved(), reserved);
            EXPECT_EQ(other->BytesReserved(), 0u);
        }
        for (int i = 0; i < 5000; ++i)
            ASSERT_EQ(std::string(moved[static_cast<size_t>(i)]), "text " + std::to_string(i));
        EXPECT_EQ(std::string(moved.back()), std::string(40000, 'x'));
        EXPECT_STREQ(target.Copy("after"), "after");
        EXPECT_STREQ(own, "own");
    }
}

// A block reserved exactly takes the texts it was reserved for, and nothing more is allocated.
TEST(TextArena, ReservedExactlyHoldsItsTextsWithoutAnotherBlock)
{
    TextArena arena;
    ASSERT_TRUE(arena.ReserveExactly(3 + 1 + 100000 + 1));
    EXPECT_EQ(arena.BytesReserved(), 100005u);
    const char* a = arena.Copy("abc");
    const char* b = arena.Copy(std::string(100000, 'b'));
    EXPECT_EQ(b, a + 4);
    EXPECT_EQ(arena.BytesReserved(), 100005u);
    EXPECT_STREQ(arena.Copy("next"), "next");
    EXPECT_GT(arena.BytesReserved(), 100005u);
}
