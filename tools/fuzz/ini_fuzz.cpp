// Fuzz target for the INI reader: parsing, lookups, struct decoding and rewriting must never
// crash, and a rewritten document must parse back to the same text.

#include "platform/ini.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    IniDocument ini;
    ini.Parse(text);

    for (const char* key : {"GlobalOpts", "FlagMask", "Warnings", "Language", "Compatibility",
                            "BackupDir", "RenameDir", "NameFmt"})
    {
        (void)ini.Get("Options", key);
    }
    (void)ini.GetStruct("Options", "Position", 21);
    (void)ini.GetStruct("Options", "Columns", 42);
    (void)ini.Get("Default", "Dir");

    const std::string first = ini.Text();
    IniDocument again;
    again.Parse(first);
    if (again.Text() != first)
    {
        __builtin_trap();
    }

    // Writing keys into whatever was read keeps the document readable and the values exact.
    ini.Set("Options", "GlobalOpts", "C0243");
    const std::uint8_t bytes[3] = {1, 2, 3};
    ini.SetStruct("Options", "Position", bytes, sizeof bytes);
    again.Parse(ini.Text());
    const auto value = again.Get("options", "globalopts");
    const auto position = again.GetStruct("OPTIONS", "POSITION", sizeof bytes);
    if (!value || *value != "C0243" || !position || (*position)[2] != 3)
    {
        __builtin_trap();
    }
    return 0;
}
