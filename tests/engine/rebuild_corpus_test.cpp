// A rebuild of third-party archives (data descriptors, comments, extra fields, prefixes, UTF-8
// and CP437 names, deflate and store): a set database is made from what Python's zipfile reads
// in each archive, the archives are rebuilt into set archives, and every set archive must pass
// unzip -t, zipinfo, 7z t and Python's testzip(), with each member's data unchanged.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/database.h"
#include "engine/rebuild.h"
#include "fileaccess/zip_reader.h"
#include "tests/engine/rebuild_testkit.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

using namespace rebuildkit;
namespace fs = std::filesystem;

namespace
{
// Outside tools that must accept an archive; the failures as text, empty when all passed.
std::string OutsideVerdicts(const std::string& path)
{
    std::string failures;
    for (const std::vector<std::string>& argv : std::vector<std::vector<std::string>>{
             {"unzip", "-t", "-qq", path}, {"zipinfo", path}, {"7z", "t", path}})
    {
        std::string output;
        if (const int rc = RunToolCapture(argv, output); rc != 0)
        {
            failures += argv[0] + " exit " + std::to_string(rc) + ": " + output + "\n";
        }
    }
    return failures;
}

// The members of non-zero size as our zip reader lists them: name, CRC32 and size.
std::set<std::tuple<std::string, std::string, std::uint64_t>> OurListing(const std::string& path)
{
    std::set<std::tuple<std::string, std::string, std::uint64_t>> out;
    ZipReaderPtr reader = OpenZip(path.c_str());
    while (reader)
    {
        const ZipEntry* entry = NextZipEntry(*reader);
        if (entry == nullptr)
        {
            break;
        }
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", entry->crc);
        if (entry->uncompressedSize != 0)
        {
            out.insert({entry->name, crc, entry->uncompressedSize});
        }
    }
    return out;
}

// A KDB text (matching mode 1) with one entry per archive, listing its members of non-zero
// size by CRC32, size and MD5.
std::string CorpusKdb(const std::vector<std::vector<zipw::Checked>>& sets)
{
    std::string text = KdbHeader("96", {"Mnftr: Karvo", "Media: 0", "Multi: 1", "Versn: 1"});
    for (std::size_t i = 0; i < sets.size(); ++i)
    {
        std::vector<std::string> f(18);
        f[0] = "Corpus " + std::to_string(100 + i);
        f.insert(f.end(), {"0", "0", ""});
        int n = 0;
        for (const zipw::Checked& m : sets[i])
        {
            f.insert(f.end(), {m.crc, std::to_string(m.size), "00",
                               "file" + std::to_string(++n) + ".bin", m.md5});
        }
        text += RecordLine(f) + "\r\n";
    }
    return text;
}
} // namespace

TEST(RebuildCorpus, RebuiltThirdPartyArchivesPassEveryOutsideTool)
{
    ResetDatabaseState();
    TempCurrentDir home;
    OutletRecorder outlets;
    SetText(Settings().szHomeDir, home.Path());
    const std::string in = home.Path() + "in/";
    fs::create_directories(in);

    // Every readable archive of the corpus whose members (of non-zero size) are not in an
    // archive taken already; encrypted and zip64 archives do not read without more and stay out,
    // and so do archives that our reader lists differently.
    std::vector<std::string> taken;
    std::vector<std::vector<zipw::Checked>> sets;
    std::set<std::pair<std::string, std::uint64_t>> seen;
    for (const auto& file : fs::directory_iterator(KARVO_TEST_DATA "/zipw"))
    {
        const std::string name = file.path().filename().string();
        if (!name.ends_with(".zip") || name == "zip64.zip")
        {
            continue;
        }
        const zipw::CheckReport report = zipw::PyCheck({file.path().string()});
        if (!report.Ok(file.path().string()))
        {
            continue;
        }
        std::vector<zipw::Checked> members;
        bool fresh = true;
        std::set<std::string> names;
        for (const zipw::Checked& m : report.members.at(file.path().string()))
        {
            if (m.size != 0)
            {
                fresh = fresh && seen.count({m.crc, m.size}) == 0 && names.insert(m.name).second;
                members.push_back(m);
            }
        }
        // Only archives that our reader lists as Python's zipfile does can be identified.
        std::set<std::tuple<std::string, std::string, std::uint64_t>> theirs;
        for (const zipw::Checked& m : members)
        {
            theirs.insert({m.name, m.crc, m.size});
        }
        if (!fresh || members.empty() || OurListing(file.path().string()) != theirs)
        {
            continue;
        }
        for (const zipw::Checked& m : members)
        {
            seen.insert({m.crc, m.size});
        }
        fs::copy_file(file.path(), in + name);
        taken.push_back(name);
        sets.push_back(members);
    }
    ASSERT_GE(sets.size(), 10u) << "too few corpus archives read";

    WriteStoredZip("karvo.kdb", {{kMember, CorpusKdb(sets)}});
    ASSERT_NE(krv_Catalogue(true, true, false, nullptr), nullptr);
    ASSERT_EQ(krv_LoadData(1, true), static_cast<int>(sets.size()));
    Settings().dwGlobalOpts = OPT_CLEAR_HAVE | OPT_AUTOMATIC;
    ASSERT_EQ(krv_Rebuild(in.c_str()), 0);

    for (std::size_t i = 0; i < sets.size(); ++i)
    {
        SCOPED_TRACE(taken[i]);
        const DbEntry* e = FindEntry("Corpus " + std::to_string(100 + i));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->nHave, e->nFiles);
        const std::string archive = home.Path() + kSystemFolder + StandardName(*e) + ".zip";
        EXPECT_EQ(OutsideVerdicts(archive), "");
        const zipw::CheckReport report = zipw::PyCheck({archive});
        ASSERT_TRUE(report.Ok(archive));
        std::vector<zipw::Checked> got = report.members.at(archive);
        std::vector<zipw::Checked> want = sets[i];
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << "names, CRCs, sizes and data as in the source";
        // What was not moved (folders, empty files) stays in the source, which stays readable.
        if (zipw::Exists(in + taken[i]))
        {
            EXPECT_TRUE(zipw::PyCheck({in + taken[i]}).Ok(in + taken[i]));
        }
    }
    ResetDatabaseState();
}
