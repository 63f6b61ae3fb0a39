// The same scan, rename and rebuild with one thread and with eight reading files ahead, over a
// generated collection of several thousand files of every kind the program reads (plain, gzip,
// zip, RAR, DMS, MSA, 7z, RAR 5, headered ROMs of the demo's databases, duplicates, unknowns, sets
// split over archives): the home folders come out byte for byte the same after every run, the
// system folders, the presence caches, the lists and the log included.

#include "fileaccess/crc32.h"
#include "fileaccess/md5.h"
#include "tests/fileaccess/rar_test_encoder.h"
#include "tests/support/dms_writer.h"
#include "tests/support/hex_text.h"
#include "tests/support/program_runner.h"
#include "tests/support/tool_runner.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

const std::string s_data = std::string(KARVO_TEST_DATA) + "/";

using Data = std::vector<std::uint8_t>;

// Made-up content: the same seed always gives the same bytes.
Data Content(std::uint32_t seed, std::size_t size)
{
    Data out(size);
    std::uint32_t x = seed * 2654435761u + 1u;
    for (std::uint8_t& b : out)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return out;
}

std::string RomLine(const std::string& name, const Data& data)
{
    std::uint8_t md5[16];
    Md5Digest(data.data(), data.size(), md5);
    return "\trom ( name " + name + " size " + std::to_string(data.size()) + " crc " +
           Hex32(Crc32Update(data.data(), data.size(), 0)) + " md5 " + HexBytes(md5, 16) + " )\n";
}

ZipTestEntry Entry(const std::string& name, const Data& data, bool deflate)
{
    ZipTestEntry e;
    e.name = name;
    e.data = data;
    e.deflate = deflate;
    return e;
}

void Put(const std::string& path, const Data& data)
{
    fs::create_directories(fs::path(path).parent_path());
    ASSERT_TRUE(WriteBytes(path, data)) << path;
}

// The generated collection in `home` (a copy of the demo home folder): a clrmamepro dat of
// 1,800 single-file games (with MD5) and 120 sets of three files, and in `in/` the files, in
// 40 subfolders.
void MakeCollection(const std::string& home)
{
    fs::copy(std::string(KARVO_SOURCE_DIR) + "/examples/demo", home, fs::copy_options::recursive);
    std::string dat = "clrmamepro (\n\tname \"Generated\"\n\tdescription \"Generated\"\n)\n\n";
    const auto folder = [&](unsigned i) { return home + "in/d" + std::to_string(i % 40) + "/"; };
    constexpr unsigned kGames = 1800;
    for (unsigned i = 0; i < kGames; ++i)
    {
        const std::string name = "g" + std::to_string(i);
        const Data data = Content(i, 200 + (i * 53) % 3000);
        dat += "game (\n\tname \"" + name + "\"\n\tdescription \"Game " + std::to_string(i) +
               "\"\n" + RomLine(name + ".bin", data) + ")\n\n";
        const std::string at = folder(i) + name;
        switch (i % 6)
        {
        case 0:
            Put(at + ".bin", data);
            break;
        case 1:
        {
            GzipTestFile gz;
            gz.data = data;
            gz.name = name + ".bin";
            Put(at + ".bin.gz", BuildGzip(gz));
            break;
        }
        case 2:
        case 5:
        {
            // One member, or the game with an unknown file (an archive of several files).
            ZipTestArchive zip;
            zip.entries.push_back(Entry(name + ".bin", data, i % 4 == 0));
            if (i % 6 == 5)
            {
                zip.entries.push_back(Entry("readme.txt", Content(i + 100000, 300), true));
            }
            Put(at + ".zip", BuildZip(zip));
            break;
        }
        case 3:
        {
            rartest::EncMember member;
            member.name = name + ".bin";
            member.data = data;
            member.stored = i % 4 == 1;
            Put(at + ".rar", rartest::Rar20Encoder(rartest::EncOptions{}).Archive({member}));
            break;
        }
        case 4:
            // A second copy of game i - 4 under another name: a duplicate; and the game itself
            // as a plain file in another folder.
            Put(at + ".bin", data);
            Put(folder(i + 1) + "copy of g" + std::to_string(i - 4) + ".bin",
                Content(i - 4, 200 + ((i - 4) * 53) % 3000));
            break;
        }
    }
    // Sets of three files, two in one archive and one in another (the rebuild gathers them).
    for (unsigned s = 0; s < 120; ++s)
    {
        const std::string name = "set" + std::to_string(s);
        dat += "game (\n\tname \"" + name + "\"\n\tdescription \"Set " + std::to_string(s) + "\"\n";
        ZipTestArchive a;
        ZipTestArchive b;
        for (unsigned k = 0; k < 3; ++k)
        {
            const Data data = Content(50000 + s * 3 + k, 500 + k * 100);
            const std::string member = name + "-" + std::to_string(k) + ".bin";
            dat += RomLine(member, data);
            (k < 2 ? a : b).entries.push_back(Entry(member, data, k != 1));
        }
        dat += ")\n\n";
        Put(folder(s) + name + "a.zip", BuildZip(a));
        Put(folder(s + 7) + name + "b.zip", BuildZip(b));
    }
    // DMS images of games of their own (known only where DMS images are decoded).
    for (unsigned d = 0; d < 40; ++d)
    {
        const Data track = Content(70000 + d, 11264);
        DmsWriter writer;
        DmsTrackOptions options;
        options.mode = d % 3;
        writer.AddTrack(0, track, options);
        const std::string name = "disk" + std::to_string(d);
        dat += "game (\n\tname \"" + name + "\"\n\tdescription \"Disk " + std::to_string(d) +
               "\"\n" + RomLine(name + ".adf", track) + ")\n\n";
        Put(folder(d) + name + ".dms", writer.Finish());
    }
    // Unknown files, and the reader corpora's archives (unknown to every database).
    for (unsigned u = 0; u < 300; ++u)
    {
        Put(folder(u) + "unknown" + std::to_string(u) + ".dat", Content(90000 + u, 100 + u * 7));
    }
    unsigned copies = 0;
    for (const char* corpus : {"rar", "msa", "7z-py7zr", "rar5-rarfile"})
    {
        for (const auto& item : fs::directory_iterator(s_data + corpus))
        {
            const std::string ext = item.path().extension().string();
            if (ext == ".rar" || ext == ".msa" || ext == ".7z" || ext == ".gz")
            {
                for (unsigned c = 0; c < 3; ++c)
                {
                    fs::copy_file(item.path(), folder(copies++) + "c" + std::to_string(c) + "-" +
                                                   item.path().filename().string());
                }
            }
        }
    }
    // The demo's own files (headered and gzipped ROMs, sets, duplicates), many times over.
    for (unsigned k = 0; k < 20; ++k)
    {
        fs::copy(home + "incoming", home + "in/demo" + std::to_string(k),
                 fs::copy_options::recursive);
    }
    std::ofstream(home + "_Dat/Generated.dat", std::ios::binary) << dat;
}

// The scan cache is off: what it records depends on how long ago each file was written, and
// its own runs are compared with and without it in tests/engine/scan_cache_run_test.cpp.
void WriteIni(const std::string& home, const char* globalOpts, int compatibility)
{
    std::ofstream(home + "Karvo.ini", std::ios::binary)
        << "[Options]\r\nGlobalOpts=" << globalOpts
        << "\r\nFlagMask=FFFFFFFF FFFFFFFF\r\nWarnings=5\r\nLanguage=0\r\nCompatibility="
        << compatibility << "\r\nRenameDir=in/\r\nScanCache=0\r\n[Default]\r\nDir=%t%m/%s/\r\n";
}

// Every file below `home` by its path, with its content; the home folder's own path (which
// the log names) written as "<home>/".
std::map<std::string, std::string> Tree(const std::string& home)
{
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(home))
    {
        if (item.is_regular_file())
        {
            std::ifstream in(item.path(), std::ios::binary);
            std::string content{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
            for (std::size_t at = content.find(home); at != std::string::npos;
                 at = content.find(home, at))
            {
                content.replace(at, home.size(), "<home>/");
            }
            tree[fs::relative(item.path(), home).string()] = std::move(content);
        }
    }
    return tree;
}

// The first difference between two trees, said for a reader.
std::string FirstDifference(const std::map<std::string, std::string>& a,
                            const std::map<std::string, std::string>& b)
{
    for (const auto& [name, content] : a)
    {
        const auto other = b.find(name);
        if (other == b.end())
        {
            return name + " only with one thread";
        }
        if (other->second != content)
        {
            std::size_t at = 0;
            while (at < content.size() && at < other->second.size() &&
                   content[at] == other->second[at])
            {
                ++at;
            }
            const std::size_t from =
                content.rfind('\n', at) == std::string::npos ? 0 : content.rfind('\n', at) + 1;
            return name + " differs at byte " + std::to_string(at) + ":\n" +
                   content.substr(from, 200) + "\n---\n" + other->second.substr(from, 200);
        }
    }
    for (const auto& [name, content] : b)
    {
        if (a.count(name) == 0)
        {
            return name + " only with eight threads";
        }
    }
    return {};
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    {
        ++n;
    }
    return n;
}

} // namespace

TEST(ParallelRuns, OneThreadAndEightGiveTheSameScanRenameAndRebuild)
{
    ASSERT_EQ(::access(KarvoProgram().c_str(), X_OK), 0) << KarvoProgram() << " is not built";
    // "RomCenter" (gzip opened, copier headers left out) and "Karvo" (DMS and MSA decoded).
    for (const int compatibility : {1, 2})
    {
        SCOPED_TRACE(compatibility);
        TempFolder one;
        TempFolder eight;
        const std::string homes[2] = {one.Path() + "/", eight.Path() + "/"};
        MakeCollection(homes[0]);
        fs::copy(homes[0], homes[1], fs::copy_options::recursive);
        ASSERT_GT(Tree(homes[0]).size(), 3000u);
        struct Step
        {
            const char* what;
            const char* globalOpts; // MD5 compared (800000), lists, duplicates named
            std::vector<std::string> args;
        };
        const Step steps[] = {
            {"scan", "8C0083", {"-a", "-s", "-n"}},
            {"rename", "8C0283", {"-a", "-s", "-n"}},
            {"rebuild", "8C0283", {"-a", "-b", "-s", "-c", "-n"}},
        };
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.what);
            for (int h = 0; h < 2; ++h)
            {
                WriteIni(homes[h], step.globalOpts, compatibility);
                std::vector<std::string> args = step.args;
                args.insert(args.end(), {"-j", h == 0 ? "1" : "8"});
                const ProgramRun run = RunProgram(KarvoProgram(), args, homes[h]);
                ASSERT_EQ(run.status, 0) << run.err;
            }
            const auto first = Tree(homes[0]);
            const auto second = Tree(homes[1]);
            EXPECT_EQ(first.size(), second.size());
            EXPECT_TRUE(first == second) << FirstDifference(first, second);
        }
        // The runs did what they are for: files found, moved, left, gathered.
        const std::string log = Tree(homes[0])["karvo.log"];
        EXPECT_GT(Count(log, "UNK: "), 300u);
        EXPECT_GT(Count(log, "DUPE: "), 200u);
        EXPECT_GT(Count(log, "ReAllocate() "), 2u);
        EXPECT_GT(Count(log, "Arch: "), 100u);
        std::size_t placed = 0;
        // (The scan recorded what it found, so the rename puts most files into Dupes/.)
        for (const auto& item : fs::recursive_directory_iterator(homes[0] + "_Dat/Generated"))
        {
            placed += item.is_regular_file() ? 1 : 0;
        }
        EXPECT_GT(placed, 1000u);
        EXPECT_TRUE(fs::exists(homes[0] + "_Dat/Generated/Set 7.zip"));
    }
}
