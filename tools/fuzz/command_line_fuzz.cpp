// Fuzz target for the command-line splitter and parser: any text must split without crashing,
// no token may be empty, and parsing the tokens must keep every settings text terminated within
// its field. The parse runs with sinks that keep nothing: its messages would otherwise go to
// "karvo.log" in the current folder, or in any folder an input names with "-t".

#include "tools/fuzz/fuzz_quiet_run.h"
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
    {
        const fuzzrun::QuietRun quiet;
        (void)ParseTokens(tokens);
    }
    const CoreSettings& s = Settings();
    CheckTerminated(s.szSystemPattern, sizeof s.szSystemPattern);
    CheckTerminated(s.szBackupPattern, sizeof s.szBackupPattern);
    CheckTerminated(s.szIncomingDir, sizeof s.szIncomingDir);
    CheckTerminated(s.szHomeDir, sizeof s.szHomeDir);
    CheckTerminated(s.szSystemKey, sizeof s.szSystemKey);
    return 0;
}
