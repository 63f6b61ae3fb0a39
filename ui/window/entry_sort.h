#pragma once

// The order of the entry list: the comparison of two entries for one column, and the sort of a
// row list by it.

#include <cstdint>
#include <vector>

class EngineSession;

// Compares entries `a` and `b` (database positions) for column `column`, as an ascending sort
// sees them: "Flags" (7) by the first words of the primary and then the secondary flag set,
// "Part" (8) all equal, "Genre" (18) by the genre number, every other column by its text
// without regard to letter case, ties broken by the primary flags' first word, the secondary
// flags' first word and the part word. Returns <0, 0 or >0.
[[nodiscard]] int CompareEntries(const EngineSession& engine, std::uint32_t a, std::uint32_t b,
                                 int column);

// Sorts `rows` (database positions) by `column`: ascending, or descending with the comparison
// negated, except that an empty text sorts after every other text in both directions. Entries
// that compare equal keep database order.
void SortRows(const EngineSession& engine, std::vector<std::uint32_t>& rows, int column,
              bool ascending);

// Case-insensitive comparison of two UTF-8 texts: letters A-Z and a-z alike, every other byte
// by its value.
[[nodiscard]] int CompareTextNoCase(const char* a, const char* b);
