/*
 * Gives the display text of an entry's columns and frees the loaded data. Most columns are
 * pointers straight into the string pool, so they hold only until krv_FreeData clears it;
 * FieldText returns a copy for callers that need the text longer. krv_FreeData empties everything
 * that refers to the pool or to the file names in the same call, so no entry is left with an index
 * into a cleared pool.
 */
#include "core/database.h"

#include <cstdio>
#include <string>

#include "core/db_tables.h"
#include "core/matching.h"
#include "core/name_builder.h"
#include "core/string_pool.h"
#include "core/text_encoding.h"
#include "platform/message_codes.h"
#include "platform/messages.h"
#include "platform/settings_record.h"

namespace
{
thread_local std::string s_fieldText; // columns 7 and 8

const char* PoolText(TextIndex index)
{
    // Index 0 stands for a field that was not set and is shown as empty text without asking the
    // pool.
    return index == 0 ? "" : Pool().Text(index);
}
} // namespace

std::string FieldText(const DbEntry& entry, int column)
{
    // The copy is taken before another krv_GetField call can overwrite the shared buffer, so two
    // results can be compared side by side.
    const char* text = krv_GetField(entry, column);
    return text != nullptr ? std::string(text) : std::string();
}

const char* krv_GetField(const DbEntry& entry, int column)
{
    switch (column)
    {
    case 0:
        return PoolText(entry.iName);
    case 1:
        return PoolText(entry.iVersion);
    case 2:
        return PoolText(entry.iDate);
    case 3:
        return PoolText(entry.iPublisher);
    case 4:
        return PoolText(entry.iSystem);
    case 5:
        return PoolText(entry.iCountry);
    case 6:
        return PoolText(entry.iLanguage);
    case 7:
        return krv_FlagText(nullptr, 0, entry, false, false);
    case 8:
    {
        s_fieldText.clear();
        // The low byte is the part and the high byte the total: 0x0302 gives "2 of 3". With side
        // 'A' the text becomes "2 of 3 s A", and with a side but no part just "s A".
        const unsigned part = entry.wPart & 0xFF;
        const unsigned total = entry.wPart >> 8;
        char text[64];
        text[0] = '\0';
        if (entry.wPart != 0)
            std::snprintf(text, sizeof text, "%u of %u", part, total);
        s_fieldText = text;
        if (entry.cSide != 0)
        {
            if (entry.wPart != 0)
                s_fieldText += ' ';
            s_fieldText += "s ";
            // The side is a single Windows-1252 byte, so it has to be converted; a value above
            // 0x7F appended as it is would not be valid UTF-8.
            AppendCp1252AsUtf8(std::string_view(&entry.cSide, 1), s_fieldText);
        }
        return s_fieldText.c_str();
    }
    case 9:
        return PoolText(entry.iLabel);
    case 10:
        return PoolText(entry.iHackNote);
    case 11:
        return PoolText(entry.iCrackNote);
    case 12:
        return PoolText(entry.iTrainNote);
    case 13:
        return PoolText(entry.iModNote);
    case 14:
        return PoolText(entry.iFixNote);
    case 15:
        return PoolText(entry.iVirusNote);
    case 16:
        return PoolText(entry.iAltNote);
    case 17:
        return PoolText(entry.iBadNote);
    case 18:
        return GenreName(entry.iGenre);
    case 19:
        return PoolText(entry.iComments);
    default:
        ReportMessage(kMsgFieldIndexInvalid, static_cast<unsigned>(column));
        return nullptr;
    }
}

int krv_FreeData(bool writeLists)
{
    // The match index is built over the arrays, so it is dropped before they are emptied.
    InvalidateMatchIndex();
    if (!EntryArray().Empty())
    {
        // The lists are written while entries, files and names are still there, so this has to
        // come before the clearing below.
        if (writeLists && CurrentRun().options->Has(OPT_MAKE_LISTS))
            (void)CallWriteLists();
        FileNameStore().Clear();
        FileArray().Clear();
        EntryArray().Clear();
    }
    ForgetLoadedDatabases();
    // Done even when there are no entries, because texts can be in the pool without any entry
    // having been appended.
    Pool().Clear();
    return 1;
}
