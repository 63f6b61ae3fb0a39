// Files of 4 GiB and more, run through the program as a user runs it: a 5 GiB plain disc image
// and one in a zip64 archive made by Python's zipfile are identified by size and CRC32 against
// a dat and renamed. The images are sparse files, so they take no room on the disk.

#include "tests/support/hex_text.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/program_runner.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{

constexpr std::uint64_t kFiveGiB = std::uint64_t(5) << 30;

// A sparse file of `size` bytes: zeros but for `marks` (offset, text).
struct SparseFile
{
    std::uint64_t size;
    std::vector<std::pair<std::uint64_t, std::string>> marks;
};

bool WriteSparse(const std::string& path, const SparseFile& file)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return false;
    }
    bool ok = ::ftruncate(fd, static_cast<off_t>(file.size)) == 0;
    for (const auto& [at, text] : file.marks)
    {
        ok = ok && ::pwrite(fd, text.data(), text.size(), static_cast<off_t>(at)) ==
                       static_cast<ssize_t>(text.size());
    }
    return ::close(fd) == 0 && ok;
}

// CRC32 of `n` zero bytes, from the CRCs of runs of 2^k zeros joined by crc32_combine.
uLong ZerosCrc(std::uint64_t n)
{
    static const std::vector<uLong> s_runs = []
    {
        std::vector<uLong> runs;
        const unsigned char zero = 0;
        runs.push_back(crc32(0, &zero, 1));
        for (int k = 1; k < 48; ++k)
        {
            runs.push_back(crc32_combine(runs.back(), runs.back(), z_off_t(1) << (k - 1)));
        }
        return runs;
    }();
    uLong crc = 0;
    for (int k = 0; k < 48; ++k)
    {
        if ((n >> k) & 1)
        {
            crc = crc32_combine(crc, s_runs[static_cast<std::size_t>(k)], z_off_t(1) << k);
        }
    }
    return crc;
}

// CRC32 of the sparse file's content, without reading 5 GiB.
std::uint32_t SparseCrc(const SparseFile& file)
{
    uLong crc = 0;
    std::uint64_t at = 0;
    for (const auto& [offset, text] : file.marks)
    {
        crc = crc32_combine(crc, ZerosCrc(offset - at), static_cast<z_off_t>(offset - at));
        crc =
            crc32(crc, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size()));
        at = offset + text.size();
    }
    crc = crc32_combine(crc, ZerosCrc(file.size - at), static_cast<z_off_t>(file.size - at));
    return static_cast<std::uint32_t>(crc);
}

// The path, relative to `home`, of the first file below it whose name ends with `suffix`.
std::string Find(const std::string& home, const std::string& suffix)
{
    for (const auto& item : fs::recursive_directory_iterator(home))
    {
        const std::string name = item.path().filename().string();
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        {
            return fs::relative(item.path(), home).string();
        }
    }
    return "";
}

} // namespace

TEST(LargeFiles, FiveGibibyteImagesPlainAndInZip64AreIdentifiedAndRenamed)
{
    TempFolder folder;
    const std::string home = folder.Path() + "/";
    fs::create_directories(home + "in");
    fs::create_directories(home + "_Dat");

    const SparseFile plain{kFiveGiB, {{0, "PLAIN DISC"}, {(std::uint64_t(4) << 30) + 77, "far"}}};
    const SparseFile zipped{kFiveGiB, {{0, "ZIPPED DISC"}, {kFiveGiB - 5, "end"}}};
    ASSERT_TRUE(WriteSparse(home + "in/plain.iso", plain));
    ASSERT_TRUE(WriteSparse(home + "zipped.iso", zipped));
    const std::string plainCrc = Hex32(SparseCrc(plain));
    const std::string zippedCrc = Hex32(SparseCrc(zipped));

    // Python's zipfile writes the member with zip64 fields (its size needs them).
    std::string output;
    ASSERT_EQ(RunToolCapture({"python3", "-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED,\n"
                              "                     compresslevel=1) as z:\n"
                              "    z.write(sys.argv[2], 'zipped.iso')\n"
                              "i = zipfile.ZipFile(sys.argv[1]).infolist()[0]\n"
                              "print('%08x %d %d' % (i.CRC, i.file_size, i.extract_version))\n",
                              home + "in/zipped.zip", home + "zipped.iso"},
                             output),
              0)
        << output;
    EXPECT_EQ(output, zippedCrc + " " + std::to_string(kFiveGiB) + " 45\n");
    fs::remove(home + "zipped.iso");

    // A decoy of the plain image's CRC32 whose size is 5 GiB cut to 32 bits: only the full size
    // tells the two apart.
    std::ofstream(home + "_Dat/big.dat")
        << "clrmamepro (\n\tname \"Big Discs\"\n)\n\n"
        << "game (\n\tname \"Plain Disc\"\n\trom ( name plain.iso size " << kFiveGiB << " crc "
        << plainCrc << " )\n)\n\n"
        << "game (\n\tname \"Zipped Disc\"\n\trom ( name zipped.iso size " << kFiveGiB << " crc "
        << zippedCrc << " )\n)\n\n"
        << "game (\n\tname \"Small Decoy\"\n\trom ( name decoy.iso size "
        << (kFiveGiB & 0xFFFFFFFFu) << " crc " << plainCrc << " )\n)\n";
    std::ofstream(home + "Karvo.ini") << "[Options]\r\nGlobalOpts=C0283\r\nFlagMask=FFFFFFFF "
                                         "FFFFFFFF\r\nWarnings=3\r\nLanguage=0\r\nCompatibility=1"
                                         "\r\nRenameDir=in/\r\n[Default]\r\nDir=%t%m/%s/\r\n";

    const ProgramRun run = RunProgram(KarvoProgram(), {"big"}, home);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string plainAt = Find(home, "Plain Disc.iso");
    const std::string zippedAt = Find(home, "Zipped Disc.zip");
    EXPECT_NE(plainAt, "") << run.out << run.err;
    EXPECT_NE(zippedAt, "") << run.out << run.err;
    EXPECT_EQ(Find(home, "Small Decoy.iso"), "");
    EXPECT_FALSE(fs::exists(home + "in/plain.iso"));
    EXPECT_FALSE(fs::exists(home + "in/zipped.zip"));
    if (!plainAt.empty())
    {
        EXPECT_EQ(fs::file_size(home + plainAt), kFiveGiB);
    }
    const std::string haveList = Find(home, "_have.txt");
    ASSERT_NE(haveList, "");
    std::ifstream have(home + haveList);
    const std::string haveText((std::istreambuf_iterator<char>(have)),
                               std::istreambuf_iterator<char>());
    EXPECT_NE(haveText.find("Plain Disc"), std::string::npos) << haveText;
    EXPECT_NE(haveText.find("Zipped Disc"), std::string::npos) << haveText;
    EXPECT_EQ(haveText.find("Small Decoy"), std::string::npos) << haveText;
}
