#pragma once

// The texts the information pane shows for one entry: its name, genre, video mode, comment and
// the names of its files. Window-free; the pane puts them into its text controls.

#include <string>

#include "core/db_model.h"

struct InfoTexts
{
    std::string name;      // the entry's name
    std::string videoMode; // "", "PAL", "NTSC" or "PAL-NTSC"
    std::string genre;     // the genre's long name, empty for none
    std::string comment;   // the entry's comment
    std::string files;     // every file name in order, each followed by one blank
};

// The texts the pane shows before any entry was selected.
[[nodiscard]] InfoTexts InitialInfoTexts();

// The texts of `entry` (of the loaded database; its texts come from the string pool).
[[nodiscard]] InfoTexts MakeInfoTexts(const DbEntry& entry);
