#include "ui/settings.h"

#include "platform/current_run.h"
#include "platform/ini.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/paths.h"
#include "platform/system_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>

namespace
{

constexpr const char* kOptions = "Options";
// This section plays two parts: it holds the program-wide folder pattern and emulator keys, and it
// is the fallback for a system section that lacks a key of its own.
constexpr const char* kDefault = "Default";

// Each entry's position must equal its index member: LanguageFromLocale returns the member, while
// LanguageAt uses such a number as a subscript.
constexpr Language kLanguages[kLanguageCount] = {
    {0, "English", ""},   {1, "Nederlands", "nl"}, {2, "Español", "es"},
    {3, "Deutsch", "de"}, {4, "Francais", "fr"},
};

// Parses a hexadecimal number at the start of `text` (blanks and a "0x" may come first); stops at
// the first other character; saturates at 32 bits.
std::uint32_t ParseHex(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    {
        ++i;
    }
    // The prefix is skipped only when both characters are there, so a lone "0" is still read as a
    // digit.
    if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X'))
    {
        i += 2;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i)
    {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
        {
            digit = c - '0';
        }
        else if (c >= 'a' && c <= 'f')
        {
            digit = c - 'a' + 10;
        }
        else if (c >= 'A' && c <= 'F')
        {
            digit = c - 'A' + 10;
        }
        if (digit < 0)
        {
            break;
        }
        value = value * 16 + static_cast<unsigned>(digit);
        // Testing after each digit keeps value below 2^36, so the 64-bit sum cannot overflow
        // however long the text is. "1F 3" stops at the blank and gives 31.
        if (value > 0xFFFFFFFFu)
        {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<std::uint32_t>(value);
}

// Whether a switch's value turns it off: "0", "no", "off" or "false", in any letter case.
bool IsOffValue(std::string_view text)
{
    for (const char* off : {"0", "no", "off", "false"})
    {
        if (EqualNamesNoCase(text, off))
        {
            return true;
        }
    }
    return false;
}

// Parses a decimal number with an optional sign at the start of `text`; saturates at 32 bits.
std::int32_t ParseDecimal(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        value = value * 10 + (text[i] - '0');
        // The cap is 2^31, one more than the largest positive result, so that "-2147483648" comes
        // out exactly. Holding it here also keeps the next multiplication by ten far inside 64
        // bits.
        if (value > 0x80000000LL)
        {
            value = 0x80000000LL;
        }
    }
    if (negative)
    {
        value = -value;
    }
    // Only a positive value can still be too large here: "2147483648" becomes 2147483647.
    if (value > 0x7FFFFFFF)
    {
        value = 0x7FFFFFFF;
    }
    return static_cast<std::int32_t>(value);
}

// Writes upper-case digits without a prefix, the form ParseHex reads back; eight digits and the
// NUL fit the buffer.
std::string Hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
}

// The settings refused so far (RefusedSetting); an entry stands while its field stays empty.
std::vector<RefusedSetting> s_refused;

// The address of the field identifies a refusal, so the same address must be passed here as was
// given to Refuse.
void DropRefusal(const void* field)
{
    std::erase_if(s_refused, [field](const RefusedSetting& r) { return r.field == field; });
}

void Refuse(const void* field, std::string_view name, std::size_t length, std::size_t limit,
            SettingKind kind)
{
    // Removing an earlier entry first leaves at most one per field and puts the new one at the
    // end, which keeps the list in order of refusal.
    DropRefusal(field);
    s_refused.push_back({std::string(name), length, limit, field, kind});
}

bool Stands(const RefusedSetting& r)
{
    const CoreSettings& s = Settings();
    // The emulator options are held by a pointer, not by a character array inside the record.
    // Their refusal stores the address of that pointer object, so reading it as text, as the last
    // line does for the other fields, would look at the pointer's own bytes.
    if (r.field == &s.pszEmuOpts)
    {
        return !s.pszEmuOpts;
    }
    return static_cast<const char*>(r.field)[0] == '\0';
}

// Lets a save tell a field that is empty because its text was refused from one that is empty by
// choice.
bool IsRefused(const void* field)
{
    for (const RefusedSetting& r : s_refused)
    {
        if (r.field == field && Stands(r))
        {
            return true;
        }
    }
    return false;
}

// How Karvo.ini names a key of a section.
std::string IniKeyName(std::string_view section, std::string_view key)
{
    return "[" + std::string(section) + "] " + std::string(key) + " in Karvo.ini";
}

// A path read from the file: "\" becomes "/"; a text longer than the field is refused.
template <std::size_t N>
void SetPath(char (&field)[N], std::string_view text, std::string_view section,
             std::string_view key, SettingKind kind = SettingKind::Folder)
{
    (void)SetSetting(field, text, IniKeyName(section, key), true, kind);
}

// Each key falls back on its own: a system section with EmuPath but no EmuOpts uses its own path
// with the options of [Default]. The variable from follows the section that supplied the value, so
// a refusal names the place where the user has to shorten it.
void ReadEmulatorKeysFrom(const IniDocument& ini, std::string_view section)
{
    CoreSettings& s = Settings();
    s.pszEmuOpts.reset();
    const bool isDefault = EqualNamesNoCase(section, kDefault);

    std::optional<std::string> path = ini.Get(section, "EmuPath");
    std::string_view from = section;
    if (!path && !isDefault)
    {
        path = ini.Get(kDefault, "EmuPath");
        from = kDefault;
    }
    // With no path in either section an empty text is set, which clears the previous system's path
    // and ends any refusal of it.
    SetPath(s.szEmuPath, path ? *path : std::string(), from, "EmuPath", SettingKind::Emulator);

    std::optional<std::string> opts = ini.Get(section, "EmuOpts");
    from = section;
    if (!opts && !isDefault)
    {
        opts = ini.Get(kDefault, "EmuOpts");
        from = kDefault;
    }
    // The options are already null here, so an old refusal would go on standing if the key were
    // now absent or empty; it has to be removed explicitly.
    DropRefusal(&s.pszEmuOpts);
    if (opts && opts->size() > kEmuOptsReadSize - 1)
    {
        // Options cut short would start the emulator with other options than the user wrote.
        Refuse(&s.pszEmuOpts, IniKeyName(from, "EmuOpts"), opts->size(), kEmuOptsReadSize - 1,
               SettingKind::Emulator);
    }
    else if (opts)
    {
        (void)SetEmulatorOptions(*opts);
    }
    s.bEmuChanged = 0;
}

// An empty path or option text is passed over, so a key already in the file keeps its value. This
// also preserves a text that was refused on reading, because its field is empty.
void PutEmulatorKeys(IniDocument& ini, std::string_view section)
{
    const CoreSettings& s = Settings();
    if (s.szEmuPath[0] != '\0')
    {
        ini.Set(section, "EmuPath", s.szEmuPath);
    }
    if (s.pszEmuOpts && s.pszEmuOpts[0] != '\0')
    {
        ini.Set(section, "EmuOpts", s.pszEmuOpts.get());
    }
}

// Loads the settings file for a change; false when an existing file cannot be read (it must
// then not be overwritten).
bool LoadForUpdate(IniDocument& ini)
{
    return ini.Load(SettingsFilePath()) == 0;
}

bool Store(const IniDocument& ini)
{
    return ini.Save(SettingsFilePath()) == 0;
}

} // namespace

namespace
{

// Works on the record passed in and must not call Settings(): it runs while the statics of that
// function are being initialised, and a call back would enter the same initialisation again.
void ResetRecord(CoreSettings& s)
{
    // Refusals are dropped together with the texts; since the fields are emptied below, leftover
    // entries would otherwise still stand.
    s_refused.clear();
    SetText(s.szNameFmt, kDefaultNameFormat);
    s.szHomeDir[0] = '\0';
    SetText(s.szSystemPattern, kDefaultFolderPattern);
    SetText(s.szDefaultPattern, kDefaultFolderPattern);
    s.szSystemDir[0] = '\0';
    s.szBackupDir[0] = '\0';
    SetText(s.szBackupPattern, kDefaultBackupPattern);
    s.szIncomingDir[0] = '\0';
    s.szSystemKey[0] = '\0';
    s.iNameLimit = 128;
    s.iCompatibility = 0;
    s.iWarningLevel = 0;
    s.dwMemoryLimit = 0;
    s.dwWorkers = 0;
    s.dwGlobalOpts = 0;
    s.dwFlagMask[0] = 0;
    s.dwFlagMask[1] = 0;
    s.iLanguage = 0;
    s.bChanged = 0;
    s.szEmuPath[0] = '\0';
    s.pszEmuOpts.reset();
    s.bEmuChanged = 0;
    s.bNoScanCache = 0;
    for (std::size_t i = 0; i < kColumnSlots; ++i)
    {
        // The starting order is the identity: slot 0 at position 0, slot 1 at position 1, and so
        // on.
        s.bPosition[i] = static_cast<std::uint8_t>(i);
        s.wColumns[i] = kBuiltInColumnWidths[i];
    }
}

// What a thread reads outside every run (platform/current_run.h): the record as it is now.
void FillDefaultRun(RunOptions& options, RunSystem& system)
{
    // Copied, never moved, into the thread's record: a text of the same length keeps its
    // storage, so a caller still holding a view of the folders from an earlier call (a call
    // that reads the defaults again while it works) keeps reading the same text.
    const CoreSettings& s = Settings();
    const RunOptions freshOptions = RunOptions::From(s);
    const RunSystem freshSystem = RunSystem::From(s);
    options = freshOptions;
    system = freshSystem;
}

} // namespace

CoreSettings& Settings()
{
    static CoreSettings record;
    // The comma expression ties the reset and the registration to the initialisation of a local
    // static, so both happen once, on the first call, and before any caller sees the record.
    static const bool ready = (ResetRecord(record), SetDefaultRunSource(FillDefaultRun), true);
    (void)ready;
    return record;
}

void ResetSettings()
{
    ResetRecord(Settings());
}

std::string SettingsFilePath()
{
    return ProgramFilePath(ProgramFile::Settings, Settings().szHomeDir);
}

// The order matters: the reset comes first because keys that are absent leave the fields alone,
// and the home folder must be set before SettingsFilePath is called, as the path is built from it.
// The result of reading the file is ignored, so the lookups below then find whatever the document
// holds.
void LoadSettings()
{
    ResetSettings();
    CoreSettings& s = Settings();
    s.iLanguage = UserLanguage();
    s.bChanged = 0;
    (void)SetSetting(s.szHomeDir, CurrentDirectory() + "/", "the home folder (the current folder)",
                     false);

    IniDocument ini;
    (void)ini.Load(SettingsFilePath());

    bool missing = false;
    if (const auto value = ini.Get(kOptions, "GlobalOpts"))
    {
        // Only the first 19 characters are parsed. A stored zero leaves the field at its reset
        // value, yet the key still counts as present and does not set missing.
        const std::uint32_t opts = ParseHex(std::string_view(*value).substr(0, 19));
        if (opts != 0)
        {
            s.dwGlobalOpts = opts;
        }
    }
    else
    {
        missing = true;
    }
    if (const auto value = ini.Get(kOptions, "FlagMask"))
    {
        const std::string_view text(*value);
        // Two hexadecimal words separated by a blank: "FF F0" gives 255 and 240. ParseHex stops at
        // the blank by itself for the first word; without a blank the second word is 0.
        const std::size_t blank = text.find(' ');
        s.dwFlagMask[0] = ParseHex(text);
        s.dwFlagMask[1] = blank == std::string_view::npos ? 0 : ParseHex(text.substr(blank + 1));
    }
    else
    {
        missing = true;
    }
    if (const auto value = ini.Get(kOptions, "Warnings"))
    {
        // The level is hexadecimal, as SaveSettings writes it, so "10" means 16. It is capped
        // because the field is a signed 32-bit number and a larger value would turn negative.
        const std::uint32_t level = ParseHex(*value);
        if (level != 0)
        {
            s.iWarningLevel = static_cast<std::int32_t>(level > 0x7FFFFFFFu ? 0x7FFFFFFFu : level);
        }
    }
    else
    {
        missing = true;
    }
    if (const auto value = ini.Get(kOptions, "Language"))
    {
        const std::uint32_t language = ParseHex(*value);
        // Unlike the neighbouring keys, zero is stored too: the field already holds the language
        // of the user's locale, and a saved 0 must be able to replace it.
        s.iLanguage = static_cast<std::int32_t>(language > 0x7FFFFFFFu ? 0x7FFFFFFFu : language);
    }
    else
    {
        missing = true;
    }
    if (const auto value = ini.Get(kOptions, "Compatibility"))
    {
        // This key is decimal and may be negative, matching the std::to_string in SaveSettings.
        const std::int32_t compatibility = ParseDecimal(*value);
        if (compatibility != 0)
        {
            s.iCompatibility = compatibility;
        }
    }
    else
    {
        missing = true;
    }
    // Only the five keys above count as missing. The layout, folder and worker keys read below can
    // be absent without marking the record as changed.
    if (missing)
    {
        s.bChanged = 1;
    }

    if (const auto order = ini.GetStruct(kOptions, "Position", kColumnSlots))
    {
        std::memcpy(s.bPosition, order->data(), kColumnSlots);
    }
    if (const auto widths = ini.GetStruct(kOptions, "Columns", kColumnSlots * 2))
    {
        for (std::size_t i = 0; i < kColumnSlots; ++i)
        {
            // Two bytes per width, low byte first, whatever the machine's own byte order: 0x2C
            // followed by 0x01 gives 300.
            s.wColumns[i] =
                static_cast<std::uint16_t>((*widths)[2 * i] | ((*widths)[2 * i + 1] << 8));
        }
    }

    // Optional, never written back: the threads that read files ahead of a run (0 or none: one
    // per core; 1 reads each file in its turn on the run's own thread).
    if (const auto value = ini.Get(kOptions, "Workers"))
    {
        s.dwWorkers = ClampWorkers(ParseDecimal(*value));
    }

    const auto backup = ini.Get(kOptions, "BackupDir");
    SetPath(s.szBackupPattern, backup ? *backup : kDefaultBackupPattern, kOptions, "BackupDir");
    const auto folder = ini.Get(kDefault, "Dir");
    SetPath(s.szDefaultPattern, folder ? *folder : kDefaultFolderPattern, kDefault, "Dir");
    // Until a system is loaded its pattern is the default one. The copy is taken after the default
    // has been read, so it follows the file and not the built-in text.
    SetText(s.szSystemPattern, s.szDefaultPattern);
    const auto incoming = ini.Get(kOptions, "RenameDir");
    SetPath(s.szIncomingDir, incoming ? *incoming : std::string(), kOptions, "RenameDir");
    const auto nameFormat = ini.Get(kOptions, "NameFmt");
    (void)SetSetting(s.szNameFmt, nameFormat ? *nameFormat : kDefaultNameFormat,
                     IniKeyName(kOptions, "NameFmt"), false);
    // "ScanCache=0" (or "no", "off", "false") makes every run read every file, without the
    // home folder's scan cache; the key is the user's and never written.
    const auto scanCache = ini.Get(kOptions, "ScanCache");
    s.bNoScanCache = scanCache && IsOffValue(*scanCache) ? 1 : 0;

    // For [Default] itself there is no second section to fall back to, so absent keys leave the
    // emulator path and options empty.
    ReadEmulatorKeysFrom(ini, kDefault);
    s.bEmuChanged = 0;

    // The reset left the limit at 0 and no key above sets it, so every load works it out again
    // from the memory free at that moment.
    if (s.dwMemoryLimit == 0)
    {
        s.dwMemoryLimit = DefaultMemoryLimit(AvailablePhysicalMemory());
    }
}

std::uint32_t DefaultMemoryLimit(std::uint64_t available)
{
    constexpr std::uint64_t s_least = std::uint64_t(64) << 20;
    if (available == 0)
    {
        return 256u << 20;
    }
    // With 8 GiB available the share is 2 GiB; with 100 MiB the quarter is 25 MiB and the floor of
    // 64 MiB applies. With 32 GiB the quarter is 8 GiB, which the next line caps, since the cast
    // to 32 bits would otherwise wrap.
    const std::uint64_t share = std::max(available / 4, s_least);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(share, 0xFFFFFFFFu));
}

// Leaves bChanged alone. After a load that found no GlobalOpts key the flag is already set, so the
// values given here reach the file at the next save.
bool ApplyFirstRunDefaults()
{
    CoreSettings& s = Settings();
    if (s.dwGlobalOpts != 0)
    {
        return false;
    }
    s.dwGlobalOpts = kFirstRunGlobalOpts;
    s.dwFlagMask[0] = 0xFFFFFFFFu;
    s.dwFlagMask[1] = 0xFFFFFFFFu;
    s.iWarningLevel = kFirstRunWarningLevel;
    return true;
}

// szSystemKey must be set before the call, since it names the section to read. The file is opened
// afresh, and every field handled here is assigned again, so nothing of the previously loaded
// system remains.
void LoadSystemSettings()
{
    CoreSettings& s = Settings();
    IniDocument ini;
    (void)ini.Load(SettingsFilePath());
    // Without a Dir of its own the system takes the default pattern. That branch also goes through
    // SetSetting, so a refusal left on this field by another system ends.
    if (const auto folder = ini.Get(s.szSystemKey, "Dir"))
    {
        SetPath(s.szSystemPattern, *folder, s.szSystemKey, "Dir");
    }
    else
    {
        (void)SetSetting(s.szSystemPattern, s.szDefaultPattern, IniKeyName(kDefault, "Dir"), false);
    }
    ReadEmulatorKeysFrom(ini, s.szSystemKey);
    s.bEmuChanged = 0;
}

void ReadEmulatorKeys(std::string_view section)
{
    IniDocument ini;
    (void)ini.Load(SettingsFilePath());
    ReadEmulatorKeysFrom(ini, section);
}

bool SaveSettings()
{
    CoreSettings& s = Settings();
    // With neither flag set the file is not even read.
    if (s.bChanged == 0 && s.bEmuChanged == 0)
    {
        return true;
    }
    IniDocument ini;
    // Changes are made on a fresh copy of the file, so what the program does not handle survives.
    // If an existing file cannot be read, saving stops here and does not replace it with an
    // incomplete one.
    if (!LoadForUpdate(ini))
    {
        return false;
    }
    if (s.bChanged != 0)
    {
        // These three texts are written only when not empty, so a refused one, whose field was
        // emptied, leaves the user's key as it stands.
        if (s.szIncomingDir[0] != '\0')
        {
            ini.Set(kOptions, "RenameDir", s.szIncomingDir);
        }
        if (s.szBackupPattern[0] != '\0')
        {
            ini.Set(kOptions, "BackupDir", s.szBackupPattern);
        }
        if (s.szNameFmt[0] != '\0')
        {
            ini.Set(kOptions, "NameFmt", s.szNameFmt);
        }
        ini.Set(kOptions, "GlobalOpts", Hex(s.dwGlobalOpts));
        ini.Set(kOptions, "FlagMask", Hex(s.dwFlagMask[0]) + " " + Hex(s.dwFlagMask[1]));
        ini.Set(kOptions, "Warnings", Hex(static_cast<std::uint32_t>(s.iWarningLevel)));
        ini.Set(kOptions, "Language", Hex(static_cast<std::uint32_t>(s.iLanguage)));
        ini.Set(kOptions, "Compatibility", std::to_string(s.iCompatibility));
        std::uint8_t widths[kColumnSlots * 2];
        for (std::size_t i = 0; i < kColumnSlots; ++i)
        {
            // Low byte first, the reverse of the reading in LoadSettings: 300 is stored as 0x2C,
            // 0x01.
            widths[2 * i] = static_cast<std::uint8_t>(s.wColumns[i] & 0xFF);
            widths[2 * i + 1] = static_cast<std::uint8_t>(s.wColumns[i] >> 8);
        }
        ini.SetStruct(kOptions, "Columns", widths, sizeof widths);
        ini.SetStruct(kOptions, "Position", s.bPosition, kColumnSlots);
        // This key has no test for an empty text, so an empty pattern is written as well; the
        // refusal therefore has to be checked explicitly.
        if (!IsRefused(s.szDefaultPattern))
        {
            // A refused Dir stays in the file as the user wrote it.
            ini.Set(kDefault, "Dir", s.szDefaultPattern);
        }
    }
    if (s.bEmuChanged != 0)
    {
        PutEmulatorKeys(ini, kDefault);
    }
    if (!Store(ini))
    {
        return false;
    }
    // The flags are cleared only after the file has been stored, so a failed save leaves them set
    // and the next call tries again.
    s.bChanged = 0;
    s.bEmuChanged = 0;
    return true;
}

bool SaveSystemFolder()
{
    CoreSettings& s = Settings();
    // A pattern equal to the default is not written, so the system goes on following [Default]
    // when that changes. Both cases count as success, as there is nothing to store.
    if (std::strcmp(s.szSystemPattern, s.szDefaultPattern) == 0 || IsRefused(s.szSystemPattern))
    {
        return true;
    }
    IniDocument ini;
    if (!LoadForUpdate(ini))
    {
        return false;
    }
    ini.Set(s.szSystemKey, "Dir", s.szSystemPattern);
    return Store(ini);
}

bool WriteEmulatorKeys(std::string_view section)
{
    IniDocument ini;
    if (!LoadForUpdate(ini))
    {
        return false;
    }
    PutEmulatorKeys(ini, section);
    if (!Store(ini))
    {
        return false;
    }
    Settings().bEmuChanged = 0;
    return true;
}

// Neither bEmuChanged nor the length limit is handled here: ReadEmulatorKeysFrom checks the size
// of a text from the file before calling.
bool SetEmulatorOptions(std::string_view text)
{
    CoreSettings& s = Settings();
    // The old text is released before the new one is copied, so the argument must not be a view of
    // the current options. An empty text ends here and leaves the pointer null.
    s.pszEmuOpts.reset();
    if (text.empty())
    {
        return true;
    }
    std::unique_ptr<char[]> copy(new (std::nothrow) char[text.size() + 1]);
    if (!copy)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(text.size() + 1));
        return false;
    }
    std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    s.pszEmuOpts = std::move(copy);
    return true;
}

// Copies ordinary characters and replaces each code by its value. With home "/h/", manufacturer
// "Acme" and system "X", and names that sanitising leaves as they are, "%tgames\%m/%s/" gives
// "/h/games/Acme/X/".
std::string ExpandPattern(std::string_view pattern, const PatternValues& values)
{
    std::string result;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        const char c = pattern[i];
        if (c != '%')
        {
            result += c == '\\' ? '/' : c;
            continue;
        }
        // Steps from the "%" to its code; the loop's own increment then passes the code, so "%%"
        // yields one "%" and the second is not taken as the start of another code.
        if (++i >= pattern.size())
        {
            break;
        }
        char code = pattern[i];
        if (code >= 'A' && code <= 'Z')
        {
            code = static_cast<char>(code + 32);
        }
        // Texts from a database become one path component each.
        const auto component = [&result](std::string_view value)
        {
            if (!value.empty())
            {
                result += SanitiseName(value);
            }
        };
        switch (code)
        {
        case 'm':
            component(values.manufacturer);
            break;
        case 's':
            component(values.system);
            break;
        case 'v':
            component(values.version);
            break;
        case 't':
            // The home folder is inserted as it stands, because it is a whole path whose
            // separators must remain; the names from the database go through SanitiseName instead.
            result += values.home;
            break;
        case '%':
            result += '%';
            break;
        default:
            break;
        }
    }
    return result;
}

namespace
{

// How a refusal names a system's expanded folders.
std::string SystemFolderName(std::string_view key)
{
    return "the system folder of [" + std::string(key) + "] (its Dir expanded)";
}

std::string BackupFolderName(std::string_view key)
{
    return "the backup folder of [" + std::string(key) + "] (BackupDir expanded)";
}

} // namespace

void ExpandSystemFolders(std::string_view manufacturer, std::string_view system,
                         std::string_view version)
{
    CoreSettings& s = Settings();
    const PatternValues values{manufacturer, system, s.szHomeDir, version};
    const std::string key = s.szSystemKey;
    (void)SetSetting(s.szSystemDir, ExpandPattern(s.szSystemPattern, values), SystemFolderName(key),
                     false);
    (void)SetSetting(s.szBackupDir, ExpandPattern(s.szBackupPattern, values), BackupFolderName(key),
                     false);
}

RunSystem SystemFoldersFor(const RunOptions& options, std::string_view key,
                           std::string_view manufacturer, std::string_view system,
                           std::string_view version, std::vector<RefusedSetting>& refused)
{
    // A text too long for its field is refused, never cut, as SetSetting refuses it.
    const auto fitting = [&refused](std::string text, std::string name)
    {
        if (text.size() > kPathSize - 1)
        {
            refused.push_back(
                {std::move(name), text.size(), kPathSize - 1, nullptr, SettingKind::Folder});
            text.clear();
        }
        return text;
    };
    char cut[kSettingsTextSize];
    (void)SetText(cut, key); // the key as the record holds it
    RunSystem folders;
    folders.key = cut;
    IniDocument ini;
    (void)ini.Load(options.homeFolder + "Karvo.ini");
    std::string pattern = options.defaultPattern;
    if (const auto own = ini.Get(folders.key, "Dir"))
    {
        std::string path = *own;
        std::replace(path.begin(), path.end(), '\\', '/');
        pattern = fitting(std::move(path), IniKeyName(folders.key, "Dir"));
    }
    const PatternValues values{manufacturer, system, options.homeFolder, version};
    folders.folder = fitting(ExpandPattern(pattern, values), SystemFolderName(folders.key));
    folders.backupFolder =
        fitting(ExpandPattern(options.backupPattern, values), BackupFolderName(folders.key));
    return folders;
}

bool SetSetting(char* field, std::size_t capacity, std::string_view text, std::string_view name,
                bool path, SettingKind kind)
{
    if (capacity == 0)
    {
        return false;
    }
    // One byte is kept for the final NUL: a field of 260 bytes takes at most 259. Emptying the
    // field below is what makes the refusal stand, as Stands looks for an empty text.
    if (text.size() > capacity - 1)
    {
        Refuse(field, name, text.size(), capacity - 1, kind);
        field[0] = '\0';
        return false;
    }
    // Needed even though a text that fits normally ends a refusal by filling the field: an empty
    // text fits too, and the old entry would otherwise still stand.
    DropRefusal(field);
    (void)SetText(field, capacity, text);
    if (path)
    {
        ToForwardSlashes(field);
    }
    return true;
}

// Filters at the time of the call and returns copies, so entries whose field has since been filled
// directly are left out and later changes to the list do not affect the caller.
std::vector<RefusedSetting> RefusedSettings(SettingKind kind)
{
    std::vector<RefusedSetting> standing;
    for (const RefusedSetting& r : s_refused)
    {
        if (r.kind == kind && Stands(r))
        {
            standing.push_back(r);
        }
    }
    return standing;
}

std::string RefusalText(const RefusedSetting& refused)
{
    return FormatText("Err: %s is %zu bytes long, more than the %zu it may have: it is refused, "
                      "not cut, and %s until it is shortened.",
                      refused.name.c_str(), refused.length, refused.limit,
                      refused.kind == SettingKind::Folder ? "no file is renamed or moved"
                                                          : "the emulator is not started");
}

bool RefuseRunForSettings(SettingKind kind)
{
    const std::vector<RefusedSetting> standing = RefusedSettings(kind);
    for (const RefusedSetting& r : standing)
    {
        // Through the run's own sink (the batch's prints and logs it, a window's shows it on the
        // window's thread), also in automatic mode: the run does not take place.
        RunMessage message;
        message.text = RefusalText(r);
        CurrentRun().messages->Message(message);
    }
    return !standing.empty();
}

const Language& LanguageAt(int index)
{
    // Any number outside the table selects entry 0, English. LoadSettings relies on this, as it
    // stores the language number without checking it against the table.
    if (index < 0 || index >= kLanguageCount)
    {
        index = 0;
    }
    return kLanguages[index];
}

int LanguageFromLocale(std::string_view locale)
{
    // Cuts the locale at the territory, encoding or modifier: "fr_BE@euro" gives "fr". When none
    // of the marks occurs the search returns npos and the whole name is compared.
    const std::size_t end = locale.find_first_of("_.@");
    const std::string_view code = locale.substr(0, end);
    for (const Language& language : kLanguages)
    {
        // English has an empty code and is skipped, so it is reached only through the final
        // return, as is a language outside the table: "pt_BR" gives 0.
        if (language.isoCode[0] != '\0' && EqualNamesNoCase(code, language.isoCode))
        {
            return language.index;
        }
    }
    return 0;
}

int UserLanguage()
{
    return LanguageFromLocale(UserLocaleName());
}
