#include "ui/version_text.h"

#include <gtest/gtest.h>

TEST(VersionText, OwnTextFromTheFourVersionNumbers)
{
    EXPECT_EQ(OwnVersionText("3.6.6.0"), "KARVO v3.66");
    EXPECT_EQ(OwnVersionText("3.6.6.1"), "KARVO v3.661");
    EXPECT_EQ(OwnVersionText("4.0.0.0"), "KARVO v4.0");
    EXPECT_EQ(OwnVersionText("3.12.3"), "KARVO v3.123");
    EXPECT_EQ(OwnVersionText(KARVO_VERSION), "KARVO v3.66");
}

TEST(VersionText, AnnouncedVersionsCompareByteByByte)
{
    const std::string own = "KARVO v3.66";
    const struct
    {
        std::string received;
        bool newer;
    } cases[] = {
        {"KARVO v3.67", true},
        {"KARVO v3.66", false},
        {"KARVO v3.66\r\n", false}, // a final line end is not part of the version
        {"KARVO v3.66 \t\n\n", false},
        {"KARVO v3.7", true},    // '7' after '6'
        {"KARVO v3.100", false}, // '1' before '6'
        {"KARVO v3.6", false},   // a proper prefix is smaller
        {"KARVO v3.661", true},  // the own text is a prefix of it
        {"KARVO v4", true},
        {"", false},
        {std::string("KARVO v3.66\0 and more", 21), false}, // the text ends at a zero byte
        {"\xff", true},                                     // bytes compare as unsigned
        {std::string(600, 'Z'), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.received);
        EXPECT_EQ(IsNewerVersion(AnnouncedVersionText(c.received), own), c.newer);
    }
    EXPECT_EQ(AnnouncedVersionText(std::string(600, 'Z')).size(), kVersionTextLimit);
}

TEST(VersionText, OnlyHostNamesNameTheServer)
{
    for (const char* good : {"karvo.example.org", "127.0.0.1:8080", "[::1]:80", "localhost"})
        EXPECT_TRUE(IsValidVersionHost(good)) << good;
    for (const char* bad : {"", "evil.org/other", "user@host", "host?x", "http://host", "a b",
                            ".host", "-host", "host#x", "host\\x"})
        EXPECT_FALSE(IsValidVersionHost(bad)) << bad;
}
