/*
 * Checks that the version text holds four dotted numbers with the expected values.
 */
#include "platform/version.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST(Version, HasFourDottedNumbers)
{
    const char* v = KarvoVersion();
    int a = -1, b = -1, c = -1, d = -1;
    ASSERT_EQ(std::sscanf(v, "%d.%d.%d.%d", &a, &b, &c, &d), 4) << v;
    EXPECT_STREQ(v, "3.6.6.0");
}
