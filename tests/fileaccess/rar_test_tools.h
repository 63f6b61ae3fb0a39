#pragma once

// Helpers of the RAR tests: a temporary folder, files in and out, and the outside tools
// lsar/unar (Debian package "unar") run without a shell.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace rartest
{

// A fresh folder under the temporary folder, removed with everything in it on destruction.
class TempDir
{
public:
    TempDir()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "karvo-rar-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) != nullptr)
        {
            m_path = buffer.data();
        }
    }
    ~TempDir()
    {
        if (!m_path.empty())
        {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline bool WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runs a program found on PATH with the arguments; its standard output goes to `outputFile`
// (or nowhere), standard error nowhere. Returns the exit status, or -1 when it could not run.
inline int RunTool(const std::vector<std::string>& args, const std::string& outputFile = "")
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string out = outputFile.empty() ? "/dev/null" : outputFile;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args)
    {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
    {
        return -1;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    {
        return -1;
    }
    return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
}

// True when lsar and unar can be run.
inline bool HaveUnar()
{
    static const int have =
        RunTool({"lsar", "--version"}) >= 0 && RunTool({"unar", "--version"}) >= 0;
    return have != 0;
}

// Extracts every member of `archive` with unar into `folder` (no enclosing folder, overwrite, no
// password). Returns unar's exit status.
inline int UnarExtract(const std::string& archive, const std::string& folder)
{
    return RunTool({"unar", "-q", "-o", folder, "-D", "-f", "-p", "", archive});
}

// Sizes and CRC32 of the members as lsar lists them (from its JSON output), in archive order.
struct LsarEntry
{
    std::uint64_t size;
    std::uint32_t crc;
};
inline std::vector<LsarEntry> LsarList(const std::string& archive, const std::string& scratch)
{
    std::vector<LsarEntry> result;
    if (RunTool({"lsar", "-j", archive}, scratch) < 0)
    {
        return result;
    }
    const auto bytes = ReadFileBytes(scratch);
    const std::string text(bytes.begin(), bytes.end());
    // Each entry has exactly one "XADFileSize" and one "RARCRC32" at its own level.
    static const std::regex sizeRe("\"XADFileSize\": *([0-9]+)");
    static const std::regex crcRe("\"RARCRC32\": *(-?[0-9]+)");
    std::vector<std::uint64_t> sizes;
    std::vector<std::uint32_t> crcs;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), sizeRe);
         it != std::sregex_iterator(); ++it)
    {
        sizes.push_back(std::stoull((*it)[1]));
    }
    for (auto it = std::sregex_iterator(text.begin(), text.end(), crcRe);
         it != std::sregex_iterator(); ++it)
    {
        crcs.push_back(static_cast<std::uint32_t>(std::stoll((*it)[1])));
    }
    for (std::size_t i = 0; i < sizes.size() && i < crcs.size(); ++i)
    {
        result.push_back({sizes[i], crcs[i]});
    }
    return result;
}

} // namespace rartest
