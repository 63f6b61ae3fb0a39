#pragma once

// The program's entry points over the current session: the process-wide settings record, the
// loaded database and the outlets. They are thin wrappers over the layers below, which take
// everything they need as arguments.

// Loads catalogue entry `number` (from 1) as LoadDatabase of core/loader.h does, with the
// system's settings read from "Karvo.ini" (LoadSystemSettings) and its folder patterns expanded
// (ExpandSystemFolders) once the header names the system.
int krv_LoadData(int number, bool loadBody);
