// The karvo program: loads the settings of the current directory and shows them.

#include "ui/settings.h"

#include "engine/messages.h"
#include "platform/version.h"

#include <cstdio>

namespace
{

void PrintText(const char* key, const char* value)
{
    std::printf("  %-16s %s\n", key, value);
}

} // namespace

int main()
{
    LoadSettings();
    const bool firstRun = ApplyFirstRunDefaults();
    const CoreSettings& s = Settings();

    std::printf("Karvo %s\n", KarvoVersion());
    std::printf("Settings file %s%s\n", SettingsFilePath().c_str(),
                firstRun ? " (first run: built-in option bits)" : "");
    PrintText("home folder", s.szHomeDir);
    PrintText("name format", s.szNameFmt);
    PrintText("default pattern", s.szDefaultPattern);
    PrintText("backup pattern", s.szBackupPattern);
    PrintText("incoming folder", s.szIncomingDir);
    PrintText("emulator", s.szEmuPath);
    PrintText("emulator options", s.pszEmuOpts ? s.pszEmuOpts.get() : "");
    std::printf("  %-16s %X\n", "option bits", s.dwGlobalOpts);
    std::printf("  %-16s %X %X\n", "flag filter", s.dwFlagMask[0], s.dwFlagMask[1]);
    std::printf("  %-16s %d\n", "warning level", s.iWarningLevel);
    std::printf("  %-16s %d\n", "compatibility", s.iCompatibility);
    std::printf("  %-16s %d (%s)\n", "language", s.iLanguage, LanguageAt(s.iLanguage).name);
    std::printf("  %-16s %u\n", "memory limit", s.dwMemoryLimit);
    std::printf("  %-16s", "column widths");
    for (const std::uint16_t width : s.wColumns)
    {
        std::printf(" %u", static_cast<unsigned>(width));
    }
    std::printf("\n  %-16s %s\n", "ready", MessageText(34));
    return 0;
}
