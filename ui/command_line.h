#pragma once

// The program's command line: option letters after "-" or "/" that set option bits of the
// settings or take the following token as the value of a settings text, and one bare word that
// names a catalogue system (the system key). Read once at start-up, after the settings file.
//
// Messages 17, 18 and 19 report faulty options through ReportMessage, so they are dropped once
// "-n" has been read.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The settings text an option fills with the token that follows it, or the setting a letter
// without a value switches.
enum class OptionTarget : int
{
    None = 0,
    SystemPattern = 1, // system folder pattern ("-d")
    BackupPattern = 2, // backup folder pattern ("-k")
    IncomingDir = 3,   // incoming folder ("-q")
    HomeDir = 4,       // home folder ("-t")
    SystemKey = 5,     // the bare word
    Workers = 6,       // threads that read files ahead ("-j"), a number
    NoScanCache = 7,   // no value: the run reads every file, without the scan cache ("-u")
};

// Whether the option of `target` takes the next token as its value.
[[nodiscard]] bool TakesValue(OptionTarget target);

// One row of the option table.
struct CommandLineOption
{
    std::uint32_t dwBits;       // OPT_* bits set by the letter
    char cLetter;               // the letter; 0 for the row of the bare word
    const char* pszDescription; // shown by the help text
    OptionTarget target;        // settings text receiving the next token (or switched), or None
};

// The option table in search order (the first row with the letter wins); the last row stands
// for the bare word (letter 0).
[[nodiscard]] const std::vector<CommandLineOption>& CommandLineOptions();

// What the command line asked for beyond the settings record.
struct CommandLineRequest
{
    bool bVersion = false; // "--version": print the version and end
    bool bStopped = false; // parsing stopped at a faulty option (message 17 or 18)
};

// Splits a whole command line (one text, as the process got it on systems that pass one): blanks
// separate tokens, a token that begins with a double quote runs to the next double quote (the
// quotes removed), the first token (the program) is dropped, and an empty token ("" written as
// two quotes in a row) ends the line: nothing after it is returned.
[[nodiscard]] std::vector<std::string> SplitCommandLine(std::string_view commandLine);

// The tokens of an argument vector: argv[1] on, up to the first empty argument, which ends the
// command line the way two quotes in a row end a command line text.
[[nodiscard]] std::vector<std::string> ArgumentTokens(int argc, const char* const* argv);

// Applies tokens (program path already removed) to the settings record: option bits are OR-ed
// into GlobalOpts as each letter is found, values replace their settings texts (folders with "\"
// turned into "/", every value cut to its field's capacity) and a bare word replaces the system
// key. "--help" is the same as "-h" and "--version" asks for the version; both are whole tokens.
CommandLineRequest ParseTokens(const std::vector<std::string>& tokens);

// SplitCommandLine followed by ParseTokens.
CommandLineRequest ParseCommandLine(std::string_view commandLine);

// Writes the usage line and the option table (letter and description, one row a line) to `out`.
void PrintOptionTable(std::FILE* out);
