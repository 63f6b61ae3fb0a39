// Every dat of tests/data/dat and tests/data/dat-real (files as published, see SOURCE.md
// there) read by our readers and compared with what count_dat.py, a script of its own that
// knows nothing of our readers, finds in the same text.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/loader.h"
#include "tests/support/dat_helpers.h"

namespace
{

// One "F" line of the script's output: the name, the size in decimal, the crc in hexadecimal and
// the MD5 text.
struct CountedFile
{
    std::string name;
    uint32_t size = 0;
    uint32_t crc = 0;
    std::string md5;
};

// One "E" line together with the "F" lines that follow it.
struct CountedEntry
{
    std::string name;
    std::vector<CountedFile> files;
};

// The script's view of a dat. The defaults describe a failed run, so a script that prints nothing
// leaves complete false and the test stops there.
struct Count
{
    std::string kind;
    std::vector<CountedEntry> entries;
    size_t files = 0;
    bool allMd5 = false;
    bool complete = false;
};

// Empty parts are kept, so an "F" line ending in a tab, with no MD5, still splits into five parts.
// A line without tabs comes back as one part, which means parts[0] can be read without a check.
std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        parts.push_back(line.substr(start, tab - start));
    parts.push_back(line.substr(start));
    return parts;
}

// The corpus file names contain blanks; the quotes keep such a path one argument of the shell
// command.
std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// Runs the script on one dat and builds the Count from its tab-separated lines. Lines of another
// shape are ignored.
Count RunCountScript(const std::string& path)
{
    Count count;
    const std::string command = "python3 " +
                                Quoted(std::string(KARVO_SOURCE_DIR) + "/tests/core/count_dat.py") +
                                " " + Quoted(path);
    // The pipe is closed with pclose on every way out. The exit status is not looked at; the
    // totals line decides whether the run counts.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return count;
    std::string output;
    char chunk[65536];
    // Everything is gathered before it is split, because a chunk can end in the middle of a line.
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;)
        output.append(chunk, got);
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        std::vector<std::string> parts = SplitTabs(line);
        if (parts[0] == "E" && parts.size() == 3)
            count.entries.push_back({parts[1], {}});
        else if (parts[0] == "F" && parts.size() == 5 && !count.entries.empty())
        {
            count.entries.back().files.push_back(
                {parts[1], static_cast<uint32_t>(std::stoul(parts[2])),
                 static_cast<uint32_t>(std::stoul(parts[3], nullptr, 16)), parts[4]});
        }
        else if (parts[0] == "T" && parts.size() == 5)
        {
            count.kind = parts[1];
            count.files = std::stoul(parts[3]);
            count.allMd5 = parts[4] == "1";
            // The totals line must agree with the number of "E" lines seen so far, so it has to
            // come after the last of them; output that breaks off earlier stays incomplete.
            count.complete = std::stoul(parts[2]) == count.entries.size();
        }
    }
    return count;
}

// The stored name is the name as written from its last backslash on, or just its extension.
bool StoredNameFits(const char* stored, const std::string& written)
{
    const std::string name = stored != nullptr ? stored : "";
    // Without a backslash rfind gives npos, and npos + 1 is 0, so the whole name is taken.
    // "dir\a.bin" gives "a.bin".
    const std::string tail = written.substr(written.rfind('\\') + 1);
    if (name == tail)
        return true;
    // A shortened name must start with a dot and be a true ending of the written one: ".lnx" fits
    // "Game.lnx", but neither ".bin" nor an empty text does.
    return !name.empty() && name[0] == '.' && tail.size() > name.size() &&
           tail.compare(tail.size() - name.size(), name.size(), name) == 0;
}

struct CorpusDat
{
    // Relative to the test data folder.
    const char* path;
    size_t entries; // as counted by hand with grep, to guard the script itself
};

class DatCorpus : public DatTest, public ::testing::WithParamInterface<CorpusDat>
{
};

} // namespace

TEST_P(DatCorpus, LoadsEveryEntryAndFile)
{
    const CorpusDat& dat = GetParam();
    const std::string path = std::string(KARVO_TEST_DATA) + "/" + dat.path;
    const Count expected = RunCountScript(path);
    // Checked first, so that a script that did not run is reported as such and not as a difference
    // in the reader.
    ASSERT_TRUE(expected.complete) << "count_dat.py gave no result for " << path;
    ASSERT_EQ(expected.entries.size(), dat.entries);

    const int read = Read(ReadDataText(dat.path));
    // The text after << is evaluated only when the check fails, that is when there is a message,
    // so front() is never called on an empty list.
    EXPECT_TRUE(m_outlets.messages.empty()) << m_outlets.messages.front();
    ASSERT_EQ(read, static_cast<int>(expected.entries.size()));
    ASSERT_EQ(EntryArray().Size(), expected.entries.size());
    ASSERT_EQ(FileArray().Size(), expected.files);
    // For dats of kind rc the MD5 flag is not compared; for the others it must be set exactly when
    // the script reports MD5s throughout.
    if (expected.kind != "rc")
    {
        EXPECT_EQ(LoadedHeader().bHasMd5 != 0, expected.allMd5);
    }

    // Ends the comparison after about ten differences, so one systematic error does not flood the
    // log with thousands of entries. The limit is tested between entries, so an entry once begun
    // is compared to its end.
    int faults = 0;
    for (size_t i = 0; i < expected.entries.size() && faults < 10; ++i)
    {
        const CountedEntry& want = expected.entries[i];
        SCOPED_TRACE("entry " + std::to_string(i) + " " + want.name);
        const DbEntry& entry = Entry(i);
        faults += Name(i) != want.name;
        EXPECT_EQ(Name(i), want.name);
        // This has to stop the test: with fewer files than expected, the loop below would ask for
        // records the entry does not own.
        ASSERT_EQ(entry.nFiles, want.files.size());
        for (size_t f = 0; f < want.files.size(); ++f)
        {
            const DbFile& got = File(i, f);
            const CountedFile& file = want.files[f];
            const bool same = StoredNameFits(got.pszName, file.name) && got.size == file.size &&
                              got.crc == file.crc && Md5Hex(got) == file.md5;
            faults += !same;
            EXPECT_TRUE(same) << "file " << f << ": stored '" << (got.pszName ? got.pszName : "")
                              << "' for '" << file.name << "', size " << got.size << "/"
                              << file.size << ", crc " << std::hex << got.crc << "/" << file.crc
                              << std::dec << ", md5 '" << Md5Hex(got) << "'/'" << file.md5 << "'";
        }
    }

    // The index pass finds every entry's files in their place.
    EXPECT_EQ(krv_IndexData(0), read);
}

// Each dat becomes a test of its own, with the number of entries it must yield. The cp1252 files
// are expected to give the same counts as their namesakes, 54 and 1.
INSTANTIATE_TEST_SUITE_P(
    Dats, DatCorpus,
    ::testing::Values(CorpusDat{"dat-real/headered - Atari - 7800.dat", 114},
                      CorpusDat{"dat-real/headered - Atari - Lynx.dat", 85},
                      CorpusDat{"dat-real/mame-split - MAME 2000.dat", 2191},
                      CorpusDat{"dat-real/no-intro - Atari - 7800.dat", 352},
                      CorpusDat{"dat-real/no-intro - Atari - Lynx.dat", 681},
                      CorpusDat{"dat-real/no-intro - Commodore - Amiga.dat", 3143},
                      CorpusDat{"dat-real/no-intro - Nintendo - Nintendo Entertainment System.dat",
                                14132},
                      CorpusDat{"dat-real/no-intro - Nintendo - Super Nintendo Entertainment "
                                "System.dat",
                                4268},
                      CorpusDat{"dat-real/no-intro - Sega - Master System - Mark III.dat", 1163},
                      CorpusDat{"dat-real/no-intro - Sega - Mega Drive - Genesis.dat", 3365},
                      CorpusDat{"dat-real/redump - Commodore - CD32.dat", 204},
                      CorpusDat{"dat-real/redump - Commodore - CDTV.dat", 61},
                      CorpusDat{"dat/test-cmp-files1.dat", 59}, CorpusDat{"dat/test-cmp.dat", 4},
                      CorpusDat{"dat/test-romcenter-files.dat", 54},
                      CorpusDat{"dat/test-romcenter-files.cp1252.dat", 54},
                      CorpusDat{"dat/test-romcenter.dat", 1},
                      CorpusDat{"dat/test-romcenter.cp1252.dat", 1},
                      CorpusDat{"dat/test-logiqx.xml", 2}));
