#include "ui/session.h"

#include "core/database.h"
#include "core/loader.h"
#include "ui/settings.h"

int krv_LoadData(int number, bool loadBody)
{
    return LoadDatabase(number, loadBody,
                        [](const DbHeader& header)
                        {
                            LoadSystemSettings();
                            ExpandSystemFolders(header.szMnftr, header.szSystem, header.szVersion);
                        });
}
