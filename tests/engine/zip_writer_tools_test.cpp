// Archives written by the merge, checked by tools nobody here wrote: Info-ZIP's unzip -t and
// zipinfo, 7-Zip's 7z t and Python's zipfile. The sources are third-party archives with data
// descriptors, comments, extra fields, prefixes, UTF-8 names and encryption.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/zip_writer.h"
#include "tests/engine/zip_writer_testkit.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

using namespace zipw;
namespace fs = std::filesystem;

namespace
{
// Each entry must be an archive that Python accepts with the password below and that has at least
// one member; the corpus test stops at the first one that does not.
const char* const kCorpus[] = {
    "dd.zip",
    "go-with-datadesc-sig.zip",
    "go-no-datadesc-sig.zip",
    "crc32-not-streamed.zip",
    "test.zip",
    "test-prefix.zip",
    "test-trailing-junk.zip",
    "readme.zip",
    "time-winzip.zip",
    "time-7zip.zip",
    "utf8-infozip.zip",
    "utf8-osx.zip",
    "winxp.zip",
    "unix.zip",
    "subdir.zip",
    "test_read_format_zip_comment_stored_1.zip",
    "test_read_format_zip_comment_stored_2.zip",
    "test_read_format_zip_length_at_end.zip",
    "test_read_format_zip_high_compression.zip",
    "test_read_format_zip_padded1.zip",
    "test_read_format_zip_padded3.zip",
    "test_read_format_zip_nested.zip",
    "test_read_format_zip_msdos.zip",
    "test_read_format_zip_traditional_encryption_data.zip",
    "test_compat_zip_6.zip",
};
constexpr const char* kPassword = "12345678"; // of the encrypted archive

// Runs every outside check on an archive; an empty result means all passed.
std::string ToolVerdicts(const std::string& path)
{
    std::string failures;
    // The password goes on the command line for every archive, encrypted or not, so that unzip and
    // 7z do not stop to prompt for it.
    const std::vector<std::vector<std::string>> tools = {
        {"unzip", "-t", "-P", kPassword, path},
        {"zipinfo", path},
        {"7z", "t", std::string("-p") + kPassword, path},
    };
    // The remaining tools run even after a failure, so one result shows all complaints. Any exit
    // status but 0 counts, including the 1 with which unzip reports mere warnings.
    for (const auto& argv : tools)
    {
        std::string output;
        int rc = RunToolCapture(argv, output);
        if (rc != 0)
        {
            failures += argv[0] + " exit " + std::to_string(rc) + ":\n" + output + "\n";
        }
    }
    return failures;
}

class ZipToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSettings();
        // The path is joined without a separator, so dir.Path() has to end with a slash.
        std::snprintf(Settings().szBackupDir, sizeof Settings().szBackupDir, "%sbackup/",
                      dir.Path().c_str());
    }
    TempCurrentDir dir;
    OutletRecorder outlets;
};
} // namespace

TEST_F(ZipToolsTest, ToolsAreThere)
{
    for (const char* tool : {"unzip", "zipinfo", "7z", "python3"})
    {
        // Only -1 counts as missing; which exit status a tool gives for -h does not matter.
        EXPECT_NE(RunTool({tool, "-h"}), -1) << tool << " is missing (scripts/deps.d/zipw.txt)";
    }
}

// With members a, b and c, the first pass must move all three and remove the source; the second
// moves a alone and must leave b and c in the source, in that order.
TEST_F(ZipToolsTest, MergedCorpusArchivesPassEveryTool)
{
    for (const char* file : kCorpus)
    {
        SCOPED_TRACE(file);
        const std::string original = std::string(KARVO_TEST_DATA "/zipw/") + file;
        const CheckReport before = PyCheck({"--password", kPassword, original});
        ASSERT_TRUE(before.Ok(original)) << before.verdict.at(original);
        const std::vector<Checked> members = before.members.at(original);
        ASSERT_FALSE(members.empty());

        // All members into a new set archive, then the first one alone (the rest stays).
        for (bool firstOnly : {false, true})
        {
            const std::string work = dir.Path() + (firstOnly ? "first/" : "all/");
            // The two folders are reused for every corpus file, so this clears the set.zip of the
            // previous one before the next merge.
            fs::remove_all(work);
            fs::create_directories(work);
            const std::string source = work + "source.zip";
            // The merge takes members out of its source, so it gets a copy and the test data stay
            // as they are.
            fs::copy_file(original, source);
            std::vector<ZipItem> items;
            for (const Checked& m : members)
            {
                // m refers into members, which outlives the merge, so the name pointer stays
                // valid.
                items.push_back({m.name.c_str(), nullptr, 0});
                if (firstOnly)
                {
                    break;
                }
            }
            // MergeZip gets no count, so an empty item marks the end of the list.
            items.push_back({});
            const int n =
                MergeZip(source, work, "set.zip", items.data(), MERGE_TARGET, MERGE_ONLY_LISTED);
            EXPECT_TRUE(outlets.messages.empty()) << outlets.messages.front();
            const std::string set = work + "set.zip";
            // When the merge has emptied the source, its path no longer exists. The script must
            // still exit with 0 then, as PyCheck expects, and the verdict on the source is not
            // looked at.
            CheckReport after = PyCheck({"--password", kPassword, set, source});
            ASSERT_TRUE(after.Ok(set)) << after.verdict[set];
            EXPECT_EQ(ToolVerdicts(set), "");
            if (!firstOnly)
            {
                EXPECT_EQ(n, static_cast<int>(members.size()));
                EXPECT_EQ(after.members[set], members); // same names, CRCs, sizes and bytes
                EXPECT_FALSE(Exists(source));
                continue;
            }
            ASSERT_EQ(n, 1);
            EXPECT_EQ(after.members[set], std::vector<Checked>{members[0]});
            // With a single member this pass empties the source too, so it must be gone.
            if (members.size() == 1)
            {
                EXPECT_FALSE(Exists(source));
                continue;
            }
            ASSERT_TRUE(after.Ok(source)) << after.verdict[source];
            EXPECT_EQ(ToolVerdicts(source), "");
            EXPECT_EQ(after.members[source],
                      std::vector<Checked>(members.begin() + 1, members.end()));
        }
    }
}
