#include "platform/settings_record.h"

#include "platform/paths.h"

#include <cstring>

namespace
{

void ResetRecord(CoreSettings& s)
{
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
    s.dwGlobalOpts = 0;
    s.dwFlagMask[0] = 0;
    s.dwFlagMask[1] = 0;
    s.iLanguage = 0;
    s.bChanged = 0;
    s.szEmuPath[0] = '\0';
    s.pszEmuOpts.reset();
    s.bEmuChanged = 0;
    for (std::size_t i = 0; i < kColumnSlots; ++i)
    {
        s.bPosition[i] = static_cast<std::uint8_t>(i);
        s.wColumns[i] = kBuiltInColumnWidths[i];
    }
}

} // namespace

CoreSettings& Settings()
{
    static CoreSettings record;
    static const bool ready = (ResetRecord(record), true);
    (void)ready;
    return record;
}

void ResetSettings()
{
    ResetRecord(Settings());
}

bool SetText(char* field, std::size_t capacity, std::string_view text)
{
    if (capacity == 0)
    {
        return text.empty();
    }
    const std::string_view cut = CutUtf8(text, capacity - 1);
    if (field != cut.data())
    {
        std::memmove(field, cut.data(), cut.size());
    }
    field[cut.size()] = '\0';
    return cut.size() == text.size();
}

void ToForwardSlashes(char* text)
{
    for (; *text != '\0'; ++text)
    {
        if (*text == '\\')
        {
            *text = '/';
        }
    }
}
