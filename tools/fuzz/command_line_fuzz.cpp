// Fuzz target for the command-line splitter and parser: any text must split without crashing,
// no token may be empty, and parsing the tokens must keep every settings text terminated within
// its field.

#include "platform/outlets.h"
#include "ui/command_line.h"
#include "ui/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace
{

class SilentBox final : public MessageOutlet
{
public:
    void Show(std::string_view text) override { m_last.assign(text); }

private:
    std::string m_last;
};

void CheckTerminated(const char* field, std::size_t capacity)
{
    if (std::memchr(field, '\0', capacity) == nullptr)
    {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentBox s_box;
    SetMessageOutlet(&s_box);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> tokens = SplitCommandLine(text);
    for (const std::string& token : tokens)
    {
        if (token.empty())
        {
            __builtin_trap();
        }
    }
    ResetSettings();
    Settings().iWarningLevel = -1; // keep the log file out of the run
    (void)ParseTokens(tokens);
    const CoreSettings& s = Settings();
    CheckTerminated(s.szSystemPattern, sizeof s.szSystemPattern);
    CheckTerminated(s.szBackupPattern, sizeof s.szBackupPattern);
    CheckTerminated(s.szIncomingDir, sizeof s.szIncomingDir);
    CheckTerminated(s.szHomeDir, sizeof s.szHomeDir);
    CheckTerminated(s.szSystemKey, sizeof s.szSystemKey);
    return 0;
}
