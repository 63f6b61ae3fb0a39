/*
 * Turns a database entry into the strings of the information pane, taking name, genre and comment
 * through FieldText by column number and joining the file names itself.
 */
#include "ui/info_text.h"

#include "core/database.h"
#include "core/db_tables.h"

namespace
{
// Columns of krv_GetField whose texts the pane shares with the entry list.
constexpr int kNameColumn = 0;
constexpr int kGenreColumn = 18;
constexpr int kCommentColumn = 19;
} // namespace

InfoTexts InitialInfoTexts()
{
    return {"Game Name", "Video Mode", "Genre", "Extra Info (2 lines)", "List of files"};
}

InfoTexts MakeInfoTexts(const DbEntry& entry)
{
    InfoTexts texts;
    texts.name = FieldText(entry, kNameColumn);
    texts.videoMode = VideoStandardText(entry.dwInfo);
    texts.genre = FieldText(entry, kGenreColumn);
    texts.comment = FieldText(entry, kCommentColumn);
    // Without a file table the text stays empty, whatever nFiles says.
    if (entry.pFiles != nullptr)
    {
        for (uint32_t f = 0; f < entry.nFiles; ++f)
        {
            const char* fileName = entry.pFiles[f].pszName;
            // A file without a name still adds its blank: "a", null, "b" gives "a", two blanks,
            // "b" and a final blank.
            if (fileName != nullptr)
            {
                texts.files += fileName;
            }
            texts.files += ' ';
        }
    }
    return texts;
}
