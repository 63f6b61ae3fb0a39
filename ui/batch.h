#pragma once

// Batch mode: renaming or rebuilding the incoming folder against one named catalogue system or
// against all of them, without a window. The start-up check decides from the command line
// whether the program ends (help, or a batch that ran) or goes on to its window; the window's
// "All" commands use the same batch run.

#include "platform/outlets.h"

// The 1-based catalogue number of the first system named `key` without regard to case, or 0.
// Builds the catalogue when there is none yet; leaves its read cursor at the start.
[[nodiscard]] int FindCatalogueSystem(const char* key);

// Loads system number `first` (from 1), or, for 0, the catalogue system whose name equals the
// system key without regard to case; with OPT_ALL_DATS every following system is loaded too
// (without unloading in between) until a load fails. Then rebuilds (`rebuild`) or renames the
// incoming folder, or the home folder when no incoming folder is set. Returns the last system
// number tried, or 0 when nothing ran (empty system key, no such system, or the first load
// failed: message 23 with its number).
int BatchRun(int first, bool rebuild);

// What the start-up check found.
enum class BatchOutcome : int
{
    Continue = 0, // no batch ran: the window opens
    Help = 1,     // OPT_HELP: the program ends at once
    Ran = 2,      // a batch ran: the program ends
};

// OPT_HELP ends the program; OPT_ALL_DATS (from system 1) or a non-empty system key (looked up)
// runs a batch, rebuilding with OPT_REBUILD; a batch that ran ends the program.
BatchOutcome BatchCheck();

// The question outlet of a run without a window: asked on the terminal when standard input is
// one; otherwise answered No, and the log says so (level 0), so that a run nobody watches never
// waits for an answer.
QuestionOutlet& BatchQuestionOutlet();

// Sends the rebuild's "Full rebuild?" question to the question outlet in use
// (CurrentQuestionOutlet), so that one outlet answers every Yes/No question of the engine.
void ConnectRebuildQuestion();
