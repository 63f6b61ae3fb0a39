#pragma once

// The window's entry point for the program (no Qt in this header). The program loads the window
// module (kWindowModuleFile, next to the program) only when it opens the window, and calls its
// one C entry point, kWindowEntryPoint, of type WindowEntryPoint.

// The module's file name, and the name of its entry point.
inline constexpr const char* kWindowModuleFile = "karvo-window.so";
inline constexpr const char* kWindowEntryPoint = "KarvoWindowMain";
using WindowEntryPoint = int (*)(const char* programName);

// Creates the application and the main window, shows the splash, fills the system tree, runs
// the first start when no option bits are stored yet, and runs the event loop until the window
// closes. `programName` is argv[0]. Returns the exit status.
extern "C" int KarvoWindowMain(const char* programName);
