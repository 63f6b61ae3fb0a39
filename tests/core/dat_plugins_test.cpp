/*
 * Pins down how a plug-in name and a detector's file name each select a NormalisationType.
 * PluginNormType compares the whole name without regard to case and logs what it chose, while
 * DetectorNormType looks for a known word inside the file name. Both take a second type argument,
 * which PluginNormType hands back for a name it does not know.
 */
#include "core/dat_plugins.h"

#include <gtest/gtest.h>

#include "tests/support/dat_helpers.h"

class DatPlugins : public DatTest
{
};

TEST_F(DatPlugins, PluginNamesChooseTheirNormalisationAndAreLogged)
{
    struct Case
    {
        const char* value;
        NormalisationType type;
        const char* logged;
    };
    const Case cases[] = {
        {"genesis.dll", NormalisationType::Genesis, "Using Genesis (BIN/SMD) plugin..."},
        {"marlo.dll", NormalisationType::Atari7800, "Using Atari 7800 plugin..."},
        {"LYNX.DLL", NormalisationType::Lynx, "Using Lynx plugin..."},
        {"nes.dll", NormalisationType::Nes, "Using Nintendo plugin..."},
        {"Snes.Dll", NormalisationType::Snes, "Using Super Nintendo (SFC/SMC/SWC/078) plugin..."},
        {"psid.dll", NormalisationType::Psid, "Using Sega PSID plugin..."},
        {"sms.dll", NormalisationType::MasterSystem, "Using Sega Master System plugin..."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // No row expects None, so a name that falls back to the passed type fails here.
        EXPECT_EQ(PluginNormType(c.value, NormalisationType::None), c.type);
        // The log keeps growing through the loop, so no message may contain another: "Using
        // Nintendo" is not part of "Using Super Nintendo".
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << LogText();
    }
}

TEST_F(DatPlugins, UnknownPluginKeepsTheTypeAndSaysSo)
{
    // Compared as a whole: a longer or shorter name is another plug-in.
    for (const char* value : {"foo.dll", "lynx", "lynx.dll2", "xlynx.dll", ""})
    {
        SCOPED_TRACE(value);
        // Passing Snes instead of None shows that the caller's type comes back and is not reset.
        EXPECT_EQ(PluginNormType(value, NormalisationType::Snes), NormalisationType::Snes);
    }
    const std::string log = LogText();
    EXPECT_NE(log.find("Unknown plugin requested \"foo.dll\", ...\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Using default plugin...\n\r\n"), std::string::npos) << log;
}

TEST_F(DatPlugins, HeaderDetectorsAreKnownByTheWordsOfTheirFileName)
{
    struct Case
    {
        const char* value;
        NormalisationType type;
    };
    // Case does not matter, and a folder before either kind of slash does not hide the word.
    // "No-Intro_SNES.xml" gives Snes, not Nes, because SNES counts as one whole word.
    const Case cases[] = {
        {"No-Intro_LNX.xml", NormalisationType::Lynx},
        {"lynx.xml", NormalisationType::Lynx},
        {"No-Intro_A7800.xml", NormalisationType::Atari7800},
        {"a7800.xml", NormalisationType::Atari7800},
        {"No-Intro_NES.xml", NormalisationType::Nes},
        {"nes.xml", NormalisationType::Nes},
        {"No-Intro_SNES.xml", NormalisationType::Snes},
        {"headers\\snes.xml", NormalisationType::Snes},
        {"detectors/NES.XML", NormalisationType::Nes},
        // Not a word of its own: "genesis" holds "nes", "lynxish" holds "lynx".
        {"genesis.xml", NormalisationType::None},
        {"lynxish.xml", NormalisationType::None},
        {"No-Intro_FDS.xml", NormalisationType::None},
        {"match.xml", NormalisationType::None},
        // The extension is not a word of the name.
        {"header.nes", NormalisationType::None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DetectorNormType(c.value, NormalisationType::None), c.type);
    }
}
