/*
 * Turns a database entry into its display name, built as UTF-8 text in a std::string that the
 * helpers append to. krv_BuildName takes the name form from the current run's options, and
 * BuildName then picks the bare name, the standard layout or a user format string. Both layouts
 * draw on the same flag and part helpers, and entry texts are looked up by index in the string
 * pool. Caller buffers come in only at the outer functions, where CopyCut shortens the finished
 * text to fit.
 */
#include "core/name_builder.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/database.h"
#include "core/db_tables.h"
#include "core/string_pool.h"
#include "core/text_encoding.h"
#include "platform/settings_record.h"

namespace
{
// A pointer into this string lasts only until the same thread makes its next bufferless call,
// which overwrites the text.
thread_local std::string s_static; // text of the bufferless calls

const char* PoolText(TextIndex index)
{
    // Index 0 is the normal "no text" of an entry field: no lookup, no log line.
    return index == 0 ? "" : Pool().Text(index);
}

// Writes one tag: plain for count 1, numbered for n >= 2, with " note]" in place of "]".
void AppendTag(std::string& out, unsigned count, const char* tag, const char* numberedTag,
               const char* note)
{
    if (count == 0)
        return;
    // Every numbered tag is the plain tag with the number before its "]".
    char text[48];
    const size_t tagLen = std::strlen(tag);
    // The number replaces the closing bracket: "[a]" with count 2 prints "[a" and then "2]",
    // giving "[a2]". numberedTag only says whether numbering is allowed; its text is not used.
    // With the tag below 32 bytes, at most 30 characters, 10 digits, the bracket and the
    // terminator are written, which fits in 48.
    if (count >= 2 && numberedTag != nullptr && tagLen > 1 && tagLen < 32)
        std::snprintf(text, sizeof text, "%.*s%u]", static_cast<int>(tagLen - 1), tag, count);
    else
        std::snprintf(text, sizeof text, "%s", tag);
    size_t len = std::strlen(text);
    // The note goes inside the brackets, so "[a2]" with note "x" becomes "[a2 x]". A tag that
    // doesn't end in "]" is written without its note.
    if (note != nullptr && note[0] != '\0' && len > 0 && text[len - 1] == ']')
    {
        out.append(text, len - 1);
        out += ' ';
        out += note;
        out += ']';
    }
    else
        out.append(text, len);
}

void AppendFlag(std::string& out, const DbEntry& entry, const FlagSet& set, Flag flag,
                bool withNote)
{
    const FlagField& f = FlagInfo(flag);
    // f.note is a pointer to the entry member holding the note's text index; null means the flag
    // has no note.
    const char* note = withNote && f.note != nullptr ? PoolText(entry.*(f.note)) : nullptr;
    AppendTag(out, GetFlag(set, flag), f.tag, f.numberedTag, note);
}

void AppendExtFlag(std::string& out, const DbEntry& entry, ExtFlag flag, bool withNote)
{
    const ExtFlagField& f = ExtFlagInfo(flag);
    const char* note = withNote && f.note != nullptr ? PoolText(entry.*(f.note)) : nullptr;
    AppendTag(out, GetExtFlag(entry.dwExtFlags, flag), f.tag, f.numberedTag, note);
}

// A side letter is one byte; bytes above 0x7F are Latin-1/code page 1252 characters.
void AppendSide(std::string& out, char side)
{
    AppendCp1252AsUtf8(std::string_view(&side, 1), out);
}

// Empty text adds nothing, so an unset field leaves no "()" in the name.
void AppendParenthesised(std::string& out, const char* text)
{
    if (text[0] == '\0')
        return;
    out += '(';
    out += text;
    out += ')';
}

// Matches names starting with "ZZZ_" or "ZZZ-" in either letter case. The length test comes first
// so that the four characters read exist.
bool IsPlaceholderName(const char* name)
{
    return std::strlen(name) >= 4 && std::toupper(static_cast<unsigned char>(name[0])) == 'Z' &&
           std::toupper(static_cast<unsigned char>(name[1])) == 'Z' &&
           std::toupper(static_cast<unsigned char>(name[2])) == 'Z' &&
           (name[3] == '_' || name[3] == '-');
}

// Text of one custom-format code; false for a letter that is not a code.
bool CodeText(std::string& out, char code, const DbEntry& entry, int media)
{
    // A known code returns true even when its field is empty, so AppendCustomName compares lengths
    // to learn whether text was added.
    switch (code)
    {
    case '%':
        out += '%';
        return true;
    case 'n':
        out += PoolText(entry.iName);
        return true;
    case 'v':
        out += PoolText(entry.iVersion);
        return true;
    case 'y':
        out += PoolText(entry.iDate);
        return true;
    case 'p':
        out += PoolText(entry.iPublisher);
        return true;
    case 's':
        out += PoolText(entry.iSystem);
        return true;
    case 'i':
        out += VideoStandardText(entry.dwInfo);
        return true;
    // The language replaces the country, except when it is "M" plus a digit and a country is set:
    // "M3" with "EU" gives "EU-M3". AppendStandardName has the opposite preference and uses the
    // language only when there is no country.
    case 'c':
    {
        const char* language = PoolText(entry.iLanguage);
        const char* country = PoolText(entry.iCountry);
        if (language[0] == '\0')
            out += country;
        else if (language[0] == 'M' && std::isdigit(static_cast<unsigned char>(language[1])) &&
                 country[0] != '\0')
        {
            out += country;
            out += '-';
            out += language;
        }
        else
            out += language;
        return true;
    }
    case '?':
        out += LicenceText(entry.dwInfo);
        return true;
    case 'b':
        out += DevStatusText(entry.dwInfo);
        return true;
    case 'd':
        out += DemoKindText(entry.dwInfo);
        return true;
    case 'f':
        AppendFlagText(out, entry, true, false);
        return true;
    case 'g':
        AppendFlagText(out, entry, true, true);
        return true;
    case 'm':
        if (HasPart(entry))
            AppendPartText(out, entry, MediaUnitWord(media));
        return true;
    case 'l':
        out += PoolText(entry.iLabel);
        return true;
    case 'e':
        out += PoolText(entry.iComments);
        return true;
    default:
        return false;
    }
}
} // namespace

char* CopyCut(char* buffer, size_t capacity, const std::string& text)
{
    // Without room for the terminator nothing can be written, and capacity - 1 below would wrap
    // around for 0.
    if (buffer == nullptr || capacity == 0)
        return buffer;
    const size_t len = CutUtf8(text, static_cast<size_t>(-1), capacity - 1);
    std::memcpy(buffer, text.data(), len);
    buffer[len] = '\0';
    return buffer;
}

void AppendFlagText(std::string& out, const DbEntry& entry, bool notes, bool secondary)
{
    // The order of the calls below is the order of the tags in the name.
    const FlagSet& set = secondary ? entry.dwFlags2 : entry.dwFlags;
    if (!set.Empty())
    {
        AppendFlag(out, entry, set, Flag::Cracked, notes);
        AppendFlag(out, entry, set, Flag::Fixed, notes);
        AppendFlag(out, entry, set, Flag::Hacked, notes);
        AppendFlag(out, entry, set, Flag::Modified, notes);
        AppendFlag(out, entry, set, Flag::Trained, notes);
        // Translation keeps its note even when notes are off, so it also shows in the
        // game-name-only form.
        AppendFlag(out, entry, set, Flag::Translation, true);
        AppendFlag(out, entry, set, Flag::Virus, notes);
        AppendFlag(out, entry, set, Flag::Pirate, false);
        AppendFlag(out, entry, set, Flag::Overdump, false);
        AppendFlag(out, entry, set, Flag::Underdump, false);
        AppendFlag(out, entry, set, Flag::BadDump, notes);
        AppendFlag(out, entry, set, Flag::Verified, false);
        AppendFlag(out, entry, set, Flag::Alternate, notes);
    }
    // Extended flags and genre belong to the secondary pass alone; AppendStandardName runs both
    // passes and would otherwise write them twice.
    if (!secondary)
        return;
    if (entry.dwExtFlags != 0)
    {
        AppendExtFlag(out, entry, ExtFlag::Vid, notes);
        AppendExtFlag(out, entry, ExtFlag::Snd, notes);
        AppendExtFlag(out, entry, ExtFlag::CopyProtected, notes);
        AppendExtFlag(out, entry, ExtFlag::C, notes);
        AppendExtFlag(out, entry, ExtFlag::Slowdown, notes);
        AppendExtFlag(out, entry, ExtFlag::IntroDemo, notes);
        AppendExtFlag(out, entry, ExtFlag::So, notes);
    }
    // Genre 0 and values past the table add no tag, and GenreCode is not called for them.
    if (entry.iGenre >= 1 && entry.iGenre < kGenreCount)
    {
        out += '[';
        out += GenreCode(entry.iGenre);
        out += ']';
    }
}

void AppendPartText(std::string& out, const DbEntry& entry, const char* unitWord)
{
    // The low byte is the part and the high byte the total, as FindEntryIn stores them: 0x0C03 is
    // part 3 of 12.
    const unsigned part = entry.wPart & 0xFF;
    const unsigned total = entry.wPart >> 8;
    if (entry.wPart != 0)
    {
        char text[64];
        if (total == 0)
            std::snprintf(text, sizeof text, "%s %u", unitWord, part);
        else
        {
            // The part is zero-padded to the width of the total, so 3 of 12 with the word "Disk"
            // reads "Disk 03 of 12" and the parts of a set sort in order as text.
            const int digits = total >= 100 ? 3 : total >= 10 ? 2 : 1;
            std::snprintf(text, sizeof text, "%s %0*d of %d", unitWord, digits,
                          static_cast<int>(part), static_cast<int>(total));
        }
        out += text;
        if (entry.cSide != 0)
            out += ' ';
    }
    if (entry.cSide != 0)
    {
        out += "Side ";
        AppendSide(out, entry.cSide);
    }
}

const char* krv_FlagText(char* buffer, size_t capacity, const DbEntry& entry, bool notes,
                         bool secondary)
{
    if (buffer == nullptr)
    {
        s_static.clear();
        AppendFlagText(s_static, entry, notes, secondary);
        return s_static.c_str();
    }
    std::string text;
    AppendFlagText(text, entry, notes, secondary);
    return CopyCut(buffer, capacity, text);
}

void krv_PartText(char* buffer, size_t capacity, const DbEntry& entry, const char* unitWord)
{
    std::string text;
    AppendPartText(text, entry, unitWord);
    CopyCut(buffer, capacity, text);
}

void AppendStandardName(std::string& out, const DbEntry& entry, int media, bool gameNameOnly)
{
    // The caller's string may already hold text; the trim at the end must not reach back past this
    // point.
    const size_t start = out.size();
    const char* name = PoolText(entry.iName);
    out += name;
    // A placeholder name stands alone, without version, fields or flags.
    if (IsPlaceholderName(name))
        return;
    out += ' ';
    const char* version = PoolText(entry.iVersion);
    if (version[0] != '\0')
    {
        out += 'v';
        out += version;
        out += ' ';
    }
    if (!gameNameOnly)
    {
        // Kinds 1 and 2 share this general wording; the custom code 'd' uses DemoKindText instead.
        const unsigned demo = DemoKind(entry.dwInfo);
        if (demo == 1 || demo == 2)
            out += "(demo) ";
        AppendParenthesised(out, PoolText(entry.iDate));
        AppendParenthesised(out, PoolText(entry.iPublisher));
        AppendParenthesised(out, PoolText(entry.iSystem));
        AppendParenthesised(out, VideoStandardText(entry.dwInfo));
        const char* country = PoolText(entry.iCountry);
        AppendParenthesised(out, country[0] != '\0' ? country : PoolText(entry.iLanguage));
        out += LicenceText(entry.dwInfo);
        AppendParenthesised(out, DevStatusText(entry.dwInfo));
    }
    // Primary flags go before the part text and secondary flags after it.
    AppendFlagText(out, entry, !gameNameOnly, false);
    if (HasPart(entry))
    {
        out += '(';
        AppendPartText(out, entry, MediaUnitWord(media));
        out += ')';
    }
    AppendFlagText(out, entry, !gameNameOnly, true);
    if (!gameNameOnly)
    {
        AppendParenthesised(out, PoolText(entry.iLabel));
        const char* comments = PoolText(entry.iComments);
        if (comments[0] != '\0')
        {
            out += '[';
            out += comments;
            out += ']';
        }
    }
    // Removes the separator left when nothing followed the name, version or demo mark.
    if (out.size() > start && out.back() == ' ')
        out.pop_back();
}

// Text between '<' and '>' is kept only if a code inside it produced something: "%n<, %y>" gives
// "Foo, 1990" with a date and "Foo" without one. Groups don't nest: a '<' inside a group, or a '>'
// outside one, is copied as it stands.
void AppendCustomName(std::string& out, const DbEntry& entry, int media, const char* format)
{
    const size_t start = out.size();
    std::string group;
    bool inGroup = false;
    bool groupFilled = false;
    for (const char* p = format; *p != '\0'; ++p)
    {
        std::string& target = inGroup ? group : out;
        if (*p == '%')
        {
            // A lone '%' at the end of the format is dropped.
            if (p[1] == '\0')
                break;
            ++p;
            // Only growth through a code fills the group; literal characters don't count. An
            // unknown letter adds nothing and disappears together with its '%'.
            const size_t before = target.size();
            if (CodeText(target, *p, entry, media) && target.size() > before)
                groupFilled = true;
        }
        else if (*p == '<' && !inGroup)
        {
            inGroup = true;
            groupFilled = false;
            group.clear();
        }
        else if (*p == '>' && inGroup)
        {
            if (groupFilled)
                out += group;
            inGroup = false;
        }
        else
            target += *p;
    }
    // A group left open at the end of the format is treated as if it were closed there.
    if (inGroup && groupFilled)
        out += group;
    while (out.size() > start && out.back() == ' ')
        out.pop_back();
}

NameForm NameFormOf(const RunOptions& options)
{
    NameForm form;
    // The custom option with an empty format falls through to the game-name test, and then to the
    // form's default style.
    if (options.Has(OPT_NAME_CUSTOM) && !options.nameFormat.empty())
    {
        form.style = NameForm::Style::Custom;
        form.customFormat = options.nameFormat;
    }
    else if (options.Has(OPT_NAME_GAME))
        form.style = NameForm::Style::GameName;
    return form;
}

std::string BuildName(const DbEntry& entry, const NameForm& form)
{
    std::string text;
    if (IsTerminator(entry))
        return text;
    // Databases loaded together can differ in kind and media, so the entry's own header decides.
    // Kinds other than Kdb get the bare name whatever form was asked for.
    const DbHeader& h = HeaderOf(entry);
    if (h.nDatKind != static_cast<int32_t>(DatKind::Kdb))
        text = PoolText(entry.iName);
    else if (form.style == NameForm::Style::Custom)
        AppendCustomName(text, entry, h.nMedia, std::string(form.customFormat).c_str());
    else
        AppendStandardName(text, entry, h.nMedia, form.style == NameForm::Style::GameName);
    return text;
}

bool krv_BuildName(char* buffer, size_t capacity, const DbEntry& entry)
{
    // On false the buffer is left untouched. True doesn't mean the name fitted, since CopyCut may
    // have shortened it.
    if (IsTerminator(entry))
        return false;
    CopyCut(buffer, capacity, BuildName(entry, NameFormOf(*CurrentRun().options)));
    return true;
}
