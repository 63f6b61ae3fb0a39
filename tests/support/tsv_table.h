#pragma once

// Tables of expected values kept as tab-separated text files in tests/data.

#include <string>
#include <vector>

// The rows of the tab-separated file `path`, each split into its fields. Empty lines and lines
// starting with "#" are skipped; a line ending in a tab has an empty last field. A file that
// cannot be read gives no rows.
std::vector<std::vector<std::string>> ReadTsvRows(const std::string& path);
