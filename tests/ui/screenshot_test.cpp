/*
 * Checks the path from PNG bytes to a picture on the info pane, and the pane's texts. Small
 * builders turn raw rows into PNG files; these, or the stored PngSuite files, are decoded into
 * tightly packed samples, scaled or centred onto a fixed grey BGR square and compared pixel by
 * pixel with their source. Further tests cover the file paths and the loading of an entry's two
 * slots, with the log as evidence. Settings, database and string pool are shared by the whole
 * process, so the fixtures reset settings and database state around each test that changes them.
 */
#include "ui/info_text.h"
#include "ui/screenshot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "core/database.h"
#include "core/string_pool.h"
#include "platform/messages.h"
#include "tests/support/kdb_helpers.h"
#include "tests/support/memory_db.h"
#include "tests/support/outlet_recorder.h"
#include "tests/support/tsv_table.h"
#include "ui/settings.h"

namespace
{

// Ends in a slash, so a file name is appended directly.
const std::string s_pngData = std::string(KARVO_TEST_DATA) + "/png/";

// A file that cannot be opened gives an empty string rather than a failure, so callers check the
// size or emptiness before using the bytes.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A small PNG writer of the test's own: chunks with their CRC, an IHDR, raw rows (filter 0)
// deflated by zlib.
std::string Be32(uint32_t v)
{
    // PNG stores its integers with the high byte first, whatever the host's order: 100000
    // (0x000186A0) becomes 00 01 86 A0.
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

std::string Chunk(const std::string& type, const std::string& body)
{
    // The CRC covers the type and the body but not the length, and the length counts the body
    // alone. An empty IEND therefore has length 0 but still a CRC over its four type letters.
    const std::string typed = type + body;
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return Be32(static_cast<uint32_t>(body.size())) + typed + Be32(static_cast<uint32_t>(crc));
}

std::string Deflate(const std::string& raw)
{
    // compressBound gives the worst case; compress2 then overwrites `size` with the length really
    // written. Without the resize below, the chunk would carry trailing zero bytes after the zlib
    // stream.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                        9),
              Z_OK);
    out.resize(size);
    return out;
}

std::string Ihdr(uint32_t width, uint32_t height, int depth, int colorType)
{
    // The three zero bytes are the compression, filter and interlace methods, which bring the body
    // to the 13 bytes an IHDR must have.
    return Chunk("IHDR", Be32(width) + Be32(height) + static_cast<char>(depth) +
                             static_cast<char>(colorType) + std::string(3, '\0'));
}

const std::string s_signature = "\x89PNG\r\n\x1a\n";

// An 8-bit PNG of `colorType` whose rows are `rows` (each width x samples bytes), with
// `extra` chunks between IHDR and IDAT.
std::string MakePng(uint32_t width, int colorType, const std::vector<std::string>& rows,
                    const std::string& extra = "")
{
    // Each row needs its filter type in front: the two palette indexes 00 01 are stored as 00 00
    // 01. The height is taken from the number of rows, so header and data agree as long as each
    // row has the right length.
    std::string raw;
    for (const std::string& row : rows)
    {
        raw += '\0';
        raw += row;
    }
    return s_signature + Ihdr(width, static_cast<uint32_t>(rows.size()), 8, colorType) + extra +
           Chunk("IDAT", Deflate(raw)) + Chunk("IEND", "");
}

// An RGB image whose pixel (x, y) names its own position: red x, green y (low bytes), blue the
// high bytes (never 127, so no pixel looks like the grey fill).
std::string CoordinatePng(uint32_t width, uint32_t height)
{
    // Blue stays well away from 127 at the sizes used here: the widest image, 1000 x 1, reaches 3
    // * 16 + 0 = 48. Tests that count or look for grey pixels depend on this, so check it before
    // adding a larger size.
    std::vector<std::string> rows;
    for (uint32_t y = 0; y < height; ++y)
    {
        std::string row;
        for (uint32_t x = 0; x < width; ++x)
        {
            row += static_cast<char>(x & 0xFF);
            row += static_cast<char>(y & 0xFF);
            row += static_cast<char>((x >> 8) * 16 + (y >> 8));
        }
        rows.push_back(row);
    }
    return MakePng(width, 2, rows);
}

// Members stand in the byte order of the display image, so a braced value lists blue first.
struct Bgr
{
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};

Bgr DisplayPixel(const DisplayImage& display, int row, int column)
{
    // Three bytes per pixel: column 96 starts at byte 288 of its row.
    const uint8_t* p = display.Row(row) + column * 3;
    return {p[0], p[1], p[2]};
}

// The display pixel the coordinate image's source pixel (x, y) becomes.
Bgr FromSource(uint32_t x, uint32_t y)
{
    // Must mirror the formula in CoordinatePng with red and blue swapped. Source pixel (318, 198)
    // gives blue 16, green 198 and red 62 (318 - 256).
    return {static_cast<int>((x >> 8) * 16 + (y >> 8)), static_cast<int>(y & 0xFF),
            static_cast<int>(x & 0xFF)};
}

constexpr Bgr s_grey{127, 127, 127};

// Looks at the visible columns alone; any padding at the end of a row is not examined.
bool RowIsGrey(const DisplayImage& display, int row)
{
    for (int c = 0; c < kDisplaySize; ++c)
    {
        if (!(DisplayPixel(display, row, c) == s_grey))
        {
            return false;
        }
    }
    return true;
}

// Runs `decode` with standard error captured; returns what was written.
template <typename F> std::string StderrOf(F&& decode)
{
    // Google Test allows one capture of standard error at a time, so `decode` must not call
    // StderrOf itself. An ASSERT inside a lambda leaves just that lambda, and the capture is still
    // ended here.
    testing::internal::CaptureStderr();
    decode();
    return testing::internal::GetCapturedStderr();
}

class ScreenshotFiles : public ::testing::Test
{
protected:
    // The resets come first because they would undo the two settings made after them. Level 5 is
    // needed for the lines about screenshots not found, and the home folder is where both the
    // pictures and the log are looked for.
    void SetUp() override
    {
        ResetSettings();
        ResetDatabaseState();
        Settings().iWarningLevel = 5;
        SetText(Settings().szHomeDir, m_dir.Path());
    }
    void TearDown() override
    {
        ResetDatabaseState();
        ResetSettings();
    }

    // The folder helper answers "<missing>" for a file that does not exist. Turning that into an
    // empty string lets a test treat a log never written like one without lines.
    std::string Log() const
    {
        const std::string text = m_dir.Read(kLogFileName);
        return text == "<missing>" ? std::string() : text;
    }

    // Writes `bytes` as file `name` of the temporary folder and decodes it.
    std::optional<DecodedImage> Decode(const std::string& name, const std::string& bytes) const
    {
        WriteBytes(m_dir.Path() + name, bytes);
        return DecodePng(m_dir.Path() + name);
    }

    // Goes through LoadScreenshot, so reading, decoding and scaling are tested together. The
    // display is moved out because the slot ends with this function; a failed load is recorded
    // here, and callers still have to check has_value before using the result.
    std::optional<DisplayImage> Shown(const std::string& bytes)
    {
        WriteBytes(m_dir.Path() + "shot.png", bytes);
        Screenshot slot;
        EXPECT_TRUE(LoadScreenshot(slot, m_dir.Path() + "shot.png"));
        return std::move(slot.display);
    }

    TempCurrentDir m_dir;
    OutletRecorder m_outlets;
};

// ---- PngSuite against the independent reading of tests/data/png/reference_decode.py ----

TEST(PngSuite, EveryFileDecodesAsTheReferenceReadsIt)
{
    // Columns by use: file name, "fail" or something else, width, height, channels, background as
    // "r,g,b" or "-", and last the kind of sample check: "range", a CRC-32 in hex, or "-" for
    // none. The fixed row count catches a table that was cut short.
    const auto rows = ReadTsvRows(s_pngData + "expected.tsv");
    ASSERT_EQ(rows.size(), 175u);
    int compared = 0;
    for (const auto& row : rows)
    {
        ASSERT_EQ(row.size(), 7u);
        SCOPED_TRACE(row[0]);
        std::optional<DecodedImage> image;
        (void)StderrOf([&] { image = DecodePng(s_pngData + row[0]); });
        if (row[1] == "fail")
        {
            // For a file that must not decode, the remaining columns are not read.
            EXPECT_FALSE(image.has_value());
            continue;
        }
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(std::to_string(image->width), row[2]);
        EXPECT_EQ(std::to_string(image->height), row[3]);
        EXPECT_EQ(std::to_string(image->channels), row[4]);
        // Rows are packed without padding, which is what lets the checks below treat all samples
        // as one block of rowBytes * height bytes.
        EXPECT_EQ(image->rowBytes, static_cast<size_t>(image->width) * image->channels);
        const std::string background = image->hasBackground
                                           ? std::to_string(image->backgroundRed) + "," +
                                                 std::to_string(image->backgroundGreen) + "," +
                                                 std::to_string(image->backgroundBlue)
                                           : "-";
        EXPECT_EQ(background, row[5]);
        const size_t bytes = image->rowBytes * image->height;
        if (row[6] == "range")
        {
            // The range file holds the lowest allowed value of each sample, then the highest
            // allowed values in the same order, hence twice the size. Cutting the name to eight
            // characters removes ".png".
            const std::string range = ReadBytes(s_pngData + row[0].substr(0, 8) + ".range");
            ASSERT_EQ(range.size(), 2 * bytes);
            for (size_t i = 0; i < bytes; ++i)
            {
                // The bounds are cast because char may be signed: a bound of 200 would otherwise
                // compare as -56.
                const int got = image->pixels[i];
                ASSERT_GE(got, static_cast<uint8_t>(range[i])) << "sample " << i;
                ASSERT_LE(got, static_cast<uint8_t>(range[bytes + i])) << "sample " << i;
            }
            ++compared;
        }
        else if (row[6] != "-")
        {
            // Eight hex digits, padded with zeros and in lower case as the comparison needs, plus
            // the terminating zero.
            char crc[9];
            std::snprintf(crc, sizeof crc, "%08lx",
                          crc32(0, image->pixels.get(), static_cast<uInt>(bytes)));
            EXPECT_EQ(crc, row[6]);
            ++compared;
        }
    }
    // Guards against a table whose rows mostly say "-" or "fail", which would pass without
    // comparing samples.
    EXPECT_GE(compared, 130);
}

TEST(PngSuite, DamagedFilesReportThroughTheErrorLine)
{
    // Signature failures are found before libpng is involved and write nothing.
    const struct
    {
        const char* file;
        const char* error;
    } cases[] = {
        {"xs1n0g01.png", ""},
        {"xcrn0g04.png", ""},
        {"xcsn0g01.png", "libpng error: IDAT: CRC error\n"},
        {"xhdn0g08.png", "libpng error: IHDR: CRC error\n"},
        {"xc9n2c08.png", "libpng warning: Invalid color type in IHDR\n"
                         "libpng error: Invalid IHDR data\n"},
        {"xd3n2c08.png", "libpng warning: Invalid bit depth in IHDR\n"
                         "libpng warning: Invalid color type/bit depth combination in IHDR\n"
                         "libpng error: Invalid IHDR data\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        std::optional<DecodedImage> image;
        // The whole captured text is compared, so an additional, absent or reordered libpng line
        // fails as well.
        const std::string err = StderrOf([&] { image = DecodePng(s_pngData + c.file); });
        EXPECT_FALSE(image.has_value());
        EXPECT_EQ(err, c.error);
    }
}

TEST(PngSuite, EveryTruncationFailsAndEveryByteFlipIsSurvived)
{
    for (const char* name : {"basn3p08.png", "basi6a08.png", "tbbn0g04.png"})
    {
        SCOPED_TRACE(name);
        const std::string whole = ReadBytes(s_pngData + name);
        ASSERT_FALSE(whole.empty());
        // A writable copy, since fmemopen takes a non-const buffer and the second loop changes
        // bytes in place.
        std::vector<uint8_t> bytes(whole.begin(), whole.end());
        (void)StderrOf(
            [&]
            {
                for (size_t cut = 0; cut < bytes.size(); ++cut)
                {
                    // A zero-length fmemopen may be refused, so cut 0 opens one byte and the `cut
                    // > 0` below skips the decoding. The stream remains the test's own and is
                    // closed after each attempt.
                    std::FILE* f = fmemopen(bytes.data(), cut == 0 ? 1 : cut, "rb");
                    ASSERT_NE(f, nullptr);
                    const bool decoded = cut > 0 && DecodePngFile(f).has_value();
                    std::fclose(f);
                    ASSERT_FALSE(decoded) << "cut at " << cut;
                }
                for (size_t at = 0; at < bytes.size(); ++at)
                {
                    // XOR with a non-zero value always changes the byte, and the same XOR at the
                    // end of the loop restores it. Each round therefore tests exactly one damaged
                    // byte; leaving the loop body early would carry the damage into the next
                    // round.
                    bytes[at] ^= 0x5A;
                    std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
                    ASSERT_NE(f, nullptr);
                    const std::optional<DecodedImage> image = DecodePngFile(f);
                    std::fclose(f);
                    // Some flips may still give a picture, so success is not forbidden. The size
                    // must then be the original one, because a damaged IHDR does not pass its CRC.
                    if (image)
                    {
                        EXPECT_EQ(image->width, 32u);
                        EXPECT_EQ(image->height, 32u);
                    }
                    bytes[at] ^= 0x5A;
                }
            });
    }
}

// ---- decoding of files made here ----

TEST_F(ScreenshotFiles, PaletteWithTransparencyBecomesRgbaAndTheAlphaIsNotDrawn)
{
    // Strings with zero bytes are built with an explicit length throughout these tests; without it
    // they would end at the first zero.
    const std::string plte = Chunk("PLTE", std::string("\x10\x20\x30\xF0\xE0\xD0", 6));
    const std::string trns = Chunk("tRNS", std::string("\x00", 1)); // index 0 clear, 1 opaque
    const std::string png = MakePng(2, 3, {std::string("\x00\x01", 2)}, plte + trns);
    const std::optional<DecodedImage> image = Decode("p.png", png);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->channels, 4);
    const std::vector<int> rgba(image->pixels.get(), image->pixels.get() + 8);
    // The tRNS chunk covers index 0 alone, and a palette index beyond its end counts as opaque, so
    // the second pixel gets alpha 0xFF.
    EXPECT_EQ(rgba, (std::vector<int>{0x10, 0x20, 0x30, 0x00, 0xF0, 0xE0, 0xD0, 0xFF}));
    EXPECT_FALSE(image->hasBackground);

    const std::optional<DisplayImage> display = BuildDisplayImage(*image, false);
    ASSERT_TRUE(display.has_value());
    // A 2 x 1 image starts at column (192 - 2) / 2 = 95 and row 191 / 2 = 95. The first pixel has
    // alpha 0 yet shows its palette colour, not the grey fill.
    EXPECT_EQ(DisplayPixel(*display, 95, 95), (Bgr{0x30, 0x20, 0x10}));
    EXPECT_EQ(DisplayPixel(*display, 95, 96), (Bgr{0xD0, 0xE0, 0xF0}));
}

TEST_F(ScreenshotFiles, BackgroundIsComposedUnderTheImageAndReported)
{
    // Grey with alpha over a grey background of 200, no gamma: clear pixels take the background,
    // opaque ones keep their value, half-covered ones mix; no alpha is left.
    const std::string bkgd = Chunk("bKGD", std::string("\x00\xC8", 2));
    // Colour type 4 stores value and alpha in pairs: (16, 0), (16, 255) and (0, 128). For grey
    // images the bKGD value takes two bytes, here 00 C8 = 200.
    const std::string png = MakePng(3, 4, {std::string("\x10\x00\x10\xFF\x00\x80", 6)}, bkgd);
    const std::optional<DecodedImage> image = Decode("b.png", png);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->channels, 3);
    EXPECT_TRUE(image->hasBackground);
    EXPECT_EQ(image->backgroundRed, 200);
    EXPECT_EQ(image->backgroundGreen, 200);
    EXPECT_EQ(image->backgroundBlue, 200);
    const std::vector<int> rgb(image->pixels.get(), image->pixels.get() + 9);
    // The third pixel is black with alpha 128, so the background contributes 200 * 127 / 255 =
    // 99.6, rounded to 100.
    EXPECT_EQ(rgb, (std::vector<int>{200, 200, 200, 16, 16, 16, 100, 100, 100}));
}

TEST_F(ScreenshotFiles, GammaChunkCorrectsForTheScreen)
{
    // File gamma 1.0 on a 2.2 screen: 255 * (v / 255) ^ (1 / 2.2).
    const std::string gama = Chunk("gAMA", Be32(100000));
    const std::string row("\x00\x40\x80\xFF", 4);
    const std::optional<DecodedImage> plain = Decode("n.png", MakePng(4, 0, {row}));
    const std::optional<DecodedImage> corrected = Decode("g.png", MakePng(4, 0, {row}, gama));
    ASSERT_TRUE(plain && corrected);
    ASSERT_EQ(corrected->channels, 3);
    std::vector<int> plainGrey;
    std::vector<int> correctedGrey;
    for (int x = 0; x < 4; ++x)
    {
        // Grey comes out as three equal samples per pixel, so the first of each triple is enough.
        plainGrey.push_back(plain->pixels[x * 3]);
        correctedGrey.push_back(corrected->pixels[x * 3]);
    }
    EXPECT_EQ(plainGrey, (std::vector<int>{0, 64, 128, 255}));
    // For 64: 255 * (64 / 255) ^ (1 / 2.2) = 136; for 128 the same formula gives 186. Both ends of
    // the scale stay where they are.
    EXPECT_EQ(correctedGrey, (std::vector<int>{0, 136, 186, 255}));
}

TEST_F(ScreenshotFiles, HostileSizesFailBeforeAnyLargeAllocation)
{
    // One filter byte and one sample, far too little for the sizes below. This does not matter,
    // because the expected messages come from the size checks and not from reading rows.
    const std::string tinyIdat = Chunk("IDAT", Deflate(std::string(2, '\0')));
    const std::string end = Chunk("IEND", "");
    // The first three cases break the limit for a single side. The last two keep both sides within
    // it and fail on the total: 4096 x 4097 with four samples per pixel is 67,125,248 bytes,
    // 16,384 more than 64 MiB.
    const struct
    {
        uint32_t width;
        uint32_t height;
        int colorType;
        const char* error;
    } cases[] = {
        {kPngMaxDimension + 1, 1, 0,
         "libpng warning: Image width exceeds user limit in IHDR\n"
         "libpng error: Invalid IHDR data\n"},
        {1, kPngMaxDimension + 1, 0,
         "libpng warning: Image height exceeds user limit in IHDR\n"
         "libpng error: Invalid IHDR data\n"},
        {0x7FFFFFFF, 0x7FFFFFFF, 6,
         "libpng warning: Image width exceeds user limit in IHDR\n"
         "libpng warning: Image height exceeds user limit in IHDR\n"
         "libpng error: Invalid IHDR data\n"},
        {4096, 4097, 6, "libpng error: Visual PNG: image too large\n"},
        {kPngMaxDimension, kPngMaxDimension, 0, "libpng error: Visual PNG: image too large\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string png =
            s_signature + Ihdr(c.width, c.height, 8, c.colorType) + tinyIdat + end;
        std::optional<DecodedImage> image;
        const std::string err = StderrOf([&] { image = Decode("h.png", png); });
        EXPECT_FALSE(image.has_value());
        EXPECT_EQ(err, c.error);
    }

    // The largest width accepted still decodes.
    const std::optional<DecodedImage> wide =
        Decode("w.png", MakePng(kPngMaxDimension, 0, {std::string(kPngMaxDimension, '\x7F')}));
    ASSERT_TRUE(wide.has_value());
    EXPECT_EQ(wide->width, kPngMaxDimension);
}

TEST_F(ScreenshotFiles, CompressionBombsEndCleanly)
{
    // 64 MiB of zeros behind an 8 x 8 image, and the same as compressed text.
    const std::string zeros(64u << 20, '\0');
    const std::string bomb = Deflate(zeros);
    const std::string head = s_signature + Ihdr(8, 8, 8, 0);
    const std::string end = Chunk("IEND", "");

    std::optional<DecodedImage> image;
    // The rows are complete after 72 bytes; the rest is never inflated.
    std::string err = StderrOf([&] { image = Decode("i.png", head + Chunk("IDAT", bomb) + end); });
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(err, "libpng warning: IDAT: Too much image data\n");

    // Nine bytes precede the compressed text: the seven letters of the keyword, its terminating
    // zero and compression method 0.
    const std::string ztxt = Chunk("zTXt", std::string("Comment\0\0", 9) + bomb);
    // A complete picture: eight rows of one filter byte and eight samples.
    const std::string pixels = Chunk("IDAT", Deflate(std::string(8 * 9, '\0')));
    // The text stops at the chunk limit and is dropped; the picture stays.
    err = StderrOf([&] { image = Decode("t.png", head + ztxt + pixels + end); });
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->height, 8u);
    EXPECT_EQ(err, "libpng warning: zTXt: truncated\n");

    // Text within the limit is read without a word.
    const std::string text =
        Chunk("zTXt", std::string("Comment\0\0", 9) + Deflate(std::string(1u << 20, 'a')));
    err = StderrOf([&] { image = Decode("u.png", head + text + pixels + end); });
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(err, "");
}

TEST_F(ScreenshotFiles, MissingAndNonPngFilesFailWithoutErrorLine)
{
    WriteBytes(m_dir.Path() + "text.png", "not a picture at all");
    std::optional<DecodedImage> missing;
    std::optional<DecodedImage> text;
    // One capture spans both calls, so the empty result below speaks for both files.
    const std::string err = StderrOf(
        [&]
        {
            missing = DecodePng(m_dir.Path() + "nothing.png");
            text = DecodePng(m_dir.Path() + "text.png");
        });
    EXPECT_FALSE(missing.has_value());
    EXPECT_FALSE(text.has_value());
    EXPECT_EQ(err, "");

    // Neither a folder nor a named pipe nobody writes to is waited on.
    ASSERT_EQ(::mkdir((m_dir.Path() + "folder.png").c_str(), 0755), 0);
    // Opening a pipe for reading normally blocks until a writer appears, so a decoder that opened
    // it plainly would hang the test here instead of failing it.
    ASSERT_EQ(::mkfifo((m_dir.Path() + "pipe.png").c_str(), 0644), 0);
    EXPECT_FALSE(DecodePng(m_dir.Path() + "folder.png").has_value());
    EXPECT_FALSE(DecodePng(m_dir.Path() + "pipe.png").has_value());
}

// ---- the display image ----

TEST_F(ScreenshotFiles, WideImageIsStretchedToTheWidthAndCentredDown)
{
    const std::optional<DisplayImage> display = Shown(CoordinatePng(320, 200));
    ASSERT_TRUE(display.has_value());
    // 192 x 120, 36 rows down.
    for (int row = 0; row < 36; ++row)
    {
        EXPECT_TRUE(RowIsGrey(*display, row)) << row;
        // Rows 156 to 191, the mirror image of the upper band.
        EXPECT_TRUE(RowIsGrey(*display, 191 - row)) << 191 - row;
    }
    for (int row = 36; row < 156; ++row)
    {
        for (int c = 0; c < kDisplaySize; ++c)
        {
            ASSERT_FALSE(DisplayPixel(*display, row, c) == s_grey) << row << "," << c;
        }
    }
    // Source positions are truncated, not rounded or blended. One display step is 320 / 192 = 5/3
    // source pixels: column 2 reads 3.33, so 3, and row 100, the 64th below the top edge, reads
    // 106.67, so 106.
    EXPECT_EQ(DisplayPixel(*display, 36, 0), FromSource(0, 0));
    EXPECT_EQ(DisplayPixel(*display, 37, 1), FromSource(1, 1));
    EXPECT_EQ(DisplayPixel(*display, 38, 2), FromSource(3, 3));
    EXPECT_EQ(DisplayPixel(*display, 100, 96), FromSource(160, 106));
    EXPECT_EQ(DisplayPixel(*display, 155, 191), FromSource(318, 198));
}

TEST_F(ScreenshotFiles, TallWideImageIsStretchedToTheHeightAndCentredAcross)
{
    const std::optional<DisplayImage> display = Shown(CoordinatePng(200, 400));
    ASSERT_TRUE(display.has_value());
    // 96 x 192, 48 columns from the left.
    for (int row = 0; row < kDisplaySize; ++row)
    {
        // The columns just outside and just inside each edge pin the picture to 48 through 143.
        EXPECT_EQ(DisplayPixel(*display, row, 47), s_grey);
        EXPECT_EQ(DisplayPixel(*display, row, 144), s_grey);
        EXPECT_FALSE(DisplayPixel(*display, row, 48) == s_grey);
        EXPECT_FALSE(DisplayPixel(*display, row, 143) == s_grey);
    }
    EXPECT_EQ(DisplayPixel(*display, 0, 48), FromSource(0, 0));
    EXPECT_EQ(DisplayPixel(*display, 1, 49), FromSource(2, 2));
    // One step is 400 / 192 = 25/12 source pixels: row 191 reads 397.9, so 397, and column 143,
    // the 95th of the picture, reads 197.9, so 197.
    EXPECT_EQ(DisplayPixel(*display, 191, 143), FromSource(197, 397));
}

// Excess height alone does not cause scaling, unlike a width above 192. The image keeps its size,
// starts at column (192 - 100) / 2 = 46 and at the top row, and loses its source rows from 192 on.
TEST_F(ScreenshotFiles, NarrowTallImageIsNotScaledButCut)
{
    const std::optional<DisplayImage> display = Shown(CoordinatePng(100, 300));
    ASSERT_TRUE(display.has_value());
    for (int row = 0; row < kDisplaySize; ++row)
    {
        for (int c = 0; c < kDisplaySize; ++c)
        {
            const Bgr want = c >= 46 && c < 146 ? FromSource(static_cast<uint32_t>(c - 46),
                                                             static_cast<uint32_t>(row))
                                                : s_grey;
            ASSERT_EQ(DisplayPixel(*display, row, c), want) << row << "," << c;
        }
    }
}

// The boundary of the width rule: exactly 192 is neither stretched nor moved.
TEST_F(ScreenshotFiles, ImageOfTheAreaSizeFillsItUnscaled)
{
    const std::optional<DisplayImage> display = Shown(CoordinatePng(192, 192));
    ASSERT_TRUE(display.has_value());
    for (int row = 0; row < kDisplaySize; ++row)
    {
        for (int c = 0; c < kDisplaySize; ++c)
        {
            ASSERT_EQ(DisplayPixel(*display, row, c),
                      FromSource(static_cast<uint32_t>(c), static_cast<uint32_t>(row)));
        }
    }
}

TEST_F(ScreenshotFiles, SmallImagesAreCentredWithRoundingDown)
{
    // The offset is half the free space, truncated: for 5 x 3 it is 187 / 2 = 93 and 189 / 2 = 94,
    // and for width 191 it is 1 / 2 = 0.
    const struct
    {
        uint32_t width, height;
        int left, top;
    } cases[] = {{10, 6, 91, 93}, {5, 3, 93, 94}, {1, 1, 95, 95}, {191, 192, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::optional<DisplayImage> display = Shown(CoordinatePng(c.width, c.height));
        ASSERT_TRUE(display.has_value());
        int covered = 0;
        for (int row = 0; row < kDisplaySize; ++row)
        {
            for (int col = 0; col < kDisplaySize; ++col)
            {
                covered += DisplayPixel(*display, row, col) == s_grey ? 0 : 1;
            }
        }
        // Counting non-grey pixels shows that nothing was cut off or drawn twice as large; the two
        // corner checks then fix the position.
        EXPECT_EQ(covered, static_cast<int>(c.width * c.height));
        EXPECT_EQ(DisplayPixel(*display, c.top, c.left), FromSource(0, 0));
        EXPECT_EQ(DisplayPixel(*display, c.top + static_cast<int>(c.height) - 1,
                               c.left + static_cast<int>(c.width) - 1),
                  FromSource(c.width - 1, c.height - 1));
    }
}

TEST_F(ScreenshotFiles, StretchOfAFlatImageLeavesTheAreaGrey)
{
    // 1000 x 1 scales to 192 x 0.
    const std::optional<DisplayImage> display = Shown(CoordinatePng(1000, 1));
    // With no rows to draw there is still a display image, not an empty result.
    ASSERT_TRUE(display.has_value());
    for (int row = 0; row < kDisplaySize; ++row)
    {
        ASSERT_TRUE(RowIsGrey(*display, row)) << row;
    }
}

TEST(DisplayImage, RowsArePaddedToTheFixedStride)
{
    // Together the two checks demand rows aligned to four bytes that still have room for three
    // bytes per pixel.
    EXPECT_EQ(kDisplayRowBytes % 4, 0u);
    EXPECT_GE(kDisplayRowBytes, static_cast<size_t>(kDisplaySize) * 3);
    // A decoded image without pixels must give the plain grey area and not a failure.
    DecodedImage empty;
    const std::optional<DisplayImage> display = BuildDisplayImage(empty, true);
    ASSERT_TRUE(display.has_value());
    for (int row = 0; row < kDisplaySize; ++row)
    {
        ASSERT_TRUE(RowIsGrey(*display, row));
    }
}

TEST(ScreenshotPosition, FollowsTheDialogBaseUnit)
{
    // The in-game x is 74 per base unit in each case: 8 gives 592, 6 gives 444 and 7 gives 518.
    // The y does not depend on the unit, and a unit of 0 puts both pictures at x 0.
    const struct
    {
        int baseUnit;
        int titleX, inGameX;
    } cases[] = {{8, 397, 592}, {6, 298, 444}, {7, 347, 518}, {0, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.baseUnit);
        EXPECT_EQ(ScreenshotPosition(ScreenshotSlot::Title, c.baseUnit).x, c.titleX);
        EXPECT_EQ(ScreenshotPosition(ScreenshotSlot::InGame, c.baseUnit).x, c.inGameX);
        EXPECT_EQ(ScreenshotPosition(ScreenshotSlot::Title, c.baseUnit).y, 12);
        EXPECT_EQ(ScreenshotPosition(ScreenshotSlot::InGame, c.baseUnit).y, 12);
    }
}

// ---- file names and loading of an entry's slots ----

class EntryScreenshots : public ScreenshotFiles
{
protected:
    void SetUp() override
    {
        // The base set-up runs first because it resets the database state on which the kind below
        // is then set.
        ScreenshotFiles::SetUp();
        // Dat databases name an entry by its name alone.
        LoadedHeader().nDatKind = static_cast<int32_t>(DatKind::ClrMame);
    }

    // Fields other than the name stay zero. Index 0 matters here, since the tests use -1 for an
    // entry that has no name.
    static DbEntry Entry(const char* name)
    {
        DbEntry e{};
        e.iName = Pool().Intern(name);
        return e;
    }
};

TEST_F(EntryScreenshots, PathsAreTheHomeFolderTheNameAndTheSlotEnding)
{
    // The slash must be replaced, or the name would point into a subfolder; colon and brackets are
    // kept as they are.
    const DbEntry game = Entry("Rock/Roll: Part [2]");
    EXPECT_EQ(ScreenshotPath(game, ScreenshotSlot::Title),
              m_dir.Path() + "Rock_Roll: Part [2] [TS].png");
    EXPECT_EQ(ScreenshotPath(game, ScreenshotSlot::InGame),
              m_dir.Path() + "Rock_Roll: Part [2] [IG].png");

    // A name too long for one path component keeps the ending.
    const std::string longName(300, 'n');
    const std::optional<std::string> cut =
        ScreenshotPath(Entry(longName.c_str()), ScreenshotSlot::InGame);
    ASSERT_TRUE(cut.has_value());
    // One path component may have 255 bytes, and " [IG].png" takes nine of them, so 246 letters of
    // the name remain.
    EXPECT_EQ(*cut, m_dir.Path() + std::string(255 - 9, 'n') + " [IG].png");

    DbEntry end{};
    end.nIndex = -1;
    EXPECT_FALSE(ScreenshotPath(end, ScreenshotSlot::Title).has_value());
}

TEST_F(EntryScreenshots, MissingFilesAreLoggedAndLeaveNoImage)
{
    const DbEntry game = Entry("Game");
    WriteBytes(m_dir.Path() + "Game [IG].png", CoordinatePng(40, 30));
    // Slot 0 is the title picture and slot 1 the in-game one, as the endings in the log line below
    // confirm.
    std::array<Screenshot, 2> slots;
    // The result is true although one file does not exist: it tells that the entry had a name to
    // look for, not that pictures were found.
    ASSERT_TRUE(LoadScreenshots(slots, game));
    EXPECT_FALSE(slots[0].loaded);
    EXPECT_FALSE(slots[0].Drawable());
    EXPECT_TRUE(slots[1].Drawable());
    EXPECT_EQ(Log(), "Screenshot not found: " + m_dir.Path() + "Game [TS].png\n\r\n");

    // The next entry's files are both missing: the earlier picture is not kept.
    ASSERT_TRUE(LoadScreenshots(slots, Entry("Other")));
    EXPECT_FALSE(slots[1].Drawable());
    EXPECT_FALSE(slots[1].decoded.has_value());
    // The log keeps growing over the calls, so the new line is searched for instead of comparing
    // the whole text.
    EXPECT_NE(Log().find("Screenshot not found: " + m_dir.Path() + "Other [IG].png\n\r\n"),
              std::string::npos);

    // Below the most detailed level nothing is written.
    Settings().iWarningLevel = 4;
    const std::string before = Log();
    ASSERT_TRUE(LoadScreenshots(slots, Entry("Third")));
    EXPECT_EQ(Log(), before);
}

TEST_F(EntryScreenshots, AnEntryWithoutNameLeavesTheSlotsAlone)
{
    WriteBytes(m_dir.Path() + "Game [TS].png", CoordinatePng(10, 10));
    std::array<Screenshot, 2> slots;
    ASSERT_TRUE(LoadScreenshots(slots, Entry("Game")));
    ASSERT_TRUE(slots[0].Drawable());
    DbEntry end{};
    end.nIndex = -1;
    // With no name to look for, the call fails and the earlier picture stays, in contrast to a
    // named entry whose files do not exist, which clears the slots.
    EXPECT_FALSE(LoadScreenshots(slots, end));
    EXPECT_TRUE(slots[0].Drawable());
}

// ---- the pane's texts ----

class InfoPaneTexts : public ::testing::Test
{
protected:
    void SetUp() override { ResetDatabaseState(); }
    void TearDown() override { ResetDatabaseState(); }
};

TEST_F(InfoPaneTexts, ShowNameGenreVideoModeCommentAndEveryFileName)
{
    MemoryEntry game{"Space Game",
                     {MakeFile(1, 10, "disk1.adf"), MakeFile(2, 20, "disk2.adf"),
                      MakeFile(3, 30, "disk3.adf"), MakeFile(4, 40, "extra data.bin"),
                      MakeFile(5, 50, "readme.txt")}};
    game.dwInfo = 2u << 6;
    LoadMemoryDb({game, MemoryEntry{"Bare"}});
    // A reference into the loaded database, so the genre and the comment set here are part of the
    // entry the texts are made from.
    DbEntry& e = krv_GetEntry(0);
    e.iGenre = 1;
    e.iComments = Pool().Intern("Needs 1 MB");

    const InfoTexts texts = MakeInfoTexts(e);
    EXPECT_EQ(texts.name, "Space Game");
    EXPECT_EQ(texts.genre, "action");
    EXPECT_EQ(texts.videoMode, "NTSC");
    EXPECT_EQ(texts.comment, "Needs 1 MB");
    // A space follows each name, the last one too, and names containing spaces are not quoted.
    EXPECT_EQ(texts.files, "disk1.adf disk2.adf disk3.adf extra data.bin readme.txt ");

    // Fields that were never set give empty texts and not the placeholders shown before a
    // selection.
    const InfoTexts bare = MakeInfoTexts(krv_GetEntry(1));
    EXPECT_EQ(bare.name, "Bare");
    EXPECT_EQ(bare.genre, "");
    EXPECT_EQ(bare.videoMode, "");
    EXPECT_EQ(bare.comment, "");
    EXPECT_EQ(bare.files, "");
}

TEST_F(InfoPaneTexts, VideoModeComesFromBitsSixAndSeven)
{
    // The last case sets the bits on both sides of the pair: 0x17F shifted right by six is 5, and
    // its low two bits are 1, so it still reads PAL.
    const struct
    {
        uint32_t info;
        const char* text;
    } cases[] = {{0, ""},
                 {1u << 6, "PAL"},
                 {2u << 6, "NTSC"},
                 {3u << 6, "PAL-NTSC"},
                 {0x3Fu | (1u << 6) | 0x100u, "PAL"}};
    for (const auto& c : cases)
    {
        DbEntry e{};
        e.dwInfo = c.info;
        EXPECT_EQ(MakeInfoTexts(e).videoMode, c.text) << c.info;
    }
}

// Needs no fixture, as these placeholder texts are made without an entry.
TEST(InfoPaneTextsBefore, AnySelection)
{
    const InfoTexts texts = InitialInfoTexts();
    EXPECT_EQ(texts.name, "Game Name");
    EXPECT_EQ(texts.videoMode, "Video Mode");
    EXPECT_EQ(texts.genre, "Genre");
    EXPECT_EQ(texts.comment, "Extra Info (2 lines)");
    EXPECT_EQ(texts.files, "List of files");
}

} // namespace
