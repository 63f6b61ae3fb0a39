// The engine session's part for the information pane and the emulator launch.

#include "core/database.h"
#include "core/name_builder.h"
#include "platform/ini.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/system_info.h"
#include "ui/screenshot.h"
#include "ui/settings.h"
#include "ui/version_text.h"
#include "ui/window/engine_session.h"

InfoTexts EngineSession::EntryInfo(std::size_t position) const
{
    return MakeInfoTexts(krv_GetEntry(position));
}

std::array<std::string, 2> EngineSession::ScreenshotFiles(std::size_t position) const
{
    const DbEntry& entry = krv_GetEntry(position);
    std::optional<std::string> title = ScreenshotPath(entry, ScreenshotSlot::Title);
    std::optional<std::string> inGame = ScreenshotPath(entry, ScreenshotSlot::InGame);
    // The two paths are given together or not at all, so a caller never gets just one; the empty
    // braces yield two empty strings.
    if (!title || !inGame)
    {
        return {};
    }
    return {std::move(*title), std::move(*inGame)};
}

bool EngineSession::ScreenshotsShown()
{
    return (Settings().dwGlobalOpts & OPT_SCREENSHOTS) != 0;
}

void EngineSession::NoteMissingScreenshot(const std::string& path)
{
    LogLine(kLogDetail, "Screenshot not found: %s\n", path.c_str());
}

std::string EngineSession::EmulatorPath()
{
    return Settings().szEmuPath;
}

bool EngineSession::EntryComplete(std::size_t position) const
{
    const DbEntry& entry = krv_GetEntry(position);
    // An entry with a negative index is never complete. Without that check, one with 0 of 0 files
    // would pass, since the counts are equal.
    return entry.nIndex >= 0 && entry.nHave == entry.nFiles;
}

EmulatorRequest EngineSession::EmulatorRequestFor(std::size_t position) const
{
    const CoreSettings& settings = Settings();
    EmulatorRequest request;
    request.systemFolder = settings.szSystemDir;
    // This is empty when the name cannot be built; the request is returned all the same.
    request.standardName = EntryName(position);
    request.emulatorPath = settings.szEmuPath;
    // The options pointer may be null, and building a string from null is undefined, so an empty
    // text takes its place.
    request.emulatorOptions = settings.pszEmuOpts ? settings.pszEmuOpts.get() : "";
    request.driverName = LoadedHeader().szMess;
    request.tempFolder = TempFolder();
    request.compatibility = settings.iCompatibility;
    return request;
}

// The first three outcomes return before the command line is logged. The last two share that log
// line, and a failed start adds its message afterwards, so the log shows what was tried.
void EngineSession::ReportLaunch(const EmulatorRequest& request, const LaunchResult& result)
{
    switch (result.status)
    {
    case LaunchStatus::FileNotFound:
        ReportMessage(kMsgCannotOpenFile, (request.systemFolder + request.standardName).c_str());
        return;
    // Nothing is logged or shown from here for this outcome.
    case LaunchStatus::OpenFailed:
        return;
    case LaunchStatus::UnpackRefused:
        LogLine(kLogMessage, "EMU: Unpack folder refused: %s", result.detail.c_str());
        ReportMessage(kMsgCannotOpenFile, result.detail.c_str());
        return;
    case LaunchStatus::Started:
    case LaunchStatus::StartFailed:
        break;
    }
    LogLine(kLogResult, "EMU: Creating process, commandline:\n\t%s", result.commandText.c_str());
    if (result.status == LaunchStatus::StartFailed)
    {
        ReportMessage(kMsgEmulatorStartFailed);
    }
}

std::string EngineSession::VersionHost()
{
    return OptionText("VersionHost", kDefaultVersionHost);
}

// Reads the settings file again on each call, so an edited value counts at the next call without a
// restart. A file that fails to load, a missing key and an empty value all lead to the fallback;
// "VersionHost=" with nothing after it therefore still gives the built-in host.
std::string EngineSession::OptionText(const char* key, const std::string& fallback)
{
    IniDocument ini;
    // Load returns 0 on success, so the value is looked up only in a file that was read.
    if (ini.Load(SettingsFilePath()) == 0)
    {
        const std::optional<std::string> value = ini.Get("Options", key);
        if (value.has_value() && !value->empty())
        {
            return *value;
        }
    }
    return fallback;
}
