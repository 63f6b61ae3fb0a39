/*
 * Packs three demo database texts into a container in a temporary folder and checks the loader,
 * the name builder and the dump tool against it. The fixture writes the container afresh for each
 * test and records the messages raised. One test compares the stored sizes and checksums with the
 * demo files on disk, one checks the built names of a whole database, and one runs the dump tool
 * as a separate process and searches its output.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

#include "core/catalogue.h"
#include "core/database.h"
#include "core/db_tables.h"
#include "core/loader.h"
#include "core/name_builder.h"
#include "core/string_pool.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/session.h"
#include "ui/settings.h"

namespace
{
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::string s_data = KARVO_TEST_DATA "/kdb/";
// The order matters: SetUp stores the members in this order and the tests load them by the numbers
// 1 to 3, so number 3 is s_members[2].
const char* const s_members[] = {"Atari Lynx", "Commodore Amiga", "Nintendo NES"};

class DemoDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetDatabaseState();
        SetText(Settings().szHomeDir, m_dir.Path());
        std::vector<std::pair<std::string, std::string>> members;
        for (const char* name : s_members)
            members.emplace_back(name, ReadFile(s_data + "demo/" + name));
        WriteStoredZip(m_dir.Path() + "karvo.kdb", members);
    }
    void TearDown() override { ResetDatabaseState(); }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

uint32_t Crc(const std::string& bytes)
{
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}
} // namespace

TEST_F(DemoDatabase, EverySystemLoadsAndItsFilesMatch)
{
    struct Expect
    {
        int number;
        const char* system;
        size_t entries;
        size_t files;
        int version;
        int md5;
        size_t skip; // header bytes not checksummed
    };
    const Expect expected[] = {
        {1, "Lynx", 4, 4, 99, 1, 64},
        {2, "Amiga", 5, 6, 98, 1, 0},
        {3, "NES", 2, 2, 90, 0, 0},
    };
    ASSERT_NE(krv_Catalogue(false, true, false, nullptr), nullptr);
    ASSERT_EQ(CatalogueCount(), 3u);
    for (const Expect& x : expected)
    {
        SCOPED_TRACE(x.system);
        krv_FreeData(false);
        ASSERT_EQ(krv_LoadData(x.number, true), static_cast<int>(x.entries));
        EXPECT_STREQ(LoadedHeader().szSystem, x.system);
        EXPECT_EQ(LoadedHeader().nKdbVersion, x.version);
        EXPECT_EQ(LoadedHeader().bHasMd5, x.md5);
        EXPECT_EQ(FileArray().Size(), x.files);
        const std::string folder = s_data + "files/" + s_members[x.number - 1] + "/";
        // Used where a record has no file name. The index is that of the entry, so it holds only
        // while the two NES entries have one file each.
        const char* nesFiles[] = {"delta force.nes", "omega.nes"};
        for (size_t i = 0; i < EntryCount(); ++i)
        {
            const DbEntry& e = krv_GetEntry(i);
            for (uint32_t k = 0; k < e.nFiles; ++k)
            {
                const DbFile& f = e.pFiles[k];
                const std::string name = f.pszName != nullptr ? f.pszName : nesFiles[i];
                SCOPED_TRACE(name);
                const std::string bytes = ReadFile(folder + name);
                // Has to stop here on failure: substr throws when the start lies beyond the end,
                // as it would for a missing file, read as an empty string, with 64 bytes to skip.
                ASSERT_GT(bytes.size(), x.skip);
                const std::string checked = bytes.substr(x.skip);
                EXPECT_EQ(f.crc, Crc(checked));
                EXPECT_EQ(f.size, checked.size());
            }
        }
        EXPECT_TRUE(m_outlets.messages.empty());
    }
}

TEST_F(DemoDatabase, NamesOfTheDemoEntries)
{
    Settings().dwGlobalOpts = 0;
    // krv_Catalogue has not been called here, so loading by number has to work without it.
    ASSERT_EQ(krv_LoadData(2, true), 5);
    // The accented letter in the first name is the two UTF-8 bytes C3 A9; the escape ends there
    // because "m" is no hex digit.
    const char* names[] = {
        "Alpha Quest (1991)(D\xC3\xA9mo Soft)(A500)(Germany)[cr Skid][t2 +2][ad]",
        "Beta Racer (1992)(Speedy)(PAL)(en)(Disk 1 of 2 Side A)[ra]",
        "Beta Racer (1992)(Speedy)(PAL)(en)(Disk 2 of 2 Side A)[ra]",
        "Gamma Demo (demo) (1990)(PAL)SW(Crew)",
        "Hidden Tool",
    };
    for (size_t i = 0; i < 5; ++i)
    {
        char name[300];
        ASSERT_TRUE(krv_BuildName(name, sizeof name, krv_GetEntry(i)));
        EXPECT_STREQ(name, names[i]);
    }
    EXPECT_TRUE(IsHidden(krv_GetEntry(4).dwInfo));
    EXPECT_EQ(krv_GetEntry(0).nFiles, 2u);
}

TEST_F(DemoDatabase, DumpToolPrintsCatalogueEntriesAndNames)
{
    // The paths are quoted for the shell because they may hold blanks. The lower-case system name
    // shows that the tool finds the member whatever its case, and 2>&1 puts error output into the
    // text printed when a check fails.
    const std::string command = std::string("\"") + KARVO_BINARY_DIR + "/kdbdump\" \"" +
                                m_dir.Path() + "\" \"atari lynx\" 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    std::string out;
    std::array<char, 4096> chunk;
    size_t n;
    // Reads until the tool closes its output. Only n bytes are appended, as the chunk is not
    // terminated and may be partly filled.
    while ((n = std::fread(chunk.data(), 1, chunk.size(), pipe.get())) > 0)
        out.append(chunk.data(), n);
    EXPECT_NE(out.find("   1  container  Atari Lynx"), std::string::npos) << out;
    EXPECT_NE(out.find("group=Commodore"), std::string::npos);
    EXPECT_NE(out.find("3 databases"), std::string::npos);
    EXPECT_NE(out.find("Standard:  Chip's Challenge v1.1 (1989)(Epyx)(USA)[h Levelhack][tr de]"
                       "[a2][pu]"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Game name: Chip's Challenge v1.1 [h][tr de][a2][pu]"), std::string::npos);
    EXPECT_NE(out.find("name=Blue Lightning (1989)(Epyx).lnx"), std::string::npos);
    EXPECT_NE(out.find("4 entries, 4 files"), std::string::npos);
    EXPECT_FALSE(m_dir.Exists("karvo.log")) << "the tool writes nothing";
}
