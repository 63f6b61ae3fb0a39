#pragma once

// Loading one database of the catalogue into the process-wide model.

#include "core/run_context.h"

#include <cstddef>
#include <functional>

struct DbHeader;

// The step between the header and the body: once the header names the system (system.key is
// "<manufacturer> <system>"), the caller reads that system's own settings and sets its folders
// (system.folder, system.backupFolder) before the body is read.
using SystemSetup = std::function<void(const DbHeader& header, RunSystem& system)>;

// Loads catalogue entry `number` (from 1). Without `loadBody` only the header is read and the
// system folders are set up (result -1). With it, the body is read, the file array indexed
// and the presence cache read (with OPT_MAKE_LISTS); the result is the number of records read,
// 0 when nothing could be loaded. Loads append to what is loaded; the caller frees first
// unless it collects several databases (OPT_ALL_DATS). The load runs as the context's run; its
// system becomes the one loaded. `setup` runs once the header is read (ui/session.h has
// krv_LoadData, which sets the system up from the settings file). When the database normalises
// its files or its MD5 digests are compared, identification reads every member's contents
// (core/identify_options.h).
int LoadDatabase(RunContext& context, int number, bool loadBody, const SystemSetup& setup);

// The index pass after a body read: appends the terminator, points every entry's pFiles into
// the file array, numbers the entries and stamps the entries added since `entriesBefore` with
// the system folder, backup folder and system key of the current run. Returns the number of
// entries added, or -1 (message 24) when an entry's first CRC does not match its place in the
// file array.
int krv_IndexData(size_t entriesBefore);

// Reads the header of a database's text (worked on in place; NUL after its `length` bytes) into
// LoadedHeader(), the dat and KDB forms told apart here; a header without a manufacturer gets the
// dats' one
// ("_Dat"), and the system name loses the manufacturer prefix. The system name read before
// stays when the header names none. Returns the kind of body that follows (HeaderKind, or the
// Logiqx kind).
int ReadDatabaseHeader(char* text, size_t length);

// Removes the manufacturer prefix from a system name: `system` beginning with `manufacturer`
// (case-sensitive) loses it and the blanks and "-" after it, when something remains.
void StripManufacturer(char* system, const char* manufacturer);
