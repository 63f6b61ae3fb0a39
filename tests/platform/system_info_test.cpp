/*
 * Checks how the temporary folder is chosen from the environment, and that the current folder and
 * free memory can be read.
 */
#include "platform/system_info.h"

#include "tests/support/outlet_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(SystemInfo, TempFolderOrder)
{
    struct Case
    {
        const char* temp;
        const char* tmp;
        const char* tmpdir;
        const char* expected;
    };
    // The order is TEMP, TMP, TMPDIR, then "/tmp", and an empty variable counts as unset. Trailing
    // slashes are cut, except that "/" itself stays.
    const Case cases[] = {
        {"/a", "/b", "/c", "/a"},     {nullptr, "/b/", "/c", "/b"},
        {"", "", "/c//", "/c"},       {nullptr, nullptr, nullptr, "/tmp"},
        {nullptr, nullptr, "/", "/"},
    };
    const auto set = [](const char* name, const char* value)
    {
        if (value != nullptr)
        {
            ::setenv(name, value, 1);
        }
        else
        {
            ::unsetenv(name);
        }
    };
    const char* saved = std::getenv("TMPDIR");
    // Copied at once, because later changes to the environment may invalidate the pointer that
    // getenv gave.
    const std::string savedTmpdir = saved != nullptr ? saved : "";
    for (const Case& c : cases)
    {
        set("TEMP", c.temp);
        set("TMP", c.tmp);
        set("TMPDIR", c.tmpdir);
        EXPECT_EQ(TempFolder(), c.expected);
    }
    ::unsetenv("TEMP");
    ::unsetenv("TMP");
    set("TMPDIR", saved != nullptr ? savedTmpdir.c_str() : nullptr);
}

TEST(SystemInfo, CurrentDirectoryAndMemory)
{
    TempCurrentDir dir;
    EXPECT_EQ(CurrentDirectory() + "/", dir.Path());
    EXPECT_GT(AvailablePhysicalMemory(), 0u);
}
