#pragma once

// The catalogue of available databases: one entry per member of the database container, in
// member order, then one per loose dat file in "_Dat", then a terminator whose name is null.

#include <cstddef>

#include "core/db_model.h"

// Without `reset` and with a catalogue already built: returns the entry at the read cursor and
// advances it; at the terminator returns null and sets the cursor back to 0.
// Otherwise (after `reset` has freed it, or when empty) builds the catalogue from the container
// at `containerPath` (null: "karvo.kdb"), reading each member's header into the entry's group,
// version and media with `readHeaders`, and adding the loose dat files of "_Dat" with
// `scanDats`; then returns the first entry (null when there is none) and sets the cursor to 1.
const CatalogueEntry* krv_Catalogue(bool reset, bool readHeaders, bool scanDats,
                                    const char* containerPath);

// Frees every entry's texts and empties the catalogue (the cursor goes back to 0).
void krv_FreeCatalogue();

// Number of catalogue entries before the terminator.
[[nodiscard]] size_t CatalogueCount();

// Entry number `number` (1-based), or null when there is none.
[[nodiscard]] const CatalogueEntry* CatalogueAt(int number);

// The system name the loose dat of entry `number` loads under when the name its header gives
// (manufacturer and system, as the loader makes the system key) is also another dat's: of the
// dats that share one, the dat whose file name is that name (without regard to case), else the
// first in catalogue order, keeps it; every other one is named after its file (without ".dat";
// " (2)", " (3)" ... added while that is some other dat's name too). Null for a dat that keeps
// its header's name and for members of the container. The names of every dat's header are
// read (the start of each file) on the first call after the catalogue is built. Call it before
// a load reads its own header: it reads the other headers with the same readers.
[[nodiscard]] const char* CatalogueOwnSystemName(int number);
