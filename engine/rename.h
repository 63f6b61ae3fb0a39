#pragma once

// The scan and rename run: every file of a folder is identified, matched against the loaded
// database and, depending on the options, moved or copied under its entry's standard name into
// the system folder (new files) or into the duplicates folder below it (files of entries that
// are present already). Unknown files are only logged. Without OPT_SCAN_RENAMES nothing on disk
// changes: the run records presence and logs what it would do.

#include "core/run_context.h"

#include <cstdint>

// What the last run did, file by file (files whose identification gave nothing are not counted).
struct RenameCounts
{
    unsigned files = 0;      // files identified
    unsigned renamed = 0;    // new files moved or copied (recorded only, in a scan)
    unsigned duplicates = 0; // duplicates moved or copied into the duplicates folder (or found)
    unsigned unknown = 0;    // files no entry matches
    unsigned packed = 0;     // archives of several single files some of which entries know:
                             // those are recorded, the archive stays (logged "UNK:" as well)
    unsigned left = 0;       // matched files that could not be placed and stayed where they were
    unsigned already = 0;    // duplicates that are the entry's own copy in its place: they stay
    unsigned skipped = 0;    // files not looked at because the run was asked to stop
    unsigned passedOver = 0; // entries that are not files, files that cannot be opened, empty
                             // files and files nothing could be read from (each logged at
                             // level 1 with the reason)
    unsigned fromCache = 0;  // files identified from the scan cache, without reading them
    RunEnd end = RunEnd::Completed;
};

// Asks the run in progress to stop after the file at hand: the files the walk still passes are
// skipped (counted in RenameCounts::skipped), and the run ends as usual, writing the presence
// cache and the lists for what it did. Safe to call from a signal handler. The request stays
// until ClearRenameStop.
void RequestRenameStop();
void ClearRenameStop();

// The counts of the last krv_Rename (zero before the first).
[[nodiscard]] const RenameCounts& LastRenameCounts();

// Audits `folder` (a folder text ending in "/"), entering subfolders with OPT_RECURSIVE, then
// writes the presence cache and the have and miss lists. A symbolic link with a relative target
// is never moved into another folder, where the target would be lost: it stays, is logged at
// level 1 and, when new, is not recorded (a copy copies the content and is made as usual). An
// archive of several files in single-file matching that holds files of entries gets a level-3
// line after its "UNK:" line saying how many. Returns
// 0 after a run, 1 when no run took place because the content buffer could not be created (message
// 13).
int krv_Rename(const char* folder);

// The same run with the context's options, system, sinks and stop request (a stop ends it after
// the file in hand: the files the walk still passes are counted as skipped, the presence cache
// and the lists are written for what was done). Returns the run's counts; `end` is Failed when
// the content buffer could not be created, Stopped when files were skipped.
RenameCounts RenameFolder(RunContext& context, const char* folder);

// The per-file step of the run, in the form of the walk's step (platform/walk.h): the file's name
// and folder, the walk flags and an ignored value, and the run's databases (RunDatabases,
// engine/run_databases.h) as context. The first database in load order that claims the file
// handles it, with its own matching mode, comparison, names and folders.
// Returns 1 when the file was handled, 0 when identification gave no record.
int RenameOneFile(const char* fileName, const char* folder, std::uint32_t walkFlags,
                  std::intptr_t value, void* content);
