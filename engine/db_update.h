#pragma once

// The database update: merges update files (".udb", zip archives of the container's
// structure) into the database container. From each update file only its first member is
// taken; it replaces the container's member of that name or is added after the others. The
// update file is deleted once the new container is in place.

#include <span>
#include <string>

// Merges the update files into the container at containerPath, one after another, and returns
// the number of files merged. An update file that cannot be read as a zip archive or has no
// members is skipped (after its message) and the rest go on. The container is never missing:
// it is replaced by the new one in a single rename, and an old container none of whose members
// survive goes to the backup folder first.
int UpdateDatabase(std::span<const std::string> updateFiles, const std::string& containerPath);
