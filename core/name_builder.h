#pragma once

// Names of entries: the standard form with bracketed flag tags and parenthesised fields, the
// short "Game Name" form and the user's custom format (OPT_NAME_GAME, OPT_NAME_CUSTOM and the
// name format of the settings). The builder only produces text; extensions and folders are
// added by the engine.

#include <cstddef>
#include <string>

#include "core/db_model.h"
#include "platform/current_run.h"

#include <string_view>

// The form of a name: the standard form, "Game Name" (OPT_NAME_GAME), or the custom format
// (OPT_NAME_CUSTOM with a non-empty name format).
struct NameForm
{
    enum class Style
    {
        Standard,
        GameName,
        Custom,
    };
    Style style = Style::Standard;
    std::string_view customFormat; // the format of Style::Custom; must outlive the form
};

// The form a run's options select (the custom format refers to options.nameFormat).
[[nodiscard]] NameForm NameFormOf(const RunOptions& options);

// The name of `entry` in `form`, or "" for the terminator entry. Databases that are not KDB
// databases give the entry's name alone. The text is the caller's: two names can be compared.
[[nodiscard]] std::string BuildName(const DbEntry& entry, const NameForm& form);

// Writes the name of `entry` in the form the current run's options select into `buffer` of
// `capacity` bytes
// (cut at its end, never inside a UTF-8 sequence, always NUL-terminated when capacity > 0).
// Returns false, writing nothing, for the terminator entry. Databases that are not KDB
// databases give the entry's name alone.
bool krv_BuildName(char* buffer, size_t capacity, const DbEntry& entry);

// Writes the tags of one flag set of `entry`: the primary set, or with `secondary` the
// secondary set followed by the extra flags and the genre code. With `notes` the notes are
// added to their tags; the translation note is written in any case. With a null buffer the
// text goes to a static buffer (large enough for any text; overwritten by the next bufferless
// call of this function, krv_PartText or krv_GetField), which is returned; otherwise `buffer`
// is returned.
const char* krv_FlagText(char* buffer, size_t capacity, const DbEntry& entry, bool notes,
                         bool secondary);

// Writes the part text of `entry` ("Disk 1 of 2 Side B", "Disk 3", "Side A"; nothing when the
// entry has neither part nor side) with the unit word `unitWord`.
void krv_PartText(char* buffer, size_t capacity, const DbEntry& entry, const char* unitWord);

// The same texts appended to a string (no length limit).
void AppendFlagText(std::string& out, const DbEntry& entry, bool notes, bool secondary);
void AppendPartText(std::string& out, const DbEntry& entry, const char* unitWord);

// The three name forms, for callers that choose the form themselves (tools, tests). They do
// not look at the loaded database's kind. `media` chooses the unit word of part texts.
void AppendStandardName(std::string& out, const DbEntry& entry, int media, bool gameNameOnly);
void AppendCustomName(std::string& out, const DbEntry& entry, int media, const char* format);

// True when the entry has a part number or a side.
[[nodiscard]] inline bool HasPart(const DbEntry& entry)
{
    return entry.wPart != 0 || entry.cSide != 0;
}

// Copies `text` into `buffer` of `capacity` bytes, cut at a UTF-8 character boundary, with a
// NUL. Returns `buffer`.
char* CopyCut(char* buffer, size_t capacity, const std::string& text);
