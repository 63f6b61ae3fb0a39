/*
 * Reads database headers and KDB record lines into the loaded header, the entry array and the file
 * array. Two steps share one line scanner: krv_ReadHeader starts it and stops where the body
 * begins, and krv_ReadKdb goes on from there, so the order is fixed and nothing may move the
 * scanner in between. The format version stored by the first step decides how the second cuts up
 * each record. An entry's files are appended before the entry itself, and its flag and part texts
 * are decoded last. If memory runs out, the unfinished entry's files are removed again, which
 * keeps both arrays in step.
 */
#include "core/kdb_reader.h"

#include <cstring>
#include <string>
#include <string_view>

#include "core/dat_clrmame.h"
#include "core/dat_romcenter.h"
#include "core/database.h"
#include "core/db_tables.h"
#include "core/string_pool.h"
#include "core/text_numbers.h"
#include "core/text_scan.h"
#include "platform/current_run.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{
// Utf8() may return a view into this buffer, so its result has to be interned or copied before the
// next call. Each thread has its own buffer.
thread_local std::string s_scratch; // code page 1252 conversions

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool StartsWith(const char* line, std::string_view prefix)
{
    // strncmp stops at the NUL of a line shorter than the prefix, so lines of any length can be
    // tested.
    return std::strncmp(line, prefix.data(), prefix.size()) == 0;
}

// Whole-line comparison without regard to ASCII case.
bool LineIs(const char* line, const char* text)
{
    // A line shorter than the text fails at its own NUL, so the loop does not run past the line's
    // end.
    for (; *text != '\0'; ++line, ++text)
    {
        char a = *line;
        char b = *text;
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return *line == '\0';
}

// The value of a KDB header line: from its eighth character, or empty when shorter.
const char* KdbValue(const char* line, size_t length)
{
    // The key takes six characters and the seventh is skipped whatever it is, so a line of exactly
    // seven characters has an empty value.
    return length > 7 ? line + 7 : "";
}

std::string_view Utf8(const char* text)
{
    return FieldText(text, Lines().Encoding(), s_scratch);
}

TextIndex InternField(const char* field)
{
    return Pool().Intern(Utf8(field != nullptr ? field : ""));
}

// Next field of the record, or the empty text when the record has no more.
const char* NextField()
{
    const char* field = Fields().Next();
    return field != nullptr ? field : "";
}

// Side letter: one byte, code page 1252 / Latin-1. In UTF-8 texts a character up to U+00FF
// is taken by its Latin-1 byte.
char SideLetter(const char* p)
{
    // Example in UTF-8: "é" is C3 A9; the low two bits of C3 give 0xC0, the low six of A9 give
    // 0x29, together 0xE9. Other characters yield just their first byte.
    const auto c = static_cast<unsigned char>(p[0]);
    if (Lines().Encoding() == TextEncoding::Utf8 && (c == 0xC2 || c == 0xC3) &&
        (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80)
        return static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(p[1]) & 0x3F));
    return static_cast<char>(c);
}

// Record fields in file order, field i at index i - 1. Null marks a field that krv_ReadKdb handles
// itself or reads and drops. Older formats use only the start of the table, so new fields belong
// at its end and KdbNamedFields() must stay within its 32 places.
TextIndex DbEntry::*const s_namedFields[32] = {
    &DbEntry::iName,
    &DbEntry::iPublisher,
    nullptr /* genre */,
    &DbEntry::iLanguage,
    &DbEntry::iCountry,
    &DbEntry::iDate,
    nullptr /* flags */,
    &DbEntry::iLabel,
    nullptr /* part */,
    nullptr /* flags2 */,
    &DbEntry::iComments,
    &DbEntry::iVersion,
    &DbEntry::iSystem,
    &DbEntry::iFixNote,
    &DbEntry::iModNote,
    &DbEntry::iCrackNote,
    &DbEntry::iHackNote,
    &DbEntry::iTrainNote,
    &DbEntry::iVirusNote,
    &DbEntry::iAltNote,
    &DbEntry::iBadNote,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    &DbEntry::iCpNote,
    &DbEntry::iCNote,
    &DbEntry::iIntroNote,
    &DbEntry::iSndNote,
    &DbEntry::iSlowNote,
    &DbEntry::iSoNote,
    &DbEntry::iVidNote,
};
// These positions count from 1, like the loop in krv_ReadKdb, and must match the commented null
// places in the table above.
constexpr int s_genreField = 3;
constexpr int s_flagsField = 7;
constexpr int s_partField = 9;
constexpr int s_flags2Field = 10;

// The header keys of the KDB format and where their values go.
void StoreKdbKey(const char* line, size_t length)
{
    // A line with none of these keys is ignored without a message. The version line does not come
    // here, since krv_ReadHeader has to be able to reject it.
    DbHeader& h = LoadedHeader();
    const char* value = KdbValue(line, length);
    if (StartsWith(line, "Types:"))
        SetHeaderText(h.szTypes, kTypesChars, Utf8(value));
    else if (StartsWith(line, "Image:"))
        h.nImage = ReadInt(value);
    else if (StartsWith(line, "Media:"))
        h.nMedia = ReadInt(value);
    else if (StartsWith(line, "Multi:"))
        h.nMulti = ReadInt(value);
    else if (StartsWith(line, "Mnftr:"))
        SetHeaderText(h.szMnftr, kMnftrChars, Utf8(value));
    else if (StartsWith(line, "Authr:"))
        SetHeaderText(h.szAuthor, kAuthorChars, Utf8(value));
    else if (StartsWith(line, "Versn:"))
        SetHeaderText(h.szVersion, kVersionChars, Utf8(value));
    else if (StartsWith(line, "Mess :"))
        SetHeaderText(h.szMess, kMessChars, Utf8(value));
}

// Drops the files appended for an entry that is not kept.
void DropFiles(size_t fileCountBefore)
{
    // krv_IndexData finds each entry's files by adding up the file counts of the entries before
    // it. Files left without an entry would shift those of every entry loaded later.
    PodArray<DbFile>& files = FileArray();
    while (files.Size() > fileCountBefore)
        files.PopBack();
}
} // namespace

int KdbVersionOf(const char* value)
{
    // The two old versions are recognised by their exact text, so they are tested before the value
    // is read as a number.
    if (std::strcmp(value, "0.90") == 0)
        return 90;
    if (std::strcmp(value, "0.92") == 0)
        return 92;
    const int version = ReadInt(value);
    return version >= 94 && version <= 99 ? version : 0;
}

int KdbNamedFields(int version)
{
    // Version 0, a text without a version line, also gets 18 fields.
    return version >= 99 ? 32 : version == 98 ? 21 : 18;
}

int krv_ReadHeader(char* text, size_t length)
{
    DbHeader& h = LoadedHeader();
    // Both fields are reset because the loop sets the version only if a "KDBvs:" line turns up,
    // and the normalisation type only for some system names.
    h.nNormType = 0;
    h.nKdbVersion = 0;
    int kind = static_cast<int>(HeaderKind::Kdb);
    LineScanner& lines = Lines();
    lines.Start(text, length);
    if (lines.AtEnd())
        return static_cast<int>(HeaderKind::Error);
    // If the text ends before any body mark, the kind found so far is returned, and the body
    // reader then starts at the end of the text.
    while (char* line = lines.Next())
    {
        // Header lines of the dat formats (the RomCenter keys "refname=", "Author=",
        // "Version=", "plugin=" and the clrmamepro header block) are handled by the dat
        // readers at this point, before every KDB test.
        if (ReadRomCenterKey(line))
            continue;
        if (LineIs(line, "[GAMES]"))
        {
            kind = static_cast<int>(HeaderKind::RomCenter);
            break;
        }
        if (OpensClrMameSet(line))
        {
            kind = static_cast<int>(HeaderKind::ClrMame);
            break;
        }
        if (LineIs(line, "clrmamepro ("))
        {
            // The kind is set before the block is read and the loop goes on, so later header lines
            // are still read until a set opens or another body mark comes.
            kind = static_cast<int>(HeaderKind::ClrMame);
            ReadClrMameHeader(line);
            continue;
        }
        if (StartsWith(line, "--==--"))
            break;
        if (StartsWith(line, "KDBvs:"))
        {
            const char* value = KdbValue(line, lines.Length());
            const int version = KdbVersionOf(value);
            if (version == 0)
            {
                ReportMessage(kMsgKdbVersion, std::string(Utf8(value)).c_str());
                return static_cast<int>(HeaderKind::Error);
            }
            h.nKdbVersion = version;
            continue;
        }
        StoreKdbKey(line, lines.Length());
    }
    // Tested after the loop for every kind of body, on the system name the loader set beforehand
    // or a header line replaced. The blank is part of the match: a name that starts with "DMS"
    // does not count. A type other than 0 makes identification read the members' contents.
    if (std::strstr(h.szSystem, " DMS") != nullptr)
        h.nNormType = static_cast<int32_t>(NormalisationType::AmigaDms);
    return kind;
}

void krv_ParseFlags(DbEntry& entry, const char* text, bool secondary)
{
    if (text == nullptr)
        return;
    // Only the plain flags go into the chosen set; the other targets belong to the entry as a
    // whole, so a later text can overwrite what an earlier one put there.
    FlagSet& set = secondary ? entry.dwFlags2 : entry.dwFlags;
    const char* p = text;
    while (*p != '\0')
    {
        // Each round takes one code: a run of letters, then a number. "a2b" sets Alternate to 2,
        // then BadDump to 1. Adjacent letters form a single code judged by its first one or two
        // letters, so "ab" sets only Alternate.
        const char c1 = *p;
        const char c2 = p[1];
        while (IsLetter(*p))
            ++p;
        const int number = ReadInt(p);
        // A code without a number counts as 1, and so does an explicit 0: "a" and "a0" give the
        // same value.
        const auto v = static_cast<unsigned>(number == 0 ? 1 : number);
        switch (c1)
        {
        case '!':
            SetFlag(set, Flag::Verified, v & 1);
            break;
        case 'a':
            SetFlag(set, Flag::Alternate, v);
            break;
        case 'b':
            SetFlag(set, Flag::BadDump, v);
            break;
        case 'f':
            SetFlag(set, Flag::Fixed, v);
            break;
        case 'h':
            SetFlag(set, Flag::Hacked, v);
            break;
        case 'm':
            SetFlag(set, Flag::Modified, v);
            break;
        case 'o':
            SetFlag(set, Flag::Overdump, v);
            break;
        case 'p':
            SetFlag(set, Flag::Pirate, v);
            break;
        case 'u':
            SetFlag(set, Flag::Underdump, v);
            break;
        case 'v':
            SetFlag(set, Flag::Virus, v);
            break;
        case 'c':
            if (c2 == 'r')
                SetFlag(set, Flag::Cracked, v);
            else if (c2 == 'p')
                SetExtFlag(entry.dwExtFlags, ExtFlag::CopyProtected, v);
            else if (c2 == '\0')
                SetExtFlag(entry.dwExtFlags, ExtFlag::C, v);
            break;
        case 't':
            if (c2 == 'r')
            {
                SetFlag(set, Flag::Translation, v);
                // A note is taken only when a blank directly follows the letters; it runs to the
                // first character that is neither an ASCII letter nor a digit.
                if (*p == ' ')
                {
                    const char* note = p + 1;
                    const char* end = note;
                    while (IsLetter(*end) || IsDigit(*end))
                        ++end;
                    entry.iTransNote =
                        Pool().Intern(std::string_view(note, static_cast<size_t>(end - note)));
                    // Moving past the note keeps its letters from being read as codes: in "tr fr"
                    // the "fr" would otherwise set Fixed.
                    p = end;
                }
            }
            else
                SetFlag(set, Flag::Trained, v);
            break;
        case '|':
        {
            // Video standard, status, licence, demo kind, one skipped, hidden bit.
            static constexpr unsigned shifts[4] = {InfoBits::kVideoShift, InfoBits::kStatusShift,
                                                   InfoBits::kLicenceShift, InfoBits::kDemoShift};
            // Example "|1203x1": video 1, status 2, licence 0, demo kind 3, "x" skipped, and the
            // last "1" sets the hidden bit.
            const char* q = p + 1;
            int i = 0;
            for (; i < 4 && *q != '\0'; ++i, ++q)
            {
                // The low two bits of the character are the value, so the digits "0" to "3" stand
                // for themselves. The old bits are cleared first, because an earlier flag text may
                // have set them.
                const unsigned value = static_cast<unsigned char>(*q) & 3u;
                entry.dwInfo = (entry.dwInfo & ~(3u << shifts[i])) | (value << shifts[i]);
            }
            // A text that ends early keeps the values read so far and leaves the remaining info
            // bits as they were.
            if (i < 4 || *q == '\0')
                return;
            ++q; // the fifth character is skipped
            if (*q == '\0')
                return;
            if ((static_cast<unsigned char>(*q) & 1u) != 0)
                entry.dwInfo |= InfoBits::kHidden;
            else
                entry.dwInfo &= ~InfoBits::kHidden;
            // Stops on the last character used; the common step below moves past it.
            p = q;
            break;
        }
        default:
            break;
        }
        // Without this test the step below would go beyond the terminator when a code ends the
        // text.
        if (*p == '\0')
            return;
        // Passes the number's first digit, or the sign or separator that stands there; the loop
        // then takes the remaining digits.
        ++p;
        while (IsDigit(*p))
            ++p;
    }
}

void ParsePartText(DbEntry& entry, const char* text)
{
    // The form "%hu|%d|%c": each number may have leading white space and a sign.
    const char* p = text;
    auto readNumber = [&p](long& value)
    {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
            ++p;
        const char* start = p;
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = *p++ == '-';
        if (!IsDigit(*p))
        {
            p = start;
            return false;
        }
        // Masking to 32 bits lets overlong numbers wrap instead of overflowing. The callers keep
        // only the low byte, which the wrap does not change.
        unsigned long v = 0;
        while (IsDigit(*p))
            v = (v * 10 + static_cast<unsigned long>(*p++ - '0')) & 0xFFFFFFFFul;
        value = negative ? -static_cast<long>(v) : static_cast<long>(v);
        return true;
    };
    long part = 0;
    long total = 0;
    if (!readNumber(part))
        return;
    // The number goes into the low byte and the total into the high byte: "2|5|A" gives 0x0502 and
    // side "A". Larger values are cut to a byte, so 300 becomes 44. Without a total the high byte
    // stays 0.
    entry.wPart = static_cast<uint16_t>(static_cast<unsigned long>(part) & 0xFF);
    if (*p++ != '|' || !readNumber(total))
        return;
    entry.wPart =
        static_cast<uint16_t>(entry.wPart | ((static_cast<unsigned long>(total) & 0xFF) << 8));
    // The side is the character right after the second sign; blanks are not skipped here.
    if (*p++ != '|' || *p == '\0')
        return;
    entry.cSide = SideLetter(p);
}

int krv_ReadKdb()
{
    DbHeader& h = LoadedHeader();
    h.nDatKind = static_cast<int32_t>(DatKind::Kdb);
    const int version = h.nKdbVersion;
    // Provisional: a single file whose digest ReadMd5 does not accept clears it for the whole
    // database, and nothing in this read sets it again.
    h.bHasMd5 = version >= 96 ? 1 : 0;
    const int namedFields = KdbNamedFields(version);
    const std::string_view sep = Lines().Separator();
    PodArray<DbEntry>& entries = EntryArray();
    PodArray<DbFile>& files = FileArray();
    int count = 0;

    while (char* line = Lines().Next())
    {
        if (std::strncmp(line, sep.data(), sep.size()) != 0)
        {
            ReportMessage(kMsgEntryCorrupt, std::string(Utf8(line)).c_str());
            continue;
        }
        // Starting after the leading separator makes the name field 1.
        Fields().Start(line + sep.size(), sep);
        DbEntry e{};
        const char* genre = "";
        const char* flags = "";
        const char* flags2 = "";
        const char* part = "";
        for (int i = 1; i <= namedFields; ++i)
        {
            // A record that ends early yields empty texts for its missing fields and is still
            // kept.
            const char* field = NextField();
            switch (i)
            {
            case s_genreField:
                // The special fields are only remembered here and parsed once the file groups are
                // read, so their texts must stay valid until then.
                genre = field;
                break;
            case s_flagsField:
                flags = field;
                break;
            case s_partField:
                part = field;
                break;
            case s_flags2Field:
                flags2 = field;
                break;
            default:
                if (s_namedFields[i - 1] != nullptr)
                    e.*s_namedFields[i - 1] = InternField(field);
                break;
            }
        }
        (void)NextField(); // two hexadecimal numbers, not kept
        (void)NextField();
        // This field is read in every version to keep the position right. Before 98 it holds the
        // virus note; from 98 that note is a named field and this one is dropped.
        const char* afterNumbers = NextField();
        // Set before the flag texts are parsed, since a translation code in them replaces it.
        e.iTransNote = Pool().Intern("");
        if (version < 98)
        {
            e.iVirusNote = InternField(afterNumbers);
            e.iAltNote = Pool().Intern("");
            e.iBadNote = Pool().Intern("");
        }

        // File groups until the line ends; an empty last field (a separator ending the line)
        // starts no group.
        const size_t filesBefore = files.Size();
        bool failed = false;
        while (Fields().HasMore())
        {
            const char* crc = Fields().Next();
            if (crc[0] == '\0' && Fields().WasLast())
                break;
            // A group has three fields below version 94, four with the name from 94, and five with
            // the MD5 from 96.
            DbFile f{};
            f.crc = ReadHex(crc);
            f.size = ReadSize(NextField());
            f.bAttr = static_cast<uint8_t>(ReadHex(NextField()));
            if (version >= 94)
            {
                const char* name = NextField();
                // A name that is empty or only blanks leaves pszName null.
                while (*name == ' ')
                    ++name;
                if (*name != '\0')
                {
                    const std::string_view text = Utf8(name);
                    // The entry needs its own lasting copy, because the converted text may lie in
                    // the scratch buffer.
                    f.pszName = FileNameStore().Copy(text);
                    if (f.pszName == nullptr)
                    {
                        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(text.size() + 1));
                        failed = true;
                        break;
                    }
                }
            }
            if (version >= 96 && !ReadMd5(NextField(), f.md5))
                h.bHasMd5 = 0;
            // krv_IndexData compares this CRC with the file at the entry's computed place to
            // detect arrays that are out of step.
            if (e.nFiles == 0)
                e.crcFirst = f.crc;
            if (!files.Append(f))
            {
                ReportMessage(kMsgOutOfMemory,
                              static_cast<unsigned>(sizeof(DbFile) * (files.Size() + 1)));
                failed = true;
                break;
            }
            // Counted only after the append succeeded, so the count matches what the array holds.
            ++e.nFiles;
        }
        if (failed)
        {
            // Reading ends here, but the records completed before stay loaded and are counted in
            // the result.
            DropFiles(filesBefore);
            break;
        }

        e.iGenre = ReadInt(genre);
        e.dwFlags = FlagSet{};
        e.dwFlags2 = FlagSet{};
        // Flag texts are read by their ASCII letters and digits only, in either encoding.
        krv_ParseFlags(e, flags, false);
        // Parsed second, so its info bits and translation note win where both texts give them.
        krv_ParseFlags(e, flags2, true);
        ParsePartText(e, part);

        if (!entries.Append(e))
        {
            ReportMessage(kMsgOutOfMemory,
                          static_cast<unsigned>(sizeof(DbEntry) * (entries.Size() + 1)));
            DropFiles(filesBefore);
            break;
        }
        ++count;
        // Unless several databases are collected, the entry array must have been empty at the
        // start, without even a terminator. One leftover entry makes the size 2 when the count is
        // 1, and the read stops with result 0.
        if (!CurrentRun().options->Has(OPT_ALL_DATS) &&
            entries.Size() != static_cast<size_t>(count))
        {
            ReportMessage(kMsgRecordCorrupt, static_cast<unsigned>(entries.Size()));
            count = 0;
            break;
        }
    }
    return count;
}
