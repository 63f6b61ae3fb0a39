// The zip reader (identification) and the zip writer (rebuild, database update) read an
// archive's directory through one reader: a damaged archive must look the same to both.

#include "engine/zip_writer_format.h"
#include "engine/zip_writer_io.h"
#include "fileaccess/zip_reader.h"

#include "tests/support/outlet_recorder.h"
#include "tests/support/zip_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// One member as both sides describe it. The defaulted comparison covers the five fields, so a
// difference in name, offset, either size or CRC makes two views unequal.
struct Listed
{
    std::string name;
    std::uint64_t localOffset = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint32_t crc = 0;
    bool operator==(const Listed&) const = default;
};

// Lets gtest print a readable member when two lists differ. The switch back to decimal at the end
// is needed because std::hex stays set on the stream: without it, an offset of 16 in the next
// member would print as 10.
std::ostream& operator<<(std::ostream& out, const Listed& l)
{
    return out << l.name << "@" << l.localOffset << " " << l.compressedSize << "/"
               << l.uncompressedSize << " " << std::hex << l.crc << std::dec;
}

// What the reader lists; `opened` false when it refuses the archive.
std::vector<Listed> ReaderView(const std::string& path, bool& opened)
{
    std::vector<Listed> out;
    ZipReaderPtr reader = OpenZip(path.c_str());
    opened = reader != nullptr;
    // A refused archive skips the loop and gives an empty list. Otherwise the reader stays
    // non-null, and the null entry after the last member is what ends the loop.
    while (reader)
    {
        const ZipEntry* e = NextZipEntry(*reader);
        if (e == nullptr)
        {
            break;
        }
        out.push_back(
            {e->name, e->localHeaderOffset, e->compressedSize, e->uncompressedSize, e->crc});
    }
    return out;
}

// What the writer would copy, and its verdict on the archive.
std::vector<Listed> WriterView(const std::string& path, ZipDirStatus& status)
{
    std::vector<Listed> out;
    auto in = ZipArchiveIn::Open(path);
    // A fatal assertion cannot be used in a function that returns a value, so a failed open is
    // recorded here and the code goes on with the status NotFound and no members.
    EXPECT_NE(in, nullptr);
    ZipDirectory dir;
    status = in ? ReadZipDirectory(*in, dir) : ZipDirStatus::NotFound;
    // Members are taken over whatever the status says: if the writer refused an archive but left
    // members in the directory, they would show up as a difference from the reader's empty list.
    for (const ZipDirEntry& m : dir.members)
    {
        out.push_back({m.name, m.localOffset, m.compressedSize, m.uncompressedSize, m.crc32});
    }
    return out;
}

// Both views of the archive at path: the same members, or both without any; a zip64 archive
// is listed by the reader and refused as such by the writer.
void ExpectSameView(const std::string& path, bool zip64 = false)
{
    bool opened = false;
    const std::vector<Listed> reader = ReaderView(path, opened);
    ZipDirStatus status = ZipDirStatus::NotFound;
    const std::vector<Listed> writer = WriterView(path, status);
    // With the flag set, the case insists on the Zip64 verdict. Without it, as for the corpus,
    // that verdict is accepted further down if the reader could open the archive.
    if (zip64)
    {
        EXPECT_EQ(status, ZipDirStatus::Zip64);
        EXPECT_FALSE(reader.empty());
        return;
    }
    if (status == ZipDirStatus::Zip64)
    {
        // Archives the writer cannot copy back without zip64 records (sizes of 4 GiB and
        // more, zip64 fields); the reader lists them.
        EXPECT_TRUE(opened);
        return;
    }
    // The vectors compare element by element, so both sides must also list the members in the same
    // order.
    EXPECT_EQ(reader, writer);
    // The reader refuses an archive without members that the writer takes as empty.
    EXPECT_EQ(opened, status == ZipDirStatus::Ok && !writer.empty());
}

ZipTestEntry Stored(const std::string& name, const std::string& text)
{
    ZipTestEntry e;
    e.name = name;
    e.data = BytesOf(text);
    return e;
}

} // namespace

TEST(ZipDirectoryAgreement, DamagedArchivesLookTheSameToReaderAndWriter)
{
    TempCurrentDir dir;
    ZipTestArchive good;
    good.entries = {Stored("a.bin", "alpha"), Stored("b.bin", "bravo"), Stored("c.bin", "charlie")};
    const ZipBytes plain = BuildZip(good);
    // The end record of a zip without a comment takes 22 bytes, so this is where it starts and
    // where the directory ends.
    const std::size_t endAt = plain.size() - 22;
    // A central header is 46 bytes plus its name, and the names here have 5 characters. The second
    // and third headers therefore fill the last 2 * 51 = 102 bytes before the end record. Longer
    // names in the good archive would need this number changed too.
    const std::size_t secondHeader = endAt - 2 * (46 + 5);

    // Changes the description and builds the archive from it. The change works on a copy, so each
    // case starts from the same good archive.
    auto with = [&](auto change)
    {
        ZipTestArchive a = good;
        change(a);
        return BuildZip(a);
    };
    // Changes the finished bytes instead, for damage placed at a computed position.
    auto edited = [&](auto change)
    {
        ZipBytes b = plain;
        change(b);
        return b;
    };
    ZipBytes stub = plain;
    // The bytes go in after the offsets were written, so each stored offset is 700 too small. The
    // case with a prefix differs in that its offsets include the data in front.
    stub.insert(stub.begin(), 700, 0x4D);

    const struct
    {
        const char* what;
        ZipBytes bytes;
        bool zip64;
    } cases[] = {
        {"a sound archive", plain, false},
        {"data in front, counted in the offsets", with([](ZipTestArchive& a) { a.prefix = 40; }),
         false},
        {"data in front, not counted", stub, false},
        {"200000 bytes behind the end record",
         with([](ZipTestArchive& a) { a.trailingJunk = 200000; }), false},
        {"a long comment", with([](ZipTestArchive& a) { a.comment = std::string(60000, 'c'); }),
         false},
        {"a directory size too small", with([](ZipTestArchive& a) { a.directorySize = 60; }),
         false},
        {"a count above the headers",
         with(
             [](ZipTestArchive& a)
             {
                 // Three headers exist, so both counts promise two more than can be read.
                 a.entriesThisDisk = 5;
                 a.entriesTotal = 5;
             }),
         false},
        {"a count below the headers",
         with(
             [](ZipTestArchive& a)
             {
                 // The reverse: the counts admit one member while three headers are present.
                 a.entriesThisDisk = 1;
                 a.entriesTotal = 1;
             }),
         false},
        {"a second header without its signature",
         edited([&](ZipBytes& b) { b[secondHeader] = 'X'; }), false},
        {"a second header whose name runs past the directory",
         with([](ZipTestArchive& a) { a.entries[1].nameLength = 0xFFFF; }), false},
        {"a second header cut short",
         edited([&](ZipBytes& b)
                { b.erase(b.begin() + long(secondHeader + 20), b.begin() + long(endAt)); }),
         false},
        {"a directory offset past the end",
         with([](ZipTestArchive& a) { a.directoryOffset = 0xFFFFFF00u; }), false},
        {"one volume of several", with([](ZipTestArchive& a) { a.thisDisk = 1; }), false},
        {"no end record", ZipBytes(plain.begin(), plain.begin() + long(endAt)), false},
        {"no members", BuildZip(ZipTestArchive{}), false},
        {"zip64 records", with([](ZipTestArchive& a) { a.zip64 = true; }), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case is written to this same path, so the trace above is what tells a failure's
        // case apart.
        const std::string path = dir.Path() + "case.zip";
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        ExpectSameView(path, c.zip64);
    }
}

TEST(ZipDirectoryAgreement, EveryCorpusArchiveLooksTheSameToReaderAndWriter)
{
    std::size_t archives = 0;
    for (const char* folder : {"go", "libarchive"})
    {
        const std::string root = std::string(KARVO_TEST_DATA) + "/zip/" + folder;
        for (const auto& item : std::filesystem::directory_iterator(root))
        {
            // The one file that is passed over; whatever else lies in these folders is treated as
            // an archive, so another note added there would be tested as one.
            if (item.path().filename() == "SOURCE.md")
            {
                continue;
            }
            SCOPED_TRACE(item.path().string());
            ExpectSameView(item.path().string());
            ++archives;
        }
    }
    // Guards against a corpus that has mostly gone missing, with which the loop would pass after
    // checking next to nothing.
    EXPECT_GE(archives, 60u);
}
