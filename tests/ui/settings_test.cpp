/*
 * Checks how the program's settings travel between Karvo.ini and the one shared object that
 * Settings() returns. Most tests write a file into a temporary current folder, call LoadSettings,
 * look at or change the fields, set bChanged or bEmuChanged, call SaveSettings and compare the
 * file text. Saving depends on those flags, so a test that edits a field has to raise the matching
 * flag first. Other tests cover the helpers around this path: text cutting, pattern expansion,
 * refused values, the language taken from the locale and the default memory limit.
 */
#include "ui/settings.h"

#include "platform/current_run.h"
#include "platform/ini.h"
#include "platform/system_info.h"
#include "tests/support/outlet_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Gives each test a temporary current folder and freshly reset settings. LC_ALL is pinned to C
// because the default language comes from the locale; without that, iLanguage would depend on the
// machine that runs the tests.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("LC_ALL", "C", 1);
        // The settings outlive a single test, so values left by an earlier one would leak in here.
        // Members are built before SetUp runs, so the temporary folder is already in place.
        ResetSettings();
    }
    void TearDown() override
    {
        ::unsetenv("LC_ALL");
        // Runs before m_dir is destroyed, since GoogleTest calls TearDown ahead of the fixture's
        // destructor. Resetting here also leaves nothing behind for the plain TEST cases, which
        // have no SetUp of their own.
        ResetSettings();
    }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

// A settings file as Windows writes it: CR LF, backslashes, keys in any case, keys and sections
// of other programs, comments.
const char* const kWindowsIni =
    "; written by hand\r\n"
    "[options]\r\n"
    "globalopts=C0643\r\n"
    "FLAGMASK=FFFF0000 7\r\n"
    "Warnings = 5\r\n"
    "language=3\r\n"
    "Compatibility=2\r\n"
    "WindowState=maximised\r\n"
    "Position=1400020305060708090A0B0C0D0E0F101112131300E0\r\n"
    "Columns="
    "64000000000000000000000000000000000000000000000000000000000000000000000000000000000064\r\n"
    "BackupDir=C:\\Karvo\\%m\\%s\\backup\\\r\n"
    "RenameDir=D:\\incoming\\\r\n"
    "NameFmt=%n (%y)\r\n"
    "\r\n"
    "[DEFAULT]\r\n"
    "dir=%t%m\\%s\\\r\n"
    "EmuPath=C:\\Emu\\emu.exe\r\n"
    "EmuOpts=-fullscreen -scale 2\r\n"
    "\r\n"
    "[Atari Lynx]\r\n"
    "Dir=E:\\Lynx\\\r\n"
    "EmuPath=C:\\Handy\\handy.exe\r\n"
    "[Other Tool]\r\n"
    "Key=Value\r\n";

// Splits at LF and drops one CR before it, so "a\r\nb" and "a\nb\n" both give {"a", "b"}. A final
// newline adds no empty line, while an empty line in the middle is kept.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
        {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
        {
            line.pop_back();
        }
        lines.push_back(line);
        // When no newline was left, end is text.size(), so start moves past the end and the loop
        // stops after the unfinished last line.
        start = end + 1;
    }
    return lines;
}

// True when every line of `before` appears in `after`, in the same order.
bool KeepsLines(const std::string& before, const std::string& after)
{
    const std::vector<std::string> a = Lines(before);
    const std::vector<std::string> b = Lines(after);
    std::size_t j = 0;
    for (const std::string& line : a)
    {
        // Greedy search: lines that exist just in `after` are skipped, which allows for keys added
        // by saving. Lines has already dropped the CR, so a changed line ending goes unnoticed
        // here.
        while (j < b.size() && b[j] != line)
        {
            ++j;
        }
        if (j == b.size())
        {
            return false;
        }
        // Moves past the match so that one line in `after` cannot stand for two equal lines in
        // `before`.
        ++j;
    }
    return true;
}

// Directory order is unspecified, so comparing the result with a fixed list works as long as one
// name is expected. Subfolders are listed too.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

} // namespace

TEST_F(SettingsTest, FirstRunDefaults)
{
    LoadSettings();
    // A reference, not a copy: the checks after ApplyFirstRunDefaults see the new values through
    // the same s.
    const CoreSettings& s = Settings();
    EXPECT_EQ(std::string(s.szHomeDir), m_dir.Path());
    EXPECT_EQ(SettingsFilePath(), m_dir.Path() + "Karvo.ini");
    EXPECT_EQ(s.dwGlobalOpts, 0u);
    // With no file to read, the settings already count as changed. This is what makes the
    // SaveSettings call below create the file.
    EXPECT_EQ(s.bChanged, 1);
    EXPECT_EQ(s.bEmuChanged, 0);
    EXPECT_STREQ(s.szDefaultPattern, "%t%m/%s/");
    EXPECT_STREQ(s.szSystemPattern, "%t%m/%s/");
    EXPECT_STREQ(s.szBackupPattern, "%t%m/%s/backup/");
    EXPECT_STREQ(s.szIncomingDir, "");
    EXPECT_STREQ(
        s.szNameFmt,
        "%n <v%v ><(%d) ><(%y)><(%p)><(%s)><(%i)><(%c)><(%?)><(%b)>%f<(%m)>%g<(%l)><[%e]>");
    EXPECT_EQ(s.iNameLimit, 128);
    EXPECT_EQ(s.iLanguage, 0);
    EXPECT_EQ(s.dwMemoryLimit, DefaultMemoryLimit(AvailablePhysicalMemory()));
    EXPECT_EQ(s.pszEmuOpts, nullptr);
    for (std::size_t i = 0; i < kColumnSlots; ++i)
    {
        EXPECT_EQ(s.bPosition[i], i);
    }
    // Widths are 16-bit and stored low byte first: 192 is 0x00C0 and appears as C000 at the start
    // of the Columns line expected below.
    EXPECT_EQ(s.wColumns[0], 192);
    EXPECT_EQ(s.wColumns[19], 0);

    EXPECT_TRUE(ApplyFirstRunDefaults());
    EXPECT_EQ(s.dwGlobalOpts, 0xC0243u);
    EXPECT_EQ(s.dwFlagMask[0], 0xFFFFFFFFu);
    EXPECT_EQ(s.dwFlagMask[1], 0xFFFFFFFFu);
    EXPECT_EQ(s.iWarningLevel, 3);
    // The second call finds the values already filled in and reports that there was nothing to do.
    EXPECT_FALSE(ApplyFirstRunDefaults());

    ASSERT_TRUE(SaveSettings());
    // Position and Columns are hexadecimal bytes followed by one checksum byte, the sum of the
    // data bytes modulo 256. Positions 0 to 20 add up to 210, hence D2; the column bytes add up to
    // 1800, and 1800 - 7 * 256 = 8, hence 08. No EmuPath or EmuOpts line appears because
    // bEmuChanged is 0.
    EXPECT_EQ(m_dir.Read("Karvo.ini"),
              "[Options]\n"
              "BackupDir=%t%m/%s/backup/\n"
              "NameFmt=%n <v%v ><(%d) ><(%y)><(%p)><(%s)><(%i)><(%c)><(%?)><(%b)>%f<(%m)>%g<(%l)>"
              "<[%e]>\n"
              "GlobalOpts=C0243\n"
              "FlagMask=FFFFFFFF FFFFFFFF\n"
              "Warnings=3\n"
              "Language=0\n"
              "Compatibility=0\n"
              "Columns=C000400080004000400048004800480048008000800080008000800048004800480048004800"
              "0000000008\n"
              "Position=000102030405060708090A0B0C0D0E0F1011121314D2\n"
              "[Default]\n"
              "Dir=%t%m/%s/\n");
    // Also proves that saving leaves no temporary file beside the settings.
    EXPECT_EQ(FilesIn(m_dir.Path()), std::vector<std::string>{"Karvo.ini"});

    // The next start reads it all back and has nothing to complete.
    LoadSettings();
    EXPECT_EQ(Settings().dwGlobalOpts, 0xC0243u);
    EXPECT_EQ(Settings().iWarningLevel, 3);
    EXPECT_EQ(Settings().bChanged, 0);
}

TEST_F(SettingsTest, WindowsFileLoads)
{
    m_dir.Write("Karvo.ini", kWindowsIni);
    LoadSettings();
    const CoreSettings& s = Settings();
    // The number is hexadecimal without a prefix, and the key is found although the file spells it
    // in lower case.
    EXPECT_EQ(s.dwGlobalOpts, 0xC0643u);
    EXPECT_EQ(s.dwFlagMask[0], 0xFFFF0000u);
    EXPECT_EQ(s.dwFlagMask[1], 7u);
    EXPECT_EQ(s.iWarningLevel, 5);
    EXPECT_EQ(s.iLanguage, 3);
    EXPECT_EQ(s.iCompatibility, 2);
    EXPECT_EQ(s.bChanged, 0);
    // Backslashes become slashes on loading, but %m and %s stay as they are: placeholders are
    // expanded later, by ExpandSystemFolders.
    EXPECT_STREQ(s.szBackupPattern, "C:/Karvo/%m/%s/backup/");
    EXPECT_STREQ(s.szIncomingDir, "D:/incoming/");
    EXPECT_STREQ(s.szNameFmt, "%n (%y)");
    EXPECT_STREQ(s.szDefaultPattern, "%t%m/%s/");
    EXPECT_STREQ(s.szEmuPath, "C:/Emu/emu.exe");
    ASSERT_NE(s.pszEmuOpts, nullptr);
    EXPECT_STREQ(s.pszEmuOpts.get(), "-fullscreen -scale 2");
    const std::uint8_t order[kColumnSlots] = {20, 0,  2,  3,  5,  6,  7,  8,  9,  10, 11,
                                              12, 13, 14, 15, 16, 17, 18, 19, 19, 0};
    // This order holds 19 and 0 twice and lacks 1 and 4, yet it is taken as it stands: the length
    // and checksum (224, hence E0) are right, and nothing demands that each column occur once.
    EXPECT_EQ(std::memcmp(s.bPosition, order, kColumnSlots), 0);
    EXPECT_EQ(s.wColumns[0], 100);
    EXPECT_EQ(s.wColumns[1], 0);
    EXPECT_EQ(s.wColumns[20], 0);

    // Section names are matched without regard to case, so this key finds [Atari Lynx].
    std::strcpy(Settings().szSystemKey, "atari LYNX");
    LoadSystemSettings();
    EXPECT_STREQ(s.szSystemPattern, "E:/Lynx/");
    EXPECT_STREQ(s.szEmuPath, "C:/Handy/handy.exe");
    ASSERT_NE(s.pszEmuOpts, nullptr);
    EXPECT_STREQ(s.pszEmuOpts.get(), "-fullscreen -scale 2"); // from [Default]

    // A system without a section of its own gets the [Default] values again. The Lynx folder and
    // emulator loaded just before must not linger.
    std::strcpy(Settings().szSystemKey, "Sega Genesis");
    LoadSystemSettings();
    EXPECT_STREQ(s.szSystemPattern, "%t%m/%s/");
    EXPECT_STREQ(s.szEmuPath, "C:/Emu/emu.exe");
}

// The field holds the negative of the key, and RunOptions::From turns it round again. 0, OFF and
// no switch the cache off; a missing key, an empty value or 1 leaves it on.
TEST_F(SettingsTest, TheScanCacheSwitch)
{
    struct Case
    {
        const char* line;
        std::uint8_t off;
    };
    const Case cases[] = {{"", 0},
                          {"ScanCache=1\r\n", 0},
                          {"ScanCache=0\r\n", 1},
                          {"scancache=OFF\r\n", 1},
                          {"ScanCache=no\r\n", 1},
                          {"ScanCache=\r\n", 0}};
    for (const Case& c : cases)
    {
        m_dir.Write("Karvo.ini", std::string("[Options]\r\n") + c.line);
        LoadSettings();
        EXPECT_EQ(Settings().bNoScanCache, c.off) << c.line;
        EXPECT_EQ(RunOptions::From(Settings()).scanCache, c.off == 0) << c.line;
        // The key is the user's: saving never writes or removes it.
        Settings().bChanged = 1;
        ASSERT_TRUE(SaveSettings());
        EXPECT_NE(m_dir.Read("Karvo.ini").find(c.line), std::string::npos) << c.line;
    }
}

TEST_F(SettingsTest, SavingKeepsWhatOthersWrote)
{
    m_dir.Write("Karvo.ini", kWindowsIni);
    LoadSettings();
    // The loaded value is C0643; the saved text expected below, 8C0643, shows the one extra bit
    // this adds.
    Settings().dwGlobalOpts |= OPT_MD5;
    Settings().bChanged = 1;
    ASSERT_TRUE(SaveSettings());
    const std::string saved = m_dir.Read("Karvo.ini");

    for (const char* kept : {"; written by hand\r\n", "WindowState=maximised\r\n",
                             "[Other Tool]\r\nKey=Value\r\n", "[Atari Lynx]\r\nDir=E:\\Lynx\\\r\n",
                             "EmuOpts=-fullscreen -scale 2\r\n", "[options]\r\n", "[DEFAULT]\r\n"})
    {
        // The strings with two lines also check that a section is still directly followed by its
        // key. The Lynx folder keeps its backslashes because SaveSettings rewrites the program's
        // keys in [options] and [DEFAULT], not those of a system section.
        EXPECT_NE(saved.find(kept), std::string::npos) << kept;
    }
    // Keys keep their own spelling and place; values are rewritten in this program's form.
    EXPECT_NE(saved.find("globalopts=8C0643\r\n"), std::string::npos);
    EXPECT_NE(saved.find("FLAGMASK=FFFF0000 7\r\n"), std::string::npos);
    EXPECT_NE(saved.find("BackupDir=C:/Karvo/%m/%s/backup/\r\n"), std::string::npos);
    EXPECT_NE(saved.find("dir=%t%m/%s/\r\n"), std::string::npos);
    // The file's own blank line reads \r\n\r\n, which does not contain \n\n. A match would mean an
    // empty line with a bare LF had been put into a CR LF file.
    EXPECT_EQ(saved.find("\n\n"), std::string::npos);
    EXPECT_LT(saved.find("globalopts="), saved.find("WindowState="));

    LoadSettings();
    EXPECT_EQ(Settings().dwGlobalOpts, 0xC0643u | OPT_MD5);
    EXPECT_EQ(Settings().iLanguage, 3);
}

// A complete file loads with bChanged 0, so SaveSettings succeeds without touching it: even the
// backslashes and odd key spellings stay, byte for byte.
TEST_F(SettingsTest, NothingChangedWritesNothing)
{
    m_dir.Write("Karvo.ini", kWindowsIni);
    LoadSettings();
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(m_dir.Read("Karvo.ini"), kWindowsIni);
}

TEST_F(SettingsTest, EmulatorKeysAreWrittenOnlyWhenChanged)
{
    m_dir.Write("Karvo.ini", "[Options]\nGlobalOpts=1\n");
    LoadSettings();
    // With this flag down and bEmuChanged up, just the emulator keys may reach the file. Otherwise
    // the [Options] section would gain the other keys as well.
    Settings().bChanged = 0;
    std::strcpy(Settings().szEmuPath, "/usr/bin/mednafen");
    ASSERT_TRUE(SetEmulatorOptions("-video.fs 1"));
    Settings().bEmuChanged = 1;
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(m_dir.Read("Karvo.ini"), "[Options]\nGlobalOpts=1\n[Default]\n"
                                       "EmuPath=/usr/bin/mednafen\nEmuOpts=-video.fs 1\n");
    // A successful save lowers the flag, so the next save does not write the emulator keys again.
    EXPECT_EQ(Settings().bEmuChanged, 0);

    std::strcpy(Settings().szEmuPath, "/opt/handy");
    ASSERT_TRUE(SetEmulatorOptions(""));
    // Writes to the named section at once, without going through the flags. The options are empty
    // here, so EmuPath is written and EmuOpts is left out.
    ASSERT_TRUE(WriteEmulatorKeys("Atari Lynx"));
    EXPECT_EQ(m_dir.Read("Karvo.ini"), "[Options]\nGlobalOpts=1\n[Default]\n"
                                       "EmuPath=/usr/bin/mednafen\nEmuOpts=-video.fs 1\n"
                                       "[Atari Lynx]\nEmuPath=/opt/handy\n");
    std::strcpy(Settings().szSystemKey, "Atari Lynx");
    LoadSystemSettings();
    EXPECT_STREQ(Settings().szEmuPath, "/opt/handy");
    ASSERT_NE(Settings().pszEmuOpts, nullptr);
    // The Lynx section has no EmuOpts, so the value falls back to [Default] while EmuPath comes
    // from the section itself. Each key falls back separately.
    EXPECT_STREQ(Settings().pszEmuOpts.get(), "-video.fs 1");
}

// While the system pattern equals the default one, saving reports success and does not even create
// the file. Once it differs, just the system's own section is written.
TEST_F(SettingsTest, SystemFolderIsSavedOnlyWhenItDiffers)
{
    LoadSettings();
    std::strcpy(Settings().szSystemKey, "Atari Lynx");
    ASSERT_TRUE(SaveSystemFolder());
    EXPECT_FALSE(m_dir.Exists("Karvo.ini"));
    std::strcpy(Settings().szSystemPattern, "/roms/lynx/");
    ASSERT_TRUE(SaveSystemFolder());
    EXPECT_EQ(m_dir.Read("Karvo.ini"), "[Atari Lynx]\nDir=/roms/lynx/\n");
}

TEST_F(SettingsTest, ValuesThatAreIgnoredOrRejected)
{
    // The expected values list compatibility before language, the reverse of the order in the file
    // texts. `changed` tells a value that was read from one that was not: zeros count as read,
    // empty values do not.
    struct Case
    {
        const char* file;
        std::uint32_t opts;
        std::uint32_t maskLow, maskHigh;
        int warnings, compatibility, language;
        bool changed;
    };
    const Case cases[] = {
        // Zero values are read but ignored.
        {"[Options]\nGlobalOpts=0\nFlagMask=0\nWarnings=0\nLanguage=0\nCompatibility=0\n", 0, 0, 0,
         0, 0, 0, false},
        // One number: low word only.
        {"[Options]\nGlobalOpts=1\nFlagMask=FFFFFFFF\nWarnings=2\nLanguage=1\nCompatibility=1\n", 1,
         0xFFFFFFFF, 0, 2, 1, 1, false},
        // Empty values count as not read.
        {"[Options]\nGlobalOpts=\nFlagMask=\nWarnings=\nLanguage=\nCompatibility=\n", 0, 0, 0, 0, 0,
         0, true},
        // Hexadecimal with a prefix, trailing text, overflow.
        {"[Options]\nGlobalOpts=0x10 junk\nFlagMask=1 2 3\nWarnings=123456789ABC\n"
         "Language=5\nCompatibility=-1\n",
         0x10, 1, 2, 0x7FFFFFFF, -1, 5, false},
        // Keys in another section do not count.
        {"[Default]\nGlobalOpts=1\n", 0, 0, 0, 0, 0, 0, true},
    };
    // The settings are not reset between rows, so the last row, which expects zeros after a row
    // full of numbers, also shows that LoadSettings starts afresh. In the overflow row, a decimal
    // reading of 123456789ABC would stop at A and fit; read as hexadecimal it is too large and
    // becomes 0x7FFFFFFF. The third FlagMask number is dropped.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        m_dir.Write("Karvo.ini", c.file);
        LoadSettings();
        const CoreSettings& s = Settings();
        EXPECT_EQ(s.dwGlobalOpts, c.opts);
        EXPECT_EQ(s.dwFlagMask[0], c.maskLow);
        EXPECT_EQ(s.dwFlagMask[1], c.maskHigh);
        EXPECT_EQ(s.iWarningLevel, c.warnings);
        EXPECT_EQ(s.iCompatibility, c.compatibility);
        EXPECT_EQ(s.iLanguage, c.language);
        EXPECT_EQ(s.bChanged != 0, c.changed);
    }
}

TEST_F(SettingsTest, StructsWithAWrongChecksumOrLengthAreRejected)
{
    // Each text breaks one rule at a time. The short Position holds 0 to 19, whose sum 190 is BE,
    // so its checksum is right and the length alone must reject it.
    const char* const files[] = {
        // Checksums one off.
        "[Options]\nPosition=000102030405060708090A0B0C0D0E0F1011121314D3\n"
        "Columns=010000000000000000000000000000000000000000000000000000000000"
        "00000000000000000000000002\n",
        // One byte short, with the checksum of the shorter data.
        "[Options]\nPosition=000102030405060708090A0B0C0D0E0F10111213BE\n"
        "Columns=010000000000000000000000000000000000000000000000000000000000"
        "000000000000000000000001\n",
        // Not hexadecimal.
        "[Options]\nPosition=0001020304G5060708090A0B0C0D0E0F1011121314D2\nColumns=zz\n",
    };
    for (const char* file : files)
    {
        SCOPED_TRACE(file);
        m_dir.Write("Karvo.ini", file);
        LoadSettings();
        // A rejected struct leaves the built-in order and widths whole; no part of the bad data is
        // taken over.
        for (std::size_t i = 0; i < kColumnSlots; ++i)
        {
            EXPECT_EQ(Settings().bPosition[i], i);
            EXPECT_EQ(Settings().wColumns[i], kBuiltInColumnWidths[i]);
        }
    }
    // Lower-case digits and a correct checksum are accepted.
    m_dir.Write("Karvo.ini", "[Options]\nPosition=140102030405060708090a0b0c0d0e0f1011121300d2\n");
    LoadSettings();
    // Swapping 0 and 20 leaves the sum at 210, so the checksum is still d2.
    EXPECT_EQ(Settings().bPosition[0], 20);
    EXPECT_EQ(Settings().bPosition[20], 0);
}

TEST_F(SettingsTest, EmulatorOptionsLongerThan299CharactersAreRefusedNotCut)
{
    m_dir.Write("Karvo.ini", "[Default]\nEmuOpts=" + std::string(299, 'o') + "\n");
    LoadSettings();
    ASSERT_NE(Settings().pszEmuOpts, nullptr);
    // 299 is the longest length accepted, so this sits exactly on the limit.
    EXPECT_EQ(std::strlen(Settings().pszEmuOpts.get()), 299u);
    EXPECT_TRUE(RefusedSettings(SettingKind::Emulator).empty());

    m_dir.Write("Karvo.ini", "[Default]\nEmuOpts=" + std::string(400, 'o') + "\n");
    LoadSettings();
    // Refused options leave a null pointer rather than a shortened command line, so code that uses
    // pszEmuOpts must cope with null.
    EXPECT_EQ(Settings().pszEmuOpts, nullptr);
    const std::vector<RefusedSetting> refused = RefusedSettings(SettingKind::Emulator);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(RefusalText(refused[0]),
              "Err: [Default] EmuOpts in Karvo.ini is 400 bytes long, more than the 299 it may "
              "have: it is refused, not cut, and the emulator is not started until it is "
              "shortened.");
    // Renames do not depend on it; the emulator does, until options that fit are set.
    EXPECT_TRUE(RefusedSettings(SettingKind::Folder).empty());
    EXPECT_TRUE(SetEmulatorOptions("-fullscreen"));
    EXPECT_TRUE(RefusedSettings(SettingKind::Emulator).empty());
}

TEST_F(SettingsTest, AnotherHomeFolderReadsAndSavesThere)
{
    m_dir.Write("Karvo.ini", "[Atari Lynx]\nDir=/here/\n");
    m_dir.Write("other/Karvo.ini", "[Atari Lynx]\nDir=/there/\n");
    LoadSettings();
    // szHomeDir decides which file is used from here on. The path needs its closing slash because
    // the file name is joined directly to it.
    SetText(Settings().szHomeDir, m_dir.Path() + "other/");
    std::strcpy(Settings().szSystemKey, "Atari Lynx");
    LoadSystemSettings();
    EXPECT_STREQ(Settings().szSystemPattern, "/there/");
    // The first load found no [Options] values, so bChanged is still set and this save writes. It
    // must go to the new folder and leave the first file alone.
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(m_dir.Read("Karvo.ini"), "[Atari Lynx]\nDir=/here/\n");
    EXPECT_NE(m_dir.Read("other/Karvo.ini").find("GlobalOpts="), std::string::npos);
}

TEST_F(SettingsTest, DamagedFilesGiveDefaultsAndLoseNothing)
{
    std::string binary;
    // A fixed seed gives the same 20000 bytes on each run, so a failure can be repeated. Unsigned
    // arithmetic wraps at 32 bits by definition.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 20000; ++i)
    {
        seed = seed * 1103515245 + 12345;
        // Takes the top byte, since the low bits of such a generator repeat after short cycles.
        binary += static_cast<char>(seed >> 24);
    }
    // The text with zero bytes is given its length, 3 + 9 + 1 + 12 + 1 = 26; without it the string
    // would end at the first zero and be empty.
    const std::string files[] = {
        binary,
        "[Options]\r\nGlobalOpts=C02",                                // cut in a value
        "[Opt",                                                       // cut in a section
        "[Options]\nNotes=" + std::string(3 << 20, 'A') + "\n",       // a huge line
        std::string(1 << 20, '[') + "\n" + std::string(1 << 20, '='), // huge junk
        std::string("\0\0\0[Options]\0GlobalOpts=1\n", 26),
        "\xEF\xBB\xBF[Options]\nWarnings=4\n",
    };
    for (const std::string& file : files)
    {
        // Some of these inputs are megabytes long, so the trace shows the first 40 bytes.
        SCOPED_TRACE(file.substr(0, 40));
        m_dir.Write("Karvo.ini", file);
        LoadSettings();
        EXPECT_LE(std::strlen(Settings().szIncomingDir), kPathSize - 1);
        // The result is ignored because it depends on the input: a file that gave usable options
        // has less to complete.
        ApplyFirstRunDefaults();
        Settings().bChanged = 1;
        ASSERT_TRUE(SaveSettings());
        // Several inputs end without a newline. The saver has to end such a line before adding its
        // own keys, or the old line would no longer be found whole.
        EXPECT_TRUE(KeepsLines(file, m_dir.Read("Karvo.ini")));
        LoadSettings();
        // Loads the file just saved: the options must be found again even behind junk, or each
        // start would look like a first run.
        EXPECT_NE(Settings().dwGlobalOpts, 0u);
    }
}

TEST_F(SettingsTest, AHugePathIsRefusedNotCutAndStaysInTheFile)
{
    const std::string line = "RenameDir=/" + std::string(3 << 20, 'A') + "\n";
    m_dir.Write("Karvo.ini", "[Options]\n" + line);
    LoadSettings();
    EXPECT_STREQ(Settings().szIncomingDir, "");
    std::vector<RefusedSetting> refused = RefusedSettings(SettingKind::Folder);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].name, "[Options] RenameDir in Karvo.ini");
    // The leading slash counts too: 3 * 1048576 + 1 = 3145729 bytes. The limit is one less than
    // the field size, which leaves room for the closing zero.
    EXPECT_EQ(refused[0].length, (3u << 20) + 1);
    EXPECT_EQ(refused[0].limit, kPathSize - 1);
    // Saving keeps the key as the user wrote it.
    Settings().bChanged = 1;
    ASSERT_TRUE(SaveSettings());
    EXPECT_NE(m_dir.Read("Karvo.ini").find(line), std::string::npos);
    // A folder that fits ends the refusal, whoever sets it.
    SetText(Settings().szIncomingDir, "in/");
    EXPECT_TRUE(RefusedSettings(SettingKind::Folder).empty());
}

// A file that could not be read leaves default settings in memory. Saving those would replace the
// user's content, so SaveSettings has to fail even with bChanged set.
TEST_F(SettingsTest, AFileTooLargeToReadIsNeverOverwritten)
{
    const std::string big = "[Options]\nGlobalOpts=1\n" + std::string(17u << 20, ';');
    m_dir.Write("Karvo.ini", big);
    LoadSettings();
    EXPECT_EQ(Settings().dwGlobalOpts, 0u);
    Settings().bChanged = 1;
    EXPECT_FALSE(SaveSettings());
    EXPECT_EQ(m_dir.Read("Karvo.ini").size(), big.size());
}

TEST_F(SettingsTest, AHomeFolderThatCannotBeWrittenFailsClearly)
{
    LoadSettings();
    // Two ways to fail: /proc/ exists on Linux but takes no new files, and the other folder is
    // missing.
    for (const char* home : {"/proc/", "/nonexistent-karvo-folder/"})
    {
        SCOPED_TRACE(home);
        SetText(Settings().szHomeDir, home);
        Settings().bChanged = 1;
        EXPECT_FALSE(SaveSettings());
        // The flag stays up after a failed save, so the change is not forgotten and a later save
        // can still write it.
        EXPECT_EQ(Settings().bChanged, 1);
        EXPECT_FALSE(WriteEmulatorKeys("Default"));
    }
}

TEST_F(SettingsTest, TextsAreCutToTheirFieldWithoutSplittingCharacters)
{
    // Six bytes hold five characters and the closing zero. SetText returns false when it had to
    // cut, but still fills the field.
    char field[6];
    EXPECT_TRUE(SetText(field, "abcde"));
    EXPECT_STREQ(field, "abcde");
    EXPECT_FALSE(SetText(field, "abcdef"));
    EXPECT_STREQ(field, "abcde");
    // The euro sign takes three bytes in UTF-8 and two would fit after "abc". Half a character is
    // not valid text, so the cut moves back to before it.
    EXPECT_FALSE(SetText(field, "abc\xE2\x82\xAC"));
    EXPECT_STREQ(field, "abc");
}

TEST(PatternExpansion, Cases)
{
    // The values stand for %m, %s, %t and %v in that order. The letters work in either case, an
    // unknown one such as %x vanishes, %% gives one percent sign and a lone % at the end is
    // dropped.
    const PatternValues values{"Atari", "Lynx", "/home/me/", "2.1"};
    const std::pair<const char*, const char*> cases[] = {
        {"%t%m\\%s\\", "/home/me/Atari/Lynx/"},
        {"%t%x\\%s", "/home/me//Lynx"},
        {"%T%M/%S/v%V", "/home/me/Atari/Lynx/v2.1"},
        {"100%%", "100%"},
        {"end%", "end"},
        {"%", ""},
        {"", ""},
        {"C:\\roms\\%m", "C:/roms/Atari"},
    };
    for (const auto& [pattern, expected] : cases)
    {
        EXPECT_EQ(ExpandPattern(pattern, values), expected) << pattern;
    }
    // Database texts become one component each.
    const PatternValues unsafe{"A/B", "..", "/x/", "1/2"};
    EXPECT_EQ(ExpandPattern("%t%m/%s/%v/", unsafe), "/x/A_B/__/1_2/");
    const PatternValues empty{"", "", "", ""};
    // Empty values leave their slashes standing; double slashes are not merged.
    EXPECT_EQ(ExpandPattern("%t%m/%s/", empty), "//");
}

TEST_F(SettingsTest, SystemFoldersAreExpandedWithTheHomeFolder)
{
    LoadSettings();
    std::strcpy(Settings().szBackupPattern, "%t%m\\%s\\backup\\");
    ExpandSystemFolders("Atari", "Lynx", "1.0");
    // No system section was loaded, so the folder comes from the default pattern %t%m/%s/, with
    // the home folder in place of %t.
    EXPECT_EQ(std::string(Settings().szSystemDir), m_dir.Path() + "Atari/Lynx/");
    EXPECT_EQ(std::string(Settings().szBackupDir), m_dir.Path() + "Atari/Lynx/backup/");
}

// The first two letters decide, in either case, and must be followed by the end of the name or a
// separator: "deu" is therefore not German. Names without a match give 0.
TEST(Languages, FromLocaleNames)
{
    const std::pair<const char*, int> cases[] = {
        {"nl_NL.UTF-8", 1},
        {"nl_BE", 1},
        {"es_ES.UTF-8", 2},
        {"es", 2},
        {"de_DE@euro", 3},
        {"de_AT.UTF-8", 3},
        {"fr_CA", 4},
        {"fr", 4},
        {"en_US", 0},
        {"C", 0},
        {"POSIX", 0},
        {"C.UTF-8", 0},
        {"", 0},
        {"deu", 0},
        {"DE_de", 3},
    };
    for (const auto& [locale, index] : cases)
    {
        EXPECT_EQ(LanguageFromLocale(locale), index) << locale;
    }
}

// The order is LC_ALL, LC_MESSAGES, LANG. An empty variable counts as unset and the search goes
// on, but "C" is a real setting: it ends the search with 0 although LANG names Dutch.
TEST(Languages, UserLanguageTakesTheFirstSetVariable)
{
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        int index;
    };
    const Case cases[] = {
        {"de_DE", "fr_FR", "nl_NL", 3}, {"", "fr_FR", "nl_NL", 4},  {nullptr, nullptr, "nl_NL", 1},
        {nullptr, nullptr, nullptr, 0}, {"C", "fr_FR", "nl_NL", 0},
    };
    for (const Case& c : cases)
    {
        // A null value stands for a variable that must not exist. setenv needs a real string, so
        // that case goes to unsetenv, which also clears what the previous row set.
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
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        EXPECT_EQ(UserLanguage(), c.index);
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::unsetenv("LANG");
}

TEST_F(SettingsTest, LanguageComesFromTheLocaleUnlessTheFileNamesOne)
{
    ::setenv("LC_ALL", "es_ES.UTF-8", 1);
    LoadSettings();
    EXPECT_EQ(Settings().iLanguage, 2);
    m_dir.Write("Karvo.ini", "[Options]\nLanguage=4\n");
    LoadSettings();
    // LC_ALL still names Spanish here, so the 4 can come from the file alone.
    EXPECT_EQ(Settings().iLanguage, 4);
}

// The memory limit bounds what one member may take; by default a modest share of the machine.
TEST(MemoryLimit, DefaultIsAQuarterOfTheAvailableMemoryWithinBounds)
{
    const struct
    {
        std::uint64_t available;
        std::uint32_t limit;
    } cases[] = {
        {0, 256u << 20},                        // unknown
        {std::uint64_t(100) << 20, 64u << 20},  // small machine: at least 64 MiB
        {std::uint64_t(8) << 30, 2u << 30},     // 8 GiB: 2 GiB
        {std::uint64_t(64) << 30, 0xFFFFFFFFu}, // beyond 32 bits: the largest
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.available);
        // A quarter of 100 MiB is 25 MiB, raised to the 64 MiB minimum; a quarter of 64 GiB is 16
        // GiB, which does not fit in 32 bits and is lowered to the largest value. Zero means the
        // amount is unknown and gives a fixed 256 MiB, not the minimum.
        EXPECT_EQ(DefaultMemoryLimit(c.available), c.limit);
    }
}
