#pragma once

// The database update: merges update files (".udb", zip archives of the container's
// structure) into the database container. From each update file only its first member is
// taken; it replaces the container's member of that name or is added after the others. The
// update file is deleted once the new container is in place.

#include "core/run_context.h"

#include <span>
#include <string>

// What a database update did.
struct UpdateCounts
{
    unsigned merged = 0;  // update files merged into the container (and deleted)
    unsigned failed = 0;  // update files that could not be read or merged (they stay)
    unsigned skipped = 0; // update files not looked at because the run was asked to stop
    RunEnd end = RunEnd::Completed;
};

// Merges the update files into the container at containerPath, one after another, with the
// context's options, sinks and stop request. An update file that cannot be read as a zip archive
// or has no members is counted as failed (after its message) and the rest go on. The container
// is never missing: it is replaced by the new one in a single rename, and an old container none
// of whose members survive goes to the backup folder first. The progress (with OPT_PROGRESS)
// counts the update files. A stop ends the run after the update file in hand (each merge is
// complete or not done); the files not yet looked at stay as they are.
UpdateCounts UpdateDatabase(RunContext& context, std::span<const std::string> updateFiles,
                            const std::string& containerPath);

// The same run as the current run of this thread (outside every run: the settings as they are
// and the default sinks); returns the number of files merged.
int UpdateDatabase(std::span<const std::string> updateFiles, const std::string& containerPath);
