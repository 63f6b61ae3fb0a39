/*
 * Connects the process-wide settings to a database load: LoadDatabase receives
 * SetUpSystemFromSettings as a callback, which stores the system key before that system's settings
 * are read and its folders expanded.
 */
#include "ui/session.h"

#include "core/database.h"
#include "core/loader.h"
#include "ui/settings.h"

void SetUpSystemFromSettings(const DbHeader& header, RunSystem& system)
{
    SetText(Settings().szSystemKey, system.key);
    LoadSystemSettings();
    ExpandSystemFolders(header.szMnftr, header.szSystem, header.szVersion);
    system = RunSystem::From(Settings());
}

int krv_LoadData(int number, bool loadBody)
{
    RunContext context = RunContext::FromCurrent();
    return LoadDatabase(context, number, loadBody, SetUpSystemFromSettings);
}
