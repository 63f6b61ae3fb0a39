#pragma once

// The program's entry points over the current session: the process-wide settings record, the
// loaded database and the outlets. They are thin wrappers over the layers below, which take
// everything they need as arguments or from the run context.

#include "core/run_context.h"

struct DbHeader;

// The system set-up of a load from the settings: szSystemKey becomes system.key, the system's
// own settings are read from "Karvo.ini" (LoadSystemSettings), its folder patterns expanded
// (ExpandSystemFolders), and system takes the folders.
void SetUpSystemFromSettings(const DbHeader& header, RunSystem& system);

// Loads catalogue entry `number` (from 1) as LoadDatabase of core/loader.h does, with the
// options as the settings hold them and the system set up from the settings.
int krv_LoadData(int number, bool loadBody);
