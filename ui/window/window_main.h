#pragma once

// The window's entry point for the program (no Qt in this header): whether a display is there,
// and the window's part of a normal start.

// True when a window can be shown: QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY is set.
[[nodiscard]] bool WindowDisplayAvailable();

// Creates the application and the main window, shows the splash, fills the system tree, runs
// the first start when no option bits are stored yet, and runs the event loop until the window
// closes. `programName` is argv[0]. Returns the exit status.
int RunMainWindow(const char* programName);
