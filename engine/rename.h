#pragma once

// The scan and rename run: every file of a folder is identified, matched against the loaded
// database and, depending on the options, moved or copied under its entry's standard name into
// the system folder (new files) or into the duplicates folder below it (files of entries that
// are present already). Unknown files are only logged. Without OPT_SCAN_RENAMES nothing on disk
// changes: the run records presence and logs what it would do.

#include <cstdint>

class FileContent;

// Audits `folder` (a folder text ending in "/"), entering subfolders with OPT_RECURSIVE, then
// writes the presence cache and the have and miss lists. Returns 0 after a run, 1 when no run
// took place because the content buffer could not be created (message 13).
int krv_Rename(const char* folder);

// The per-file step of the run, in the form of the walk's step (engine/walk.h): the file's name
// and folder, the walk flags and an ignored value, and the run's content buffer as context.
// Returns 1 when the file was handled, 0 when identification gave no record.
int RenameOneFile(const char* fileName, const char* folder, std::uint32_t walkFlags,
                  std::intptr_t value, void* content);
