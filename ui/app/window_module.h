#pragma once

// The program's side of its window: whether a display is there, and the window module, loaded
// only when the window opens so that a batch run maps no Qt library.

#include <string>

// True when a window can be shown: QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set.
[[nodiscard]] bool WindowDisplayAvailable();

// The absolute path of the window module: the folder of the running program (/proc/self/exe)
// and the module's file name. Empty when the program's own path cannot be read. Neither the
// current folder nor the environment has a say in it.
[[nodiscard]] std::string WindowModulePath();

// Loads the window module (every symbol bound at once) and runs the window until it closes;
// returns its exit status. When the module is missing or does not load, or lacks its entry
// point, says so with the loader's reason on standard error and in the log and returns 1. The
// module stays loaded until the process ends (the Qt libraries it brought have registered
// their exit handlers).
int RunWindowModule(const char* programName);
