// 7z and RAR 5 archives through the karvo program, against a clrmamepro dat: an archive of one
// known file is renamed as a whole (its extension kept), one of several known files stays and
// records them, and a rebuild leaves 7z and RAR 5 sources alone (it takes zip archives only).

#include "tests/support/program_runner.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace
{

const std::string s_data = std::string(KARVO_TEST_DATA) + "/";

// Entries for members of the corpus archives (sizes and CRC32s from their tables).
const char* const kDat = "clrmamepro (\n"
                         "\tname \"Mini\"\n"
                         "\tdescription \"Mini\"\n"
                         ")\n\n"
                         "game (\n\tname \"Copy One\"\n\tdescription \"Copy One\"\n"
                         "\trom ( name file1 size 60 crc 0fde1daa )\n)\n\n"
                         "game (\n\tname \"Hello World\"\n\tdescription \"Hello World\"\n"
                         "\trom ( name helloworld.txt size 29 crc 95a043b4 )\n)\n\n"
                         "game (\n\tname \"Second\"\n\tdescription \"Second\"\n"
                         "\trom ( name second.txt size 23 crc 8a01bac5 )\n)\n\n"
                         "game (\n\tname \"First\"\n\tdescription \"First\"\n"
                         "\trom ( name first.txt size 65536 crc 5eaa083f )\n)\n\n"
                         "game (\n\tname \"Bin\"\n\tdescription \"Bin\"\n"
                         "\trom ( name test.bin size 1200 crc 7cca70cd )\n)\n";

// Renames with their lists (C0283), "Karvo" compatibility; GlobalOpts is given per test.
std::string Ini(const char* globalOpts)
{
    return std::string("[Options]\r\nGlobalOpts=") + globalOpts +
           "\r\nFlagMask=FFFFFFFF FFFFFFFF\r\nWarnings=3\r\nLanguage=0\r\nCompatibility=2\r\n"
           "RenameDir=in/\r\n[Default]\r\nDir=%t%m/%s/\r\n";
}

class ProgramArchivesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(::access(KarvoProgram().c_str(), X_OK), 0) << KarvoProgram() << " is not built";
        Prepare("home");
    }

    // A fresh home folder `name` below the test's folder.
    void Prepare(const std::string& name)
    {
        m_home = m_folder.Path() + "/" + name + "/";
        Write("_Dat/mini.dat", kDat);
        fs::create_directories(m_home + "in");
        Copy("7z-libarchive/test_read_format_7zip_copy.7z", "in/copy.7z");
        Copy("rar5-libarchive/test_read_format_rar5_stored.rar", "in/hello.rar");
        Copy("7z-libarchive/test_read_format_7zip_extract_second.7z", "in/two.7z");
        Copy("rar5-libarchive/test_read_format_rar5_compressed.rar", "in/bin.rar");
        Copy("7z-libarchive/test_read_format_7zip_lzma2.7z", "in/unknown.7z");
    }

    void Write(const std::string& name, const std::string& content) const
    {
        const fs::path path = m_home + name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    void Copy(const std::string& from, const std::string& to) const
    {
        fs::copy_file(s_data + from, m_home + to);
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream in(m_home + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::set<std::string> Files() const
    {
        std::set<std::string> names;
        for (const auto& item : fs::recursive_directory_iterator(m_home))
        {
            if (item.is_regular_file())
            {
                names.insert(fs::relative(item.path(), m_home).string());
            }
        }
        return names;
    }

    TempFolder m_folder;
    std::string m_home;
};

} // namespace

TEST_F(ProgramArchivesTest, ArchivesOfOneKnownFileAreRenamedAsAWhole)
{
    // From the archives' directories, then (20000000: read contents) from their content
    // decoded by libarchive: the same outcome.
    for (const char* options : {"C0283", "200C0283"})
    {
        SCOPED_TRACE(options);
        Prepare(options);
        Write("Karvo.ini", Ini(options));
        const ProgramRun run = RunProgram(KarvoProgram(), {"mini"}, m_home);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::set<std::string> files = Files();
        EXPECT_EQ(files.count("_Dat/Mini/Copy One.7z"), 1u);
        EXPECT_EQ(files.count("_Dat/Mini/Hello World.rar"), 1u);
        EXPECT_EQ(files.count("_Dat/Mini/Bin.rar"), 1u);
        // Two known files in one archive: recorded, and the archive stays.
        EXPECT_EQ(files.count("in/two.7z"), 1u);
        EXPECT_EQ(files.count("in/unknown.7z"), 1u);
        EXPECT_EQ(files.count("in/copy.7z"), 0u);
        const std::string have = Read("Reports/_Dat Mini_have.txt");
        EXPECT_NE(have.find("Found 5 of 5 files"), std::string::npos) << have;
        const std::string log = Read("karvo.log");
        EXPECT_NE(log.find("copy.7z\r\n -> Copy One"), std::string::npos) << log;
        EXPECT_NE(log.find("hello.rar\r\n -> Hello World"), std::string::npos) << log;
        EXPECT_NE(log.find("UNK: unknown.7z"), std::string::npos) << log;
    }
}

TEST_F(ProgramArchivesTest, RebuildLeavesSevenZipAndRar5SourcesAlone)
{
    Write("Karvo.ini", Ini("C0283"));
    const ProgramRun run = RunProgram(KarvoProgram(), {"-b", "-c", "mini"}, m_home);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::set<std::string> files = Files();
    for (const char* source : {"in/copy.7z", "in/hello.rar", "in/two.7z", "in/bin.rar"})
    {
        EXPECT_EQ(files.count(source), 1u) << source;
    }
    for (const std::string& file : files)
    {
        EXPECT_EQ(file.rfind("_Dat/Mini/", 0), std::string::npos) << file;
    }
}
