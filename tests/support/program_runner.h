#pragma once

// Running the karvo program itself from tests: in a chosen folder, with a small fixed
// environment (no display, C locale unless told otherwise), its output and errors collected.

#include <functional>
#include <string>
#include <vector>

struct ProgramRun
{
    int status = -1; // exit status, -1 when the program could not be run or was killed
    std::string out; // standard output
    std::string err; // standard error
};

// The program under test: KARVO_BINARY_DIR/karvo.
std::string KarvoProgram();

// Runs `program` with `args` in `folder`, standard input from /dev/null. The environment holds
// PATH, HOME and LC_ALL=C, then the "NAME=value" texts of `environment` (which may replace
// them; "NAME=" alone removes NAME).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::string& folder, const std::vector<std::string>& environment = {});

// Starts `program` like RunProgram and returns at once: the process id, or -1. Standard input
// and output are /dev/null, standard error goes to the file `errorsPath`. The caller waits for
// (or kills) the process.
int StartProgram(const std::string& program, const std::vector<std::string>& args,
                 const std::string& folder, const std::string& errorsPath,
                 const std::vector<std::string>& environment = {});

// The same with standard input (and, with `errorsOnTerminal`, standard error) on a pseudo
// terminal. Once standard error has shown `prompt`,
// `beforeAnswer` is called with the program's process id, then `answer` is typed on the
// terminal. When the prompt never comes, nothing is typed and the run ends when the program
// does (or after 30 seconds, when it is killed).
ProgramRun RunProgramOnTerminal(const std::string& program, const std::vector<std::string>& args,
                                const std::string& folder, const std::string& prompt,
                                const std::string& answer,
                                const std::function<void(int pid)>& beforeAnswer = {},
                                const std::vector<std::string>& environment = {},
                                bool errorsOnTerminal = false);

// The nice value of process `pid` (from /proc), or -100 when it cannot be read.
int NiceValueOf(int pid);
