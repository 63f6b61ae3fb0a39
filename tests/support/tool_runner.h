#pragma once

// Running outside reference tools (xdms, hmsa, ...) from tests, without a shell.

#include <string>
#include <vector>

// Full path of a program on PATH, or empty when it is not installed.
std::string FindTool(const std::string& name);

// Runs the program argv[0] (searched on PATH) with the other elements as its arguments, no input,
// its errors discarded and its output written to `outputFile` (discarded when that is empty).
// Returns its exit status, or -1 when it could not be run (exit status 127 included) or was
// killed.
int RunTool(const std::vector<std::string>& argv, const std::string& outputFile = {});

// Runs argv like RunTool, but returns the program's output and errors, interleaved as written,
// in `output`.
int RunToolCapture(const std::vector<std::string>& argv, std::string& output);

// A fresh folder under the temporary folder, removed with everything in it at destruction.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder's path, without a trailing separator (empty when it could not be made).
    const std::string& Path() const { return m_path; }
    // The path of `name` inside the folder.
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Writes bytes to a file; false on failure.
bool WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

// Reads a whole file (empty when it cannot be read).
std::vector<unsigned char> ReadFileBytes(const std::string& path);
