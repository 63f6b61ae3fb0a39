#pragma once

// The very first start of the window: no option bits are stored yet in "Karvo.ini".

#include "ui/window/dialog_support.h"

class QWidget;

// When the settings record holds no option bits: shows the test-release warning (numbered
// message 74, an OK button only), sets the first-start values (option bits 0xC0243, every entry
// flag shown, warning level 3), marks the record to be written at exit and opens the Options
// dialog. Returns true when it ran, false (showing nothing) when option bits were already set,
// for instance by the command line.
bool RunFirstStart(QWidget* parent, const LoadedSystem& system = {},
                   FolderBrowser browse = StandardFolderBrowser,
                   FilePicker picker = StandardFilePicker);
