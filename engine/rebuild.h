#pragma once

// Rebuild: gathers the members of the loaded database's sets from the zip archives of a folder
// into one zip archive per entry, named with the entry's standard name and ".zip", in the
// entry's system folder. Members move byte for byte through the zip writer (MergeZip); source
// archives shrink as their members leave and disappear when emptied.
//
// Presence is recorded only for members that really are in the set archive afterwards: when
// the folder cannot be made or the merge does not bring a member over, the file stays absent
// in the have list, and its member stays in its source archive.

#include "core/run_context.h"

#include <cstdint>
#include <string_view>

// What the last rebuild did.
struct RebuildCounts
{
    unsigned archives = 0;      // zip archives whose members were identified
    unsigned members = 0;       // members identified
    unsigned moved = 0;         // members moved into set archives (and there afterwards)
    unsigned completed = 0;     // sets that became complete
    unsigned unknown = 0;       // members of no entry (they stay in their archives)
    unsigned failed = 0;        // members chosen for a set archive that did not arrive there
    unsigned skipped = 0;       // archives not looked at because the run was asked to stop
    unsigned passedOver = 0;    // "*.zip" entries that are not files, cannot be opened, are empty
                                // or give no member (each logged at level 1 with the reason)
    unsigned fromCache = 0;     // archives identified from the scan cache, without reading them
    bool stoppedInside = false; // the stop came between the members of an archive
    RunEnd end = RunEnd::Completed;
};

// The counts of the last krv_Rebuild (zero before the first).
[[nodiscard]] const RebuildCounts& LastRebuildCounts();

// Rebuilds the sets found in the zip archives of `folder` (a folder text; subfolders with
// OPT_RECURSIVE). Presence is cleared first with OPT_CLEAR_HAVE, or when the user answers Yes
// to "Full rebuild?" (asked also in automatic mode, through the run's message sink, which for
// the batch is CurrentQuestionOutlet()). The have cache and lists are written at the end. Returns 0
// after a run, 1 when the run's content buffer could not be created (then nothing was walked and no
// list written).
int krv_Rebuild(const char* folder);

// The same run with the context's options, system, sinks and stop request. A stop ends it after
// the set archive in hand (each entry's members move in one merge, which is complete or not
// done): the rest of that archive's members and the archives the walk still passes stay where
// they are, and the presence cache and lists are written for what was done. "Full rebuild?" is
// asked through the context's message sink. Returns the counts; `end` is Failed when the
// content buffer could not be created, Stopped when the stop request ended it early.
RebuildCounts RebuildFolder(RunContext& context, const char* folder);

// The walk's step for one zip archive: identifies its members and moves those of every entry
// that is not yet complete into that entry's set archive, asking the loaded databases in load
// order (each reads the archive its own way; a member an earlier one moved is gone for the
// later ones). `context` is the run's RunDatabases (engine/run_databases.h);
// `value` is not used. Returns 1 when the archive gave an identification list, 0 when it gave
// none or when memory for an entry's member list ran out (message 13; the rest of the archive
// is left alone).
int RebuildOneArchive(const char* fileName, const char* folder, std::uint32_t walkFlags,
                      std::intptr_t value, void* context);
