// A rename run against a dat as collectors download it: files are made whose CRC32 and size
// equal those of some of its entries, renamed, and the have and miss lists checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/database.h"
#include "core/loader.h"
#include "engine/rename.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace fs = std::filesystem;

namespace
{
const std::string s_dat = "no-intro - Atari - Lynx.dat";

struct DatGame
{
    std::string name;
    std::string romName;
    uint32_t size = 0;
    uint32_t crc = 0;
};

// The games of a clrmamepro dat with exactly one rom, read by patterns of this test's own: each
// block from a line "game (" to the next; its first name line and its rom lines.
std::vector<DatGame> SingleRomGames(const std::string& text, size_t& romCount)
{
    static const std::regex s_name(R"re(^\s*name "([^"]*)")re");
    static const std::regex s_rom(R"re(rom \( name "([^"]*)" size (\d+) crc ([0-9A-Fa-f]{8}))re");
    std::vector<DatGame> games;
    romCount = 0;
    std::istringstream lines(text);
    std::string line;
    std::string name;
    std::vector<DatGame> found;
    auto endGame = [&]()
    {
        romCount += found.size();
        if (found.size() == 1)
            games.push_back(found[0]);
        found.clear();
        name.clear();
    };
    std::smatch m;
    while (std::getline(lines, line))
    {
        if (line.rfind("game (", 0) == 0)
            endGame();
        else if (name.empty() && std::regex_search(line, m, s_name))
            name = m[1];
        else if (std::regex_search(line, m, s_rom))
            found.push_back({name, m[1], static_cast<uint32_t>(std::stoul(m[2])),
                             static_cast<uint32_t>(std::stoul(m[3], nullptr, 16))});
    }
    endGame();
    return games;
}

// The CRC-32 table of the reflected polynomial, as zlib uses it.
const uint32_t* CrcTable()
{
    static uint32_t s_table[256];
    static bool s_made = false;
    if (!s_made)
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            s_table[i] = c;
        }
        s_made = true;
    }
    return s_table;
}

// `size` bytes whose CRC32 is `crc`: random bytes, then four bytes that steer the register to
// the wanted value. The table's top bytes are all different, so the four table indices can be
// found backwards from the final register and the bytes forwards from the prefix's register.
std::string BytesWithCrc(uint32_t size, uint32_t crc, std::mt19937& rng)
{
    const uint32_t* table = CrcTable();
    uint8_t byTopByte[256];
    for (uint32_t i = 0; i < 256; ++i)
        byTopByte[table[i] >> 24] = static_cast<uint8_t>(i);
    std::string data(size - 4, '\0');
    for (char& c : data)
        c = static_cast<char>(rng());
    uint8_t index[4];
    uint32_t reg = ~crc;
    for (int k = 3; k >= 0; --k)
    {
        index[k] = byTopByte[reg >> 24];
        reg = (reg ^ table[index[k]]) << 8;
    }
    reg = ~static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    for (int k = 0; k < 4; ++k)
    {
        data += static_cast<char>((reg ^ index[k]) & 0xFF);
        reg = (reg >> 8) ^ table[index[k]];
    }
    return data;
}

uint32_t Crc(const std::string& data)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

std::string Extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}
} // namespace

TEST(RenameRealDat, FilesMadeToMatchTakeTheirNamesAndFillTheLists)
{
    ResetDatabaseState();
    TempCurrentDir dir;
    OutletRecorder outlets;
    SetText(Settings().szHomeDir, dir.Path());
    Settings().iWarningLevel = 3;
    Settings().dwGlobalOpts = OPT_SCAN_RENAMES;

    std::ifstream in(std::string(KARVO_TEST_DATA) + "/dat-real/" + s_dat, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    ASSERT_FALSE(text.empty());
    size_t romCount = 0;
    std::vector<DatGame> games = SingleRomGames(text, romCount);
    ASSERT_EQ(romCount, 681u); // the count of the dat's SOURCE.md

    // Three small games whose names no other game has.
    std::map<std::string, int> nameCount;
    for (const DatGame& g : games)
        ++nameCount[g.name];
    std::erase_if(games, [&](const DatGame& g) { return nameCount[g.name] != 1; });
    std::stable_sort(games.begin(), games.end(),
                     [](const DatGame& a, const DatGame& b) { return a.size < b.size; });
    ASSERT_GE(games.size(), 3u);
    games.resize(3);

    dir.Write("_Dat/" + s_dat, text);
    ASSERT_EQ(krv_LoadData(1, true), 681);
    const std::string systemDir = Settings().szSystemDir;
    ASSERT_EQ(systemDir.rfind(dir.Path(), 0), 0u);

    std::mt19937 rng(7);
    for (size_t i = 0; i < games.size(); ++i)
    {
        const std::string content = BytesWithCrc(games[i].size, games[i].crc, rng);
        ASSERT_EQ(Crc(content), games[i].crc);
        dir.Write("in/file" + std::to_string(i) + Extension(games[i].romName), content);
    }
    dir.Write("in/unknown.lnx", BytesWithCrc(games[0].size, games[0].crc ^ 1, rng));
    dir.Write("in/zagain" + Extension(games[1].romName),
              dir.Read("in/file1" + Extension(games[1].romName)));

    EXPECT_EQ(krv_Rename((dir.Path() + "in/").c_str()), 0);

    for (size_t i = 0; i < games.size(); ++i)
    {
        const std::string target = systemDir + games[i].name + Extension(games[i].romName);
        EXPECT_TRUE(fs::exists(target)) << target;
        EXPECT_EQ(Crc(dir.Read(target)), games[i].crc) << target;
    }
    EXPECT_TRUE(dir.Exists("in/unknown.lnx"));
    EXPECT_TRUE(fs::exists(systemDir + "Dupes/zagain" + Extension(games[1].romName)));
    const std::string log = dir.Read("karvo.log");
    EXPECT_NE(log.find("UNK: unknown.lnx\r\n"), std::string::npos);

    const std::string key = Settings().szSystemKey;
    const std::string have = dir.Read("Reports/" + key + "_have.txt");
    const std::string miss = dir.Read("Reports/" + key + "_miss.txt");
    EXPECT_EQ(have.substr(0, have.find("\r\n\r\n") + 4),
              "KARVO report for " + key + "\r\nFound 3 of 681 files\r\n\r\n");
    EXPECT_EQ(miss.substr(0, miss.find("\r\n\r\n") + 4),
              "KARVO report for " + key + "\r\nMissing 678 of 681 files\r\n\r\n");
    for (const DatGame& g : games)
    {
        EXPECT_NE(have.find("\r\n" + g.name + "\r\n"), std::string::npos) << g.name;
        EXPECT_EQ(miss.find("\r\n" + g.name + "\r\n"), std::string::npos) << g.name;
    }
    EXPECT_EQ(static_cast<size_t>(std::count(have.begin(), have.end(), '\n')), 3u + 3u);
    EXPECT_EQ(dir.Read("Reports/" + key + ".db").size(),
              4u + 3u * (LoadedHeader().bHasMd5 ? 16u : 4u));
    ResetDatabaseState();
}
