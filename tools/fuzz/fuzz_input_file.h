#pragma once

// The readers of the fuzz targets work on files: each input is written to one file per process
// (under /tmp), which is removed when the process ends.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

class FuzzInputFile
{
public:
    explicit FuzzInputFile(const char* target)
        : m_path("/tmp/karvo_" + std::string(target) + "_fuzz_" + std::to_string(::getpid()))
    {
    }
    ~FuzzInputFile() { ::unlink(m_path.c_str()); }
    FuzzInputFile(const FuzzInputFile&) = delete;
    FuzzInputFile& operator=(const FuzzInputFile&) = delete;

    const char* Path() const { return m_path.c_str(); }

    // Replaces the file's content by `prefix` followed by the input; false when that failed.
    bool Write(const std::string& prefix, const std::uint8_t* data, std::size_t size) const
    {
        std::FILE* f = std::fopen(m_path.c_str(), "wb");
        if (f == nullptr)
        {
            return false;
        }
        bool ok = std::fwrite(prefix.data(), 1, prefix.size(), f) == prefix.size();
        ok = ok && std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }

private:
    std::string m_path;
};
