#pragma once

// The catalogue of available databases: one entry per member of the database container, in
// member order, then one per loose dat file in "_Dat", then a terminator whose name is null.
//
// A catalogue is an object (Catalogue below) with its own entries, texts, read cursor and the
// system names of its dats. The functions at the end (krv_Catalogue and the helpers) work on the
// current catalogue of the calling thread: the one of the innermost CatalogueScope (a run opens
// its context's catalogue, core/run_context.h), else the process-wide one. Two threads with two
// catalogues share nothing; one catalogue is walked by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/db_model.h"
#include "core/pod_array.h"
#include "core/text_arena.h"

class Catalogue
{
public:
    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Without `reset` and with the catalogue already built: returns the entry at the read cursor
    // and advances it; at the terminator returns null and sets the cursor back to 0.
    // Otherwise (after `reset` has freed it, or when empty) builds the catalogue from the
    // container at `containerPath` (null: "karvo.kdb" in the working folder), reading each
    // member's header into the entry's group, version and media with `readHeaders`, and adding
    // the loose dat files of "_Dat" in the run's home folder with `scanDats`; then returns the
    // first entry (null when there is none) and sets the cursor to 1. The headers are read into
    // a database of the build's own: no loaded database changes. When the call built the
    // catalogue with headers and `lastHeader` is given, the header of the last member read is
    // copied there.
    const CatalogueEntry* Next(bool reset, bool readHeaders, bool scanDats,
                               const char* containerPath, DbHeader* lastHeader = nullptr);

    // Frees every entry's texts and empties the catalogue (the cursor goes back to 0).
    void Free();

    // Number of entries before the terminator.
    [[nodiscard]] size_t Count() const;

    // Entry number `number` (1-based), or null when there is none.
    [[nodiscard]] const CatalogueEntry* At(int number) const;

    // The system name the loose dat of entry `number` loads under when the name its header
    // gives (manufacturer and system, as the loader makes the system key) is also another dat's:
    // of the dats that share one, the dat whose file name is that name (without regard to
    // case), else the first in catalogue order, keeps it; every other one is named after its
    // file (without ".dat"; " (2)", " (3)" ... added while that is some other dat's name too).
    // Null for a dat that keeps its header's name and for members of the container. The names
    // of every dat's header are read (the start of each file) on the first call after the
    // catalogue is built, into a database of their own; several threads may ask at once.
    [[nodiscard]] const char* OwnSystemName(int number);

    // The container the catalogue was built from (empty before the first build).
    [[nodiscard]] const std::string& ContainerPath() const { return m_container; }

    // The path of the loose dat file of `entry`, in the "_Dat" folder the build walked.
    [[nodiscard]] std::string DatPath(const CatalogueEntry& entry) const;

private:
    void Build(bool readHeaders, bool scanDats, const char* containerPath, DbHeader* lastHeader);
    const char* CopyText(std::string_view text);
    bool AppendEntry(const CatalogueEntry& entry);
    void MakeOwnNames();
    const CatalogueEntry* AtCursor();
    // The walk's visitor of the loose dat files; `context` is a DatWalk of the build.
    static int AddDatFile(const char* fileName, const char*, uint32_t, intptr_t, void* context);

    PodArray<CatalogueEntry> m_entries; // ends with the terminator once built
    TextArena m_texts;
    size_t m_cursor = 0;
    std::string m_container; // as built from
    std::string m_datFolder; // "<home>_Dat/" of the build

    // Per entry: the system name a dat loads under instead of its header's, or null; made on
    // first use (OwnSystemName).
    std::mutex m_ownNamesLock;
    std::vector<const char*> m_ownNames;
    bool m_ownNamesMade = false;
};

// The catalogue of the calling thread's innermost CatalogueScope, else the process-wide one.
Catalogue& CurrentCatalogue();

// Makes `catalogue` the current one of this thread until the scope closes (scopes nest).
class CatalogueScope
{
public:
    explicit CatalogueScope(Catalogue& catalogue);
    ~CatalogueScope();
    CatalogueScope(const CatalogueScope&) = delete;
    CatalogueScope& operator=(const CatalogueScope&) = delete;

private:
    Catalogue* m_outer;
};

// Catalogue::Next on the current catalogue. A call that builds it with `readHeaders` leaves the
// header of the last member read as the header of the current database (core/database.h), as
// the header of the database "catalogued last".
const CatalogueEntry* krv_Catalogue(bool reset, bool readHeaders, bool scanDats,
                                    const char* containerPath);

// Catalogue::Free on the current catalogue.
void krv_FreeCatalogue();

// Catalogue::Count, At and OwnSystemName on the current catalogue.
[[nodiscard]] size_t CatalogueCount();
[[nodiscard]] const CatalogueEntry* CatalogueAt(int number);
[[nodiscard]] const char* CatalogueOwnSystemName(int number);
