// The settings and the loaded database's header as identification and OpenArchive read them.

#include "core/database.h"
#include "core/identify_options.h"
#include "fileaccess/archive_stream.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"
#include "ui/settings.h"

#include <gtest/gtest.h>

namespace
{

class SettingsScope
{
public:
    SettingsScope() { ResetSettings(), ClearHeader(); }
    ~SettingsScope() { ResetSettings(), ClearHeader(); }
};

} // namespace

TEST(IdentifyOptions, ReadFromTheSettingsAndTheLoadedHeader)
{
    SettingsScope scope;
    const struct
    {
        std::uint32_t opts;
        std::uint8_t hasMd5;
        bool readContents;
        bool md5;
    } cases[] = {
        {0, 0, false, false},
        {OPT_READ_CONTENTS, 0, true, false},
        {OPT_MD5, 0, false, false}, // no MD5 in the database: nothing to compare with
        {OPT_MD5, 1, false, true},
        {0, 1, false, false},
        {OPT_MD5 | OPT_READ_CONTENTS, 1, true, true},
    };
    for (const auto& c : cases)
    {
        Settings().dwGlobalOpts = c.opts;
        Settings().iCompatibility = 2;
        LoadedHeader().bHasMd5 = c.hasMd5;
        LoadedHeader().nNormType = 7;
        const IdentifyOptions o = CurrentIdentifyOptions();
        EXPECT_EQ(o.readContents, c.readContents) << c.opts << " " << int(c.hasMd5);
        EXPECT_EQ(o.md5, c.md5) << c.opts << " " << int(c.hasMd5);
        EXPECT_EQ(o.compatibility, 2);
        EXPECT_EQ(o.normalisationType, 7);
    }
}

TEST(IdentifyOptions, OpenArchiveReadsTheCompatibilityAtEveryCall)
{
    SettingsScope scope;
    TempCurrentDir dir;
    GzipTestFile g;
    g.data = BytesOf("member");
    const std::string path = dir.Path() + "f.gz";
    ASSERT_TRUE(WriteBytes(path, BuildGzip(g)));
    for (int compatibility : {0, 2, 1})
    {
        Settings().iCompatibility = compatibility;
        auto stream = OpenArchive(path.c_str());
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->Kind(), compatibility == 2 ? ArchiveKind::Plain : ArchiveKind::Gzip);
    }
}

TEST(IdentifyOptions, OpeningAnArchiveIsLoggedAtTheDetailLevel)
{
    SettingsScope scope;
    TempCurrentDir dir;
    const std::string path = dir.Path() + "plain.bin";
    ASSERT_TRUE(WriteBytes(path, BytesOf("x")));
    Settings().iWarningLevel = 4;
    EXPECT_TRUE(OpenArchive(path.c_str()));
    EXPECT_FALSE(dir.Exists("karvo.log"));
    Settings().iWarningLevel = 5;
    EXPECT_TRUE(OpenArchive(path.c_str()));
    EXPECT_EQ(dir.Read("karvo.log"), "\r\nArch: Opened " + path + "\r\n");
}
