#pragma once

// The application object: start-up (settings, command line, language, lower priority, batch
// check, window) and exit (settings saved unless a help or an all-systems/rebuild batch run,
// engine data released).

#include "ui/command_line.h"

#include <cstdint>
#include <string>

class CKarvoApp
{
public:
    // Runs the start-up sequence. Returns false when the program ends without a window (help,
    // version, or a batch that ran), true when the window is to be shown.
    bool InitInstance(int argc, const char* const* argv);

    // The window part of a normal start. This build has no window: it says so on standard error
    // with what the command line can do instead, and returns the exit status.
    int RunWithoutWindow();

    // The window part of a normal start when the program has its window and a display is
    // there: the main window, from the window module, until it closes. Returns the exit status
    // (1 when the module does not load).
    int RunWindow(const char* programName);

    // Runs the exit sequence and returns the process's exit status.
    int ExitInstance();

private:
    void ChooseLanguage();
    void SayWhatTheCommandLineLeftInTheSettings() const;

    CommandLineRequest m_request;
    std::string m_askedSystem;  // the system named on the command line
    bool m_batchFailed = false; // a batch was asked for but did not run
    int m_status = 0;
    // What the settings file gave, and the option bits after the command line.
    std::uint32_t m_fileOpts = 0;
    std::uint32_t m_commandLineOpts = 0;
    std::string m_fileIncoming;
    std::string m_fileBackup;
};

// Runs the whole program: start-up, the window or its stand-in, exit.
int RunKarvo(int argc, const char* const* argv);
