#pragma once

// Facts about the machine and the process that the program asks the operating system for.

#include <cstdint>
#include <string>

// Bytes of physical memory available now (0 when the system does not tell).
std::uint64_t AvailablePhysicalMemory();

// The process's current directory, without a trailing "/" (empty when it cannot be read).
std::string CurrentDirectory();

// The locale name that decides the user's language: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG (empty when none is set).
std::string UserLocaleName();

// The folder for temporary files: TEMP, then TMP, then TMPDIR, then "/tmp"; no trailing "/".
std::string TempFolder();
