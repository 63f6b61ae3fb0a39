// The lynx and marlo plug-ins, loaded at run time with dlopen and called through the exports
// they give by name, the way the outside host uses them.
#include "plugins/signature_plugin.h"

#include "fileaccess/file_content.h"
#include "tests/support/tool_runner.h"
#include "tests/support/tsv_table.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<unsigned char>;

// The nine names a host looks up. The first eight take no arguments and return a text;
// GetSignature has its own type and is tested apart from them.
constexpr std::array<const char*, 9> s_exportNames = {
    "GetPlugInName", "GetDescription",         "GetAuthor",  "GetEmail",    "GetWebPage",
    "GetVersion",    "GetDllInterfaceVersion", "GetDllType", "GetSignature"};

// unique_ptr does not call its deleter on a null pointer, so a library that failed to load never
// reaches dlclose.
struct LibraryCloser
{
    void operator()(void* handle) const { dlclose(handle); }
};

// One loaded plug-in library and its signature export.
struct Plugin
{
    std::string id; // "lynx" or "marlo", as in the tables of tests/data/plugins
    std::unique_ptr<void, LibraryCloser> handle;
    PluginSignatureFunction getSignature = nullptr;

    // The handle must not be null here: with glibc a null handle is RTLD_DEFAULT, and dlsym would
    // search the whole program instead of this plug-in. The tests assert the handle, or the
    // getSignature that depends on it, before they use a plug-in.
    void* Find(const char* name) const { return dlsym(handle.get(), name); }

    PluginTextFunction Text(const char* name) const
    {
        return reinterpret_cast<PluginTextFunction>(Find(name));
    }
};

// Loads both libraries once for the whole test program.
const std::map<std::string, Plugin>& Plugins()
{
    // The map lives until the program ends, so the libraries stay loaded and the text pointers
    // they return stay valid throughout the tests.
    static const std::map<std::string, Plugin> s_plugins = []
    {
        std::map<std::string, Plugin> plugins;
        for (const auto& [id, path] :
             {std::pair{"lynx", KARVO_LYNX_PLUGIN}, std::pair{"marlo", KARVO_MARLO_PLUGIN}})
        {
            Plugin plugin;
            plugin.id = id;
            // RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test.
            // RTLD_LOCAL keeps the two libraries, which export the same nine names, out of each
            // other's symbol lookup.
            plugin.handle.reset(dlopen(path, RTLD_NOW | RTLD_LOCAL));
            if (plugin.handle)
            {
                plugin.getSignature =
                    reinterpret_cast<PluginSignatureFunction>(plugin.Find("GetSignature"));
            }
            // A plug-in that failed to load is stored too, with a null handle and a null
            // getSignature, so at() still finds it and the test's own assertion reports the
            // failure.
            plugins.emplace(id, std::move(plugin));
        }
        return plugins;
    }();
    return s_plugins;
}

const Plugin& Lynx()
{
    return Plugins().at("lynx");
}

const Plugin& Marlo()
{
    return Plugins().at("marlo");
}

bool IsSignatureText(const char* text)
{
    // Upper-case digits are refused as well: the comparisons with Hex() and the tables are
    // textual, so "0000001F" would not match "0000001f".
    if (text == nullptr || std::string(text).size() != 8)
    {
        return false;
    }
    for (int i = 0; i < 8; ++i)
    {
        if (std::string("0123456789abcdef").find(text[i]) == std::string::npos)
        {
            return false;
        }
    }
    return true;
}

std::string Hex(std::uint32_t value)
{
    // Eight digits and the terminator. Small values are padded, so 0x1f becomes "0000001f".
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// What one GetSignature call handed back, with every place pre-set to a marker value.
struct Result
{
    bool found = false;
    std::string signature;
    const char* extension = "untouched";
    std::uint64_t size = 0x1122334455667788ULL;
    std::uint32_t first = 0xdeadbeefU;
    std::uint32_t second = 0xfeedfaceU;
};

// Makes one call with all four places supplied. getSignature must not be null. A null return is no
// failure here: it leaves found false and signature empty, and the calling test decides whether
// that was expected.
Result Call(const Plugin& plugin, const char* path)
{
    Result result;
    const char* text = plugin.getSignature(path, "member.bin", &result.extension, &result.size,
                                           &result.first, &result.second);
    result.found = text != nullptr;
    if (text != nullptr)
    {
        EXPECT_TRUE(IsSignatureText(text)) << '"' << text << '"';
        // Copied into the Result, so later comparisons do not depend on what the plug-in does with
        // its text in the next call.
        result.signature = text;
    }
    return result;
}

std::vector<std::vector<std::string>> ReadTable(const std::string& name, std::size_t columns)
{
    std::vector<std::vector<std::string>> rows;
    for (auto& fields : ReadTsvRows(std::string(KARVO_TEST_DATA) + "/plugins/" + name))
    {
        EXPECT_EQ(fields.size(), columns) << name;
        // A row with the wrong number of fields is reported and dropped, so callers may index
        // every column of the rows they get without a check.
        if (fields.size() == columns)
        {
            rows.push_back(std::move(fields));
        }
    }
    // Without this an empty table would let the loops over its rows pass without testing anything.
    EXPECT_FALSE(rows.empty()) << name;
    return rows;
}

// Writes `content` to the file `name` in `folder`; returns its path.
std::string WriteIn(const TempFolder& folder, const std::string& name, const Bytes& content)
{
    const std::string path = folder.File(name);
    EXPECT_TRUE(WriteFileBytes(path, content)) << path;
    return path;
}

// Deterministic filler bytes.
Bytes Pattern(std::size_t size, std::uint32_t seed)
{
    Bytes bytes(size);
    // The multiplier is odd, so different seeds give different starting states modulo 2^32.
    std::uint32_t state = seed * 2654435761U + 1;
    for (auto& byte : bytes)
    {
        state = state * 1664525U + 1013904223U;
        // Takes the top byte because the low bits of a generator modulo 2^32 repeat after short
        // periods. With seed 0 the state starts at 1, becomes 1015568748, and the first byte is 60
        // (0x3c).
        byte = static_cast<unsigned char>(state >> 24);
    }
    return bytes;
}

// Atari 7800 image of the given size: byte 0 is 1, bytes 1-9 "ATARI7800", then the title.
Bytes Atari7800(std::size_t size, std::uint32_t seed = 1)
{
    Bytes bytes = Pattern(size, seed);
    // Joined from two parts because a hex escape takes as many hex digits as follow: in
    // "\x01ATARI7800" the A would become part of the escape.
    const std::string magic = std::string(1, '\x01') + "ATARI7800";
    // An image shorter than the ten magic bytes gets just their beginning; one of 9 bytes ends in
    // "ATARI780".
    for (std::size_t i = 0; i < magic.size() && i < size; ++i)
    {
        bytes[i] = static_cast<unsigned char>(magic[i]);
    }
    return bytes;
}

// For length 0 the result is 0 whether or not data is null, so an empty file is expected to have
// the signature "00000000".
std::uint32_t ZlibCrc(const unsigned char* data, std::size_t length)
{
    return static_cast<std::uint32_t>(crc32(0L, data, static_cast<uInt>(length)));
}

TEST(SignaturePlugins, EveryExportResolvesByName)
{
    for (const auto& [id, plugin] : Plugins())
    {
        SCOPED_TRACE(id);
        // Fatal, because looking names up through a null handle would search the test program
        // itself and prove nothing about the plug-in.
        ASSERT_TRUE(plugin.handle) << dlerror();
        for (const char* name : s_exportNames)
        {
            EXPECT_NE(plugin.Find(name), nullptr) << name;
        }
        // The CRC routine compiled into the plug-in stays private to it.
        EXPECT_EQ(plugin.Find("Crc32Update"), nullptr);
    }
}

TEST(SignaturePlugins, InformationTexts)
{
    const auto rows = ReadTable("texts.tsv", 3);
    std::map<std::string, int> perPlugin;
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row[0] + " " + row[1]);
        const Plugin& plugin = Plugins().at(row[0]);
        ASSERT_TRUE(plugin.handle);
        const PluginTextFunction function = plugin.Text(row[1].c_str());
        ASSERT_NE(function, nullptr);
        const char* text = function();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), row[2]);
        // The same text again: it is fixed, not rebuilt per call.
        EXPECT_EQ(function(), text);
        ++perPlugin[row[0]];
    }
    // Eight is the nine exports without GetSignature. The count catches a row missing from the
    // table, which the loop alone would not notice.
    EXPECT_EQ(perPlugin["lynx"], 8);
    EXPECT_EQ(perPlugin["marlo"], 8);
}

// The fixture files with the signatures and sizes an outside tool (zlib's crc32 over the bytes
// each system's header rule leaves) gave for them.
TEST(SignaturePlugins, FixtureFiles)
{
    const auto rows = ReadTable("signatures.tsv", 5);
    ASSERT_GE(rows.size(), 10U);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row[0] + " " + row[1]);
        const Plugin& plugin = Plugins().at(row[0]);
        ASSERT_NE(plugin.getSignature, nullptr);
        const std::string path = std::string(KARVO_TEST_DATA) + "/plugins/" + row[1];
        const Result result = Call(plugin, path.c_str());
        ASSERT_TRUE(result.found);
        EXPECT_EQ(result.signature, row[2]);
        // The table holds sizes as decimal text, so the number is turned into text instead of
        // parsing the field.
        EXPECT_EQ(std::to_string(result.size), row[3]);
        EXPECT_EQ(std::string(result.extension), row[4]);
        // Call() sets both places to nonzero markers beforehand, so a 0 here shows that the
        // plug-in wrote them.
        EXPECT_EQ(result.first, 0U);
        EXPECT_EQ(result.second, 0U);
    }
}

TEST(SignaturePlugins, UnreadablePathGivesNullAndClearsOnlyThe32BitPlaces)
{
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string missing = folder.File("no such file.lnx");
    // On Linux a directory can be opened for reading although reading from it fails, so this path
    // can fail at a later step than the missing file does.
    const std::string folderPath = folder.Path();
    for (const auto& [id, plugin] : Plugins())
    {
        ASSERT_NE(plugin.getSignature, nullptr);
        // The cast gives all three elements one type; a bare nullptr would keep the list's element
        // type from being deduced.
        for (const char* path :
             {missing.c_str(), folderPath.c_str(), static_cast<const char*>(nullptr)})
        {
            SCOPED_TRACE(id + " " + (path ? path : "(null)"));
            const Result result = Call(plugin, path);
            EXPECT_FALSE(result.found);
            EXPECT_EQ(result.first, 0U);
            EXPECT_EQ(result.second, 0U);
            EXPECT_STREQ(result.extension, "untouched");
            EXPECT_EQ(result.size, 0x1122334455667788ULL);
        }
    }
}

TEST(SignaturePlugins, NullPlacesAreNotWritten)
{
    TempFolder folder;
    // 300 bytes with the header are over both limits, 64 and 128, so both plug-ins have to apply
    // their header rule while the places are null.
    const std::string path = WriteIn(folder, "image.a78", Atari7800(300));
    for (const auto& [id, plugin] : Plugins())
    {
        SCOPED_TRACE(id);
        ASSERT_NE(plugin.getSignature, nullptr);
        const char* text =
            plugin.getSignature(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), Call(plugin, path.c_str()).signature);
    }
}

// Sizes around the header limits and the plug-ins' read blocks, with and without the Atari 7800
// header, against zlib's CRC-32 of the bytes each rule leaves.
TEST(SignaturePlugins, AgreeWithZlibOverSizes)
{
    TempFolder folder;
    const std::size_t sizes[] = {0,   1,   9,    10,    63,    64,    65,    127,   128,
                                 129, 200, 4096, 16383, 16384, 16385, 32768, 50000, 100001};
    for (const std::size_t size : sizes)
    {
        for (const bool header : {false, true})
        {
            SCOPED_TRACE(std::to_string(size) + (header ? " with header" : " plain"));
            // The size also serves as the seed, so the files differ in content as well as in
            // length.
            const Bytes content = header ? Atari7800(size, static_cast<std::uint32_t>(size))
                                         : Pattern(size, static_cast<std::uint32_t>(size));
            const std::string path = WriteIn(folder, "image.bin", content);

            // The first 64 bytes are left out only when something remains after them: a 64-byte
            // file is checksummed whole, a 65-byte file by its last byte alone. The content does
            // not matter, so the rule holds for the Atari 7800 images too.
            const std::size_t skip = size > 64 ? 64 : 0;
            const Result lynx = Call(Lynx(), path.c_str());
            ASSERT_TRUE(lynx.found);
            EXPECT_EQ(lynx.signature, Hex(ZlibCrc(content.data() + skip, size - skip)));
            EXPECT_EQ(lynx.size, size - skip);
            EXPECT_STREQ(lynx.extension, ".lnx");

            // The expected marlo bytes are built on a copy: with the header and more than 128
            // bytes, offsets 11 to 42 become zero. They still count towards the length, so a
            // 129-byte image reports size 129, not 97.
            Bytes blanked = content;
            if (header && size > 128)
            {
                std::fill(blanked.begin() + 11, blanked.begin() + 43, 0);
            }
            const Result marlo = Call(Marlo(), path.c_str());
            ASSERT_TRUE(marlo.found);
            EXPECT_EQ(marlo.signature, Hex(ZlibCrc(blanked.data(), size)));
            EXPECT_EQ(marlo.size, size);
            EXPECT_STREQ(marlo.extension, ".a78");
        }
    }
}

Bytes ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program recognises the plug-ins' names in dats and applies normalisation types 5 and 6
// itself: its checksums must agree with the plug-ins' signatures for the same files, under
// both compatibility settings that normalise.
TEST(SignaturePlugins, AgreeWithTheProgramsNormalisation)
{
    // 129 bytes is just over the limit, so the size would allow the header rule and the last
    // character of the magic alone decides against it.
    Bytes wrongMagic = Atari7800(129);
    wrongMagic[9] = 'X';
    std::vector<std::pair<std::string, Bytes>> files = {
        {"empty", Bytes{}},
        {"1 byte", Pattern(1, 1)},
        {"64 bytes", Pattern(64, 2)},
        {"65 bytes", Pattern(65, 3)},
        {"20000 bytes", Pattern(20000, 4)},
        {"7800 64 bytes", Atari7800(64)},
        {"7800 128 bytes", Atari7800(128)},
        {"7800 129 bytes", Atari7800(129)},
        {"7800 16385 bytes", Atari7800(16385)},
        {"7800 70000 bytes", Atari7800(70000)},
        {"7800 wrong magic", wrongMagic},
    };
    // The rows serve just to pick files here; their expected values are not used. The loop below
    // runs every file through both plug-ins, whichever system it belongs to.
    for (const auto& row : ReadTable("signatures.tsv", 5))
    {
        if (row[0] == "lynx")
        {
            files.emplace_back(row[1],
                               ReadFile(std::string(KARVO_TEST_DATA) + "/plugins/" + row[1]));
        }
    }
    TempFolder folder;
    FileContent content(0);
    for (const auto& [name, file] : files)
    {
        SCOPED_TRACE(name);
        const std::string path = WriteIn(folder, "image.bin", file);
        // The pairs hold pointers because a Plugin owns its library handle through a unique_ptr
        // and cannot be copied into the list.
        for (const auto& [plugin, type] : {std::pair{&Lynx(), NormalisationType::Lynx},
                                           std::pair{&Marlo(), NormalisationType::Atari7800}})
        {
            ASSERT_NE(plugin->getSignature, nullptr);
            const Result result = Call(*plugin, path.c_str());
            ASSERT_TRUE(result.found);
            for (const Compatibility setting : {Compatibility::RomCenter, Compatibility::Karvo})
            {
                SCOPED_TRACE(plugin->id + " setting " + std::to_string(static_cast<int>(setting)));
                // The steps of the identification: read, range, normalise.
                if (file.empty())
                {
                    // The bytes are loaded again for each setting, so nothing that Normalise did
                    // under one setting can carry over into the next.
                    content.ReAllocate(0);
                }
                else
                {
                    ASSERT_NE(content.ReAllocate(file.size()), nullptr);
                    std::memcpy(content.Data(), file.data(), file.size());
                }
                std::size_t recordSize = 0;
                content.SetRange(recordSize);
                content.Normalise(static_cast<std::int32_t>(setting), type);
                // An empty range counts as checksum 0 without asking for its start, which matches
                // the "00000000" of an empty file.
                const std::uint32_t normalised =
                    content.RangeLength() == 0
                        ? 0
                        : ZlibCrc(content.RangeStart(), content.RangeLength());
                EXPECT_EQ(result.signature, Hex(normalised));
                EXPECT_EQ(result.size, content.RangeLength());
            }
        }
    }
}

// Which single-byte changes of a file move its signature.
struct ByteCase
{
    const char* name;
    // A function rather than a reference, so building the table of cases does not touch the
    // libraries; the loop calls it for each case.
    const Plugin& (*plugin)();
    Bytes content;
    // Offsets in both lists must be below content.size(), as they index the bytes unchecked. The
    // lists need not cover the file: offset 66 of the 1000-byte lynx case is in neither.
    std::vector<std::size_t> ignored; // offsets whose change keeps the signature
    std::vector<std::size_t> counted; // offsets whose change moves it
};

// The end is excluded: Range(11, 43) gives the 32 offsets 11 to 42.
std::vector<std::size_t> Range(std::size_t from, std::size_t to)
{
    std::vector<std::size_t> offsets;
    for (std::size_t i = from; i < to; ++i)
    {
        offsets.push_back(i);
    }
    return offsets;
}

TEST(SignaturePlugins, WhichBytesCount)
{
    Bytes wrongMagic = Atari7800(129);
    wrongMagic[9] = '1'; // "ATARI7801"
    Bytes shiftedMagic = Pattern(129, 5);
    const std::string magic = "ATARI7800";
    // Copies nine characters without a terminator to offsets 0 to 8. The file has 129 bytes, so
    // its size does not rule the header out; the position of the magic does.
    std::copy(magic.begin(), magic.end(), shiftedMagic.begin()); // at byte 0 instead of 1
    // The lists test both edges of each rule: 63 and 64 for lynx, 10, 11, 42 and 43 for marlo. At
    // the limit itself, 64 or 128 bytes, every offset counts. Changing offset 0, 5 or 9 of a marlo
    // image breaks the magic, so the title is no longer blanked either. The cases without a valid
    // magic check that offsets 11 to 42 then count like their neighbours.
    const ByteCase cases[] = {
        {"lynx 65 bytes", Lynx, Pattern(65, 1), Range(0, 64), {64}},
        {"lynx 64 bytes", Lynx, Pattern(64, 2), {}, Range(0, 64)},
        {"lynx 1000 bytes", Lynx, Pattern(1000, 3), Range(0, 64), {64, 65, 500, 999}},
        {"marlo 129 bytes", Marlo, Atari7800(129), Range(11, 43), {0, 5, 9, 10, 43, 128}},
        {"marlo 128 bytes", Marlo, Atari7800(128), {}, Range(0, 128)},
        {"marlo 20000 bytes", Marlo, Atari7800(20000), Range(11, 43), {10, 43, 16384, 19999}},
        {"marlo ATARI7801", Marlo, wrongMagic, {}, Range(10, 44)},
        {"marlo magic at 0", Marlo, shiftedMagic, {}, Range(10, 44)},
    };
    TempFolder folder;
    for (const ByteCase& test : cases)
    {
        SCOPED_TRACE(test.name);
        const Plugin& plugin = test.plugin();
        ASSERT_NE(plugin.getSignature, nullptr);
        const std::string original =
            Call(plugin, WriteIn(folder, "original.bin", test.content).c_str()).signature;
        // An empty text means that the call found no signature. Two such failures would compare
        // equal and let the ignored offsets pass.
        ASSERT_FALSE(original.empty());
        for (const bool keep : {true, false})
        {
            for (const std::size_t offset : keep ? test.ignored : test.counted)
            {
                SCOPED_TRACE("offset " + std::to_string(offset));
                Bytes changed = test.content;
                // XOR with a nonzero value changes the byte whatever it was. CRC-32 detects any
                // change confined to one byte, so where the other checksummed bytes stay the same,
                // the signature is certain to differ.
                changed[offset] ^= 0x5a;
                const Result result = Call(plugin, WriteIn(folder, "changed.bin", changed).c_str());
                if (keep)
                {
                    EXPECT_EQ(result.signature, original);
                }
                else
                {
                    EXPECT_NE(result.signature, original);
                }
            }
        }
    }
}

} // namespace
