// A KDB body read in pieces gives what the reading line after line gives: every entry, file,
// text (with its index), flag, header value and message, for the demo databases, generated ones
// of every version and both encodings, and damaged ones. Each load is written out whole as a
// digest text; the digests of the line-after-line reading are also kept as hashes below (made
// by that reader before bodies were read in pieces), so a change of what a load gives shows.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/kdb_reader.h"
#include "core/loader.h"
#include "core/string_pool.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

namespace
{
// How a body is loaded: into an empty database, or after another one (in "All Dats" mode, or
// outside it, which ends the reading with message 21 at the first record).
enum class Mode
{
    Alone,
    AfterAnotherAllDats,
    AfterAnother,
};

struct Case
{
    std::string name;
    std::string text;
    Mode mode;
    uint64_t hash; // FNV-1a of the digest the line-after-line reader gave
};

// How the text under test is read: whole, or delivered piece by piece to a KdbStream (with its
// encoding given or not).
enum class Reading
{
    Whole,
    Stream,
    StreamCp1252,
};

// What the streamed readings gave, so that a test can tell that a way was taken.
std::vector<KdbStream::Outcome> s_outcomes;

// Reads the header and body of `text` and runs the index pass, as the loader does.
void ReadInto(const std::string& text, std::ostringstream& out);

// The same through a KdbStream, the text delivered in parts of `delivery` bytes; false when the
// stream did not read it (the reading is then to be done again another way).
bool StreamInto(const std::string& text, Reading how, size_t delivery, std::ostringstream& out,
                KdbStream::Outcome& outcome)
{
    PodArray<DbEntry>& entries = EntryArray();
    if (!entries.Empty() && IsTerminator(entries.Back()))
        entries.PopBack();
    int kind = 0;
    std::optional<TextEncoding> encoding;
    if (how == Reading::StreamCp1252)
        encoding = TextEncoding::Cp1252;
    KdbStream stream(text.size(), encoding,
                     [&kind](char* header, size_t length, TextEncoding in)
                     { return kind = krv_ReadHeader(header, length, in); });
    const size_t before = entries.Size();
    for (size_t at = 0; at < text.size(); at += delivery)
        if (!stream.Feed(text.data() + at, std::min(delivery, text.size() - at)))
            break;
    int records = 0;
    outcome = stream.End(true, records);
    s_outcomes.push_back(outcome);
    if (outcome != KdbStream::Outcome::Read)
        return false;
    out << "kind " << kind << "\n";
    out << "records " << records << "\n";
    out << "indexed " << krv_IndexData(before) << "\n";
    return true;
}

void ReadInto(const std::string& text, std::ostringstream& out)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    PodArray<DbEntry>& entries = EntryArray();
    if (!entries.Empty() && IsTerminator(entries.Back()))
        entries.PopBack();
    const int kind = krv_ReadHeader(buffer.data(), text.size());
    out << "kind " << kind << "\n";
    if (kind == static_cast<int>(HeaderKind::Kdb))
    {
        const size_t before = entries.Size();
        out << "records " << krv_ReadKdb() << "\n";
        out << "indexed " << krv_IndexData(before) << "\n";
    }
}

void Hex(std::ostringstream& out, const uint8_t* bytes, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i)
        out << digits[bytes[i] >> 4] << digits[bytes[i] & 15];
}

// Everything the load left in the database, as text. A stream that does not read the text
// leads to the reading the loader then does: whole, or streamed again with the encoding known.
std::string Digest(const std::string& text, Mode mode, Reading how = Reading::Whole,
                   size_t delivery = 0)
{
    ResetDatabaseState();
    Settings().dwGlobalOpts = mode == Mode::AfterAnotherAllDats ? OPT_ALL_DATS : 0;
    OutletRecorder outlets;
    std::ostringstream out;
    if (mode != Mode::Alone)
        ReadInto(KdbHeader("99") + RecordLine({"Before", "Someone", "1", "en"}) + "\r\n", out);
    if (how == Reading::Whole)
        ReadInto(text, out);
    else
    {
        KdbStream::Outcome outcome{};
        if (!StreamInto(text, how, delivery, out, outcome))
            return Digest(text, mode,
                          outcome == KdbStream::Outcome::Restart ? Reading::StreamCp1252
                                                                 : Reading::Whole,
                          delivery);
    }
    const DbHeader& h = LoadedHeader();
    out << "header " << h.nDatKind << " " << int{h.bHasMd5} << " " << h.nKdbVersion << "\n";
    for (const std::string& m : outlets.messages)
        out << "message " << m << "\n";
    const StringPool& pool = Pool();
    for (TextIndex i = 1; i <= pool.Count(); ++i)
        out << "text " << i << " " << pool.Text(i) << "\n";
    const PodArray<DbFile>& files = FileArray();
    for (const DbEntry& e : EntryArray())
    {
        const TextIndex texts[] = {
            e.iName,      e.iVersion,   e.iPublisher, e.iDate,         e.iLanguage,
            e.iCountry,   e.iSystem,    e.iLabel,     e.iComments,     e.iAltNote,
            e.iBadNote,   e.iCrackNote, e.iFixNote,   e.iHackNote,     e.iModNote,
            e.iTrainNote, e.iTransNote, e.iVirusNote, e.iSystemFolder, e.iBackupFolder,
            e.iSystemKey, e.iIntroNote, e.iSlowNote,  e.iVidNote,      e.iSndNote,
            e.iSoNote,    e.iCpNote,    e.iCNote,
        };
        out << "entry";
        for (TextIndex t : texts)
            out << " " << t;
        out << " g" << e.iGenre << " i" << e.dwInfo << " f" << e.dwFlags.w[0] << ","
            << e.dwFlags.w[1] << " s" << e.dwFlags2.w[0] << "," << e.dwFlags2.w[1] << " x"
            << e.dwExtFlags << " n" << e.nFiles << " @" << e.nIndex << " c" << e.crcFirst << " p"
            << e.wPart << " " << int{static_cast<unsigned char>(e.cSide)} << " h" << e.nHave
            << " at" << (e.pFiles != nullptr ? e.pFiles - files.Data() : -1) << "\n";
    }
    for (const DbFile& f : files)
    {
        out << "file ";
        Hex(out, f.md5, sizeof f.md5);
        out << " " << f.crc << " " << f.size << " " << int{f.bAttr} << " " << int{f.bHave} << " "
            << f.nRange << " " << (f.pszName != nullptr ? f.pszName : "(none)") << "\n";
    }
    return out.str();
}

uint64_t Fnv1a(const std::string& text)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char c : text)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
    return h;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A generated body of `records` records of `version` with separator `sep`: recurring texts,
// names with a letter outside ASCII, flags, parts, file groups of every kind.
std::string Generated(const std::string& version, const std::string& sep, int records,
                      const std::string& accent)
{
    const int v = KdbVersionOf(version.c_str());
    const int named = KdbNamedFields(v);
    const char* publishers[] = {"Epyx", "Ocean", "", "Gremlin", "Team17"};
    const char* flags[] = {"", "!", "a", "cr h", "tr de", "|1000|0", "a2 b", "c", "cp2 v"};
    std::string text = KdbHeader(version, {"Mnftr: Gen"});
    uint32_t seed = 7;
    auto next = [&seed]()
    {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int i = 0; i < records; ++i)
    {
        const uint32_t r = next();
        std::vector<std::string> f(static_cast<size_t>(named));
        f[0] = "Game " + std::to_string(i % 97) + (r % 3 == 0 ? accent : "");
        // The euro sign ends with the separator's last byte in UTF-8.
        f[10] = r % 5 == 0 ? (sep == kSepUtf8 ? "\xE2\x82\xAC" : "\x80") + accent : "";
        f[1] = publishers[r % 5];
        f[2] = std::to_string(r % 25);
        f[3] = r % 2 ? "en" : "de";
        f[6] = flags[(r >> 4) % 9];
        f[8] = (r >> 8) % 4 == 0 ? "1|2|" + accent : (r >> 8) % 4 == 1 ? "2|2|B" : "";
        f[9] = flags[(r >> 12) % 9];
        if (named > 20)
            f[19] = (r >> 14) % 5 == 0 ? "alt " + std::to_string(i % 13) : "";
        f.push_back("0");
        f.push_back("1F");
        f.push_back(r % 7 == 0 ? "virus" : "");
        const unsigned nfiles = (r >> 16) % 4;
        for (unsigned k = 0; k < nfiles; ++k)
        {
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08x", next());
            f.push_back(crc);
            f.push_back(std::to_string(1000 + next() % 5000));
            f.push_back((r >> 20) % 2 ? "0" : "a1");
            if (v >= 94)
                f.push_back(k == 1 ? "" : " disk " + std::to_string(k) + accent + ".adf");
            if (v >= 96)
                f.push_back(k == 2               ? "-"
                            : (r >> 22) % 5 == 0 ? "123"
                                                 : "0123456789abcdef0123456789ABCDEF");
        }
        std::string line = RecordLine(f, sep);
        if ((r >> 24) % 11 == 0)
            line += sep; // a separator ends the line
        text += line + ((r >> 26) % 3 == 0 ? "\n" : "\r\n");
    }
    return text;
}

// A body with damage of every kind the reader meets; `euro` is the sign in the body's encoding
// (in UTF-8 its last byte is that of the separator).
std::string Damaged(const std::string& sep, const std::string& euro)
{
    std::string text = KdbHeader("99");
    text += "this line is no record\r\n";
    text += RecordLine({"Short", "Pub"}, sep) + "\r\n";
    text += RecordLine({"Only named"}, sep) + "\r\n";
    std::vector<std::string> f = EmptyFields(32);
    f[0] = "Cut group";
    for (const char* x : {"0", "0", "", "abcdef01", "77"})
        f.push_back(x);
    text += RecordLine(f, sep) + "\r\n";
    if (sep == kSep1252)
        text += "\xAC\xC2 half a separator\r\n";
    text += RecordLine({"Price " + euro + "5", euro, euro + euro}, sep) + "\r\n";
    text += RecordLine({"Nul", "in"}, sep) + std::string("\0 rest", 6) + sep + "x\r\n";
    text += std::string("\0starts with NUL", 16) + "\r\n";
    text += "\r\r\n\n" + RecordLine({"After breaks"}, sep) + "\r";
    if (sep == kSep1252)
        text += RecordLine({"\xE9t\xE9", "\xC2"}, sep) + "\n";
    text += "--==--\n";
    text += RecordLine({"Last"}, sep);
    return text;
}

std::vector<Case> Cases()
{
    const std::string demo = std::string(KARVO_TEST_DATA) + "/kdb/demo/";
    return {
        {"Atari Lynx", ReadFile(demo + "Atari Lynx"), Mode::Alone, 0xee9af90c192f1107ull},
        {"Commodore Amiga", ReadFile(demo + "Commodore Amiga"), Mode::Alone, 0xf4192f2d3f570242ull},
        {"Nintendo NES", ReadFile(demo + "Nintendo NES"), Mode::Alone, 0x06844549021b0873ull},
        {"99 cp1252", Generated("99", kSep1252, 400, "\xE9"), Mode::Alone, 0xa39f10a8b27e47c8ull},
        {"99 utf8", Generated("99", kSepUtf8, 400, "\xC3\xA9"), Mode::Alone, 0xa39f10a8b27e47c8ull},
        {"98 cp1252", Generated("98", kSep1252, 300, "\xE9"), Mode::Alone, 0xaae212a03f5a78bcull},
        {"96 utf8", Generated("96", kSepUtf8, 300, "\xC3\xA9"), Mode::Alone, 0x3c493135d49c83caull},
        {"94 cp1252", Generated("94", kSep1252, 300, "\xE9"), Mode::Alone, 0xc3cc372cca5996b4ull},
        {"0.90", Generated("0.90", kSep1252, 300, "\xE9"), Mode::Alone, 0x793a60c5261559f1ull},
        {"no version", Generated("", kSep1252, 100, "\xE9"), Mode::Alone, 0xd4447756f8fc03c6ull},
        {"damaged cp1252", Damaged(kSep1252, "\x80"), Mode::Alone, 0xbb3f053aee2247beull},
        {"damaged utf8", Damaged(kSepUtf8, "\xE2\x82\xAC"), Mode::Alone, 0x67eeb9c899cc3158ull},
        {"header only", KdbHeader("99"), Mode::Alone, 0x45b26a5a0890ced7ull},
        {"all dats", Generated("99", kSep1252, 100, "\xE9"), Mode::AfterAnotherAllDats,
         0xf127c733337affd7ull},
        // More lines than a body needs to be read in pieces of its own choosing.
        {"99 large", Generated("99", kSep1252, 20000, "\xE9"), Mode::Alone, 0xa74a8b48e398be36ull},
        {"not all dats", "--==--\r\nbad line\r\n" + Generated("99", kSep1252, 50, "\xE9"),
         Mode::AfterAnother, 0xfb50f5f4e464636dull},
    };
}

// A UTF-8 body whose every line up to the last few is valid UTF-8: one near its end holds a
// byte of code page 1252, so the whole text is taken as code page 1252.
std::string LateCp1252(int records)
{
    std::string text = Generated("99", kSepUtf8, records, "\xC3\xA9");
    const size_t at = text.rfind("Game ");
    text.insert(at, "\xE9");
    return text;
}

class KdbPieces : public ::testing::Test
{
protected:
    void TearDown() override
    {
        SetKdbPieceLines(0);
        KdbStreamSettings() = KdbStreamCutting{};
        s_outcomes.clear();
        ResetDatabaseState();
    }

    TempCurrentDir m_dir; // karvo.log lands here
};
} // namespace

TEST_F(KdbPieces, SmallPiecesGiveWhatOnePieceGives)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        SetKdbPieceLines(0);
        const std::string whole = Digest(c.text, c.mode);
        const bool large = c.text.size() > 1000000;
        for (size_t lines :
             large ? std::vector<size_t>{997, 5000} : std::vector<size_t>{1, 2, 3, 7, 64})
        {
            SCOPED_TRACE(lines);
            SetKdbPieceLines(lines);
            EXPECT_EQ(Digest(c.text, c.mode), whole);
        }
    }
}

TEST_F(KdbPieces, LoadsGiveWhatTheLineAfterLineReaderGave)
{
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const std::string digest = Digest(c.text, c.mode);
        char hash[32];
        std::snprintf(hash, sizeof hash, "0x%016llxull",
                      static_cast<unsigned long long>(Fnv1a(digest)));
        EXPECT_EQ(Fnv1a(digest), c.hash) << hash << "\n" << digest.substr(0, 2000);
    }
}

// The text delivered in parts that end anywhere (inside a line, a CR LF, the two-byte separator
// or a UTF-8 sequence) and cut into pieces of one line and up, read while it arrives: the
// digest is the whole-text reading's.
TEST_F(KdbPieces, AStreamedTextGivesWhatTheWholeTextGives)
{
    struct Cutting
    {
        size_t delivery;
        size_t chunk;
        size_t pieceBytes;
        size_t pieceLines;
    };
    const Cutting small[] = {
        {1, 0, 1, 0},      {2, 0, 1, 0},       {3, 0, 0, 1},  {5, 0, 40, 0},
        {7, 0, 0, 3},      {64, 0, 1, 0},      {64, 0, 0, 2}, {4096, 0, 0, 7},
        {4096, 3, 200, 0}, {1 << 20, 0, 0, 0}, // as the container delivers it: one piece
    };
    const Cutting large[] = {
        {997, 0, 1, 0},
        {65536, 0, 0, 997},
        {1 << 20, 0, 30000, 0},
    };
    for (const Case& c : Cases())
    {
        SCOPED_TRACE(c.name);
        const std::string whole = Digest(c.text, c.mode);
        const bool isLarge = c.text.size() > 1000000;
        for (const Cutting& cut :
             isLarge ? std::span<const Cutting>(large) : std::span<const Cutting>(small))
        {
            SCOPED_TRACE(testing::Message()
                         << "delivery " << cut.delivery << " chunk " << cut.chunk << " piece bytes "
                         << cut.pieceBytes << " lines " << cut.pieceLines);
            KdbStreamSettings() = KdbStreamCutting{cut.chunk, cut.pieceBytes};
            SetKdbPieceLines(cut.pieceLines);
            EXPECT_EQ(Digest(c.text, c.mode, Reading::Stream, cut.delivery), whole);
        }
    }
}

// A text taken as UTF-8 from its start that proves not to be is read again in code page 1252,
// and gives what the whole text gives; one that is UTF-8 throughout is read once.
TEST_F(KdbPieces, AStreamThatProvesNotUtf8IsReadAgainInCp1252)
{
    for (const Mode mode : {Mode::Alone, Mode::AfterAnotherAllDats, Mode::AfterAnother})
    {
        for (const size_t lines : {size_t{0}, size_t{1}, size_t{5}})
        {
            SCOPED_TRACE(lines);
            const std::string text = LateCp1252(300);
            const std::string whole = Digest(text, mode);
            // In code page 1252 the lines do not begin with the separator's one byte.
            EXPECT_NE(whole.find("message Err: Entry is corrupt: \xC3\x82\xC2\xAC"
                                 "Game 0"),
                      std::string::npos)
                << whole.substr(0, 300);
            SetKdbPieceLines(lines);
            KdbStreamSettings() = KdbStreamCutting{0, lines == 0 ? size_t{100} : size_t{0}};
            s_outcomes.clear();
            EXPECT_EQ(Digest(text, mode, Reading::Stream, 64), whole);
            ASSERT_EQ(s_outcomes.size(), 2u);
            EXPECT_EQ(s_outcomes[0], KdbStream::Outcome::Restart);
            EXPECT_EQ(s_outcomes[1], KdbStream::Outcome::Read);
        }
    }
    const std::string utf8 = Generated("99", kSepUtf8, 300, "\xC3\xA9");
    KdbStreamSettings() = KdbStreamCutting{0, 100};
    s_outcomes.clear();
    EXPECT_EQ(Digest(utf8, Mode::Alone, Reading::Stream, 64), Digest(utf8, Mode::Alone));
    EXPECT_EQ(s_outcomes, std::vector<KdbStream::Outcome>{KdbStream::Outcome::Read});
}

// Texts the stream leaves to the whole reading: no separator line, another format, an empty
// text, a header the reader refuses.
TEST_F(KdbPieces, TextsWithoutAKdbBodyAreLeftToTheWholeReading)
{
    const std::string texts[] = {
        "",
        "Mnftr: Nobody\r\nno separator line\r\n",
        "--==--",
        "clrmamepro (\n\tname \"x\"\n)\n--==--\n",
        "[GAMES]\r\n--==--\r\n",
        KdbHeader("0.91") + RecordLine({"x"}) + "\r\n",
    };
    for (const std::string& text : texts)
    {
        SCOPED_TRACE(text);
        s_outcomes.clear();
        EXPECT_EQ(Digest(text, Mode::Alone, Reading::Stream, 3), Digest(text, Mode::Alone));
        EXPECT_EQ(s_outcomes, std::vector<KdbStream::Outcome>{KdbStream::Outcome::NotStreamed});
    }
}
