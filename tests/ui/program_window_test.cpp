// The karvo program and its window module: a batch run maps no Qt library; the window opens
// from the module next to the program; a module that is missing or does not load is said so
// and the program fails.

#include "tests/support/program_runner.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

TEST(ProgramWindow, TheProgramNeedsNoQtLibrary)
{
    std::string dynamic;
    ASSERT_EQ(RunToolCapture({"readelf", "-d", KarvoProgram()}, dynamic), 0) << dynamic;
    EXPECT_NE(dynamic.find("(NEEDED)"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libQt"), std::string::npos) << dynamic;
}

struct BatchCase
{
    const char* title;
    std::vector<std::string> args;
    int status;
};

TEST(ProgramWindow, BatchRunsLoadNoQtLibrary)
{
    // What the dynamic loader maps, as it tells on standard error, in a copy of the demo home
    // folder: the help table, a rename and a rebuild that run, a system that is not there, and
    // a start without a display (the note on what the command line can do).
    const BatchCase cases[] = {
        {"help", {"-h"}, 0},
        {"rename", {"Atari Lynx"}, 0},
        {"rebuild", {"-b", "-s", "Commodore Amiga"}, 0},
        {"no such system", {"Nothing Here"}, 1},
        {"no arguments", {}, 0},
    };
    for (const BatchCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        TempFolder home;
        fs::copy(std::string(KARVO_SOURCE_DIR) + "/examples/demo", home.Path(),
                 fs::copy_options::recursive);
        const ProgramRun run = RunProgram(KarvoProgram(), c.args, home.Path(), {"LD_DEBUG=libs"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find("libz.so"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("libQt"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("karvo-window"), std::string::npos) << run.err;
    }
}

#ifdef KARVO_WINDOW_MODULE_FILE

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The environment of a window on Qt's offscreen platform.
const std::vector<std::string> kOffscreen = {"QT_QPA_PLATFORM=offscreen",
                                             "QT_QPA_FONTDIR=/usr/share/fonts/truetype"};

// True once the mappings of process `pid` name `part`.
bool Maps(int pid, const std::string& part)
{
    return ReadText("/proc/" + std::to_string(pid) + "/maps").find(part) != std::string::npos;
}

TEST(ProgramWindow, TheWindowOpensFromTheModuleNextToTheProgram)
{
    TempFolder home;
    const std::string errors = home.File("errors.txt");
    const int pid = StartProgram(KarvoProgram(), {}, home.Path(), errors, kOffscreen);
    ASSERT_GT(pid, 0);
    const std::string module = fs::canonical(KARVO_WINDOW_MODULE_FILE).string();
    bool mapped = false;
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!mapped && !ended && std::chrono::steady_clock::now() < deadline)
    {
        mapped = Maps(pid, module) && Maps(pid, "libQt6Widgets");
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The window runs its event loop until it is closed: still running a moment later.
    if (mapped)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended)
    {
        ::kill(pid, SIGKILL);
        (void)::waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(mapped) << ReadText(errors);
    EXPECT_FALSE(ended) << "status " << status << ": " << ReadText(errors);
}

struct MissingModuleCase
{
    const char* title;
    const char* module; // the file next to the program's copy, or null for none
    const char* reason; // what the loader says, in the message
};

TEST(ProgramWindow, AModuleThatDoesNotLoadIsSaidAndTheProgramFails)
{
    // A copy of the program in a folder of its own: its module would be next to it. A module
    // in the home folder (the current folder) or on LD_LIBRARY_PATH is never taken instead.
    const MissingModuleCase cases[] = {
        {"no module", nullptr, "cannot open shared object file"},
        {"an empty file", "", "file too short"},
        {"not a library",
         "This is a text, not a shared library: the loader must refuse it at its first bytes.\n",
         "invalid ELF header"},
    };
    for (const MissingModuleCase& c : cases)
    {
        SCOPED_TRACE(c.title);
        TempFolder folder;
        TempFolder home;
        const std::string program = folder.File("karvo");
        fs::copy_file(KarvoProgram(), program);
        if (c.module != nullptr)
        {
            std::ofstream(folder.File("karvo-window.so"), std::ios::binary) << c.module;
        }
        fs::copy_file(KARVO_WINDOW_MODULE_FILE, home.File("karvo-window.so"));
        std::vector<std::string> environment = kOffscreen;
        environment.push_back("LD_LIBRARY_PATH=" + home.Path());
        const ProgramRun run = RunProgram(program, {}, home.Path(), environment);
        const std::string said = "the window cannot open: its module " +
                                 folder.File("karvo-window.so") + " did not load (";
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        const std::string log = ReadText(home.File("karvo.log"));
        EXPECT_NE(log.find(said), std::string::npos) << log;
        EXPECT_NE(log.find(c.reason), std::string::npos) << log;
    }
}

#endif

} // namespace
