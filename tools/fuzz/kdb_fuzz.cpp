// Fuzz target of the KDB reader: any bytes as a database text, read through the header and
// body readers and the index pass, then every entry shown through the column texts and the
// three name forms. With bit 3 of the first byte the body is also read in pieces of one to
// eight lines, and what that gives must be what one piece gave; with bit 4 the text is also
// read as it arrives in small parts (KdbStream), and that must give what the whole text gives.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/loader.h"
#include "core/name_builder.h"
#include "platform/outlets.h"
#include "tools/fuzz/fuzz_quiet_run.h"
#include "ui/settings.h"

namespace
{
class QuietOutlet final : public MessageOutlet, public StatusOutlet
{
public:
    void Show(std::string_view) override {}
};

QuietOutlet s_quiet;

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    SetMessageOutlet(&s_quiet);
    SetStatusOutlet(&s_quiet);
}
// Writes out what a load gave, after `out` (the counts of the load).
std::string Dump(std::string out);

void Clear()
{
    krv_FreeData(false);
    EntryArray().Clear();
    ClearHeader();
}

// Loads the text as the loader does and writes out what the load gave.
std::string Load(const uint8_t* data, size_t size)
{
    Clear();
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    std::string out;
    const int kind = krv_ReadHeader(text.data(), size);
    if (kind == static_cast<int>(HeaderKind::Kdb))
    {
        const size_t before = EntryArray().Size();
        out += std::to_string(krv_ReadKdb()) + " " + std::to_string(krv_IndexData(before));
    }
    return Dump(out);
}

// The same with the text delivered in parts of `delivery` bytes to a KdbStream, as the loader
// reads a container member: a text the stream leaves is read whole, one that proves not to be
// UTF-8 is streamed again in code page 1252.
std::string LoadStreamed(const uint8_t* data, size_t size, size_t delivery,
                         std::optional<TextEncoding> encoding = std::nullopt)
{
    Clear();
    KdbStream stream(size, encoding,
                     [](char* text, size_t length, TextEncoding in)
                     { return krv_ReadHeader(text, length, in); });
    for (size_t at = 0; at < size; at += delivery)
        if (!stream.Feed(reinterpret_cast<const char*>(data) + at, std::min(delivery, size - at)))
            break;
    int records = 0;
    switch (stream.End(true, records))
    {
    case KdbStream::Outcome::Read:
        return Dump(std::to_string(records) + " " + std::to_string(krv_IndexData(0)));
    case KdbStream::Outcome::Restart:
        if (encoding)
            std::abort(); // a known encoding is never proved wrong
        return LoadStreamed(data, size, delivery, TextEncoding::Cp1252);
    default:
        return Load(data, size);
    }
}

std::string Dump(std::string out)
{
    out += " md5 " + std::to_string(LoadedHeader().bHasMd5) + "\n";
    for (TextIndex i = 1; i <= Pool().Count(); ++i)
        out.append(Pool().Text(i), Pool().Length(i)).push_back('\n');
    auto put = [&out](uint64_t v) { out += std::to_string(v) + " "; };
    for (const DbEntry& e : EntryArray())
    {
        for (TextIndex t :
             {e.iName,      e.iVersion,   e.iPublisher, e.iDate,         e.iLanguage,
              e.iCountry,   e.iSystem,    e.iLabel,     e.iComments,     e.iAltNote,
              e.iBadNote,   e.iCrackNote, e.iFixNote,   e.iHackNote,     e.iModNote,
              e.iTrainNote, e.iTransNote, e.iVirusNote, e.iSystemFolder, e.iBackupFolder,
              e.iSystemKey, e.iIntroNote, e.iSlowNote,  e.iVidNote,      e.iSndNote,
              e.iSoNote,    e.iCpNote,    e.iCNote})
            put(t);
        for (uint64_t v : {uint64_t(uint32_t(e.iGenre)), uint64_t{e.dwInfo}, e.dwFlags.Bits(),
                           e.dwFlags2.Bits(), uint64_t{e.dwExtFlags}, uint64_t{e.nFiles},
                           uint64_t(uint32_t(e.nIndex)), uint64_t{e.crcFirst}, uint64_t{e.wPart},
                           uint64_t(uint8_t(e.cSide)), uint64_t{e.nHave},
                           uint64_t(e.pFiles != nullptr ? e.pFiles - FileArray().Data() + 1 : 0)})
            put(v);
        out += "\n";
    }
    for (const DbFile& f : FileArray())
    {
        out.append(reinterpret_cast<const char*>(f.md5), sizeof f.md5);
        for (uint64_t v : {uint64_t{f.crc}, f.size, uint64_t{f.bAttr}, uint64_t{f.bHave}, f.nRange})
            put(v);
        out += f.pszName != nullptr ? f.pszName : "(none)";
        out += "\n";
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    CoreSettings& s = Settings();
    s.iWarningLevel = -1; // no log file
    // The first byte chooses "All Dats" mode and the name options.
    const uint8_t mode = size > 0 ? data[0] : 0;
    s.dwGlobalOpts = ((mode & 1) != 0 ? OPT_ALL_DATS : 0) | ((mode & 2) != 0 ? OPT_NAME_GAME : 0) |
                     ((mode & 4) != 0 ? OPT_NAME_CUSTOM : 0);
    SetText(s.szNameFmt, "%n <v%v ><(%d) ><(%y)><(%p)><(%s)><(%i)><(%c)><(%?)><(%b)>%f<(%m)>%g"
                         "<(%l)><[%e]>%%%x<");
    const fuzzrun::QuietRun quiet;

    std::string first;
    std::string streamed;
    if ((mode & 8) != 0)
    {
        SetKdbPieceLines(1 + (size > 1 ? data[1] % 8 : 0));
        first = Load(data, size);
        SetKdbPieceLines(0);
    }
    // Bit 4: the text also arrives in parts of 1 to 64 bytes, cut into pieces of 1 to 64 bytes
    // (or of the lines above with bit 3 too).
    if ((mode & 16) != 0)
    {
        const size_t delivery = 1 + (size > 2 ? data[2] % 64 : 0);
        if ((mode & 8) != 0)
            SetKdbPieceLines(1 + (size > 1 ? data[1] % 8 : 0));
        KdbStreamSettings() = KdbStreamCutting{0, 1 + (size > 3 ? size_t{data[3]} % 64 : 0)};
        streamed = LoadStreamed(data, size, delivery);
        KdbStreamSettings() = KdbStreamCutting{};
        SetKdbPieceLines(0);
    }
    const std::string whole = Load(data, size);
    if ((mode & 8) != 0 && first != whole)
        std::abort(); // pieces gave something else than one piece
    if ((mode & 16) != 0 && streamed != whole)
        std::abort(); // the text read as it arrives gave something else than the whole text
    LoadedHeader().nMedia = mode >> 4;
    for (size_t i = 0;; ++i)
    {
        const DbEntry& e = krv_GetEntry(i);
        if (IsTerminator(e))
            break;
        for (int c = 0; c < kFieldCount; ++c)
        {
            const char* field = krv_GetField(e, c);
            if (field != nullptr)
                (void)std::strlen(field);
        }
        char name[300];
        (void)krv_BuildName(name, sizeof name, e);
        (void)krv_FlagText(nullptr, 0, e, true, true);
        for (uint32_t k = 0; k < e.nFiles && e.pFiles != nullptr; ++k)
            if (e.pFiles[k].pszName != nullptr)
                (void)std::strlen(e.pFiles[k].pszName);
    }
    return 0;
}
