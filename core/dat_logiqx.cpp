#include "core/dat_logiqx.h"

#include <expat.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/dat_plugins.h"
#include "core/dat_text.h"
#include "core/database.h"
#include "core/database_pieces.h"
#include "core/text_encoding.h"
#include "core/text_numbers.h"
#include "platform/message_codes.h"
#include "platform/messages.h"

namespace
{

// expat takes its input in pieces of at most INT_MAX bytes; smaller pieces keep the parser's
// own buffer small.
constexpr size_t kChunk = 1 << 20;

// Character data kept of one element (a description, a header value); the rest is dropped.
constexpr size_t kMaxText = 64 * 1024;

// A rom of the open game, held back until the end tag because a description that changes the entry
// name may follow it. The name is a copy, since expat's attribute strings last only for the
// callback.
struct PendingRom
{
    std::string name;
    uint64_t size = 0;
    uint32_t crc = 0;
    bool hasMd5 = false;
    uint8_t md5[16] = {};
};

// Says which value the character data being gathered belongs to; with None, OnText ignores it.
enum class TextTarget
{
    None,
    HeaderName,
    HeaderVersion,
    HeaderAuthor,
    Description,
};

struct XmlState
{
    XML_Parser parser = nullptr;
    bool readHeader = false; // header values are stored and reading stops after <header>
    int depth = 0;
    int headerDepth = 0; // depth of the open <header>, 0 when none is open
    int gameDepth = 0;   // depth of the open <game> or <machine>, 0 when none is open
    TextTarget target = TextTarget::None;
    int targetDepth = 0;
    std::string text;
    bool textCut = false;
    std::string gameName;
    std::string description;
    bool hasDescription = false;
    std::vector<PendingRom> roms; // the first romCount belong to the open game; the others
    size_t romCount = 0;          // keep their texts' memory for the next games
    int count = 0;
    bool stopped = false; // stopped on purpose (header read, memory)
    bool piece = false;   // a piece of the body: anything unusual fails it, without messages
    bool failed = false;  // the piece met something that only the one-pass reading reports
};

// expat passes names and values in turn, ended by a null, hence the step of two. The name must
// match in case, and the result is valid only during the callback.
const char* Attribute(const XML_Char** attributes, const char* name)
{
    for (int i = 0; attributes[i] != nullptr; i += 2)
    {
        if (std::strcmp(attributes[i], name) == 0)
            return attributes[i + 1];
    }
    return nullptr;
}

// XML_FALSE makes the stop final. XML_Parse then returns an error status, so `stopped` must be set
// for Parse to tell this from malformed XML.
void Stop(XmlState& state)
{
    state.stopped = true;
    XML_StopParser(state.parser, XML_FALSE);
}

// Memory ran out: message 13 with the bytes wanted, or for a piece its failure.
void OutOfMemory(XmlState& state, size_t bytes)
{
    if (state.piece)
        state.failed = true;
    else
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(bytes));
}

// Appends the open game with its roms; false when memory ran out (message 13 given, the
// game's file records taken back).
bool AppendGame(XmlState& state)
{
    DbHeader& header = LoadedHeader();
    const std::string& name =
        state.hasDescription && !state.description.empty() ? state.description : state.gameName;
    DbEntry entry{};
    entry.iName = Pool().Intern(name);
    auto dropFiles = [&entry]
    {
        for (uint32_t i = 0; i < entry.nFiles; ++i)
            FileArray().PopBack();
    };
    for (size_t r = 0; r < state.romCount; ++r)
    {
        const PendingRom& rom = state.roms[r];
        DbFile file{};
        file.size = rom.size;
        file.crc = rom.crc != 0 ? rom.crc : 0xFFFFFFFFu;
        if (rom.hasMd5)
            std::memcpy(file.md5, rom.md5, sizeof file.md5);
        else
            header.bHasMd5 = 0;
        const std::string_view stored = CompressFileName(rom.name, name);
        if (!stored.empty())
        {
            file.pszName = FileNameStore().Copy(stored);
            if (file.pszName == nullptr)
            {
                OutOfMemory(state, stored.size() + 1);
                dropFiles();
                return false;
            }
        }
        if (!FileArray().Append(file))
        {
            OutOfMemory(state, sizeof(DbFile) * (FileArray().Size() + 1));
            dropFiles();
            return false;
        }
        if (entry.nFiles == 0)
            entry.crcFirst = file.crc;
        ++entry.nFiles;
    }
    if (!EntryArray().Append(entry))
    {
        OutOfMemory(state, sizeof(DbEntry) * (EntryArray().Size() + 1));
        dropFiles();
        return false;
    }
    ++state.count;
    return true;
}

// Relies on OnStart having already counted the element in `depth`. Starting from empty text means
// that a repeated element replaces the earlier value instead of adding to it.
void StartText(XmlState& state, TextTarget target)
{
    state.target = target;
    state.targetDepth = state.depth;
    state.text.clear();
    state.textCut = false;
}

void XMLCALL OnStart(void* data, const XML_Char* element, const XML_Char** attributes)
{
    XmlState& state = *static_cast<XmlState*>(data);
    ++state.depth;
    if (state.headerDepth != 0)
    {
        if (!state.readHeader || state.depth != state.headerDepth + 1)
            return;
        DbHeader& header = LoadedHeader();
        auto current = static_cast<NormalisationType>(header.nNormType);
        if (std::strcmp(element, "name") == 0)
            StartText(state, TextTarget::HeaderName);
        else if (std::strcmp(element, "version") == 0)
            StartText(state, TextTarget::HeaderVersion);
        else if (std::strcmp(element, "author") == 0)
            StartText(state, TextTarget::HeaderAuthor);
        else if (std::strcmp(element, "clrmamepro") == 0)
        {
            const char* detector = Attribute(attributes, "header");
            if (detector != nullptr && *detector != '\0')
                header.nNormType = static_cast<int32_t>(DetectorNormType(detector, current));
        }
        else if (std::strcmp(element, "romcenter") == 0)
        {
            const char* plugin = Attribute(attributes, "plugin");
            if (plugin != nullptr && *plugin != '\0')
                header.nNormType = static_cast<int32_t>(PluginNormType(plugin, current));
        }
        return;
    }
    if (state.gameDepth != 0)
    {
        if (state.depth != state.gameDepth + 1)
            return;
        if (std::strcmp(element, "description") == 0)
            StartText(state, TextTarget::Description);
        else if (std::strcmp(element, "rom") == 0)
        {
            // A rom of which no dump exists is not a file the set needs.
            const char* status = Attribute(attributes, "status");
            if (status != nullptr && EqualNoCaseAscii(status, "nodump"))
                return;
            if (state.romCount == state.roms.size())
                state.roms.emplace_back();
            PendingRom& rom = state.roms[state.romCount++];
            const char* name = Attribute(attributes, "name");
            rom.name.assign(name != nullptr ? name : "");
            rom.size = ReadSize(Attribute(attributes, "size"));
            rom.crc = ReadHex(Attribute(attributes, "crc"));
            rom.hasMd5 = ReadMd5(Attribute(attributes, "md5"), rom.md5);
        }
        return;
    }
    if (std::strcmp(element, "header") == 0)
        state.headerDepth = state.depth;
    else if (std::strcmp(element, "game") == 0 || std::strcmp(element, "machine") == 0)
    {
        if (state.readHeader)
        {
            // The header comes first; a game means it is over.
            Stop(state);
            return;
        }
        state.gameDepth = state.depth;
        const char* name = Attribute(attributes, "name");
        state.gameName = name != nullptr ? name : "";
        state.description.clear();
        state.hasDescription = false;
        state.romCount = 0;
    }
}

// `depth` is lowered last, so until then it is the depth of the closing element. expat has already
// checked that the tags match, which is why depths are enough and the element name is not needed.
void XMLCALL OnEnd(void* data, const XML_Char* /*element*/)
{
    XmlState& state = *static_cast<XmlState*>(data);
    if (state.target != TextTarget::None && state.depth == state.targetDepth)
    {
        DbHeader& header = LoadedHeader();
        switch (state.target)
        {
        case TextTarget::HeaderName:
            SetHeaderText(header.szSystem, kSystemChars, state.text);
            break;
        case TextTarget::HeaderVersion:
            SetHeaderText(header.szVersion, kVersionChars, state.text);
            break;
        case TextTarget::HeaderAuthor:
            SetHeaderText(header.szAuthor, kAuthorChars, state.text);
            break;
        case TextTarget::Description:
            state.description = state.text;
            state.hasDescription = true;
            break;
        case TextTarget::None:
            break;
        }
        // Keeps the white space and text between elements from being gathered.
        state.target = TextTarget::None;
    }
    if (state.depth == state.headerDepth)
    {
        state.headerDepth = 0;
        if (state.readHeader)
            Stop(state);
    }
    else if (state.depth == state.gameDepth)
    {
        state.gameDepth = 0;
        // Entries appended before the failure stay in the arrays and in `count`.
        if (!AppendGame(state))
            Stop(state);
    }
    --state.depth;
}

void XMLCALL OnText(void* data, const XML_Char* text, int length)
{
    XmlState& state = *static_cast<XmlState*>(data);
    if (state.target == TextTarget::None || state.depth != state.targetDepth || length <= 0)
        return;
    size_t room = kMaxText - state.text.size();
    auto have = static_cast<size_t>(length);
    if (have > room)
    {
        have = CutUtf8(std::string_view(text, have), have, room);
        if (state.piece)
        {
            // The line of the log line is the whole text's.
            state.failed = true;
            Stop(state);
            return;
        }
        if (!state.textCut)
        {
            state.textCut = true;
            LogLine(kLogMessage, "XML text longer than %u bytes cut at line %lu",
                    static_cast<unsigned>(kMaxText),
                    static_cast<unsigned long>(XML_GetCurrentLineNumber(state.parser)));
        }
    }
    state.text.append(text, have);
}

// Maps the bytes of code page 1252 to their characters for expat, which knows only UTF-8,
// UTF-16, ISO-8859-1 and US-ASCII by itself.
int XMLCALL OnUnknownEncoding(void* /*data*/, const XML_Char* name, XML_Encoding* info)
{
    // The error status makes expat give up on the text with an unknown-encoding error.
    if (!EqualNoCaseAscii(name, "windows-1252") && !EqualNoCaseAscii(name, "cp1252") &&
        !EqualNoCaseAscii(name, "x-cp1252"))
        return XML_STATUS_ERROR;
    // expat wants a code point for each byte, so each one is converted to UTF-8 and decoded again.
    // Byte 0x80, the euro sign, becomes E2 82 AC, which gives 0x2000 | 0x80 | 0x2C = 0x20AC. A
    // one-byte result keeps the byte's own value.
    for (int byte = 0; byte < 256; ++byte)
    {
        char single = static_cast<char>(byte);
        std::string utf8;
        AppendCp1252AsUtf8(std::string_view(&single, 1), utf8);
        auto b = [&utf8](size_t i) { return static_cast<unsigned char>(utf8[i]); };
        int code = byte;
        if (utf8.size() == 2)
            code = ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
        else if (utf8.size() == 3)
            code = ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        info->map[byte] = code;
    }
    info->data = nullptr;
    // No converter is needed because each character is a single byte, and with no data held there
    // is nothing to release.
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

// The encoding named by the XML declaration at the start of `text`, or empty.
std::string DeclaredEncoding(std::string_view text)
{
    size_t end = text.find("?>");
    if (text.substr(0, 5) != "<?xml" || end == std::string_view::npos)
        return {};
    // Confines the search to the declaration, so that the word "encoding" further down the
    // document is not picked up.
    std::string_view declaration = text.substr(0, end);
    size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return {};
    size_t open = declaration.find_first_of("\"'", at);
    if (open == std::string_view::npos)
        return {};
    // The value ends at the same kind of quote that opened it, single or double.
    size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(declaration.substr(open + 1, close - open - 1));
}

// Drops a UTF-8 byte order mark and then white space; a blank text gives an empty view. The result
// points into `text`.
std::string_view SkipLead(std::string_view text)
{
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

// Frees the parser on every way out of Parse.
struct ParserCloser
{
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// The encoding expat is told: a text that is not UTF-8 as a whole and names no other encoding
// is code page 1252, as for every database; null lets expat read the declaration.
const char* ParserEncoding(std::string_view whole)
{
    std::string declared = DeclaredEncoding(SkipLead(whole));
    if (!IsValidUtf8(whole) && (declared.empty() || EqualNoCaseAscii(declared, "utf-8")))
        return "windows-1252";
    return nullptr;
}

using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserCloser>;

// A parser calling the handlers above with `state`; null when memory ran out.
ParserPtr MakeParser(const char* encoding, XmlState& state)
{
    ParserPtr parser(XML_ParserCreate(encoding));
    if (!parser)
        return parser;
    state.parser = parser.get();
    XML_SetUserData(state.parser, &state);
    XML_SetElementHandler(state.parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(state.parser, OnText);
    XML_SetUnknownEncodingHandler(state.parser, OnUnknownEncoding, nullptr);
    return parser;
}

// Feeds `length` bytes of `text` to the parser in pieces; `last` when they end the document.
// False when expat stopped (an error, or a handler stopped it).
bool Feed(XML_Parser parser, const char* text, size_t length, bool last)
{
    size_t done = 0;
    do
    {
        size_t piece = length - done < kChunk ? length - done : kChunk;
        bool end = last && done + piece == length;
        if (XML_Parse(parser, text + done, static_cast<int>(piece), end ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK)
            return false;
        done += piece;
    } while (done < length);
    return true;
}

// Parses `text` once with the handlers above. Returns the number of entries appended.
int Parse(const char* text, size_t length, bool readHeader)
{
    XmlState state;
    ParserPtr parser = MakeParser(ParserEncoding(std::string_view(text, length)), state);
    if (!parser)
    {
        ReportMessage(kMsgOutOfMemory, static_cast<unsigned>(sizeof(XmlState)));
        return 0;
    }
    state.readHeader = readHeader;
    if (!Feed(state.parser, text, length, true) && !state.stopped && !readHeader)
    {
        std::string reason =
            FormatText("line %lu, column %lu: %s",
                       static_cast<unsigned long>(XML_GetCurrentLineNumber(state.parser)),
                       static_cast<unsigned long>(XML_GetCurrentColumnNumber(state.parser)),
                       XML_ErrorString(XML_GetErrorCode(state.parser)));
        ReportMessage(kMsgEntryCorrupt, reason.c_str());
    }
    return state.count;
}

// Where the start tag of the document's root element ends, and its name.
struct RootStart
{
    size_t end = 0; // 0: not found
    std::string name;
    XML_Parser parser = nullptr;
};

void XMLCALL OnRootStart(void* data, const XML_Char* element, const XML_Char** /*attributes*/)
{
    RootStart& root = *static_cast<RootStart*>(data);
    root.end = static_cast<size_t>(XML_GetCurrentByteIndex(root.parser)) +
               static_cast<size_t>(XML_GetCurrentByteCount(root.parser));
    root.name = element;
    XML_StopParser(root.parser, XML_FALSE);
}

RootStart FindRootStart(const char* text, size_t length, const char* encoding)
{
    RootStart root;
    ParserPtr parser(XML_ParserCreate(encoding));
    if (!parser)
        return root;
    root.parser = parser.get();
    XML_SetUserData(root.parser, &root);
    XML_SetStartElementHandler(root.parser, OnRootStart);
    XML_SetUnknownEncodingHandler(root.parser, OnUnknownEncoding, nullptr);
    constexpr size_t step = 64 * 1024;
    for (size_t done = 0; done < length && root.end == 0; done += step)
    {
        const size_t piece = length - done < step ? length - done : step;
        if (XML_Parse(root.parser, text + done, static_cast<int>(piece), XML_FALSE) !=
            XML_STATUS_OK)
            break;
    }
    return root;
}

// True when the line at `line` (up to `limit`) begins, after white space, with a <game> or
// <machine> start tag.
bool OpensGameLine(const char* line, const char* limit)
{
    while (line < limit && (*line == ' ' || *line == '\t'))
        ++line;
    for (std::string_view tag : {"<game", "<machine"})
    {
        if (static_cast<size_t>(limit - line) > tag.size() &&
            std::string_view(line, tag.size()) == tag)
        {
            const char after = line[tag.size()];
            return after == ' ' || after == '\t' || after == '>' || after == '\r' || after == '\n';
        }
    }
    return false;
}

// Reads the body in pieces when it is large: each piece is the document's prolog and root
// start tag, its own games and the root's end tag. With `owner` (the text's), the parts of the
// pieces joined are given back to the system as the reading goes on. Returns the number of
// entries, or -1 when the body is to be read in one pass (the text is whole again).
int ParseInPieces(const char* text, size_t length, DatabaseText* owner)
{
    const PieceSettings& settings = DatPieceSettings();
    if (settings.threads < 2 || length < settings.parallelFrom)
        return -1;
    const char* encoding = ParserEncoding(std::string_view(text, length));
    const RootStart root = FindRootStart(text, length, encoding);
    if (root.end == 0 || root.end >= length)
        return -1;
    std::vector<PieceSpan> spans =
        CutIntoPieces(text, root.end, length, settings.pieceBytes, OpensGameLine);
    if (spans.size() < 2)
        return -1;
    spans.front().begin = 0;
    const std::string close = "</" + root.name + ">";
    std::optional<TextRelease> release;
    if (owner != nullptr)
        release.emplace(*owner, root.end);
    const int count = ReadInPieces(
        spans.size(), settings.threads,
        [&](size_t number)
        {
            const PieceSpan span = spans[number];
            const bool last = number + 1 == spans.size();
            PieceOutcome outcome;
            XmlState state;
            state.piece = true;
            ParserPtr parser = MakeParser(encoding, state);
            const bool read = parser &&
                              (number == 0 || Feed(state.parser, text, root.end, false)) &&
                              Feed(state.parser, text + span.begin, span.end - span.begin, last) &&
                              (last || Feed(state.parser, close.data(), close.size(), true));
            outcome.count = state.count;
            outcome.usable = read && !state.failed;
            return outcome;
        },
        [&](size_t number)
        {
            if (release && number + 1 < spans.size())
                release->ReleaseBefore(spans[number + 1].begin);
        });
    if (count < 0 && release && !release->PutBack())
    {
        LogLine(kLogMessage, "The dat file changed while it was read: nothing loaded");
        return 0;
    }
    return count;
}

int ReadBody(const char* text, size_t length, DatabaseText* owner)
{
    DbHeader& header = LoadedHeader();
    header.nDatKind = kDatKindLogiqx;
    header.bHasMd5 = 1;
    const int count = ParseInPieces(text, length, owner);
    return count >= 0 ? count : Parse(text, length, false);
}

} // namespace

// Looks only at the start of the text, with case mattering. An XML declaration is enough, whatever
// root element follows it.
bool IsLogiqxDat(std::string_view text)
{
    std::string_view lead = SkipLead(text);
    return lead.substr(0, 5) == "<?xml" || lead.substr(0, 18) == "<!DOCTYPE datafile" ||
           lead.substr(0, 9) == "<datafile";
}

int krv_ReadLogiqxHeader(const char* text, size_t length)
{
    (void)Parse(text, length, true);
    DbHeader& header = LoadedHeader();
    // Comes after Parse so that " DMS" in the system name wins over a type set from <clrmamepro>
    // or <romcenter>.
    if (std::strstr(header.szSystem, " DMS") != nullptr)
        header.nNormType = static_cast<int32_t>(NormalisationType::AmigaDms);
    return kReadKindLogiqx;
}

int krv_ReadLogiqxDat(const char* text, size_t length)
{
    return ReadBody(text, length, nullptr);
}

int krv_ReadLogiqxDat(DatabaseText& text)
{
    return ReadBody(text.data.get(), text.length, &text);
}
