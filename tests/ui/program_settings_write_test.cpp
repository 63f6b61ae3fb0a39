// The karvo program completing Karvo.ini at exit when the file cannot take it. A file size limit
// (RLIMIT_FSIZE, set in a child process and inherited by the program it starts) stands in for a
// full disk: the new settings file cannot be written, as on a disk without room, without root.

#include "tests/support/child_process.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/program_runner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace
{

// A settings file without the Language key: the run's exit completes it.
const std::string kIncompleteIni = "[Options]\r\nGlobalOpts=C0283\r\nFlagMask=FFFFFFFF FFFFFFFF\r\n"
                                   "Warnings=3\r\nCompatibility=2\r\nRenameDir=in/\r\n"
                                   "[Default]\r\nDir=%t%m/%s/\r\n";

} // namespace

TEST(ProgramSettingsWrite, TheNoteOnWhatKarvoIniKeepsComesOnlyWhenItWasWritten)
{
    ASSERT_EQ(::access(KarvoProgram().c_str(), X_OK), 0) << KarvoProgram() << " is not built";
    const std::string one = SeededContent("settings one", 700);
    struct Case
    {
        const char* what;
        rlim_t limit; // largest file the run may write, RLIM_INFINITY for none
        bool written;
    };
    // The completed settings file is some 400 bytes, more than the limit lets be written.
    const Case cases[] = {
        {"room for the settings", RLIM_INFINITY, true},
        {"no room for the settings", 300, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const TempCurrentDir folder;
        const std::string& home = folder.Path();
        WriteStoredZip(home + "karvo.kdb",
                       {{"Acme Alpha", KdbHeader("98", {"Mnftr: Acme", "Types: bin", "Multi: 0"}) +
                                           Record98("One", {{"one.bin", one}})}});
        folder.Write("in/a.bin", one);
        folder.Write("Karvo.ini", kIncompleteIni);
        const std::string errPath = home + "run.err";
        const int status = RunInChild(
            [&]
            {
                std::signal(SIGXFSZ, SIG_IGN);
                const struct rlimit size = {c.limit, c.limit};
                if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
                {
                    return 254;
                }
                const ProgramRun run = RunProgram(KarvoProgram(), {"-e", "Acme Alpha"}, home);
                std::ofstream(errPath, std::ios::binary) << run.err;
                return run.status < 0 ? 255 : run.status;
            },
            -1);
        const std::string err = folder.Read("run.err");
        const std::string ini = folder.Read("Karvo.ini");
        // The batch itself ran: the file was moved into the system folder.
        EXPECT_TRUE(folder.Exists("Acme/Alpha/BIN/One.bin")) << err;
        const bool noted = err.find("Karvo.ini was completed") != std::string::npos;
        const bool failed = err.find("the settings could not be written") != std::string::npos;
        if (c.written)
        {
            EXPECT_EQ(status, 0) << err;
            EXPECT_TRUE(noted) << err;
            EXPECT_FALSE(failed) << err;
            EXPECT_NE(ini.find("GlobalOpts=400C0283"), std::string::npos) << ini;
        }
        else
        {
            // A run whose settings were not saved does not end as a success, and does not say
            // that Karvo.ini keeps the command line's options: it keeps what it held.
            EXPECT_EQ(status, 1) << err;
            EXPECT_FALSE(noted) << err;
            EXPECT_TRUE(failed) << err;
            EXPECT_EQ(ini, kIncompleteIni);
        }
    }
}
