/*
 * Fits text into the settings record's fixed character arrays and turns path separators, editing
 * the arrays in place.
 */
#include "platform/settings_record.h"

#include "platform/paths.h"

#include <cstring>

bool SetText(char* field, std::size_t capacity, std::string_view text)
{
    if (capacity == 0)
    {
        return text.empty();
    }
    const std::string_view cut = CutUtf8(text, capacity - 1);
    if (field != cut.data())
    {
        // The text may lie inside the field itself, hence memmove.
        std::memmove(field, cut.data(), cut.size());
    }
    field[cut.size()] = '\0';
    return cut.size() == text.size();
}

void ToForwardSlashes(char* text)
{
    for (; *text != '\0'; ++text)
    {
        if (*text == '\\')
        {
            *text = '/';
        }
    }
}
