/*
 * Orders entries of the loaded database for one column of the list. CompareEntries gives the
 * ascending order of two entries, and SortRows applies the same order to a whole row list.
 * SortRows first puts the rows in database order and then sorts stably, so the result does not
 * depend on how the rows stood before. Text columns take a separate path there, with the texts
 * fetched once and empty texts kept last.
 */
#include "ui/window/entry_sort.h"

#include "ui/window/engine_session.h"

#include <algorithm>

namespace
{

constexpr int kFlagsColumn = 7;
constexpr int kPartColumn = 8;
constexpr int kGenreColumn = 18;

unsigned char Fold(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Compares instead of subtracting, because a difference can wrap: with unsigned values 1 - 3 is a
// huge positive number, while this gives -1.
template <typename T> int Order(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareFlags(const DbEntry& a, const DbEntry& b)
{
    const int first = Order(a.dwFlags.w[0], b.dwFlags.w[0]);
    return first != 0 ? first : Order(a.dwFlags2.w[0], b.dwFlags2.w[0]);
}

// The ties of a text comparison.
int CompareTies(const DbEntry& a, const DbEntry& b)
{
    const int flags = CompareFlags(a, b);
    return flags != 0 ? flags : Order(a.wPart, b.wPart);
}

// Must name the same columns as the switch in CompareEntries, since SortRows uses it to choose
// between that function and its own text path.
bool IsTextColumn(int column)
{
    return column != kFlagsColumn && column != kPartColumn && column != kGenreColumn;
}

} // namespace

int CompareTextNoCase(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    // Stops at the first difference or at the end of `a`. A shorter `b` stops it too, because its
    // zero differs from the other byte. "Ab" against "abc" ends at 0 against 'c' and gives -1.
    while (*x != 0 && Fold(*x) == Fold(*y))
    {
        ++x;
        ++y;
    }
    return Order(Fold(*x), Fold(*y));
}

int CompareEntries(const EngineSession& engine, std::uint32_t a, std::uint32_t b, int column)
{
    const DbEntry& x = engine.Entry(a);
    const DbEntry& y = engine.Entry(b);
    switch (column)
    {
    case kFlagsColumn:
        return CompareFlags(x, y);
    case kPartColumn:
        return 0;
    case kGenreColumn:
        return Order(x.iGenre, y.iGenre);
    default:
        break;
    }
    const int text = CompareTextNoCase(engine.Field(a, column), engine.Field(b, column));
    return text != 0 ? text : CompareTies(x, y);
}

void SortRows(const EngineSession& engine, std::vector<std::uint32_t>& rows, int column,
              bool ascending)
{
    // Ties keep database order, whatever order the rows had before.
    std::sort(rows.begin(), rows.end());
    if (!IsTextColumn(column))
    {
        // Descending tests c > 0 rather than reversing an ascending result, which would also
        // reverse the database order of ties.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](std::uint32_t a, std::uint32_t b)
                         {
                             const int c = CompareEntries(engine, a, b, column);
                             return ascending ? c < 0 : c > 0;
                         });
        return;
    }
    // Text columns: the texts are looked up once (they live until the database is unloaded).
    struct Keyed
    {
        const char* text;
        std::uint32_t row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (std::uint32_t row : rows)
    {
        keyed.push_back({engine.Field(row, column), row});
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const Keyed& a, const Keyed& b)
                     {
                         // Decided before the direction is looked at: "", "b", "a" becomes "a",
                         // "b", "" ascending and "b", "a", "" descending. Two empty texts give
                         // false both ways, so they count as equal and keep database order without
                         // a look at the flags or part.
                         const bool aEmpty = a.text[0] == '\0';
                         const bool bEmpty = b.text[0] == '\0';
                         if (aEmpty || bEmpty)
                         {
                             return !aEmpty && bEmpty;
                         }
                         int c = CompareTextNoCase(a.text, b.text);
                         if (c == 0)
                         {
                             c = CompareTies(engine.Entry(a.row), engine.Entry(b.row));
                         }
                         return ascending ? c < 0 : c > 0;
                     });
    for (std::size_t i = 0; i < keyed.size(); ++i)
    {
        rows[i] = keyed[i].row;
    }
}
