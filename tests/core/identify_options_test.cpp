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

// Resets the global settings and loaded header on entry and again on exit, so a test neither
// inherits values nor leaves them behind. Each test declares it first: locals die in reverse
// order, so the last reset comes after the other objects are gone.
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
    // Members are read whole when asked for, and when the database normalises its files or
    // compares MD5 digests: archive directories know neither.
    const struct
    {
        std::uint32_t opts;
        std::uint8_t hasMd5;
        std::int32_t normType;
        bool readContents;
        bool md5;
    } cases[] = {
        {0, 0, 0, false, false},
        {OPT_READ_CONTENTS, 0, 0, true, false},
        {OPT_MD5, 0, 0, false, false}, // no MD5 in the database: nothing to compare with
        {OPT_MD5, 1, 0, true, true},
        {0, 1, 0, false, false},
        {OPT_MD5 | OPT_READ_CONTENTS, 1, 0, true, true},
        {0, 0, 7, true, false},
        {OPT_MD5, 0, 7, true, false},
    };
    // Nothing is reset between rows, so each row writes every value it depends on and the rows can
    // stand in any order.
    for (const auto& c : cases)
    {
        Settings().dwGlobalOpts = c.opts;
        Settings().iCompatibility = 2;
        LoadedHeader().bHasMd5 = c.hasMd5;
        LoadedHeader().nNormType = c.normType;
        const IdentifyOptions o = CurrentIdentifyOptions();
        EXPECT_EQ(o.readContents, c.readContents) << c.opts << " " << int(c.hasMd5);
        EXPECT_EQ(o.md5, c.md5) << c.opts << " " << int(c.hasMd5);
        EXPECT_EQ(o.compatibility, 2);
        EXPECT_EQ(o.normalisationType, c.normType);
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
    // The 2 stands between two other values on purpose: the same file must open as Gzip, then
    // Plain, then Gzip again, which a value kept from the first call would fail.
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
    // The quiet level goes first, because a log file written by the other call would stay in the
    // directory and spoil the check that none exists.
    Settings().iWarningLevel = 4;
    EXPECT_TRUE(OpenArchive(path.c_str()));
    EXPECT_FALSE(dir.Exists("karvo.log"));
    Settings().iWarningLevel = 5;
    EXPECT_TRUE(OpenArchive(path.c_str()));
    // The whole file is compared, so the open at level 4 must have left no text either.
    EXPECT_EQ(dir.Read("karvo.log"), "\r\nArch: Opened " + path + "\r\n");
}
