#include "core/kdb_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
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
#include "core/text_numbers.h"
#include "core/text_scan.h"
#include "platform/current_run.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{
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
    return std::strncmp(line, prefix.data(), prefix.size()) == 0;
}

// Whole-line comparison without regard to ASCII case.
bool LineIs(const char* line, const char* text)
{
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
    if (std::strcmp(value, "0.90") == 0)
        return 90;
    if (std::strcmp(value, "0.92") == 0)
        return 92;
    const int version = ReadInt(value);
    return version >= 94 && version <= 99 ? version : 0;
}

int KdbNamedFields(int version)
{
    return version >= 99 ? 32 : version == 98 ? 21 : 18;
}

int krv_ReadHeader(char* text, size_t length)
{
    DbHeader& h = LoadedHeader();
    h.nNormType = 0;
    h.nKdbVersion = 0;
    int kind = static_cast<int>(HeaderKind::Kdb);
    LineScanner& lines = Lines();
    lines.Start(text, length);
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
// A body is read in three steps. The calling thread cuts the lines through the shared line
// scanner. Pieces of consecutive lines are then read, each on its own, into records of the
// piece whose texts are numbered by a table of the piece in the order they first occur there.
// The calling thread then adds each piece's texts to the string pool, piece after piece, so
// that every text gets the index a reading line after line gives it, and reports the messages
// in line order. Last, the records are written into the entry and file arrays with the pool's
// indices, again each piece on its own. Bodies of many lines are read in up to eight pieces at
// once.

namespace
{
constexpr size_t s_maxThreads = 8;
// Bodies of fewer lines are read in one piece on the calling thread.
constexpr size_t s_parallelLines = 16384;
std::atomic<size_t> s_pieceLines{0}; // SetKdbPieceLines
// File names of fewer bytes are stored on the calling thread.
constexpr size_t s_ownThreadNames = size_t{1} << 20;

struct BodyFormat
{
    TextEncoding encoding;
    std::string_view separator;
    int version;
    int namedFields;
};

struct BodyLine
{
    char* text;
    size_t length; // up to its break or its first NUL byte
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

// A file group as a piece keeps it until it is placed (smaller than DbFile, of which the
// piece's records hold two arrays' worth for a moment).
struct PieceFile
{
    uint8_t md5[16];
    uint64_t size;
    size_t nameAt; // offset of the name in the piece's names, or SIZE_MAX for none
    uint32_t crc;
    uint8_t attr;
};

struct Piece
{
    const BodyLine* lines = nullptr;
    size_t lineCount = 0;
    size_t maxRecords = SIZE_MAX;

    DbEntry* entries = nullptr; // room for one record per line, in the entry array
    size_t records = 0;         // records written there, texts numbered by `texts`
    PodArray<PieceFile> files;
    PodArray<char> names; // the names, each followed by a NUL
    PieceTexts texts;
    PodArray<CorruptLine> corrupt;
    bool lacksMd5 = false; // a file group without MD5 was read
    // Memory ran out: the reading ends at this piece, the texts up to `textsAtFailure` taken,
    // message 13 with `failedBytes`.
    bool failed = false;
    unsigned failedBytes = 0;
    size_t textsAtFailure = 0;

    // Set by the merge.
    size_t textCount = 0;        // texts taken into the pool
    PodArray<TextIndex> indices; // text number -> pool index (0 -> 0)
    const char* nameBlock = nullptr;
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
    piece.entries[piece.records++] = e;
    return true;
}

void ReadPiece(Piece& piece, const BodyFormat& format)
{
    const std::string_view sep = format.separator;
    RecordFields fields;
    for (size_t i = 0; i < piece.lineCount; ++i)
    {
        const BodyLine& line = piece.lines[i];
        if (line.length < sep.size() || std::memcmp(line.text, sep.data(), sep.size()) != 0)
        {
            if (!piece.corrupt.Append(CorruptLine{piece.records, line.text}))
            {
                piece.Fail(sizeof(CorruptLine) * (piece.corrupt.Size() + 1));
                return;
            }
            continue;
        }
        if (!fields.Cut(line.text + sep.size(), line.text + line.length, sep))
        {
            piece.Fail(line.length);
            return;
        }
        if (!ReadRecord(piece, fields, format) || piece.records >= piece.maxRecords)
            return;
    }
}

// The text fields a record fills, renumbered from the piece's numbers to the pool's.
void Renumber(DbEntry& e, const TextIndex* indices)
{
    for (TextIndex DbEntry::*field : s_namedFields)
        if (field != nullptr)
            e.*field = indices[e.*field];
    e.iTransNote = indices[e.iTransNote];
}

// Gives the piece's records the pool's indices where they are, and writes its files at their
// place with their names; then frees what the piece held.
void PlacePiece(Piece& piece, DbFile* files)
{
    const TextIndex* indices = piece.indices.Data();
    for (size_t i = 0; i < piece.records; ++i)
        Renumber(piece.entries[i], indices);
    DbFile* f = files + piece.firstFile;
    for (size_t i = 0; i < piece.files.Size(); ++i, ++f)
    {
        const PieceFile& from = piece.files[i];
        *f = DbFile{};
        std::memcpy(f->md5, from.md5, sizeof f->md5);
        f->crc = from.crc;
        f->size = from.size;
        f->bAttr = from.attr;
        const size_t at = from.nameAt;
        f->pszName = at == SIZE_MAX ? nullptr : piece.nameBlock + at;
    }
    piece.files.Release();
    piece.names.Release();
    piece.indices.Release();
    piece.texts.Release();
}

// Runs `work(piece)` for every piece on up to s_maxThreads threads (the calling one among
// them).
template <typename Work> void ForEachPiece(std::span<Piece> pieces, const Work& work)
{
    RunInParallel(pieces.size(), s_maxThreads, [&](size_t i) { work(pieces[i]); });
}

// Lines per piece for a body of `lines` lines.
size_t PieceLines(size_t lines)
{
    const size_t forced = s_pieceLines.load();
    if (forced != 0)
        return forced;
    if (lines < s_parallelLines)
        return std::max<size_t>(lines, 1);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t pieces = std::min(s_maxThreads, static_cast<size_t>(cores));
    return (lines + pieces - 1) / pieces;
}
} // namespace

void SetKdbPieceLines(size_t lines)
{
    s_pieceLines.store(lines);
}

int krv_ReadKdb()
{
    DbHeader& h = LoadedHeader();
    h.nDatKind = static_cast<int32_t>(DatKind::Kdb);
    const int version = h.nKdbVersion;
    h.bHasMd5 = version >= 96 ? 1 : 0;
    LineScanner& scanner = Lines();
    const BodyFormat format{scanner.Encoding(), scanner.Separator(), version,
                            KdbNamedFields(version)};
    PodArray<DbEntry>& entries = EntryArray();
    PodArray<DbFile>& files = FileArray();
    // Outside "All Dats" mode the body goes into an emptied entry array; otherwise its first
    // record ends the reading with message 21.
    const bool endAtFirst = !CurrentRun().options->Has(OPT_ALL_DATS) && !entries.Empty();

    PodArray<BodyLine> lines;
    while (char* line = scanner.Next())
    {
        const void* nul = std::memchr(line, '\0', scanner.Length());
        const size_t length = nul != nullptr
                                  ? static_cast<size_t>(static_cast<const char*>(nul) - line)
                                  : scanner.Length();
        if (!lines.Append(BodyLine{line, length}))
        {
            ReportMessage(kMsgOutOfMemory,
                          static_cast<unsigned>(sizeof(BodyLine) * (lines.Size() + 1)));
            return 0;
        }
        if (endAtFirst && length >= format.separator.size() &&
            std::memcmp(line, format.separator.data(), format.separator.size()) == 0)
            break;
    }
    if (lines.Empty())
        return 0;

    const size_t perPiece = PieceLines(lines.Size());
    const size_t pieceCount = (lines.Size() + perPiece - 1) / perPiece;
    std::unique_ptr<Piece[]> pieceArray(new (std::nothrow) Piece[pieceCount]);
    if (!pieceArray)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(sizeof(Piece) * pieceCount));
        return 0;
    }
    std::span<Piece> pieces(pieceArray.get(), pieceCount);
    // Room for one record per line (and the terminator the index pass appends), each piece
    // writing at its first line's place; gaps left by lines that are no records are closed
    // afterwards.
    const size_t entriesBefore = entries.Size();
    DbEntry* entryPlace = entries.Grow(lines.Size() + 1);
    if (entryPlace == nullptr)
    {
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(sizeof(DbEntry) * (entriesBefore + lines.Size() + 1)));
        return 0;
    }
    for (size_t i = 0; i < pieces.size(); ++i)
    {
        pieces[i].entries = entryPlace + i * perPiece;
        pieces[i].lines = lines.Data() + i * perPiece;
        pieces[i].lineCount = std::min(perPiece, lines.Size() - i * perPiece);
        pieces[i].maxRecords = endAtFirst ? 1 : SIZE_MAX;
    }
    ForEachPiece(pieces, [&format](Piece& piece) { ReadPiece(piece, format); });
    lines.Release();

    // The file names go into their store on a thread of their own (copying them is mostly the
    // fetching of fresh memory) while this one adds the texts to the pool, piece after piece.
    TextArena& nameStore = FileNameStore();
    auto copyNames = [pieces, &nameStore]()
    {
        for (Piece& piece : pieces)
        {
            if (piece.names.Empty())
                continue;
            piece.nameBlock =
                nameStore.Copy(std::string_view(piece.names.Data(), piece.names.Size()));
            if (piece.nameBlock != nullptr)
                piece.names.Release();
        }
    };
    size_t nameBytes = 0;
    for (const Piece& piece : pieces)
        nameBytes += piece.names.Size();
    std::thread nameCopier;
    if (nameBytes >= s_ownThreadNames)
    {
        try
        {
            nameCopier = std::thread(copyNames);
        }
        catch (...)
        {
        }
    }
    if (!nameCopier.joinable())
        copyNames();

    // Room for every text of every piece at once (texts that several pieces share make this
    // more than needed; they are few next to the names of a large database).
    StringPool& pool = Pool();
    size_t allTexts = 0;
    for (const Piece& piece : pieces)
        allTexts += piece.texts.Texts().Size();
    (void)pool.Reserve(allTexts);
    for (Piece& piece : pieces)
    {
        const PodArray<TextSlot>& texts = piece.texts.Texts();
        const size_t textCount = piece.failed ? piece.textsAtFailure : texts.Size();
        piece.textCount = textCount;
        TextIndex* indices = piece.indices.Grow(textCount + 1);
        if (indices == nullptr)
            break;
        indices[0] = 0;
        // The texts lie far apart in the buffer and the pool's table: fetched some ahead.
        constexpr size_t ahead = 16;
        for (size_t i = 0; i < textCount; ++i)
        {
            if (i + ahead < textCount)
            {
                __builtin_prefetch(texts[i + ahead].text);
                pool.Prefetch(texts[i + ahead].hash);
            }
            indices[i + 1] =
                pool.Intern(std::string_view(texts[i].text, texts[i].length), texts[i].hash);
        }
        piece.texts.Release();
        if (piece.failed)
            break;
    }
    if (nameCopier.joinable())
        nameCopier.join();

    // The messages in line order, up to the first piece that ran out of memory.
    std::string scratch;
    size_t kept = 0;
    size_t newEntries = 0;
    size_t newFiles = 0;
    for (Piece& piece : pieces)
    {
        for (const CorruptLine& c : piece.corrupt)
            ReportMessage(kMsgEntryCorrupt,
                          std::string(::FieldText(c.line, format.encoding, scratch)).c_str());
        if (piece.lacksMd5)
            h.bHasMd5 = 0;
        if (piece.indices.Size() != piece.textCount + 1)
        {
            ReportMessage(kMsgOutOfMemory,
                          static_cast<unsigned>(sizeof(TextIndex) * (piece.textCount + 1)));
            break;
        }
        if (piece.nameBlock == nullptr && !piece.names.Empty())
        {
            ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(piece.names.Size() + 1));
            break;
        }
        piece.firstEntry = newEntries;
        piece.firstFile = newFiles;
        newEntries += piece.records;
        newFiles += piece.files.Size();
        ++kept;
        if (piece.failed)
        {
            ReportMessage(kMsgOutOfMemory, piece.failedBytes);
            break;
        }
    }
    pieces = pieces.first(kept);

    DbFile* filePlace = nullptr;
    if (newFiles > 0 && (filePlace = files.Grow(newFiles)) == nullptr)
    {
        entries.Truncate(entriesBefore);
        ReportMessage(kMsgOutOfMemory,
                      static_cast<unsigned>(sizeof(DbFile) * (files.Size() + newFiles)));
        return 0;
    }
    ForEachPiece(pieces, [filePlace](Piece& piece) { PlacePiece(piece, filePlace); });
    for (const Piece& piece : pieces)
    {
        DbEntry* to = entryPlace + piece.firstEntry;
        if (piece.entries != to && piece.records > 0)
            std::memmove(static_cast<void*>(to), piece.entries, sizeof(DbEntry) * piece.records);
    }
    entries.Truncate(entriesBefore + newEntries);
    if (endAtFirst && newEntries > 0)
    {
        ReportMessage(kMsgRecordCorrupt, static_cast<unsigned>(entries.Size()));
        return 0;
    }
    return static_cast<int>(newEntries);
}
