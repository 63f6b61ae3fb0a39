#pragma once

// Helpers of the RAR tests: the outside tools lsar/unar (Debian package "unar") run without a
// shell. Temporary folders and files in and out come from tests/support/tool_runner.h.

#include "tests/support/tool_runner.h"

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace rartest
{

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
