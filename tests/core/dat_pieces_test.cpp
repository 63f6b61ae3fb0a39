// Large dat bodies are read in pieces on several threads. Whatever the pieces, a load must give
// what one pass gives: the same entries, files, texts with their indices, header values and
// messages. Each case loads a text once in one pass and once cut into small pieces (so that
// every test dat is cut many times) and compares a digest of everything the load gave.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/dat_clrmame.h"
#include "core/dat_logiqx.h"
#include "core/database_pieces.h"
#include "core/kdb_reader.h"
#include "tests/support/dat_helpers.h"

namespace
{

// Everything a load gives, one line per record.
std::vector<std::string> Digest(int count, const std::vector<std::string>& messages,
                                const std::string& log)
{
    std::vector<std::string> lines;
    const DbHeader& h = LoadedHeader();
    char line[512];
    std::snprintf(line, sizeof line, "count %d kind %d md5 %u norm %d", count, h.nDatKind,
                  static_cast<unsigned>(h.bHasMd5), h.nNormType);
    lines.emplace_back(line);
    lines.push_back(std::string("header ") + h.szSystem + "|" + h.szVersion + "|" + h.szAuthor);
    for (size_t i = 1; i <= Pool().Count(); ++i)
        lines.push_back("text " + std::to_string(i) + " " + Pool().Text(static_cast<TextIndex>(i)));
    size_t file = 0;
    for (const DbEntry& e : EntryArray())
    {
        std::snprintf(line, sizeof line, "entry name %u files %u crc %08X info %u flags %u %u",
                      e.iName, e.nFiles, e.crcFirst, e.dwInfo, e.dwFlags.w[0], e.dwFlags.w[1]);
        lines.emplace_back(line);
        for (uint32_t f = 0; f < e.nFiles && file < FileArray().Size(); ++f, ++file)
        {
            const DbFile& r = FileArray()[file];
            lines.push_back("  file " + std::string(r.pszName != nullptr ? r.pszName : "(none)") +
                            " " + std::to_string(r.size) + " " + std::to_string(r.crc) + " " +
                            Md5Hex(r));
        }
    }
    lines.push_back("files " + std::to_string(FileArray().Size()));
    for (const std::string& m : messages)
        lines.push_back("message " + m);
    lines.push_back("log " + log);
    return lines;
}

// A clrmamepro dat of `games` games in the forms real dats use: one-line roms with and without
// md5, merge names, nodump roms, rom blocks of their own, sets named by description, machines.
std::string ClrMameDat(int games, const char* lineBreak = "\n")
{
    std::string text = "clrmamepro (\n\tname \"Generated\"\n\tversion 7\n\tauthor \"Me\"\n)\n\n";
    char line[1024];
    for (int i = 0; i < games; ++i)
    {
        const unsigned crc = 0x9E3779B9u * static_cast<unsigned>(i + 1);
        switch (i % 6)
        {
        case 0:
            std::snprintf(
                line, sizeof line,
                "game (\n\tname \"Game %d (World)\"\n\trom ( name \"Game %d (World).bin\" "
                "size %d crc %08X md5 %032X sha1 %040X )\n)\n",
                i, i, 1024 + i, crc, static_cast<unsigned>(i), static_cast<unsigned>(i));
            break;
        case 1:
            std::snprintf(line, sizeof line,
                          "machine (\n\tname m%d\n\tdescription \"Game (%d) game ( x\"\n"
                          "\trom ( name a%d.rom merge b.rom size %d crc %08x )\n"
                          "\trom ( name \"b %d.rom\" size 10 crc 0 flags nodump )\n)\n",
                          i, i, i, i, crc, i);
            break;
        case 2:
            std::snprintf(line, sizeof line,
                          "game (\n\tname \"Game %d\"\n\trom (\n\t\tname \"Game %d.a\"\n\t\tsize "
                          "3\n\t\tcrc %08X\n\t)\n\tsample ( x )\n)\n",
                          i, i, crc);
            break;
        case 3:
            // Repeated names: the pool keeps one text for each.
            std::snprintf(line, sizeof line,
                          "  game (\n  name \"Game %d\"\n  rom ( name \"Other.bin\" size 1 crc "
                          "%08X md5 %032x )\n)\n",
                          i / 12, crc, crc);
            break;
        case 4:
            // Never closed on a line of its own: not appended.
            std::snprintf(line, sizeof line,
                          "game (\n\tname \"Lost %d\"\n\trom ( name x.bin size 1 crc 1 ) )\n", i);
            break;
        default:
            std::snprintf(
                line, sizeof line,
                "resource (\n\tname \"R\xE9sum\xE9 %d\"\n\trom ( name \"r%d.bin\" size %d "
                "crc %08X md5 %032X )\n)\n",
                i, i, i, crc, crc);
            break;
        }
        text += line;
    }
    if (std::string_view(lineBreak) != "\n")
    {
        std::string converted;
        for (char c : text)
        {
            if (c == '\n')
                converted += lineBreak;
            else
                converted += c;
        }
        return converted;
    }
    return text;
}

// The entries loaded now as a Logiqx XML dat (names escaped for XML).
std::string AsLogiqx(const std::string& prolog = "<?xml version=\"1.0\"?>\n")
{
    auto escape = [](const std::string& s)
    {
        std::string out;
        for (char c : s)
        {
            switch (c)
            {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
            }
        }
        return out;
    };
    std::string text = prolog + "<datafile>\n\t<header>\n\t\t<name>Converted</name>\n\t</header>\n";
    size_t file = 0;
    for (const DbEntry& e : EntryArray())
    {
        const std::string name = escape(Pool().Text(e.iName));
        text += "\t<game name=\"" + name + "\">\n\t\t<description>" + name + "</description>\n";
        for (uint32_t f = 0; f < e.nFiles; ++f, ++file)
        {
            const DbFile& r = FileArray()[file];
            char crc[16];
            std::snprintf(crc, sizeof crc, "%08x", r.crc);
            const std::string md5 = Md5Hex(r);
            text += "\t\t<rom name=\"" + escape(r.pszName != nullptr ? r.pszName : "") +
                    "\" size=\"" + std::to_string(r.size) + "\" crc=\"" + crc + "\"" +
                    (md5.empty() ? "" : " md5=\"" + md5 + "\"") + "/>\n";
        }
        text += "\t</game>\n";
    }
    return text + "</datafile>\n";
}

class DatPieces : public DatTest
{
protected:
    void SetUp() override
    {
        DatTest::SetUp();
        m_settings = DatPieceSettings();
    }
    void TearDown() override
    {
        DatPieceSettings() = m_settings;
        DatTest::TearDown();
    }

    // Reads `text` as the loader reads a dat file: written to a file and read from it into
    // `whole`, whose parts the body reader may give back as it goes and read again. `between`
    // runs after the file was read.
    int ReadFromFile(const std::string& text, DatabaseText& whole,
                     const std::function<void()>& between = {})
    {
        m_dir.Write("pieces.dat", text);
        if (!ReadWholeFile((m_dir.Path() + "pieces.dat").c_str(), whole))
            return -2;
        if (between)
            between();
        char* data = whole.data.get();
        if (IsLogiqxDat(std::string_view(data, whole.length)))
        {
            (void)krv_ReadLogiqxHeader(data, whole.length);
            return krv_ReadLogiqxDat(whole);
        }
        // The only other kind read in pieces.
        if (krv_ReadHeader(data, whole.length) != static_cast<int>(HeaderKind::ClrMame))
            return -1;
        return krv_ReadClrMameDat(whole);
    }

    // Loads `text` with `settings`, after the database `before` (read in one pass); from a
    // file that the reading gives back and reads again where `fromFile`.
    std::vector<std::string> Load(const std::string& text, const PieceSettings& settings,
                                  const std::string& before = {}, bool fromFile = false)
    {
        ForgetDatabase();
        if (!before.empty())
        {
            DatPieceSettings() = m_settings;
            std::vector<char> buffer;
            (void)ReadDatText(before, buffer);
        }
        m_outlets.messages.clear();
        std::filesystem::remove(m_dir.Path() + "karvo.log");
        DatPieceSettings() = settings;
        DatabaseText whole;
        const int count = fromFile ? ReadFromFile(text, whole) : Read(text);
        DatPieceSettings() = m_settings;
        return Digest(count, m_outlets.messages, LogText());
    }

    // Compares the one-pass load of `text` with loads in pieces of several sizes and thread
    // counts, from memory and from a file whose text is given back after every piece joined;
    // reports the first line that differs.
    void ExpectSameInPieces(const std::string& text, const std::string& before = {})
    {
        PieceSettings one;
        one.threads = 1;
        const std::vector<std::string> expected = Load(text, one, before);
        ASSERT_GT(expected.size(), 3u);
        for (size_t pieceBytes : {size_t{1}, size_t{300}, size_t{4096}, text.size() / 3})
        {
            for (unsigned threads : {2u, 8u})
            {
                for (bool fromFile : {false, true})
                {
                    SCOPED_TRACE("pieces of " + std::to_string(pieceBytes) + " bytes, " +
                                 std::to_string(threads) + " threads" +
                                 (fromFile ? ", from a file given back" : ""));
                    PieceSettings pieces;
                    pieces.parallelFrom = 0;
                    pieces.pieceBytes = pieceBytes;
                    pieces.threads = threads;
                    pieces.releaseBytes = 1;
                    const std::vector<std::string> got = Load(text, pieces, before, fromFile);
                    ASSERT_EQ(got.size(), expected.size()) << got.back();
                    for (size_t i = 0; i < got.size(); ++i)
                        ASSERT_EQ(got[i], expected[i]) << "line " << i;
                }
            }
        }
    }

    // Settings that cut a text at every set and give back every part joined.
    static PieceSettings GivingBack()
    {
        PieceSettings pieces;
        pieces.parallelFrom = 0;
        pieces.pieceBytes = 1;
        pieces.threads = 4;
        pieces.releaseBytes = 1;
        return pieces;
    }

    PieceSettings m_settings; // the process-wide settings before the test
};

} // namespace

TEST_F(DatPieces, RealDatsLoadAsInOnePass)
{
    for (const char* name :
         {"dat-real/no-intro - Atari - Lynx.dat", "dat-real/mame-split - MAME 2000.dat",
          "dat-real/headered - Atari - 7800.dat", "dat-real/redump - Commodore - CD32.dat",
          "dat/test-cmp.dat", "dat/test-cmp-files1.dat", "dat/test-logiqx.xml"})
    {
        SCOPED_TRACE(name);
        const std::string text = ReadDataText(name);
        ASSERT_FALSE(text.empty());
        ExpectSameInPieces(text);
    }
}

TEST_F(DatPieces, RealDatsAsLogiqxLoadAsInOnePass)
{
    for (const char* name : {"dat-real/no-intro - Atari - Lynx.dat",
                             "dat-real/no-intro - Sega - Master System - Mark III.dat"})
    {
        SCOPED_TRACE(name);
        ForgetDatabase();
        ASSERT_GT(Read(ReadDataText(name)), 0);
        ExpectSameInPieces(AsLogiqx());
    }
}

TEST_F(DatPieces, GeneratedClrMameDatsLoadAsInOnePass)
{
    ExpectSameInPieces(ClrMameDat(600));
    ExpectSameInPieces(ClrMameDat(200, "\r\n"));
    ExpectSameInPieces(ClrMameDat(200, "\r"));
    // No header block: the body starts at the first set.
    const std::string body = ClrMameDat(200);
    ExpectSameInPieces(body.substr(body.find("game (")));
    // Appended to a database loaded before: the texts of both share the pool.
    ExpectSameInPieces(ClrMameDat(300), ClrMameDat(50));
}

TEST_F(DatPieces, DamagedClrMameDatsLoadAsInOnePass)
{
    const std::string whole = ClrMameDat(400);
    // Cut off inside a set, inside a rom line and inside a quoted name.
    for (size_t at : {whole.size() / 2, whole.rfind("rom (") + 9, whole.rfind("\"Game") + 3})
        ExpectSameInPieces(whole.substr(0, at));
    // A rom block never closed: the sets after it are read as part of it until a ")" alone.
    std::string open = whole;
    open.insert(open.find("game (", whole.size() / 3), "game (\n\trom (\n\t\tname x\n");
    ExpectSameInPieces(open);
    std::string nested = whole;
    nested.insert(nested.find("game (", whole.size() / 3),
                  "game (\n\tdisk (\n\t\tname y\ngame (\n\tname inner\n)\n");
    ExpectSameInPieces(nested);
}

TEST_F(DatPieces, GeneratedLogiqxDatsLoadAsInOnePass)
{
    ForgetDatabase();
    ASSERT_GT(Read(ClrMameDat(600)), 0);
    const std::string xml = AsLogiqx();
    ExpectSameInPieces(xml);
    // CR LF line breaks, code page 1252 text, a declared encoding.
    ASSERT_GT(Read(ClrMameDat(300, "\r\n")), 0);
    std::string crlf = AsLogiqx();
    for (size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
        crlf.insert(at, "\r");
    ExpectSameInPieces(crlf);
    std::string latin;
    for (char c : xml)
        latin += c == 'W' ? '\xC9' : c;
    ExpectSameInPieces(latin);
    ExpectSameInPieces(latin.substr(latin.find("<datafile")));
    ExpectSameInPieces(AsLogiqx("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"));
    // Appended to a database loaded before.
    ExpectSameInPieces(xml, ClrMameDat(50));
}

TEST_F(DatPieces, LogiqxDatsWithDeclarationsAndCommentsLoadAsInOnePass)
{
    ForgetDatabase();
    ASSERT_GT(Read(ClrMameDat(300)), 0);
    // An entity and a default attribute declared at the start and used in every piece.
    const std::string declared =
        AsLogiqx("<?xml version=\"1.0\"?>\n<!DOCTYPE datafile [\n<!ENTITY w \"(World)\">\n"
                 "<!ATTLIST rom size CDATA \"77\">\n]>\n");
    std::string text = declared;
    for (size_t at = text.find("(World)", text.find("]>")); at != std::string::npos;
         at = text.find("(World)", at))
        text.replace(at, 7, "&w;");
    for (size_t at = text.find(" size=\"1\""); at != std::string::npos;
         at = text.find(" size=\"1\"", at))
        text.erase(at, 9);
    ExpectSameInPieces(text);
    ASSERT_GT(Read(ClrMameDat(300)), 0);
    // Games inside a comment, a CDATA section and a directory element.
    std::string hidden = AsLogiqx();
    const size_t third = hidden.find("\t<game", hidden.size() / 3);
    const size_t twoThirds = hidden.find("\t<game", 2 * hidden.size() / 3);
    std::string commented = hidden;
    commented.insert(twoThirds, "-->\n");
    commented.insert(third, "<!--\n");
    ExpectSameInPieces(commented);
    std::string dir = hidden;
    dir.insert(twoThirds, "</dir>\n");
    dir.insert(third, "<dir name=\"d\">\n");
    ExpectSameInPieces(dir);
    std::string cdata = hidden;
    cdata.insert(twoThirds, "]]></x>\n");
    cdata.insert(third, "<x><![CDATA[\n");
    ExpectSameInPieces(cdata);
}

TEST_F(DatPieces, DamagedLogiqxDatsGiveTheOnePassMessage)
{
    ForgetDatabase();
    ASSERT_GT(Read(ClrMameDat(400)), 0);
    const std::string xml = AsLogiqx();
    // Cut off in the middle; a tag that is not closed in the middle; text after the root.
    ExpectSameInPieces(xml.substr(0, xml.size() / 2));
    std::string broken = xml;
    broken.insert(broken.find("\t<game", xml.size() / 2), "\t<game name=\"x\">\n");
    ExpectSameInPieces(broken);
    ExpectSameInPieces(xml + "<game name=\"after\"/>\n");
    // A description longer than the text kept: the log line names the whole text's line.
    std::string longText = xml;
    longText.insert(longText.find("</description>", xml.size() / 2), std::string(70000, 'x'));
    ExpectSameInPieces(longText);
    // Damaged after a database loaded before: its texts keep their indices.
    ExpectSameInPieces(broken, ClrMameDat(50));
}

TEST(DatPieceCuts, PiecesEndAtTheFirstCutAfterTheirSize)
{
    const std::string text = "a\nb\ncut 1\nc\r\ncut 2\r\rcut 3\nd";
    auto isCut = [](const char* line, const char* limit)
    { return limit - line >= 3 && std::string_view(line, 3) == "cut"; };
    const std::vector<PieceSpan> spans = CutIntoPieces(text.data(), 0, text.size(), 1, isCut);
    std::vector<std::string> got;
    for (const PieceSpan& s : spans)
        got.push_back(text.substr(s.begin, s.end - s.begin));
    EXPECT_EQ(got, (std::vector<std::string>{"a\nb\n", "cut 1\nc\r\n", "cut 2\r\r", "cut 3\nd"}));
    const std::vector<PieceSpan> one = CutIntoPieces(text.data(), 0, text.size(), 100, isCut);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].end, text.size());
}

TEST_F(DatPieces, LargeFilesAreReadWholeInParts)
{
    std::string bytes;
    for (int i = 0; i < 100003; ++i)
        bytes += static_cast<char>((i * 7919) >> 3);
    m_dir.Write("large.dat", bytes);
    const WholeFileReading saved = WholeFileReadSettings();
    for (unsigned parts : {1u, 2u, 5u, 8u, 64u})
    {
        SCOPED_TRACE(std::to_string(parts) + " parts");
        WholeFileReadSettings() = WholeFileReading{0, parts};
        DatabaseText text;
        ASSERT_TRUE(ReadWholeFile((m_dir.Path() + "large.dat").c_str(), text));
        ASSERT_EQ(text.length, bytes.size());
        EXPECT_EQ(std::string(text.data.get(), text.length), bytes);
        EXPECT_EQ(text.data[text.length], '\0');
        EXPECT_FALSE(ReadWholeFile((m_dir.Path() + "missing.dat").c_str(), text));
        EXPECT_FALSE(ReadWholeFile(m_dir.Path().c_str(), text)); // a folder
    }
    WholeFileReadSettings() = saved;
}

// The parts of a dat file's text that the pieces joined have read are given back to the
// system while the body is read (they read as zero afterwards): the text and the database
// made of it are not held whole at once. The document's start, which every piece reads,
// stays; so does the whole text of a container member, which has no file to read it again.
TEST_F(DatPieces, PartsOfADatFileReadAreGivenBack)
{
    ForgetDatabase();
    ASSERT_GT(Read(ClrMameDat(3000)), 0);
    const std::string logiqx = AsLogiqx();
    for (const std::string& text : {logiqx, ClrMameDat(3000)})
    {
        DatPieceSettings() = GivingBack();
        ForgetDatabase();
        DatabaseText whole;
        const int count = ReadFromFile(text, whole);
        EXPECT_GT(count, 2000);
        ASSERT_EQ(whole.length, text.size());
        const size_t middle = text.size() / 2;
        EXPECT_EQ(std::string(whole.data.get() + middle, 4096), std::string(4096, '\0'));
        const bool xml = IsLogiqxDat(text);
        if (xml) // the document's start, as it was
        {
            EXPECT_EQ(std::string(whole.data.get(), 200), text.substr(0, 200));
        }

        // A text without its file is left whole (the clrmamepro reader cuts its lines, in
        // the one-pass reading only).
        ForgetDatabase();
        EXPECT_EQ(ReadFromFile(text, whole, [&] { whole.source.Close(); }), count);
        EXPECT_EQ(std::string(whole.data.get() + middle, 4096), text.substr(middle, 4096));
        if (xml)
        {
            EXPECT_EQ(std::string(whole.data.get(), whole.length), text);
        }
    }
}

// A body that must be read in one pass after most of its text was given back (damage near its
// end) is read from its file again; a file whose length changed since the text was read gives
// no entries and a log line, never entries made of a text that is not the file's.
TEST_F(DatPieces, TextGivenBackIsReadAgainForTheOnePassOrNotAtAll)
{
    ForgetDatabase();
    ASSERT_GT(Read(ClrMameDat(3000)), 0);
    std::string logiqx = AsLogiqx();
    logiqx.insert(logiqx.rfind("\t<game"), "\t<game name=\"x\">\n");
    std::string clrmame = ClrMameDat(3000);
    clrmame.insert(clrmame.rfind("game ("), "game (\n\tdisk (\n\t\tname y\ngame (\n\tname z\n)\n");
    for (const std::string& text : {logiqx, clrmame})
    {
        PieceSettings one;
        one.threads = 1;
        const std::vector<std::string> expected = Load(text, one);
        EXPECT_EQ(Load(text, GivingBack(), {}, true), expected);

        DatPieceSettings() = GivingBack();
        ForgetDatabase();
        m_outlets.messages.clear();
        DatabaseText whole;
        EXPECT_EQ(ReadFromFile(text, whole, [&] { m_dir.Write("pieces.dat", text + "\n"); }), 0);
        EXPECT_EQ(EntryArray().Size(), 0u);
        EXPECT_EQ(FileArray().Size(), 0u);
        EXPECT_TRUE(m_outlets.messages.empty());
        EXPECT_NE(LogText().find("changed while it was read"), std::string::npos) << LogText();
    }
}

// What is given back lies between the kept start and the offset named, in whole units of the
// address space, and PutBack makes the text whole again.
TEST_F(DatPieces, TextIsGivenBackOnlyBetweenItsStartAndTheOffsetNamed)
{
    std::string bytes;
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    m_dir.Write("release.dat", bytes);
    const size_t page = 4096;
    struct Case
    {
        size_t keep;
        size_t releaseBytes;
        std::vector<size_t> offsets;
        unsigned parts; // that PutBack reads in
    };
    for (const Case& c : std::vector<Case>{{100, 1, {50000, 50001, 120000}, 1},
                                           {9000, 1, {9100, 30000, 200000}, 3},
                                           {0, 16384, {70000, 140000}, 7},
                                           {100, size_t{2} << 20, {200000}, 1}})
    {
        SCOPED_TRACE("keep " + std::to_string(c.keep) + ", units of " +
                     std::to_string(c.releaseBytes));
        DatabaseText text;
        ASSERT_TRUE(ReadWholeFile((m_dir.Path() + "release.dat").c_str(), text));
        PieceSettings settings = m_settings;
        settings.releaseBytes = c.releaseBytes;
        DatPieceSettings() = settings;
        TextRelease release(text, c.keep);
        size_t zeros = 0;
        for (size_t offset : c.offsets)
        {
            release.ReleaseBefore(offset);
            const std::string_view now(text.data.get(), text.length);
            EXPECT_EQ(now.substr(0, c.keep), std::string_view(bytes).substr(0, c.keep));
            EXPECT_EQ(now.substr(offset), std::string_view(bytes).substr(offset));
            zeros = static_cast<size_t>(std::count(now.begin(), now.end(), '\0'));
            for (size_t at = 0; at < text.length; ++at)
                ASSERT_TRUE(now[at] == bytes[at] || now[at] == '\0') << at;
        }
        if (c.releaseBytes < text.length)
            EXPECT_GE(zeros, c.offsets.back() - c.keep - 2 * std::max(page, c.releaseBytes));
        else
            EXPECT_EQ(zeros, 0u);
        // Read again in one part and in several (as a large file is).
        const WholeFileReading saved = WholeFileReadSettings();
        WholeFileReadSettings() = WholeFileReading{0, c.parts};
        const bool whole = release.PutBack();
        WholeFileReadSettings() = saved;
        ASSERT_TRUE(whole);
        EXPECT_EQ(std::string(text.data.get(), text.length), bytes);
    }
}
