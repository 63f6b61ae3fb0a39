#include "core/kdb_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/dat_clrmame.h"
#include "core/dat_romcenter.h"
#include "core/database.h"
#include "core/db_tables.h"
#include "core/parallel_run.h"
#include "core/string_pool.h"
#include "core/text_arena.h"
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

// Side letter: one byte, code page 1252 / Latin-1. In UTF-8 texts a character up to U+00FF
// is taken by its Latin-1 byte.
char SideLetter(const char* p, TextEncoding encoding)
{
    const auto c = static_cast<unsigned char>(p[0]);
    if (encoding == TextEncoding::Utf8 && (c == 0xC2 || c == 0xC3) &&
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
    return krv_ReadHeader(text, length, DetectEncoding(std::string_view(text, length)));
}

int krv_ReadHeader(char* text, size_t length, TextEncoding encoding)
{
    DbHeader& h = LoadedHeader();
    h.nNormType = 0;
    h.nKdbVersion = 0;
    int kind = static_cast<int>(HeaderKind::Kdb);
    LineScanner& lines = Lines();
    lines.Start(text, length, encoding);
    if (lines.AtEnd())
        return static_cast<int>(HeaderKind::Error);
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
    if (std::strstr(h.szSystem, " DMS") != nullptr)
        h.nNormType = static_cast<int32_t>(NormalisationType::AmigaDms);
    return kind;
}

namespace
{
// krv_ParseFlags with the translation note interned by `texts` (Texts::Stable).
template <typename Texts>
void ParseFlagsInto(DbEntry& entry, const char* text, bool secondary, Texts& texts)
{
    if (text == nullptr)
        return;
    FlagSet& set = secondary ? entry.dwFlags2 : entry.dwFlags;
    const char* p = text;
    while (*p != '\0')
    {
        const char c1 = *p;
        const char c2 = p[1];
        while (IsLetter(*p))
            ++p;
        const int number = ReadInt(p);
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
                if (*p == ' ')
                {
                    const char* note = p + 1;
                    const char* end = note;
                    while (IsLetter(*end) || IsDigit(*end))
                        ++end;
                    entry.iTransNote =
                        texts.Stable(std::string_view(note, static_cast<size_t>(end - note)));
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
            const char* q = p + 1;
            int i = 0;
            for (; i < 4 && *q != '\0'; ++i, ++q)
            {
                const unsigned value = static_cast<unsigned char>(*q) & 3u;
                entry.dwInfo = (entry.dwInfo & ~(3u << shifts[i])) | (value << shifts[i]);
            }
            if (i < 4 || *q == '\0')
                return;
            ++q; // the fifth character is skipped
            if (*q == '\0')
                return;
            if ((static_cast<unsigned char>(*q) & 1u) != 0)
                entry.dwInfo |= InfoBits::kHidden;
            else
                entry.dwInfo &= ~InfoBits::kHidden;
            p = q;
            break;
        }
        default:
            break;
        }
        if (*p == '\0')
            return;
        ++p;
        while (IsDigit(*p))
            ++p;
    }
}

// ParsePartText for a text in `encoding`.
void ParsePartIn(DbEntry& entry, const char* text, TextEncoding encoding);

// The string pool as the record readers intern through it.
struct PoolTexts
{
    StringPool& pool;
    TextIndex Stable(std::string_view text) { return pool.Intern(text); }
};
} // namespace

void krv_ParseFlags(DbEntry& entry, const char* text, bool secondary)
{
    PoolTexts texts{Pool()};
    ParseFlagsInto(entry, text, secondary, texts);
}

void ParsePartText(DbEntry& entry, const char* text)
{
    ParsePartIn(entry, text, Lines().Encoding());
}

namespace
{
void ParsePartIn(DbEntry& entry, const char* text, TextEncoding encoding)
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
    entry.wPart = static_cast<uint16_t>(static_cast<unsigned long>(part) & 0xFF);
    if (*p++ != '|' || !readNumber(total))
        return;
    entry.wPart =
        static_cast<uint16_t>(entry.wPart | ((static_cast<unsigned long>(total) & 0xFF) << 8));
    if (*p++ != '|' || *p == '\0')
        return;
    entry.cSide = SideLetter(p, encoding);
}
} // namespace

// ---- The body reader
//
// A body is read in pieces of whole lines, each on its own: a piece cuts its lines and fields
// and reads its records into records of its own, whose texts are numbered by a table of the
// piece in the order they first occur there. One thread then joins the pieces in their order:
// it adds each piece's texts to the string pool, so that every text gets the index a reading
// line after line gives it, reports the piece's messages and gives the piece its place in the
// entry and file arrays; the piece then writes its records there with the pool's indices, on
// its own again. A whole text in memory is cut into pieces at once (krv_ReadKdb); a text that
// arrives piece by piece (KdbStream) is cut as its lines become whole, and each piece's bytes
// are freed once it is placed.

namespace
{
constexpr size_t s_maxThreads = 8;
// Bodies of fewer bytes are read in one piece on the calling thread.
constexpr size_t s_parallelBytes = size_t{1} << 20;
// Bytes of a piece of a large body.
constexpr size_t s_pieceBytes = size_t{256} << 10;
std::atomic<size_t> s_pieceLines{0}; // SetKdbPieceLines

struct BodyFormat
{
    TextEncoding encoding;
    std::string_view separator;
    int version;
    int namedFields;
};

// A field of a record: NUL-terminated in the buffer, `length` bytes before the NUL.
struct Field
{
    const char* text;
    size_t length;

    [[nodiscard]] std::string_view View() const { return {text, length}; }
};

// The fields of one record line, cut in place as FieldSplitter cuts them: at every separator,
// with the empty fields between adjacent separators and the field after the last one.
class RecordFields
{
public:
    // Cuts the record from `text` (after its leading separator) to `end`; false when the
    // memory for the field list is not available.
    [[nodiscard]] bool Cut(char* text, char* end, std::string_view separator)
    {
        m_fields.Clear();
        const bool twoBytes = separator.size() >= 2;
        const char first = separator[0];
        const char last = separator[separator.size() - 1];
        char* field = text;
        // A separator ends at `at`: one byte, or two whose first lies inside the field.
        auto cut = [&](char* at)
        {
            char* fieldEnd = at;
            if (twoBytes)
            {
                if (at <= field || at[-1] != first)
                    return true;
                fieldEnd = at - 1;
            }
            *fieldEnd = '\0';
            if (!m_fields.Append(Field{field, static_cast<size_t>(fieldEnd - field)}))
                return false;
            field = at + 1;
            return true;
        };
        char* p = text;
#ifdef __SSE2__
        const __m128i needle = _mm_set1_epi8(last);
        for (; end - p >= 16; p += 16)
        {
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(
                _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), needle)));
            for (; mask != 0; mask &= mask - 1)
                if (!cut(p + __builtin_ctz(mask)))
                    return false;
        }
#endif
        for (; p < end; ++p)
            if (*p == last && !cut(p))
                return false;
        return m_fields.Append(Field{field, static_cast<size_t>(end - field)});
    }

    [[nodiscard]] size_t Count() const
    {
        return m_fields.Size();
    }

    // Field `i` from 0, or the empty text beyond the last.
    [[nodiscard]] Field operator[](size_t i) const
    {
        return i < m_fields.Size() ? m_fields[i] : Field{"", 0};
    }

private:
    PodArray<Field> m_fields;
};

// The numbers of a file group in their common forms (a field of hexadecimal or decimal digits
// only), read without a second look; every other form goes to the general readers of
// core/text_numbers.h, which the field's NUL ends.
int HexValue(char c)
{
    const auto digit = static_cast<unsigned>(c - '0');
    if (digit < 10)
        return static_cast<int>(digit);
    const auto letter = static_cast<unsigned>((c | 0x20) - 'a');
    return letter < 6 ? static_cast<int>(letter + 10) : -1;
}

uint32_t HexField(Field field)
{
    if (field.length == 0 || field.length > 8)
        return ReadHex(field.text);
    uint32_t value = 0;
    for (size_t i = 0; i < field.length; ++i)
    {
        const int d = HexValue(field.text[i]);
        if (d < 0)
            return ReadHex(field.text);
        value = value * 16 + static_cast<uint32_t>(d);
    }
    return value;
}

uint64_t SizeField(Field field)
{
    if (field.length == 0 || field.length > 19)
        return ReadSize(field.text);
    uint64_t value = 0;
    for (size_t i = 0; i < field.length; ++i)
    {
        const auto d = static_cast<unsigned>(field.text[i] - '0');
        if (d >= 10)
            return ReadSize(field.text);
        value = value * 10 + d;
    }
    return value;
}

bool Md5Field(Field field, uint8_t digest[16])
{
    if (field.length != 32)
        return ReadMd5(field.text, digest);
    for (size_t i = 0; i < 16; ++i)
    {
        const int high = HexValue(field.text[2 * i]);
        const int low = HexValue(field.text[2 * i + 1]);
        if ((high | low) < 0)
            return ReadMd5(field.text, digest);
        digest[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// The texts of one piece, numbered from 1 in the order they first occur. A text stays where
// it is (in the database buffer) until the pool has it; a converted one is copied.
class PieceTexts
{
public:
    // A text that stays in place until the merge.
    TextIndex Stable(std::string_view text) { return Add(text, false); }

    // A field's text as UTF-8 (converted from code page 1252 when that is its encoding).
    TextIndex FieldText(std::string_view field, TextEncoding encoding)
    {
        if (encoding == TextEncoding::Cp1252)
        {
            for (const char c : field)
            {
                if (static_cast<unsigned char>(c) >= 0x80)
                {
                    m_scratch.clear();
                    AppendCp1252AsUtf8(field, m_scratch);
                    return Add(m_scratch, true);
                }
            }
        }
        return Add(field, false);
    }

    [[nodiscard]] const PodArray<TextSlot>& Texts() const { return m_table.Texts(); }

    // Frees the table and the copies.
    void Release()
    {
        m_table.Release();
        m_empty = 0;
        m_copies.Clear();
    }

    // A UTF-8 copy of a field for the caller to keep; valid until the next call.
    std::string_view Utf8(std::string_view field, TextEncoding encoding)
    {
        if (encoding == TextEncoding::Cp1252)
            for (const char c : field)
                if (static_cast<unsigned char>(c) >= 0x80)
                {
                    m_scratch.clear();
                    AppendCp1252AsUtf8(field, m_scratch);
                    return m_scratch;
                }
        return field;
    }

private:
    // The text's number; 0 (read as the empty text) when the memory runs out, as the pool
    // itself gives.
    TextIndex Add(std::string_view text, bool copy)
    {
        // Most fields of a record are empty: their number is kept at hand.
        if (text.empty() && m_empty != 0)
            return m_empty;
        if (text.size() > UINT32_MAX || m_table.Texts().Size() >= UINT32_MAX - 1 ||
            !m_table.MakeRoomForOneMore())
            return 0;
        const uint32_t hash = StringPool::Hash(text);
        const size_t pos = m_table.Find(text, hash);
        if (m_table.At(pos) != 0)
            return m_table.At(pos);
        const char* data = copy ? m_copies.Copy(text) : text.data();
        if (data == nullptr)
            return 0;
        const TextIndex index =
            m_table.Add(pos, TextSlot{data, static_cast<uint32_t>(text.size()), hash});
        if (text.empty())
            m_empty = index;
        return index;
    }

    TextIndex m_empty = 0; // the empty text's number, once it has one
    TextTable m_table;     // where each text is: in the database text, or in m_copies
    TextArena m_copies;
    std::string m_scratch;
};

// A body line that is no record, with the number of records of its piece before it.
struct CorruptLine
{
    size_t recordsBefore;
    const char* line;
};

// A file group as a piece keeps it until it is placed (smaller than DbFile).
struct PieceFile
{
    uint8_t md5[16];
    uint64_t size;
    size_t nameAt; // offset of the name in the piece's names, or SIZE_MAX for none
    uint32_t crc;
    uint8_t attr;
};

// Whole lines of a body, from `begin` to `end` (where a NUL or the next piece's first byte
// follows), in the database text or in bytes of the piece's own.
struct Piece
{
    char* begin = nullptr;
    char* end = nullptr;
    PodArray<char> own;     // the piece's bytes and a NUL, when they are its own
    bool checkUtf8 = false; // the text is taken as UTF-8 until a piece proves otherwise
    bool invalidUtf8 = false;
    size_t maxRecords = SIZE_MAX;

    PodArray<DbEntry> entries; // texts numbered by `texts`
    PodArray<PieceFile> files;
    PodArray<char> names; // the names, each followed by a NUL
    TextArena nameBlock;  // the names in one block, once the piece is read
    const char* nameBase = nullptr;
    PieceTexts texts;
    PodArray<CorruptLine> corrupt;
    bool lacksMd5 = false; // a file group without MD5 was read
    // Memory ran out: the reading ends at this piece, the texts up to `textsAtFailure` taken,
    // message 13 with `failedBytes`.
    bool failed = false;
    unsigned failedBytes = 0;
    size_t textsAtFailure = 0;

    // Set by the join.
    PodArray<TextIndex> indices; // text number -> pool index (0 -> 0)
    size_t firstEntry = 0;
    size_t firstFile = 0;

    void Fail(size_t bytes)
    {
        failed = true;
        failedBytes = static_cast<unsigned>(bytes);
        textsAtFailure = texts.Texts().Size();
    }
};

// Reads one record into the piece; false when the memory ran out (the record is dropped and the
// piece ends).
bool ReadRecord(Piece& piece, const RecordFields& fields, const BodyFormat& format)
{
    PieceTexts& texts = piece.texts;
    const TextEncoding encoding = format.encoding;
    const int version = format.version;
    const auto named = static_cast<size_t>(format.namedFields);
    DbEntry e{};
    for (size_t i = 0; i < named; ++i)
    {
        if (s_namedFields[i] != nullptr)
            e.*s_namedFields[i] = texts.FieldText(fields[i].View(), encoding);
    }
    // Two hexadecimal numbers, not kept, then the field after them.
    const Field afterNumbers = fields[named + 2];
    e.iTransNote = texts.Stable("");
    if (version < 98)
    {
        e.iVirusNote = texts.FieldText(afterNumbers.View(), encoding);
        e.iAltNote = texts.Stable("");
        e.iBadNote = texts.Stable("");
    }

    // File groups until the line ends; an empty last field (a separator ending the line) starts
    // no group.
    const size_t filesBefore = piece.files.Size();
    const size_t namesBefore = piece.names.Size();
    auto fail = [&](size_t bytes)
    {
        piece.files.Truncate(filesBefore);
        piece.names.Truncate(namesBefore);
        piece.Fail(bytes);
        return false;
    };
    const size_t groupFields = version >= 96 ? 5 : version >= 94 ? 4 : 3;
    const size_t count = fields.Count();
    for (size_t k = named + 3; k < count; k += groupFields)
    {
        const Field crc = fields[k];
        if (crc.length == 0 && k == count - 1)
            break;
        PieceFile f{};
        f.crc = HexField(crc);
        f.size = SizeField(fields[k + 1]);
        f.attr = static_cast<uint8_t>(HexField(fields[k + 2]));
        f.nameAt = SIZE_MAX;
        if (version >= 94)
        {
            std::string_view name = fields[k + 3].View();
            while (!name.empty() && name[0] == ' ')
                name.remove_prefix(1);
            if (!name.empty())
            {
                const std::string_view text = texts.Utf8(name, encoding);
                f.nameAt = piece.names.Size();
                char* to = piece.names.Grow(text.size() + 1);
                if (to == nullptr)
                    return fail(text.size() + 1);
                std::memcpy(to, text.data(), text.size());
                to[text.size()] = '\0';
            }
        }
        if (version >= 96 && !Md5Field(fields[k + 4], f.md5))
            piece.lacksMd5 = true;
        if (e.nFiles == 0)
            e.crcFirst = f.crc;
        if (!piece.files.Append(f))
            return fail(sizeof(PieceFile) * (piece.files.Size() + 1));
        ++e.nFiles;
    }

    e.iGenre = ReadInt(fields[s_genreField - 1].text);
    e.dwFlags = FlagSet{};
    e.dwFlags2 = FlagSet{};
    // Flag texts are read by their ASCII letters and digits only, in either encoding.
    ParseFlagsInto(e, fields[s_flagsField - 1].text, false, texts);
    ParseFlagsInto(e, fields[s_flags2Field - 1].text, true, texts);
    ParsePartIn(e, fields[s_partField - 1].text, encoding);
    if (!piece.entries.Append(e))
        return fail(sizeof(DbEntry) * (piece.entries.Size() + 1));
    return true;
}

// Cuts the piece's lines as the shared line scanner cuts them and reads its records; then puts
// its file names into one block.
void ReadPiece(Piece& piece, const BodyFormat& format)
{
    const auto bytes = static_cast<size_t>(piece.end - piece.begin);
    if (piece.checkUtf8 && !IsValidUtf8(std::string_view(piece.begin, bytes)))
    {
        piece.invalidUtf8 = true;
        return;
    }
    const std::string_view sep = format.separator;
    LineScanner lines;
    lines.Start(piece.begin, bytes, format.encoding);
    RecordFields fields;
    while (char* line = lines.Next())
    {
        const void* nul = std::memchr(line, '\0', lines.Length());
        const size_t length = nul != nullptr
                                  ? static_cast<size_t>(static_cast<const char*>(nul) - line)
                                  : lines.Length();
        if (length < sep.size() || std::memcmp(line, sep.data(), sep.size()) != 0)
        {
            if (!piece.corrupt.Append(CorruptLine{piece.entries.Size(), line}))
            {
                piece.Fail(sizeof(CorruptLine) * (piece.corrupt.Size() + 1));
                break;
            }
            continue;
        }
        if (!fields.Cut(line + sep.size(), line + length, sep))
        {
            piece.Fail(length);
            break;
        }
        if (!ReadRecord(piece, fields, format) || piece.entries.Size() >= piece.maxRecords)
            break;
    }
    if (!piece.names.Empty() && piece.nameBlock.ReserveExactly(piece.names.Size() + 1) &&
        (piece.nameBase = piece.nameBlock.Copy(
             std::string_view(piece.names.Data(), piece.names.Size()))) != nullptr)
        piece.names.Release();
}

// The text fields a record fills, renumbered from the piece's numbers to the pool's.
void Renumber(DbEntry& e, const TextIndex* indices)
{
    for (TextIndex DbEntry::*field : s_namedFields)
        if (field != nullptr)
            e.*field = indices[e.*field];
    e.iTransNote = indices[e.iTransNote];
}

bool IsBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The first line break in [from, end), or null.
const char* FirstBreak(const char* from, const char* end)
{
    const auto left = static_cast<size_t>(end - from);
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', left));
    const char* cr = static_cast<const char*>(
        std::memchr(from, '\r', static_cast<size_t>((lf ? lf : end) - from)));
    return cr != nullptr ? cr : lf;
}

// Where a piece of `lines` lines that begins at `begin` ends: after the first break byte behind
// its last line; null when [begin, end) does not hold that many whole lines.
const char* AfterLines(const char* begin, const char* end, size_t lines)
{
    const char* p = begin;
    for (size_t i = 0; i < lines; ++i)
    {
        while (p < end && IsBreak(*p))
            ++p;
        if (p == end)
            return nullptr;
        const char* brk = FirstBreak(p, end);
        if (brk == nullptr)
            return nullptr;
        p = brk + 1;
    }
    return p;
}

// After the last break byte in [begin, end), or null when there is none.
const char* AfterLastBreak(const char* begin, const char* end)
{
    for (const char* p = end; p > begin; --p)
        if (IsBreak(p[-1]))
            return p;
    return nullptr;
}

unsigned Workers()
{
    return static_cast<unsigned>(
        std::min<size_t>(s_maxThreads, std::max(1u, std::thread::hardware_concurrency())));
}

// A run of pieces of one body: read, joined in order, placed, as the block comment above says.
class BodyReader
{
public:
    // Starts the body after the header just read: a KDB of the loaded header's version in
    // `encoding`, of about `textBytes` bytes (0: unknown); its pieces are read on threads of
    // their own when `threaded`.
    BodyReader(TextEncoding encoding, uint64_t textBytes, bool threaded, size_t ahead)
        : m_header(LoadedHeader()), m_entries(EntryArray()), m_files(FileArray()),
          m_names(FileNameStore()), m_pool(Pool()), m_textBytes(textBytes),
          m_pipeline(
              threaded ? Workers() : 0, ahead, [this](Piece& piece) { ReadPiece(piece, m_format); },
              [this](Piece& piece) { return Join(piece); }, [this](Piece& piece) { Place(piece); },
              [this](const Piece& piece) { Dropped(piece); }, CurrentRun())
    {
        m_header.nDatKind = static_cast<int32_t>(DatKind::Kdb);
        const int version = m_header.nKdbVersion;
        m_header.bHasMd5 = version >= 96 ? 1 : 0;
        m_format = BodyFormat{encoding, FieldSeparator(encoding), version, KdbNamedFields(version)};
        // Outside "All Dats" mode the body goes into an emptied entry array; otherwise its first
        // record ends the reading with message 21.
        m_endAtFirst = !CurrentRun().options->Has(OPT_ALL_DATS) && !m_entries.Empty();
    }

    // A piece of the lines from `begin` to `end`; null when the memory is not available.
    [[nodiscard]] std::unique_ptr<Piece> NewPiece(char* begin, char* end, bool checkUtf8) const
    {
        std::unique_ptr<Piece> piece(new (std::nothrow) Piece);
        if (piece)
        {
            piece->begin = begin;
            piece->end = end;
            piece->checkUtf8 = checkUtf8;
            piece->maxRecords = m_endAtFirst ? 1 : SIZE_MAX;
        }
        return piece;
    }

    // Hands the next piece over; false when no more are taken (the reading has ended early).
    bool Push(std::unique_ptr<Piece>& piece) { return m_pipeline.Push(piece); }

    // True once a piece has shown that the text is not UTF-8 as it was taken to be.
    [[nodiscard]] bool Restart() const { return m_restart.load(); }

    // A buffer for the bytes of a piece to come (one a placed piece gave back, when there is).
    PodArray<char> TakeBuffer()
    {
        std::lock_guard<std::mutex> lock(m_shelfMutex);
        if (m_shelf.empty())
            return {};
        PodArray<char> buffer = std::move(m_shelf.back());
        m_shelf.pop_back();
        buffer.Clear();
        return buffer;
    }

    // Waits for every piece, gives message 21 where the body ends at its first record, and
    // returns the number of records read.
    int End()
    {
        m_pipeline.Finish();
        if (m_restart.load())
            return 0;
        // What the estimate from the first piece reserved beyond the records (the terminator the
        // index pass appends kept room for).
        if (m_estimated)
        {
            m_entries.ShrinkTo(m_entries.Size() + 1);
            m_files.ShrinkTo(m_files.Size());
        }
        if (m_endAtFirst && m_records > 0)
        {
            ReportMessage(kMsgRecordCorrupt, static_cast<unsigned>(m_entries.Size()));
            return 0;
        }
        return static_cast<int>(m_records);
    }

private:
    using Next = PipelineJoin;

    // Room for `count` records more in `array` without moving it while pieces are placed.
    template <typename T> bool Room(PodArray<T>& array, size_t count, size_t estimate)
    {
        const size_t need = array.Size() + count;
        if (need <= array.Capacity())
            return true;
        m_pipeline.WaitPlaced();
        const size_t grown = array.Capacity() + array.Capacity() / 4;
        return array.ReserveWhole(std::max({need, grown, array.Size() + estimate})) ||
               array.ReserveWhole(need);
    }

    static size_t PieceBytes(const Piece& piece)
    {
        return static_cast<size_t>(piece.end - piece.begin);
    }

    // `count` things of the first piece, scaled to the whole body (and a little more).
    [[nodiscard]] size_t Share(size_t count, const Piece& piece) const
    {
        const double share =
            static_cast<double>(m_textBytes) / static_cast<double>(PieceBytes(piece));
        return static_cast<size_t>(static_cast<double>(count) * share * 1.03) + 16;
    }

    Next Join(Piece& piece)
    {
        if (piece.invalidUtf8)
        {
            m_restart.store(true);
            return Next::Drop;
        }
        const PodArray<TextSlot>& texts = piece.texts.Texts();
        const size_t textCount = piece.failed ? piece.textsAtFailure : texts.Size();
        // The first piece tells how many texts the whole body has, about (its texts that other
        // pieces share too make this more than needed; they are few next to the names).
        if (!m_estimated && textCount > 0 && m_textBytes > PieceBytes(piece))
            (void)m_pool.Reserve(Share(textCount, piece));
        TextIndex* indices = piece.indices.Grow(textCount + 1);
        if (indices != nullptr)
        {
            indices[0] = 0;
            // The texts lie far apart in the buffer and the pool's table: fetched some ahead.
            constexpr size_t ahead = 16;
            for (size_t i = 0; i < textCount; ++i)
            {
                if (i + ahead < textCount)
                {
                    __builtin_prefetch(texts[i + ahead].text);
                    m_pool.Prefetch(texts[i + ahead].hash);
                }
                indices[i + 1] =
                    m_pool.Intern(std::string_view(texts[i].text, texts[i].length), texts[i].hash);
            }
        }
        piece.texts.Release();
        for (const CorruptLine& c : piece.corrupt)
            ReportMessage(kMsgEntryCorrupt,
                          std::string(::FieldText(c.line, m_format.encoding, m_scratch)).c_str());
        if (piece.lacksMd5)
            m_header.bHasMd5 = 0;
        if (indices == nullptr)
        {
            ReportMessage(kMsgOutOfMemory,
                          static_cast<unsigned>(sizeof(TextIndex) * (textCount + 1)));
            return Next::Drop;
        }
        if (piece.nameBase == nullptr && !piece.names.Empty())
        {
            ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(piece.names.Size() + 1));
            return Next::Drop;
        }
        // And how many records and files.
        const size_t records = piece.entries.Size();
        const size_t files = piece.files.Size();
        size_t moreRecords = 0;
        size_t moreFiles = 0;
        if (!m_estimated && records > 0 && m_textBytes > PieceBytes(piece))
        {
            m_estimated = true;
            moreRecords = Share(records, piece);
            moreFiles = Share(files, piece);
        }
        if (!Room(m_entries, records, moreRecords) || !Room(m_files, files, moreFiles))
        {
            ReportMessage(kMsgOutOfMemory,
                          static_cast<unsigned>(sizeof(DbEntry) * (m_entries.Size() + records)));
            return Next::Drop;
        }
        if (!m_names.Adopt(piece.nameBlock))
        {
            ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(sizeof(char*)));
            return Next::Drop;
        }
        piece.firstEntry = m_entries.Size();
        piece.firstFile = m_files.Size();
        (void)m_entries.Grow(records); // room made above: never fails, never moves
        (void)m_files.Grow(files);
        m_records += records;
        if (piece.failed)
        {
            ReportMessage(kMsgOutOfMemory, piece.failedBytes);
            return Next::Last;
        }
        return m_endAtFirst && records > 0 ? Next::Last : Next::Go;
    }

    // A piece read after the reading ended: it still tells whether the text is UTF-8.
    void Dropped(const Piece& piece)
    {
        if (piece.invalidUtf8)
            m_restart.store(true);
    }

    // Writes the piece's records and files at their place with the pool's indices, and gives
    // its buffer back for a piece to come.
    void Place(Piece& piece)
    {
        const TextIndex* indices = piece.indices.Data();
        DbEntry* to = m_entries.Data() + piece.firstEntry;
        for (size_t i = 0; i < piece.entries.Size(); ++i)
        {
            DbEntry e = piece.entries[i];
            Renumber(e, indices);
            to[i] = e;
        }
        DbFile* f = m_files.Data() + piece.firstFile;
        for (size_t i = 0; i < piece.files.Size(); ++i, ++f)
        {
            const PieceFile& from = piece.files[i];
            *f = DbFile{};
            std::memcpy(f->md5, from.md5, sizeof f->md5);
            f->crc = from.crc;
            f->size = from.size;
            f->bAttr = from.attr;
            const size_t at = from.nameAt;
            f->pszName = at == SIZE_MAX ? nullptr : piece.nameBase + at;
        }
        if (piece.own.Capacity() != 0)
        {
            std::lock_guard<std::mutex> lock(m_shelfMutex);
            if (m_shelf.size() < s_maxThreads * 3)
                m_shelf.push_back(std::move(piece.own));
        }
    }

    DbHeader& m_header;
    PodArray<DbEntry>& m_entries;
    PodArray<DbFile>& m_files;
    TextArena& m_names;
    StringPool& m_pool;
    BodyFormat m_format{};
    bool m_endAtFirst = false;
    uint64_t m_textBytes;
    bool m_estimated = false;
    size_t m_records = 0; // joined
    std::atomic<bool> m_restart{false};
    std::string m_scratch;
    std::mutex m_shelfMutex;
    std::vector<PodArray<char>> m_shelf;
    OrderedPipeline<Piece> m_pipeline; // last: its threads end before the rest goes
};

char s_noText[1] = {'\0'};
} // namespace

void SetKdbPieceLines(size_t lines)
{
    s_pieceLines.store(lines);
}

KdbStreamCutting& KdbStreamSettings()
{
    static KdbStreamCutting settings;
    return settings;
}

int krv_ReadKdb()
{
    LineScanner& scanner = Lines();
    char* at = scanner.Position();
    char* const end = scanner.End();
    const size_t bytes = at != nullptr ? static_cast<size_t>(end - at) : 0;
    const size_t forced = s_pieceLines.load();
    // The pieces lie in the text: no more need to wait than the threads can take.
    BodyReader body(scanner.Encoding(), bytes, forced != 0 || bytes >= s_parallelBytes,
                    Workers() + 2);
    if (at == nullptr)
        return body.End();
    const size_t pieceBytes = bytes >= s_parallelBytes ? s_pieceBytes : bytes;
    while (at < end)
    {
        const char* cut = forced != 0 ? AfterLines(at, end, forced)
                          : static_cast<size_t>(end - at) > pieceBytes
                              ? FirstBreak(at + pieceBytes, end)
                              : nullptr;
        if (cut != nullptr && forced == 0)
            ++cut; // after the break byte
        char* const pieceEnd = cut != nullptr ? at + (cut - at) : end;
        std::unique_ptr<Piece> piece = body.NewPiece(at, pieceEnd, false);
        if (!piece)
        {
            ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(sizeof(Piece)));
            break;
        }
        if (!body.Push(piece))
            break;
        at = pieceEnd;
    }
    // The scanner ends where a reading line after line ends.
    scanner.Start(end, 0, scanner.Encoding());
    return body.End();
}

// ---- A text that arrives piece by piece

namespace
{
// A header longer than this, or one without a separator line within it, is read whole.
constexpr size_t s_headerLimit = size_t{1} << 20;
} // namespace

class KdbStream::Impl
{
public:
    Impl(uint64_t textBytes, std::optional<TextEncoding> encoding, HeaderReader readHeader)
        : m_textBytes(textBytes), m_known(encoding), m_readHeader(std::move(readHeader))
    {
        const KdbStreamCutting& cutting = KdbStreamSettings();
        // A delivery is taken in parts of a quarter piece, so that a piece is cut soon after it
        // has its bytes (and holds not much more).
        m_chunkBytes = cutting.chunkBytes != 0 ? cutting.chunkBytes : s_pieceBytes / 4;
        m_pieceLines = s_pieceLines.load();
        m_pieceBytes = cutting.pieceBytes != 0 ? cutting.pieceBytes : s_pieceBytes;
        m_threaded = m_pieceLines != 0 || cutting.pieceBytes != 0 || textBytes >= s_parallelBytes;
    }

    bool Feed(const char* data, size_t size)
    {
        const size_t part = m_chunkBytes != 0 ? m_chunkBytes : size;
        while (size > 0 && Taking())
        {
            const size_t n = std::min(part, size);
            Take(data, n);
            data += n;
            size -= n;
        }
        return Taking();
    }

    Outcome End(bool delivered, int& records)
    {
        records = 0;
        if (delivered && m_stage == Stage::Header)
            m_stage = Stage::NotStreamed; // the whole text holds no separator line
        if (delivered && (m_stage == Stage::Body || m_stage == Stage::Stopped))
            CutPieces(true);
        int read = 0;
        if (m_body)
        {
            read = m_body->End();
            if (m_body->Restart())
                m_stage = Stage::Restart;
        }
        switch (m_stage)
        {
        case Stage::NotStreamed:
            return Outcome::NotStreamed;
        case Stage::Restart:
            return Outcome::Restart;
        default:
            break;
        }
        if (!delivered || m_stage == Stage::Failed)
            return Outcome::Failed;
        records = read;
        return Outcome::Read;
    }

private:
    enum class Stage
    {
        Header,      // the bytes so far hold no whole separator line
        Body,        // pieces go to the body reader
        Stopped,     // the body has ended early: the rest is only looked at for its encoding
        NotStreamed, // see Outcome
        Restart,
        Failed, // no memory for the bytes
    };

    [[nodiscard]] bool Taking() const
    {
        return m_stage == Stage::Header || m_stage == Stage::Body || m_stage == Stage::Stopped;
    }

    // Appends bytes to the buffer and cuts what can be cut.
    void Take(const char* data, size_t size)
    {
        char* to = m_buffer.Grow(size);
        if (to == nullptr)
        {
            // The whole-text reading reports what memory is missing.
            m_stage = m_stage == Stage::Header ? Stage::NotStreamed : Stage::Failed;
            return;
        }
        std::memcpy(to, data, size);
        if (m_stage == Stage::Header)
            ReadHeaderIfWhole();
        else
            CutPieces(false);
    }

    // Reads the header once the buffer holds a whole line beginning with "--==--", the line the
    // header reader stops at.
    void ReadHeaderIfWhole()
    {
        const char* const text = m_buffer.Data();
        const char* const end = text + m_buffer.Size();
        const char* p = text + m_lineStart;
        for (;;)
        {
            while (p < end && IsBreak(*p))
                ++p;
            m_lineStart = static_cast<size_t>(p - text);
            const char* brk = p < end ? FirstBreak(p, end) : nullptr;
            if (brk == nullptr)
            {
                if (m_buffer.Size() > s_headerLimit)
                    m_stage = Stage::NotStreamed;
                return;
            }
            if (brk - p >= 6 && std::memcmp(p, "--==--", 6) == 0)
            {
                StartBody(static_cast<size_t>(brk + 1 - text));
                return;
            }
            p = brk + 1;
        }
    }

    // Reads the header from the bytes up to `headerEnd` and starts the body after it.
    void StartBody(size_t headerEnd)
    {
        const char* const text = m_buffer.Data();
        const size_t filled = m_buffer.Size();
        if (m_known)
            m_encoding = *m_known;
        else
        {
            // All whole lines so far decide, until a later piece proves them wrong.
            const char* lastBreak = AfterLastBreak(text, text + filled);
            const auto seen = static_cast<size_t>(lastBreak - text);
            m_encoding = IsValidUtf8(std::string_view(text, seen)) ? TextEncoding::Utf8
                                                                   : TextEncoding::Cp1252;
            m_checkUtf8 = m_encoding == TextEncoding::Utf8;
        }
        PodArray<char> header;
        char* copy = header.Grow(headerEnd + 1);
        if (copy == nullptr)
        {
            m_stage = Stage::NotStreamed;
            return;
        }
        std::memcpy(copy, text, headerEnd);
        copy[headerEnd] = '\0';
        const int kind = m_readHeader(copy, headerEnd, m_encoding);
        // The scanner pointed into the copy: it ends where a reading line after line ends.
        Lines().Start(s_noText, 0, m_encoding);
        if (kind != static_cast<int>(HeaderKind::Kdb))
        {
            m_stage = Stage::NotStreamed;
            return;
        }
        size_t bodyStart = headerEnd;
        while (bodyStart < filled && IsBreak(text[bodyStart]))
            ++bodyStart;
        // Pieces enough under way that the delivery never waits for room while the threads
        // catch up.
        m_body.reset(new (std::nothrow) BodyReader(
            m_encoding, m_textBytes - std::min<uint64_t>(m_textBytes, bodyStart), m_threaded,
            4 * size_t{Workers()} + 2));
        if (!m_body)
        {
            m_stage = Stage::Failed;
            return;
        }
        m_stage = Stage::Body;
        if (!KeepFrom(bodyStart))
            return;
        CutPieces(false);
    }

    // Drops the buffer's bytes before `from` (into a fresh buffer for the rest); false when the
    // memory ran out.
    bool KeepFrom(size_t from)
    {
        PodArray<char> rest = m_body ? m_body->TakeBuffer() : PodArray<char>{};
        const size_t left = m_buffer.Size() - from;
        if (!rest.Reserve(std::max(m_pieceBytes + 1, left + 1)))
        {
            m_stage = Stage::Failed;
            return false;
        }
        char* to = rest.Grow(left);
        std::memcpy(to, m_buffer.Data() + from, left);
        m_buffer = std::move(rest);
        return true;
    }

    // Cuts the whole lines of the buffer into pieces as they are due (`last`: all of it).
    void CutPieces(bool last)
    {
        while ((m_stage == Stage::Body || m_stage == Stage::Stopped) && !m_buffer.Empty())
        {
            const char* const text = m_buffer.Data();
            const char* const end = text + m_buffer.Size();
            const char* cut = nullptr;
            if (m_pieceLines != 0)
                cut = AfterLines(text, end, m_pieceLines);
            else if (m_buffer.Size() >= m_pieceBytes)
                cut = AfterLastBreak(text, end);
            if (cut == nullptr && last)
                cut = end;
            if (cut == nullptr)
                return;
            Hand(static_cast<size_t>(cut - text));
        }
    }

    // Hands the buffer's first `bytes` bytes over as a piece.
    void Hand(size_t bytes)
    {
        PodArray<char> rest = m_body->TakeBuffer();
        const size_t left = m_buffer.Size() - bytes;
        if (!rest.Reserve(std::max(m_pieceBytes + 1, left + 1)) || !m_buffer.Reserve(bytes + 1))
        {
            m_stage = Stage::Failed;
            return;
        }
        std::memcpy(rest.Grow(left), m_buffer.Data() + bytes, left);
        PodArray<char> own = std::move(m_buffer);
        m_buffer = std::move(rest);
        own.Truncate(bytes);
        own.Data()[bytes] = '\0';
        char* const begin = own.Data();
        if (m_stage == Stage::Body)
        {
            std::unique_ptr<Piece> piece = m_body->NewPiece(begin, begin + bytes, m_checkUtf8);
            if (!piece)
            {
                m_stage = Stage::Failed;
                return;
            }
            piece->own = std::move(own);
            if (m_body->Push(piece))
                return;
            own = std::move(piece->own);
            m_stage = Stage::Stopped;
            if (m_body->Restart())
            {
                m_stage = Stage::Restart;
                return;
            }
        }
        // The body has ended early: the rest still decides the encoding.
        if (m_checkUtf8 && !IsValidUtf8(std::string_view(begin, bytes)))
            m_stage = Stage::Restart;
    }

    uint64_t m_textBytes;
    std::optional<TextEncoding> m_known;
    HeaderReader m_readHeader;
    size_t m_chunkBytes = 0;
    size_t m_pieceLines = 0;
    size_t m_pieceBytes = 0;
    bool m_threaded = false;

    Stage m_stage = Stage::Header;
    PodArray<char> m_buffer; // bytes not handed over yet
    size_t m_lineStart = 0;  // header: where the first line not looked at begins
    TextEncoding m_encoding = TextEncoding::Utf8;
    bool m_checkUtf8 = false;
    std::unique_ptr<BodyReader> m_body;
};

KdbStream::KdbStream(uint64_t textBytes, std::optional<TextEncoding> encoding,
                     HeaderReader readHeader)
    : m_impl(std::make_unique<Impl>(textBytes, encoding, std::move(readHeader)))
{
}

KdbStream::~KdbStream() = default;

bool KdbStream::Feed(const char* data, size_t size)
{
    return m_impl->Feed(data, size);
}

KdbStream::Outcome KdbStream::End(bool delivered, int& records)
{
    return m_impl->End(delivered, records);
}
