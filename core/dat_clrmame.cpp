#include "core/dat_clrmame.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/dat_text.h"
#include "core/database.h"
#include "core/database_pieces.h"
#include "core/text_numbers.h"
#include "core/text_scan.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{

char* SkipIndent(char* p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    return p;
}

// Cuts blanks and tabs off the end of `line`; returns its length after that.
size_t TrimEnd(char* line)
{
    size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == ' ' || line[length - 1] == '\t'))
        line[--length] = '\0';
    return length;
}

// Cuts the keyword at `p` (up to the next blank or the end) and returns the text after that
// blank, or null when the keyword ends the line.
char* CutKeyword(char* p)
{
    char* blank = std::strchr(p, ' ');
    if (blank == nullptr)
        return nullptr;
    *blank = '\0';
    return blank + 1;
}

// Keywords that open one set of files: an entry of the database.
bool OpensEntry(std::string_view keyword)
{
    return EqualNoCaseAscii(keyword, "game") || EqualNoCaseAscii(keyword, "machine") ||
           EqualNoCaseAscii(keyword, "resource") || EqualNoCaseAscii(keyword, "set");
}

// The entry being read and the state of its block.
struct OpenEntry
{
    DbEntry entry{};
    std::string name; // UTF-8 text of iName, for the file-name compression
    bool open = false;
    bool hasDescription = false;

    void Start()
    {
        entry = DbEntry{};
        name.clear();
        open = true;
        hasDescription = false;
    }

    // Forgets an entry that was never closed, with its file records, so that the file array
    // stays the concatenation of the appended entries' files.
    void Drop()
    {
        if (open)
        {
            for (uint32_t i = 0; i < entry.nFiles; ++i)
                FileArray().PopBack();
        }
        open = false;
        entry.nFiles = 0;
    }

    void SetName(std::string_view text)
    {
        name.assign(text);
        entry.iName = Pool().Intern(text);
    }
};

// Message 13 with the bytes wanted, unless a piece of the body is read (the whole body is then
// read again in one pass, which gives it).
void OutOfMemory(bool report, size_t bytes)
{
    if (report)
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(bytes));
}

// Appends the rom of `rest` to the open entry. False when memory ran out (message 13 given
// when `report`).
bool AddRom(OpenEntry& game, char* rest, TextEncoding encoding, std::string& scratch, bool report)
{
    RomLine rom = ReadRomLine(rest);
    if (rom.noDump)
        return true; // no dump exists: not a file the set needs
    DbFile file{};
    file.size = rom.size;
    file.crc = rom.crc != 0 ? rom.crc : 0xFFFFFFFFu;
    if (!ReadMd5(rom.md5, file.md5))
        LoadedHeader().bHasMd5 = 0;
    if (rom.name != nullptr)
    {
        const std::string_view stored =
            CompressFileName(FieldText(rom.name, encoding, scratch), game.name);
        if (!stored.empty())
        {
            file.pszName = FileNameStore().Copy(stored);
            if (file.pszName == nullptr)
            {
                OutOfMemory(report, stored.size() + 1);
                return false;
            }
        }
    }
    if (!FileArray().Append(file))
    {
        OutOfMemory(report, sizeof(DbFile) * (FileArray().Size() + 1));
        return false;
    }
    if (game.entry.crcFirst == 0)
        game.entry.crcFirst = file.crc;
    ++game.entry.nFiles;
    return true;
}

} // namespace

bool OpensClrMameSet(const char* line)
{
    for (const char* opener : {"game (", "machine (", "resource (", "set ("})
    {
        if (EqualNoCaseAscii(line, opener))
            return true;
    }
    return false;
}

RomLine ReadRomLine(char* rest)
{
    RomLine rom;
    if (rest == nullptr)
        return rom;
    char* p = rest;
    while (*p == ' ')
        ++p;
    if (*p == '(')
        ++p;
    bool haveName = false;
    bool haveSize = false;
    bool haveCrc = false;
    bool haveMd5 = false;
    WordScanner words(p);
    while (!words.AtEnd())
    {
        char* word = words.Next();
        if (word == nullptr)
            continue;
        const std::string_view key(word);
        if (key == ")")
            break;
        char* value = words.Next();
        if (!haveName && EqualNoCaseAscii(key, "name"))
        {
            rom.name = value;
            haveName = true;
        }
        else if (!haveSize && EqualNoCaseAscii(key, "size"))
        {
            rom.size = ReadSize(value);
            haveSize = true;
        }
        else if (!haveCrc && EqualNoCaseAscii(key, "crc"))
        {
            rom.crc = ReadHex(value);
            haveCrc = true;
        }
        else if (!haveMd5 && key == "md5")
        {
            rom.md5 = value;
            haveMd5 = true;
        }
        else if ((EqualNoCaseAscii(key, "flags") || EqualNoCaseAscii(key, "status")) &&
                 value != nullptr && EqualNoCaseAscii(value, "nodump"))
            rom.noDump = true;
    }
    return rom;
}

void ReadClrMameHeader(char* openingLine)
{
    DbHeader& header = LoadedHeader();
    TextEncoding encoding = Lines().Encoding();
    std::string scratch;
    for (char* line = openingLine; line != nullptr; line = Lines().Next())
    {
        if (line != openingLine && std::strcmp(line, ")") == 0)
            break;
        if (*line == '\0')
            continue;
        WordScanner words(SkipIndent(line + 1));
        char* key = words.Next();
        char* value = words.Next();
        if (key == nullptr || value == nullptr)
            continue;
        std::string_view text = FieldText(value, encoding, scratch);
        if (EqualNoCaseAscii(key, "name"))
            SetHeaderText(header.szSystem, kSystemChars, text);
        else if (EqualNoCaseAscii(key, "version"))
            SetHeaderText(header.szVersion, kVersionChars, text);
        else if (EqualNoCaseAscii(key, "author"))
            SetHeaderText(header.szAuthor, kAuthorChars, text);
    }
}

namespace
{

// One reading of body lines from the line scanner: the whole body, or one piece of it.
struct BodyRun
{
    bool startsOpen = true;   // the scanner stands after the line that opened the first set
    bool report = true;       // false for a piece: memory running out is left to the one pass
    bool failed = false;      // memory ran out
    bool endsInBlock = false; // a block nested in a set was still open at the end
};

int ReadBodyLines(BodyRun& run)
{
    TextEncoding encoding = Lines().Encoding();
    std::string scratch;

    OpenEntry game;
    if (run.startsOpen)
        game.Start();
    int count = 0;
    // A block nested in the game ("rom (" on a line of its own, its keys on the lines up to
    // its ")"): its depth, and for a rom block the key-value text read so far.
    int nestedDepth = 0;
    bool nestedRom = false;
    std::string nestedText;
    auto fail = [&]
    {
        game.Drop();
        run.failed = true;
        return count;
    };
    for (char* line = Lines().Next(); line != nullptr; line = Lines().Next())
    {
        const size_t lineLength = TrimEnd(line);
        char* text = SkipIndent(line);
        if (nestedDepth > 0 && text != line && text[0] == ')' && text[1] == '\0')
        {
            // The indented ")" of a block inside the game.
            if (--nestedDepth == 0 && nestedRom && game.open &&
                !AddRom(game, nestedText.data(), encoding, scratch, run.report))
                return fail();
            continue;
        }
        if (line[0] == ')' && line[1] == '\0')
        {
            nestedDepth = 0;
            if (!game.open)
                continue;
            if (!EntryArray().Append(game.entry))
            {
                OutOfMemory(run.report, sizeof(DbEntry) * (EntryArray().Size() + 1));
                return fail();
            }
            ++count;
            game.open = false;
            continue;
        }
        const size_t length = lineLength - static_cast<size_t>(text - line);
        const bool opensBlock = length >= 2 && text[length - 1] == '(' &&
                                (text[length - 2] == ' ' || text[length - 2] == '\t');
        if (nestedDepth > 0)
        {
            if (opensBlock)
                ++nestedDepth;
            else if (nestedRom && nestedDepth == 1)
                nestedText.append(" ").append(text);
            continue;
        }
        char* keyword = text;
        char* rest = CutKeyword(keyword);
        if (OpensEntry(keyword))
        {
            game.Drop();
            game.Start();
        }
        else if (!game.open)
            continue;
        else if (opensBlock && rest != nullptr && *SkipIndent(rest) == '(')
        {
            nestedDepth = 1;
            nestedRom = std::strcmp(keyword, "rom") == 0;
            nestedText.clear();
        }
        else if (std::strcmp(keyword, "description") == 0)
        {
            char* word = WordScanner(rest).Next();
            if (word != nullptr)
            {
                game.SetName(FieldText(word, encoding, scratch));
                game.hasDescription = true;
            }
        }
        else if (std::strcmp(keyword, "name") == 0)
        {
            char* word = WordScanner(rest).Next();
            if (word != nullptr && !game.hasDescription)
                game.SetName(FieldText(word, encoding, scratch));
        }
        else if (std::strcmp(keyword, "rom") == 0)
        {
            if (!AddRom(game, rest, encoding, scratch, run.report))
                return fail();
        }
    }
    run.endsInBlock = nestedDepth > 0;
    game.Drop();
    return count;
}

// True when the line at `line` (up to `limit`) begins, after blanks and tabs, with a keyword
// that opens a set followed by a blank: the reader starts a new set there, whatever came
// before, unless a block nested in a set is still open.
bool OpensSetLine(const char* line, const char* limit)
{
    while (line < limit && (*line == ' ' || *line == '\t'))
        ++line;
    for (std::string_view opener : {"game ", "machine ", "resource ", "set "})
    {
        if (static_cast<size_t>(limit - line) >= opener.size() &&
            EqualNoCaseAscii(std::string_view(line, opener.size()), opener))
            return true;
    }
    return false;
}

// Reads the rest of the body in pieces when it is large: the number of entries, or -1 when it
// is to be read in one pass (the text is whole again). With `owner` (the text's), the parts of
// the pieces joined are given back to the system as the reading goes on.
int ReadBodyInPieces(DatabaseText* owner)
{
    const PieceSettings& settings = DatPieceSettings();
    char* begin = Lines().Position();
    char* end = Lines().End();
    if (begin == nullptr || begin >= end || settings.threads < 2 ||
        static_cast<size_t>(end - begin) < settings.parallelFrom)
        return -1;
    const std::vector<PieceSpan> spans = CutIntoPieces(begin, 0, static_cast<size_t>(end - begin),
                                                       settings.pieceBytes, OpensSetLine);
    if (spans.size() < 2)
        return -1;
    const LineScanner whole = Lines();
    const TextEncoding encoding = whole.Encoding();
    // The header before the body is not read again; the text is the owner's only when the body
    // lies in it.
    std::optional<TextRelease> release;
    const auto at = reinterpret_cast<uintptr_t>(begin);
    const auto data = reinterpret_cast<uintptr_t>(owner != nullptr ? owner->data.get() : nullptr);
    const size_t offset = at - data;
    if (data != 0 && at >= data && offset + static_cast<size_t>(end - begin) <= owner->length)
        release.emplace(*owner, offset);
    const int count = ReadInPieces(
        spans.size(), settings.threads,
        [&](size_t number)
        {
            // A copy of its own: the text stays as it was for a reading in one pass.
            const PieceSpan span = spans[number];
            std::vector<char> text(begin + span.begin, begin + span.end);
            text.push_back('\0');
            Lines().Start(text.data(), span.end - span.begin, encoding);
            BodyRun run;
            run.startsOpen = number == 0;
            run.report = false;
            PieceOutcome outcome;
            outcome.count = ReadBodyLines(run);
            outcome.usable = !run.failed && (number + 1 == spans.size() || !run.endsInBlock);
            Lines().Stop();
            return outcome;
        },
        [&](size_t number)
        {
            if (release && number + 1 < spans.size())
                release->ReleaseBefore(offset + spans[number + 1].begin);
        });
    Lines() = whole;
    if (count >= 0)
        Lines().Stop();
    else if (release && !release->PutBack())
    {
        Lines().Stop();
        LogLine(kLogMessage, "The dat file changed while it was read: nothing loaded");
        return 0;
    }
    return count;
}

int ReadBody(DatabaseText* owner)
{
    DbHeader& header = LoadedHeader();
    header.nDatKind = static_cast<int32_t>(DatKind::ClrMame);
    header.bHasMd5 = 1;
    // The header reader stopped at the line that opens the first set: its block is open.
    const int count = ReadBodyInPieces(owner);
    if (count >= 0)
        return count;
    BodyRun run;
    return ReadBodyLines(run);
}

} // namespace

int krv_ReadClrMameDat()
{
    return ReadBody(nullptr);
}

int krv_ReadClrMameDat(DatabaseText& text)
{
    return ReadBody(&text);
}
