#pragma once

// Loading one database of the catalogue into the process-wide model.

#include <cstddef>
#include <functional>

struct DbHeader;

// The step between the header and the body: once the header names the system (and
// szSystemKey of the settings is "<manufacturer> <system>"), the caller reads that system's own
// settings and expands its folders (szSystemDir, szBackupDir) before the body is read.
using SystemSetup = std::function<void(const DbHeader& header)>;

// Loads catalogue entry `number` (from 1). Without `loadBody` only the header is read and the
// system folders are set up (result -1). With it, the body is read, the file array indexed
// and the presence cache read (with OPT_MAKE_LISTS); the result is the number of records read,
// 0 when nothing could be loaded. Loads append to what is loaded; the caller frees first
// unless it collects several databases (OPT_ALL_DATS). `setup` runs once the header is read
// (ui/session.h has krv_LoadData, which sets the system up from the settings file).
int LoadDatabase(int number, bool loadBody, const SystemSetup& setup);

// The index pass after a body read: appends the terminator, points every entry's pFiles into
// the file array, numbers the entries and stamps the entries added since `entriesBefore` with
// the system folder, backup folder and system key of the settings. Returns the number of
// entries added, or -1 (message 24) when an entry's first CRC does not match its place in the
// file array.
int krv_IndexData(size_t entriesBefore);

// Removes the manufacturer prefix from a system name: `system` beginning with `manufacturer`
// (case-sensitive) loses it and the blanks and "-" after it, when something remains.
void StripManufacturer(char* system, const char* manufacturer);
