#pragma once

// The signature plug-ins that RomCenter dats name with "plugin=", and the header detectors
// that clrmamepro and Logiqx XML dats name: both choose how a file's content is normalised
// before it is checksummed. The plug-in libraries themselves are never loaded.

#include <string_view>

#include "core/db_tables.h"

// Normalisation type of the plug-in file named `value` ("lynx.dll" ...), compared as a whole
// without regard to case; `current` for a name not in the table. Logs at level 4 which plug-in
// is used ("Using Lynx plugin..."), after a line naming an unknown one.
[[nodiscard]] NormalisationType PluginNormType(std::string_view value, NormalisationType current);

// Normalisation type of the header detector file named `value` (such as "No-Intro_LNX.xml" or
// "lynx.xml"): the Lynx, Atari 7800, NES and SNES detectors are known by the words of the file
// name without its folder and extension; `current` for any other. Logs like PluginNormType.
[[nodiscard]] NormalisationType DetectorNormType(std::string_view value, NormalisationType current);
