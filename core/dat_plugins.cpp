/*
 * Turns the plug-in or detector name found in a dat into a NormalisationType. Two tables hold the
 * known names: PluginNormType compares the whole value with one, while DetectorNormType cuts a
 * file name into words and looks each of them up in the other. Both log the outcome and hand back
 * the caller's `current` type when nothing matches, so an unknown name leaves the setting as it
 * was.
 */
#include "core/dat_plugins.h"

#include <cstddef>
#include <string>

#include "core/dat_text.h"
#include "platform/messages.h"

namespace
{

struct PluginName
{
    const char* file;
    NormalisationType type;
    const char* logged;
};

constexpr PluginName s_plugins[] = {
    {"genesis.dll", NormalisationType::Genesis, "Genesis (BIN/SMD)"},
    {"marlo.dll", NormalisationType::Atari7800, "Atari 7800"},
    {"lynx.dll", NormalisationType::Lynx, "Lynx"},
    {"nes.dll", NormalisationType::Nes, "Nintendo"},
    {"snes.dll", NormalisationType::Snes, "Super Nintendo (SFC/SMC/SWC/078)"},
    {"psid.dll", NormalisationType::Psid, "Sega PSID"},
    {"sms.dll", NormalisationType::MasterSystem, "Sega Master System"},
};

// Words of a detector's file name that name the system it strips headers for.
struct DetectorWord
{
    const char* word;
    NormalisationType type;
};

// Compared with whole words, so "snes" is not taken for "nes" and the order of the rows does not
// matter.
constexpr DetectorWord s_detectorWords[] = {
    {"lnx", NormalisationType::Lynx},        {"lynx", NormalisationType::Lynx},
    {"a7800", NormalisationType::Atari7800}, {"7800", NormalisationType::Atari7800},
    {"nes", NormalisationType::Nes},         {"snes", NormalisationType::Snes},
};

bool IsWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Gives detectors the same log text as plug-ins by looking the type up in s_plugins; "default"
// covers a type without a row there.
const char* LoggedName(NormalisationType type)
{
    for (const PluginName& plugin : s_plugins)
    {
        if (plugin.type == type)
            return plugin.logged;
    }
    return "default";
}

} // namespace

NormalisationType PluginNormType(std::string_view value, NormalisationType current)
{
    for (const PluginName& plugin : s_plugins)
    {
        if (EqualNoCaseAscii(value, plugin.file))
        {
            LogLine(kLogNote, "Using %s plugin...\n", plugin.logged);
            return plugin.type;
        }
    }
    // A string_view need not end in a NUL, so the %s below needs this copy.
    std::string text(value);
    LogLine(kLogNote, "Unknown plugin requested \"%s\", ...", text.c_str());
    LogLine(kLogNote, "Using %s plugin...\n", "default");
    return current;
}

NormalisationType DetectorNormType(std::string_view value, NormalisationType current)
{
    size_t slash = value.find_last_of("\\/");
    std::string_view name = slash == std::string_view::npos ? value : value.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        name = name.substr(0, dot);

    // The first known word from the left decides. "No-Intro_LNX.xml" has lost its extension by now
    // and gives the words "No", "Intro" and "LNX"; the third matches "lnx" and the result is Lynx.
    for (size_t i = 0; i < name.size();)
    {
        if (!IsWordChar(name[i]))
        {
            ++i;
            continue;
        }
        size_t start = i;
        while (i < name.size() && IsWordChar(name[i]))
            ++i;
        std::string_view word = name.substr(start, i - start);
        for (const DetectorWord& known : s_detectorWords)
        {
            if (EqualNoCaseAscii(word, known.word))
            {
                LogLine(kLogNote, "Using %s plugin...\n", LoggedName(known.type));
                return known.type;
            }
        }
    }
    std::string text(value);
    LogLine(kLogNote, "Unknown header detector \"%s\", ...", text.c_str());
    LogLine(kLogNote, "Using %s plugin...\n", "default");
    return current;
}
