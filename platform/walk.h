#pragma once

// The folder walk behind scan, rename, rebuild and the search for dat files.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

// The per-file step: the file's name, its folder text (ending in "/"), the walk flags, and the
// two values handed through. Both texts stay valid until the walk returns. The walk ignores the
// result.
using WalkStep = int (*)(const char* fileName, const char* folder, std::uint32_t walkFlags,
                         std::intptr_t value, void* context);

// Lists `folder` (a folder text; a missing final "/" is added, "" is the current directory), and
// its subfolders when walkFlags has OPT_RECURSIVE, collecting every file whose name
// MatchesPattern(name, pattern); then calls `step` for each collected file in order. Entries of one
// folder come in sorted order (without regard to case, then by bytes); a subfolder's files take the
// subfolder's place in that order. Names starting with "." are skipped, symbolic links to folders
// are not entered. No step runs before the whole tree is listed, so files the steps create are
// never seen. With OPT_PROGRESS in the current run's options its progress sink is started with the
// number of files, advanced after every step and finished. A folder that cannot be listed
// contributes nothing. Returns the number of folders opened plus the number of files collected.
//
// Entries that match the pattern but are not files (named pipes, sockets, devices, symbolic
// links that lead nowhere or to something other than a file or a folder) are never handed to a
// step and never opened. With `skipped` given, each of them, and each subfolder that cannot be
// listed, is logged at level 1 (LogSkippedFile) and counted there.
std::uint64_t WalkFolder(const char* folder, WalkStep step, const char* pattern,
                         std::uint32_t walkFlags, std::intptr_t value, void* context,
                         unsigned* skipped = nullptr);

// The line a run logs (level 1) for a file or folder it passes over: "Skipped <path>: <reason>".
void LogSkippedFile(const std::string& path, const std::string& reason);

// The files of one walk in the order the steps see them; each folder text is stored once.
struct WalkListing
{
    struct Item
    {
        std::string_view name;     // into `names`, followed by a NUL there
        const std::string* folder; // into `folders`
    };
    std::deque<std::string> folders;
    std::deque<std::string> names; // the names of each folder, one block per folder
    std::vector<Item> items;
    std::uint64_t count = 0; // folders opened plus files collected

    // The whole path of item i: its folder text and its name.
    [[nodiscard]] std::string Path(std::size_t i) const
    {
        std::string path = *items[i].folder;
        path += items[i].name;
        return path;
    }
};

// The two halves of WalkFolder, for a run that looks at the list before the steps run (to read
// files ahead of the steps): ListWalk collects, StepWalk calls `step` for every item in order,
// with the progress WalkFolder gives.
// ListWalk passes over and counts the entries that are not files as WalkFolder does.
[[nodiscard]] WalkListing ListWalk(const char* folder, const char* pattern, std::uint32_t walkFlags,
                                   unsigned* skipped = nullptr);
void StepWalk(const WalkListing& listing, WalkStep step, std::uint32_t walkFlags,
              std::intptr_t value, void* context);

// True when no pattern or no name is given, or when the name matches: a leading "*" of the
// pattern is skipped; a pattern then starting with a letter must equal the end of the name
// (any case); any other pattern must equal the name from the last occurrence of its first
// character on (any case). So "*.zip" accepts "A.ZIP" but refuses "a.zip.bak" and "zip".
bool MatchesPattern(const char* name, const char* pattern);
