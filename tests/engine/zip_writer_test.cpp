/*
 * Exercises moving members between ZIP archives: MergeZip is driven through a fixture, and one
 * test calls CopyZipMembers and FinishZip directly on open archives. A typical test builds a
 * source and perhaps a target in a temporary folder, passes a list of items closed by an empty
 * one, and then compares the return value, the bytes on disk, the recorded messages and the log.
 * New archives are read back with PyCheck and, in one test, with unzip, so the writer does not
 * judge its own output. Settings, the write-failure count and the effect hook are shared with the
 * code under test, so the fixture resets them around each test. Failure tests install a hook that
 * makes one chosen file operation report a full disk.
 */
#include "engine/zip_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/zip_writer_io.h"
#include "fileaccess/crc32.h"
#include "tests/engine/zip_writer_testkit.h"
#include "tests/support/outlet_recorder.h"
#include "ui/settings.h"

using namespace zipw;

namespace
{
// The expected data follow from the name alone, so a check can rebuild them from a member list.
// The length depends on the name's length: "a" gives 12 + 1 + 1 + 37 = 51 bytes, "bb" gives 12 + 2
// + 1 + 74 = 89.
std::string DataOf(const std::string& name)
{
    return "contents of " + name + " " + std::string(name.size() * 37, 'x');
}

std::uint32_t CrcOf(const std::string& data)
{
    return Crc32Update(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), 0);
}

// `data` followed by four bytes chosen so that the whole has the CRC32 `wanted`. The CRC32 of
// a text of fixed length is affine in its bits, so the four bytes solve 32 linear equations over
// GF(2) (the effect of each of their bits is a column).
std::string WithCrc(const std::string& data, std::uint32_t wanted)
{
    // The four extra bytes start as zero, so base is the CRC32 with every unknown bit off.
    std::string text = data + std::string(4, '\0');
    const std::uint32_t base = CrcOf(text);
    std::uint32_t column[32];
    for (int bit = 0; bit < 32; ++bit)
    {
        // Unknown bit 10, for example, is bit 2 of the second appended byte, so it flips the value
        // 4 there.
        std::string flipped = text;
        flipped[data.size() + static_cast<std::size_t>(bit / 8)] ^=
            static_cast<char>(1 << (bit % 8));
        // XOR with base removes the constant part of the affine function and leaves the effect of
        // this one bit.
        column[bit] = CrcOf(flipped) ^ base;
    }
    // Gaussian elimination on the rows of [columns | solution bits].
    std::uint64_t rows[32] = {};
    // Turns the columns into equations. Row r stands for CRC bit r: its bits 0 to 31 say which
    // unknowns affect that bit, and bit 32 holds the right-hand side, the difference still needed
    // between wanted and base.
    for (int r = 0; r < 32; ++r)
    {
        for (int bit = 0; bit < 32; ++bit)
            rows[r] |= static_cast<std::uint64_t>((column[bit] >> r) & 1u) << bit;
        rows[r] |= static_cast<std::uint64_t>(((wanted ^ base) >> r) & 1u) << 32;
    }
    for (int bit = 0, r = 0; bit < 32; ++bit, ++r)
    {
        // The search starts at row r, because the rows above already serve as pivots for earlier
        // unknowns.
        int pivot = r;
        while (pivot < 32 && ((rows[pivot] >> bit) & 1u) == 0)
            ++pivot;
        if (pivot == 32)
            return {}; // not solvable (does not happen for CRC32)
        std::swap(rows[r], rows[pivot]);
        // Clears the column above the pivot as well as below it. Each row then ends with a single
        // unknown, and no back substitution is needed.
        for (int other = 0; other < 32; ++other)
            if (other != r && ((rows[other] >> bit) & 1u) != 0)
                rows[other] ^= rows[r];
    }
    // Row `bit` now reads "unknown bit = bit 32". The appended bytes are still zero, so XOR sets
    // exactly the bits that are solved as 1.
    for (int bit = 0; bit < 32; ++bit)
        if (((rows[bit] >> 32) & 1u) != 0)
            text[data.size() + static_cast<std::size_t>(bit / 8)] ^=
                static_cast<char>(1 << (bit % 8));
    return text;
}

std::vector<MemberSpec> Members(const std::vector<std::string>& names)
{
    std::vector<MemberSpec> out;
    for (const std::string& n : names)
    {
        // Names of even length are deflated and those of odd length stored, so a list such as a,
        // bb, c covers both methods in one archive.
        out.push_back({n, DataOf(n), n.size() % 2 == 0});
    }
    return out;
}

// Files in a folder (not recursive), sorted.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    // Subfolders are listed by name too; the unpacking check relies on this when it expects the
    // single entry "deep".
    for (const auto& e : std::filesystem::directory_iterator(folder))
    {
        names.push_back(e.path().filename().string());
    }
    // directory_iterator gives no particular order, so the names are sorted to make comparisons
    // with a fixed list repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test its own folder tree: sources go in "in/", targets in "sets/". Tests build their
// own archives there, and those that loop over cases clean up between rows themselves.
class ZipMergeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetSettings();
        ResetZipWriteFailures();
        Settings().iWarningLevel = 5;
        // The backup folder is named in the settings but not created. A test can therefore tell
        // from its mere existence that something was backed up.
        CopyText(Settings().szBackupDir, (dir.Path() + "backup/").c_str());
        std::filesystem::create_directories(dir.Path() + "in");
        std::filesystem::create_directories(dir.Path() + "sets");
    }
    // A test may leave a hook installed whose context is one of its local variables. That variable
    // is gone once the test body ends, so the hook must be removed before any later zip operation.
    void TearDown() override { SetZipEffectHook(nullptr, nullptr); }

    // Writes at most 260 bytes including the terminator and cuts longer text. The field passed in
    // must therefore hold at least 260 characters.
    static void CopyText(char* field, const char* text) { std::snprintf(field, 260, "%s", text); }

    std::string In(const std::string& name) const { return dir.Path() + "in/" + name; }
    // Ends in a slash, so tests append file names to it directly.
    std::string Sets() const { return dir.Path() + "sets/"; }

    TempCurrentDir dir;
    // Collects the messages raised while a test runs. Loops that expect exactly one message per
    // row have to clear it at the start of each row.
    OutletRecorder outlets;
};

// One row of the move table: the archives before the merge, the items asked for, and the member
// lists expected afterwards. Both expected lists are compared in order, so they also fix where
// moved members are placed.
struct MoveCase
{
    const char* what;
    std::vector<std::string> source;
    std::vector<std::string> target; // empty: no target before
    // Member name in the source and its new name. A null new name keeps the old one, and a new
    // name counts only when `rename` is set.
    std::vector<std::pair<const char*, const char*>> items;
    bool rename;
    std::vector<std::string> targetAfter;
    std::vector<std::string> sourceAfter; // empty: source deleted
};
} // namespace

TEST_F(ZipMergeTest, MovesListedMembersAndLeavesTheRest)
{
    const MoveCase cases[] = {
        {"one of three into a new target",
         {"a", "bb", "c"},
         {},
         {{"bb", nullptr}},
         false,
         {"bb"},
         {"a", "c"}},
        {"all, in source order whatever the item order",
         {"a", "bb", "c"},
         {},
         {{"c", nullptr}, {"a", nullptr}, {"bb", nullptr}},
         false,
         {"a", "bb", "c"},
         {}},
        {"renamed on the way",
         {"a", "bb", "c"},
         {},
         {{"bb", "Game (1990).adf"}, {"c", "c"}},
         true,
         {"Game (1990).adf", "c"},
         {"a"}},
        {"new name ignored without the rename flag",
         {"a", "bb"},
         {},
         {{"bb", "zz"}},
         false,
         {"bb"},
         {"a"}},
        {"appended after the target's members",
         {"a", "bb", "c"},
         {"x", "yy"},
         {{"c", nullptr}, {"a", nullptr}},
         false,
         {"x", "yy", "a", "c"},
         {"bb"}},
        {"unlisted names stay even when the target has them",
         {"a", "x"},
         {"x"},
         {{"a", nullptr}},
         false,
         {"x", "a"},
         {}},
    };
    for (const MoveCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A set.zip left by the previous row would act as an existing target, so each row starts
        // with an empty folder. The source needs no such step because it is written again for
        // every row.
        std::filesystem::remove_all(Sets());
        std::filesystem::create_directories(Sets());
        WriteFile(In("src.zip"), BuildZip(Members(c.source)));
        if (!c.target.empty())
        {
            WriteFile(Sets() + "set.zip", BuildZip(Members(c.target)));
        }
        std::vector<ZipItem> items;
        for (auto [from, to] : c.items)
        {
            items.push_back({from, to, 0});
        }
        // MergeZip receives a bare pointer without a count, so an empty item has to mark the end
        // of the list.
        items.push_back({});
        // The rename flag goes into both flag sets, the one for the target's members and the one
        // for the source's.
        const unsigned rename = c.rename ? MERGE_RENAME_LISTED : 0;
        int n = MergeZip(In("src.zip"), Sets(), "set.zip", items.data(), MERGE_TARGET | rename,
                         MERGE_ONLY_LISTED | rename);
        // The result is the number of members in the finished target, not the number moved:
        // appending a and c to x and yy returns 4.
        EXPECT_EQ(n, static_cast<int>(c.targetAfter.size()));
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(outlets.messages.empty()) << outlets.messages.front();

        CheckReport r = PyCheck({Sets() + "set.zip", In("src.zip")});
        ASSERT_TRUE(r.Ok(Sets() + "set.zip")) << r.verdict[Sets() + "set.zip"];
        EXPECT_EQ(r.Names(Sets() + "set.zip"), c.targetAfter);
        // Every member kept its data, whatever its new name.
        for (const Checked& m : r.members[Sets() + "set.zip"])
        {
            // The data were made from the name in the source, so a renamed member is traced back
            // first: "Game (1990).adf" must still hold the 89 bytes of "bb".
            std::string original = m.name;
            for (auto [from, to] : c.items)
            {
                if (c.rename && to != nullptr && m.name == to)
                {
                    original = from;
                }
            }
            EXPECT_EQ(m.size, DataOf(original).size()) << m.name;
            // The report gives the CRC32 as text, so the expected value is formatted as eight
            // lower-case hex digits with leading zeros; the ninth char is the terminator.
            EXPECT_EQ(m.crc,
                      [&]
                      {
                          char hex[9];
                          std::snprintf(hex, sizeof hex, "%08x", Crc(DataOf(original)));
                          return std::string(hex);
                      }())
                << m.name;
        }
        if (c.sourceAfter.empty())
        {
            // A source whose members have all moved is deleted rather than left as an empty
            // archive.
            EXPECT_FALSE(Exists(In("src.zip")));
        }
        else
        {
            ASSERT_TRUE(r.Ok(In("src.zip"))) << r.verdict[In("src.zip")];
            EXPECT_EQ(r.Names(In("src.zip")), c.sourceAfter);
        }
        // No temporary archive is left behind, nothing went to the backup folder.
        EXPECT_EQ(FilesIn(Sets()), std::vector<std::string>{"set.zip"});
        EXPECT_FALSE(Exists(dir.Path() + "backup"));
    }
}

// Decides what happens when a listed name is already in the target. The target wins in all three
// rows; the data only decide whether the source's copy may go, which takes both an equal CRC32 and
// an equal size.
TEST_F(ZipMergeTest, NameAlreadyInTargetMovesOnlyWhenDataAreTheSame)
{
    struct Case
    {
        const char* what;
        std::string targetData;
        bool sourceGoes;
    } cases[] = {
        {"same CRC and size: the copy in the source is redundant", DataOf("a"), true},
        {"other data under the name: the source keeps its member", "other bytes", false},
        // The CRC32 alone does not make two members the same: their sizes differ.
        {"same CRC, other size: the source keeps its member", WithCrc("other", CrcOf(DataOf("a"))),
         false},
    };
    // Confirms what the third row depends on before it runs. "other" plus four bytes is 9 bytes
    // long against 51 for DataOf("a"), yet both must have the same CRC32.
    ASSERT_EQ(CrcOf(cases[2].targetData), CrcOf(DataOf("a")));
    ASSERT_NE(cases[2].targetData.size(), DataOf("a").size());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string target = BuildZip({{"a", c.targetData}});
        WriteFile(Sets() + "set.zip", target);
        WriteFile(In("src.zip"), BuildZip({{"a", DataOf("a")}}));
        const std::string source = *ReadFile(In("src.zip"));
        const ZipItem items[] = {{"a", nullptr, 0}, {}};
        // Returns 1 in each row: the target's own member is counted although nothing was added.
        EXPECT_EQ(
            MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED), 1);
        EXPECT_EQ(*ReadFile(Sets() + "set.zip"), target); // not rewritten
        if (c.sourceGoes)
        {
            EXPECT_FALSE(Exists(In("src.zip")));
        }
        else
        {
            EXPECT_EQ(ReadFile(In("src.zip")), source);
        }
    }
}

// The clash is judged by the new name, not by the name in the source. d2 would become Game.adf,
// which exists with other data, so it stays behind under its old name while d3 moves in the same
// call. The result 2 counts the target's old member and d3.
TEST_F(ZipMergeTest, RenamedOntoATakenNameStaysInTheSource)
{
    WriteFile(Sets() + "set.zip", BuildZip({{"Game.adf", "disk one"}}));
    WriteFile(In("src.zip"), BuildZip({{"d2", "disk two"}, {"d3", "disk three"}}));
    const ZipItem items[] = {{"d2", "Game.adf", 0}, {"d3", "Game (Disk 3).adf", 0}, {}};
    EXPECT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET | MERGE_RENAME_LISTED,
                       MERGE_ONLY_LISTED | MERGE_RENAME_LISTED),
              2);
    CheckReport r = PyCheck({Sets() + "set.zip", In("src.zip")});
    EXPECT_EQ(r.Names(Sets() + "set.zip"),
              (std::vector<std::string>{"Game.adf", "Game (Disk 3).adf"}));
    EXPECT_EQ(r.Names(In("src.zip")), std::vector<std::string>{"d2"});
}

TEST_F(ZipMergeTest, NamesThatWouldLeaveTheFolderAreWrittenSafely)
{
    // Members named to make an unpacking tool write outside its folder (or forge a log line)
    // reach the set archive under safe names; a fine name keeps every byte, and a safe name
    // that another member already has is a clash that stays in the source.
    struct Case
    {
        const char* what;
        bool rename;
        std::vector<std::pair<std::string, std::string>> moved; // asked name -> written name
    };
    const Case cases[] = {
        {"own names",
         false,
         {{"../../evil.bin", "__/__/evil.bin"},
          {"/abs.bin", "abs.bin"},
          {"C:\\x\\y.bin", "x/y.bin"},
          {"line\nname.bin", "line_name.bin"},
          {"fine/Game [!].bin", "fine/Game [!].bin"}}},
        {"new names", true, {{"d1", "__/__/evil.bin"}, {"d2", "x/y.bin"}, {"d3", "Game.bin"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Sets());
        std::filesystem::create_directories(Sets());
        // The log is deleted for each row so that the searches below see only lines from this
        // merge.
        std::filesystem::remove(dir.Path() + "karvo.log");
        std::vector<MemberSpec> members;
        std::vector<ZipItem> items;
        // Matched by index to the members of the second row. The first row has five members but
        // does not read this array, because the conditional below picks nullptr when renaming is
        // off.
        const char* renamed[] = {"../../evil.bin", "C:\\x\\y.bin", "Game.bin"};
        for (std::size_t i = 0; i < c.moved.size(); ++i)
        {
            members.push_back({c.moved[i].first, DataOf(c.moved[i].first), i % 2 == 0});
            // The item keeps only a pointer. It refers to a string inside `cases`, which is
            // constant and outlives the call.
            items.push_back({c.moved[i].first.c_str(), c.rename ? renamed[i] : nullptr, 0});
        }
        // A member whose safe name another one takes: it stays where it is.
        members.push_back({"x\\y.bin", "other data"});
        items.push_back({"x\\y.bin", nullptr, 0});
        items.push_back({});
        WriteFile(In("src.zip"), BuildZip(members));
        const unsigned rename = c.rename ? MERGE_RENAME_LISTED : 0;
        // The target starts out missing, so the count equals the members moved; the clashing
        // member is not part of it.
        EXPECT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items.data(), MERGE_TARGET | rename,
                           MERGE_ONLY_LISTED | rename),
                  static_cast<int>(c.moved.size()));

        CheckReport r = PyCheck({Sets() + "set.zip", In("src.zip")});
        ASSERT_TRUE(r.Ok(Sets() + "set.zip")) << r.verdict[Sets() + "set.zip"];
        std::vector<std::string> written;
        for (const auto& [asked, safe] : c.moved)
        {
            written.push_back(safe);
        }
        EXPECT_EQ(r.Names(Sets() + "set.zip"), written);
        for (std::size_t i = 0; i < c.moved.size(); ++i)
        {
            // Sizes are looked up by position, which works because the names were just found to be
            // in source order. They follow from the name in the source, not from the written one.
            EXPECT_EQ(r.members[Sets() + "set.zip"][i].size, DataOf(c.moved[i].first).size());
        }
        // The clash stays in the source under its own name.
        ASSERT_TRUE(r.Ok(In("src.zip"))) << r.verdict[In("src.zip")];
        EXPECT_EQ(r.Names(In("src.zip")), std::vector<std::string>{"x\\y.bin"});
        // unzip lists the same names and, unpacking, writes only inside its folder.
        std::string listing;
        EXPECT_EQ(RunToolCapture({"unzip", "-Z1", Sets() + "set.zip"}, listing), 0) << listing;
        std::string expectedListing;
        for (const std::string& name : written)
        {
            // unzip -Z1 prints one name per line, so a line break surviving inside a name would
            // also make this comparison fail.
            expectedListing += name + "\n";
        }
        EXPECT_EQ(listing, expectedListing);
        const std::string unpackTo = dir.Path() + "unpack/deep/";
        std::filesystem::remove_all(dir.Path() + "unpack");
        // Unpacking goes one level below "unpack", so a file written just outside the target
        // folder would show up beside "deep".
        std::filesystem::create_directories(unpackTo);
        std::string out;
        EXPECT_EQ(RunToolCapture({"unzip", "-o", "-d", unpackTo, Sets() + "set.zip"}, out), 0)
            << out;
        EXPECT_EQ(FilesIn(dir.Path() + "unpack"), std::vector<std::string>{"deep"});
        // The log says which names were made safe, on one line each.
        const std::string log = ReadFile(dir.Path() + "karvo.log").value_or("");
        // With renaming on, the message also quotes the new name that was asked for, since the
        // member's own name d1 does not explain the change.
        const std::string said =
            c.rename ? "Wrn: zip: member d1 of " + In("src.zip") +
                           " is written as __/__/evil.bin, a name safe to unpack, not as "
                           "../../evil.bin\r\n"
                     : "Wrn: zip: member ../../evil.bin of " + In("src.zip") +
                           " is written as __/__/evil.bin, a name safe to unpack\r\n";
        EXPECT_NE(log.find(said), std::string::npos) << log;
        // The member "line\nname.bin" must not bring its raw line break into the log, where the
        // rest of the name would look like a line of its own.
        EXPECT_EQ(log.find("line\n"), std::string::npos) << log;
        // A name that is written unchanged gets no log line.
        EXPECT_EQ(log.find("member fine/"), std::string::npos) << log;
    }
}

// The source members carry their CRC32 and sizes in a descriptor after the data. The merged
// archive must have them in the local header instead, with the descriptor flag cleared and the
// descriptor itself gone.
TEST_F(ZipMergeTest, DescriptorMembersGetTheirSizesInTheLocalHeader)
{
    const std::string text(5000, 'q');
    WriteFile(In("src.zip"),
              BuildZip({{"deflated", text, true, true}, {"stored", "plain bytes", false, true}}));
    const ZipItem items[] = {{"deflated", nullptr, 0}, {"stored", nullptr, 0}, {}};
    ASSERT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED),
              2);
    const std::string out = *ReadFile(Sets() + "set.zip");
    LocalView first = LocalAt(out, 0);
    EXPECT_EQ(first.flags & kZipFlagDataDescriptor, 0);
    EXPECT_EQ(first.crc, Crc(text));
    EXPECT_EQ(first.size, text.size());
    EXPECT_EQ(first.compressedSize, RawDeflate(text).size());
    EXPECT_EQ(first.extraLength, 0);
    // The second member follows the first one's data directly: no descriptor was copied.
    const std::size_t second = kZipLocalHeaderSize + first.nameLength + first.compressedSize;
    // The extra length was checked to be 0, so header, name and data are all that precede this
    // point. Descriptor bytes left in between would push the signature further on.
    ASSERT_EQ(ZipGet32(reinterpret_cast<const unsigned char*>(out.data()) + second),
              kZipLocalHeaderSignature);
    EXPECT_EQ(LocalAt(out, second).crc, Crc("plain bytes"));
    CheckReport r = PyCheck({Sets() + "set.zip"});
    EXPECT_TRUE(r.Ok(Sets() + "set.zip")) << r.verdict[Sets() + "set.zip"];
}

TEST_F(ZipMergeTest, ExtraFieldsAndCommentsAreDroppedTheRestKept)
{
    MemberSpec m{"with extra", "some data", true};
    // An extra field is a 16-bit id, a 16-bit length and then the data, here 2 + 2 + 5 = 9 bytes.
    // The length field must agree with the five bytes that follow.
    m.extra = Le16(0x5455) + Le16(5) + std::string("\x03\x01\x02\x03\x04", 5);
    m.comment = "a member comment";
    WriteFile(In("src.zip"), BuildZip({m}, "an archive comment"));
    const ZipItem items[] = {{"with extra", nullptr, 0}, {}};
    ASSERT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED),
              1);
    const std::string out = *ReadFile(Sets() + "set.zip");
    const auto* bytes = reinterpret_cast<const unsigned char*>(out.data());
    // Looking for the end record at a fixed distance from the end works only when no archive
    // comment follows it. Finding the signature here thus already shows that the comment was
    // dropped.
    const unsigned char* end = bytes + out.size() - kZipEndRecordSize;
    ASSERT_EQ(ZipGet32(end), kZipEndRecordSignature);
    EXPECT_EQ(ZipGet16(end + kZipEndThisDisk), 0);
    EXPECT_EQ(ZipGet16(end + kZipEndDirectoryDisk), 0);
    EXPECT_EQ(ZipGet16(end + kZipEndEntriesThisDisk), 1);
    EXPECT_EQ(ZipGet16(end + kZipEndEntriesTotal), 1);
    EXPECT_EQ(ZipGet16(end + kZipEndCommentLength), 0);
    // The end record gives the offset of the central directory, and with a single member its entry
    // is the first thing there.
    const unsigned char* cd = bytes + ZipGet32(end + kZipEndDirectoryOffset);
    EXPECT_EQ(ZipGet16(cd + kZipCentralExtraLength), 0);
    EXPECT_EQ(ZipGet16(cd + kZipCentralCommentLength), 0);
    // Time, date, method, CRC32 and attributes must come through from the source entry while the
    // extra field and comment are removed.
    EXPECT_EQ(ZipGet16(cd + kZipCentralTime), 0x6A21);
    EXPECT_EQ(ZipGet16(cd + kZipCentralDate), 0x5A4C);
    EXPECT_EQ(ZipGet16(cd + kZipCentralMethod), kZipMethodDeflated);
    EXPECT_EQ(ZipGet32(cd + kZipCentralCrc), Crc("some data"));
    EXPECT_EQ(ZipGet32(cd + kZipCentralExternalAttributes), 0x81A40000u);
    EXPECT_EQ(LocalAt(out, 0).extraLength, 0);
    EXPECT_TRUE(PyCheck({Sets() + "set.zip"}).Ok(Sets() + "set.zip"));
}

TEST_F(ZipMergeTest, NonAsciiNewNameIsMarkedUtf8)
{
    WriteFile(In("src.zip"), BuildZip({{"d1", "disk"}}));
    // C3 84 is one non-ASCII character in UTF-8. The escape \x84 ends before the r because r is
    // not a hex digit; a letter from a to f there would be read as part of it.
    const char* name = "Spiel (\xC3\x84rger).adf";
    const ZipItem items[] = {{"d1", name, 0}, {}};
    ASSERT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET | MERGE_RENAME_LISTED,
                       MERGE_ONLY_LISTED | MERGE_RENAME_LISTED),
              1);
    const std::string out = *ReadFile(Sets() + "set.zip");
    // The source name d1 is plain ASCII, so the flag has to come from the new name.
    EXPECT_NE(LocalAt(out, 0).flags & kZipFlagUtf8, 0);
    EXPECT_EQ(PyCheck({Sets() + "set.zip"}).Names(Sets() + "set.zip"),
              std::vector<std::string>{name});
}

// An unreadable target does not stop the merge. It is reported once, copied byte for byte to the
// backup folder, and a new archive is started, so the result counts only the member moved from the
// source.
TEST_F(ZipMergeTest, DamagedTargetIsBackedUpAndReplaced)
{
    const std::string junk = "this is not a zip archive, just text\n";
    WriteFile(Sets() + "set.zip", junk);
    WriteFile(In("src.zip"), BuildZip(Members({"a", "bb"})));
    const ZipItem items[] = {{"a", nullptr, 0}, {}};
    EXPECT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED),
              1);
    ASSERT_EQ(outlets.messages.size(), 1u);
    EXPECT_EQ(outlets.messages[0], "Err: End of Central dir not found");
    // The fixture does not create the backup folder, so the merge has to make it when it is first
    // needed.
    EXPECT_EQ(ReadFile(dir.Path() + "backup/set.zip"), junk);
    CheckReport r = PyCheck({Sets() + "set.zip", In("src.zip")});
    EXPECT_EQ(r.Names(Sets() + "set.zip"), std::vector<std::string>{"a"});
    EXPECT_EQ(r.Names(In("src.zip")), std::vector<std::string>{"bb"});
}

// A source that cannot be opened or read must cost nothing: the merge returns 0 with one message,
// an existing target keeps its bytes, and no new or temporary archive appears where there was
// none.
TEST_F(ZipMergeTest, FailuresBeforeTheTargetChangeLeaveEverythingAsItWas)
{
    struct Case
    {
        const char* what;
        std::string source; // bytes, or empty for a missing source
        bool withTarget;
        const char* message;
    } cases[] = {
        {"missing source, existing target", "", true, "Err: Cannot open file ["},
        {"missing source, no target", "", false, "Err: Cannot open file ["},
        {"source without directory, existing target", "PK\x03\x04 truncated", true,
         "Err: End of Central dir not found"},
        {"source without directory, no target: no empty archive", "garbage", false,
         "Err: End of Central dir not found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        outlets.messages.clear();
        std::filesystem::remove_all(Sets());
        std::filesystem::create_directories(Sets());
        std::filesystem::remove(In("src.zip"));
        // The target holds "a" as well, the very name listed for the move, so its untouched bytes
        // also show that the listed member was not taken out.
        const std::string target = BuildZip(Members({"x", "a"}));
        if (c.withTarget)
        {
            WriteFile(Sets() + "set.zip", target);
        }
        if (!c.source.empty())
        {
            WriteFile(In("src.zip"), c.source);
        }
        const ZipItem items[] = {{"a", nullptr, 0}, {}};
        EXPECT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items, 35, 36), 0);
        ASSERT_EQ(outlets.messages.size(), 1u);
        // rfind with start position 0 tests for a prefix. The text after it varies, for example
        // with the path of the file.
        EXPECT_EQ(outlets.messages[0].rfind(c.message, 0), 0u) << outlets.messages[0];
        if (c.withTarget)
        {
            EXPECT_EQ(FilesIn(Sets()), std::vector<std::string>{"set.zip"});
            EXPECT_EQ(ReadFile(Sets() + "set.zip"), target);
        }
        else
        {
            EXPECT_TRUE(FilesIn(Sets()).empty());
        }
        if (!c.source.empty())
        {
            EXPECT_EQ(ReadFile(In("src.zip")), c.source);
        }
    }
}

namespace
{
// Context for FailHook: which kind of effect to fail and on which occurrence. `seen` keeps
// counting across calls, so a fresh object is needed for each run.
struct FailOn
{
    ZipEffect effect;
    int nth; // fail the nth effect of that kind, from 1
    int seen = 0;
};

int FailHook(ZipEffect effect, const std::string&, void* context)
{
    auto* f = static_cast<FailOn*>(context);
    // The counter rises only for effects of the chosen kind, because && skips the increment for
    // others. With {CreateTemp, 2} the first creation passes, the second reports ENOSPC, and later
    // ones pass again since `seen` has gone beyond `nth`. Returning 0 lets the effect go ahead.
    return effect == f->effect && ++f->seen == f->nth ? ENOSPC : 0;
}
} // namespace

TEST_F(ZipMergeTest, ShrunkSourceThatCannotBeCreatedStaysUnchanged)
{
    WriteFile(In("src.zip"), BuildZip(Members({"a", "bb", "c"})));
    const std::string source = *ReadFile(In("src.zip"));
    // The first temporary file is for the target and the second for the source without bb. The
    // failure therefore comes after the target is complete, which is why the merge still returns
    // 1.
    FailOn fail{ZipEffect::CreateTemp, 2};
    SetZipEffectHook(FailHook, &fail);
    const ZipItem items[] = {{"bb", nullptr, 0}, {}};
    EXPECT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED),
              1);
    ASSERT_EQ(outlets.messages.size(), 1u);
    EXPECT_EQ(outlets.messages[0].rfind("Can't create temp zipfile ", 0), 0u);
    EXPECT_NE(outlets.messages[0].find(std::strerror(ENOSPC)), std::string::npos);
    // bb is now in both archives. When the source cannot be shrunk, a duplicate is accepted rather
    // than a lost member.
    EXPECT_EQ(ReadFile(In("src.zip")), source);
    EXPECT_EQ(PyCheck({Sets() + "set.zip"}).Names(Sets() + "set.zip"),
              std::vector<std::string>{"bb"});
    EXPECT_EQ(FilesIn(dir.Path() + "in"), std::vector<std::string>{"src.zip"});
}

TEST_F(ZipMergeTest, FailedWritesAndMovesKeepEverySourceMember)
{
    struct Case
    {
        const char* what;
        FailOn fail;
        bool tempKept; // the finished new archive stays under its temporary name
    } cases[] = {
        {"full disk while writing the new archive", {ZipEffect::Write, 1}, false},
        {"closing the new archive fails", {ZipEffect::Close, 1}, false},
        {"the new archive cannot replace the old target", {ZipEffect::Replace, 1}, true},
    };
    // Each row is copied because the hook counts in its FailOn; the table itself keeps `seen` at
    // 0.
    for (Case c : cases)
    {
        SCOPED_TRACE(c.what);
        outlets.messages.clear();
        std::filesystem::remove_all(Sets());
        std::filesystem::create_directories(Sets());
        const std::string target = BuildZip(Members({"x"}));
        WriteFile(Sets() + "set.zip", target);
        WriteFile(In("src.zip"), BuildZip(Members({"a", "bb"})));
        const std::string source = *ReadFile(In("src.zip"));
        SetZipEffectHook(FailHook, &c.fail);
        const ZipItem items[] = {{"a", nullptr, 0}, {}};
        EXPECT_EQ(
            MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED), 0);
        // The hook points into the loop's copy `c`, so it is removed before that copy goes out of
        // scope.
        SetZipEffectHook(nullptr, nullptr);
        ASSERT_EQ(outlets.messages.size(), 1u);
        // The reason is the system's: a write that fails is not a create that fails.
        const char* reason = c.tempKept ? nullptr : "Err: Can't write temp zipfile ";
        if (reason != nullptr)
        {
            EXPECT_EQ(outlets.messages[0].rfind(reason, 0), 0u) << outlets.messages[0];
            EXPECT_NE(outlets.messages[0].find(std::strerror(ENOSPC)), std::string::npos);
        }
        // Failed writes and failed closes are counted, but a failed replacement is not: there the
        // new archive was written in full. The count is then reset so that the next row starts
        // from zero.
        EXPECT_EQ(ZipWriteFailures(), c.tempKept ? 0u : 1u);
        ResetZipWriteFailures();
        EXPECT_EQ(ReadFile(Sets() + "set.zip"), target);
        EXPECT_EQ(ReadFile(In("src.zip")), source);
        std::vector<std::string> files = FilesIn(Sets());
        ASSERT_EQ(files.size(), c.tempKept ? 2u : 1u);
        if (c.tempKept)
        {
            // files[0] is taken to be the temporary archive, which depends on its name sorting
            // before "set.zip". It must already hold the old member followed by the moved one.
            CheckReport r = PyCheck({Sets() + files[0]});
            EXPECT_EQ(r.Names(Sets() + files[0]), (std::vector<std::string>{"x", "a"}));
        }
    }
}

TEST_F(ZipMergeTest, ArchivesNeedingZip64AreRefused)
{
    // 65,534 members already: one more would need a zip64 end record.
    std::vector<MemberSpec> many;
    // The end record counts members in 16 bits, and 65,535 (0xFFFF) is the value that points to a
    // zip64 record. 65,534 is thus the largest count that fits, and adding "a" would reach the
    // reserved one.
    for (int i = 0; i < 65534; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "m%05d", i);
        many.push_back({name, ""});
    }
    const std::string full = BuildZip(many);
    WriteFile(Sets() + "full.zip", full);
    WriteFile(In("src.zip"), BuildZip(Members({"a"})));
    const std::string source = *ReadFile(In("src.zip"));
    const ZipItem items[] = {{"a", nullptr, 0}, {}};
    EXPECT_EQ(MergeZip(In("src.zip"), Sets(), "full.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED),
              0);
    EXPECT_EQ(ReadFile(Sets() + "full.zip"), full);
    EXPECT_EQ(ReadFile(In("src.zip")), source);
    std::string log = ReadFile(dir.Path() + "karvo.log").value_or("");
    EXPECT_NE(log.find("full.zip would need zip64"), std::string::npos) << log;

    // Zip64 sources (end record fields saturated, zip64 records in front of it), as a source
    // and as an existing target.
    for (const char* file : {"test_read_format_zip_with_invalid_traditional_eocd.zip", "zip64.zip"})
    {
        SCOPED_TRACE(file);
        const std::string zip64 = *ReadFile(std::string(KARVO_TEST_DATA "/zipw/") + file);
        WriteFile(In("z64.zip"), zip64);
        const ZipItem some[] = {{"test1.txt", nullptr, 0}, {"README", nullptr, 0}, {}};
        EXPECT_EQ(MergeZip(In("z64.zip"), Sets(), "new.zip", some, MERGE_TARGET, MERGE_ONLY_LISTED),
                  0);
        EXPECT_FALSE(Exists(Sets() + "new.zip"));
        EXPECT_EQ(ReadFile(In("z64.zip")), zip64);
        // Now the zip64 file is the target: the merge works in the "in/" folder and tries to add
        // "a" from src.zip. Both files must stay as they were.
        EXPECT_EQ(MergeZip(In("src.zip"), dir.Path() + "in/", "z64.zip", items, MERGE_TARGET,
                           MERGE_ONLY_LISTED),
                  0);
        EXPECT_EQ(ReadFile(In("z64.zip")), zip64);
        EXPECT_EQ(ReadFile(In("src.zip")), source);
        // Nothing clears the recorder in this test, so this also covers the merge into full.zip:
        // refusals go to the log and raise no message.
        EXPECT_TRUE(outlets.messages.empty()) << outlets.messages.front();
        log = ReadFile(dir.Path() + "karvo.log").value_or("");
        EXPECT_NE(log.find("z64.zip would need zip64"), std::string::npos) << log;
        // Removed so that the line found for this file cannot satisfy the search for the next one.
        std::filesystem::remove(dir.Path() + "karvo.log");
    }
}

// The source path takes a detour through "../sets/", so comparing the two paths as text would not
// show that they are one file. Treated as two archives, every member would look like a redundant
// copy, and deleting the emptied source would delete the set itself. The result is the member
// count, 2.
TEST_F(ZipMergeTest, SourceThatIsTheTargetIsLeftAlone)
{
    const std::string set = BuildZip(Members({"a", "bb"}));
    WriteFile(Sets() + "set.zip", set);
    const ZipItem items[] = {{"a", nullptr, 0}, {"bb", nullptr, 0}, {}};
    EXPECT_EQ(MergeZip(Sets() + "../sets/set.zip", Sets(), "set.zip", items, MERGE_TARGET,
                       MERGE_ONLY_LISTED),
              2);
    EXPECT_EQ(ReadFile(Sets() + "set.zip"), set);
}

// Fills one output archive in two passes over the same source. `list` carries the members written
// so far from one pass to the next, which lets the second pass skip them, and FinishZip needs it
// complete to write the directory.
TEST(ZipCopyMembers, InvertedPassCopiesWhatWasNotListed)
{
    TempCurrentDir dir;
    WriteFile(dir.Path() + "src.zip", BuildZip(Members({"a", "bb", "c", "dd"})));
    auto in = ZipArchiveIn::Open(dir.Path() + "src.zip");
    ASSERT_NE(in, nullptr);
    std::string tried;
    auto out = ZipArchiveOut::CreateTemp(dir.Path(), tried);
    ASSERT_NE(out, nullptr);
    const ZipItem items[] = {{"bb", nullptr, 0}, {"dd", "renamed", 0}, {}};
    ZipDirList list;
    // Starts at a value no pass would give here, which shows that the count is set by the call and
    // not added to.
    unsigned outCount = 99;
    // With the list inverted, a and c are copied and the listed bb and dd are left out.
    EXPECT_EQ(CopyZipMembers(*in, *out, list, items, outCount,
                             MERGE_ONLY_LISTED | MERGE_RENAME_LISTED | MERGE_INVERT),
              2u);
    EXPECT_EQ(outCount, 2u); // bb and dd are the unlisted ones after inversion
    // A plain pass over the same source adds the rest: names already there are skipped.
    EXPECT_EQ(CopyZipMembers(*in, *out, list, items, outCount, MERGE_RENAME_LISTED), 2u);
    EXPECT_EQ(outCount, 0u); // a and c were skipped as present before being counted
    EXPECT_EQ(FinishZip(*out, list), 4u);
    ASSERT_TRUE(out->Close());
    out->Keep();
    CheckReport r = PyCheck({out->Path()});
    // The order shows the two passes: a and c from the first, then bb and dd, the latter under its
    // new name.
    EXPECT_EQ(r.Names(out->Path()), (std::vector<std::string>{"a", "c", "bb", "renamed"}));
}

// The drop flag lists "a" in the target, but the source offers only "c". Dropping "a" would lose
// it with no replacement, so it stays and the result is 3.
TEST_F(ZipMergeTest, DroppedTargetMemberStaysUnlessTheSourceReplacesIt)
{
    WriteFile(Sets() + "set.zip", BuildZip(Members({"a", "bb"})));
    WriteFile(In("src.zip"), BuildZip({{"c", "new c"}}));
    const ZipItem items[] = {{"a", nullptr, 0}, {"c", nullptr, 0}, {}};
    EXPECT_EQ(MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET | MERGE_DROP_LISTED,
                       MERGE_ONLY_LISTED),
              3);
    EXPECT_EQ(PyCheck({Sets() + "set.zip"}).Names(Sets() + "set.zip"),
              (std::vector<std::string>{"a", "bb", "c"}));
    EXPECT_FALSE(Exists(In("src.zip")));
}

TEST_F(ZipMergeTest, DamagedSourceMemberStaysAndTheSourceIsKept)
{
    std::string source = BuildZip(Members({"a", "bb"}));
    // Break the local header signature of the second member.
    const std::size_t second = source.find("PK\x03\x04", 4);
    ASSERT_NE(second, std::string::npos);
    // Only the local header is spoiled. The central directory still lists bb, so the damage comes
    // to light when the member itself is read.
    source[second + 2] = 'X';
    WriteFile(In("src.zip"), source);
    // The rows run in this order on one folder that is not cleaned between them. The first must
    // leave no set.zip behind, and the second then creates it.
    struct Case
    {
        const char* what;
        const char* member;
        int expected;
        bool setMade;
    } cases[] = {
        {"the damaged member itself: nothing moves", "bb", 0, false},
        {"a good member moves, the source stays whole", "a", 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ZipItem items[] = {{c.member, nullptr, 0}, {}};
        EXPECT_EQ(
            MergeZip(In("src.zip"), Sets(), "set.zip", items, MERGE_TARGET, MERGE_ONLY_LISTED),
            c.expected);
        EXPECT_EQ(Exists(Sets() + "set.zip"), c.setMade);
        // This holds even after "a" has moved. Removing it would mean writing a smaller source
        // that contains the damaged bb, so the old file is kept whole.
        EXPECT_EQ(ReadFile(In("src.zip")), source);
    }
    EXPECT_EQ(PyCheck({Sets() + "set.zip"}).Names(Sets() + "set.zip"),
              std::vector<std::string>{"a"});
}
