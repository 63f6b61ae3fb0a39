#pragma once

// The two screenshots of the information pane, without any window: decoding a PNG file into
// 8-bit RGB or RGBA rows, fitting the result into the fixed 192 x 192 display image (blue-green-
// red rows, as the pane paints them), the file names of an entry's screenshots and the loading
// of both slots. The window only has to paint DisplayImage rows at ScreenshotPosition.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "core/db_model.h"

// Limits that keep a hostile file from exhausting memory: the largest width and height accepted,
// the largest decoded image (rows of width x channels bytes) and the largest buffer libpng may
// allocate for one ancillary chunk (compressed text and profiles included), and the number of
// ancillary chunks of the stored kinds (text, sPLT, unknown) it keeps.
inline constexpr std::uint32_t kPngMaxDimension = 16384;
inline constexpr std::size_t kPngMaxDecodedBytes = std::size_t{64} << 20;
inline constexpr std::size_t kPngMaxChunkBytes = std::size_t{8} << 20;
inline constexpr std::uint32_t kPngMaxCachedChunks = 128;

// A decoded PNG: 8-bit samples, `channels` per pixel (3: red, green, blue; 4: red, green, blue,
// alpha), rows of rowBytes = width x channels bytes, top row first. When the file named a
// background colour it has been composed onto that colour (so no alpha is left) and the colour
// is reported in 8 bits per sample.
struct DecodedImage
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int channels = 0;
    std::size_t rowBytes = 0;
    std::unique_ptr<std::uint8_t[]> pixels; // height x rowBytes bytes
    bool hasBackground = false;
    std::uint8_t backgroundRed = 0;
    std::uint8_t backgroundGreen = 0;
    std::uint8_t backgroundBlue = 0;

    [[nodiscard]] const std::uint8_t* Row(std::uint32_t y) const
    {
        return pixels.get() + static_cast<std::size_t>(y) * rowBytes;
    }
};

// Decodes the PNG file at `path` (UTF-8). Fails (nullopt) when the file cannot be opened, does
// not start with the PNG signature, exceeds the limits above or is damaged; a failure inside
// libpng writes "libpng error: <message>" to standard error first. libpng's warnings go to
// standard error as libpng writes them.
[[nodiscard]] std::optional<DecodedImage> DecodePng(const std::string& path);

// The same for an open file positioned at the signature; the file is read, never closed.
[[nodiscard]] std::optional<DecodedImage> DecodePngFile(std::FILE* file);

// The display image: 192 rows of 192 pixels in blue, green, red order, each row padded to
// kDisplayRowBytes (576, a multiple of 4), top row first.
inline constexpr int kDisplaySize = 192;
inline constexpr std::size_t kDisplayRowBytes = 576;
inline constexpr std::uint8_t kDisplayFill = 127; // every sample of a pixel no image covers

struct DisplayImage
{
    std::unique_ptr<std::uint8_t[]> bits; // kDisplaySize x kDisplayRowBytes bytes

    [[nodiscard]] const std::uint8_t* Row(int y) const
    {
        return bits.get() + static_cast<std::size_t>(y) * kDisplayRowBytes;
    }
};

// Fits `image` into a new display image filled with grey. Without `stretch` the image is
// centred (an offset that would be negative is 0) and cut at the right and bottom; with
// `stretch` it is scaled by nearest neighbour to 192 pixels across its longer side, keeping the
// aspect ratio, and centred along the other. An alpha sample is dropped. When the memory for
// the display image cannot be had, the message outlet shows "Error in displaying the PNG image"
// and nullopt is returned.
[[nodiscard]] std::optional<DisplayImage> BuildDisplayImage(const DecodedImage& image,
                                                            bool stretch);

// The two screenshot slots of an entry.
enum class ScreenshotSlot : int
{
    Title = 1,  // title screen, file name ends " [TS].png"
    InGame = 2, // in-game picture, file name ends " [IG].png"
};

// The file of `slot` for `entry`: the home folder followed by the entry's standard name
// (krv_BuildName) and the slot's ending, made one safe path component. nullopt when the name
// cannot be built (the terminator entry).
[[nodiscard]] std::optional<std::string> ScreenshotPath(const DbEntry& entry, ScreenshotSlot slot);

// Where the pane draws a slot, in pixels from its top left corner, for the horizontal dialog
// base unit `baseUnit` (pixels per four dialog units across).
struct ScreenshotPoint
{
    int x;
    int y;
};
[[nodiscard]] ScreenshotPoint ScreenshotPosition(ScreenshotSlot slot, int baseUnit);

// One slot's state: the decoded image, its display image and whether the last load decoded.
struct Screenshot
{
    std::optional<DecodedImage> decoded;
    std::optional<DisplayImage> display;
    bool loaded = false;

    // True when the pane paints this slot.
    [[nodiscard]] bool Drawable() const { return loaded && display.has_value(); }
};

// Loads `slot` from `path`: frees the images held before, decodes the file and on success
// builds the display image (stretched when the image is wider than 192 pixels). When decoding
// fails, "Screenshot not found: <path>" is logged at level 5. Returns the decode result, which
// is also the slot's loaded flag.
bool LoadScreenshot(Screenshot& slot, const std::string& path);

// Loads both slots of `entry` (index 0 title screen, 1 in-game). Returns false, leaving the
// slots untouched, when the entry's standard name cannot be built.
bool LoadScreenshots(std::array<Screenshot, 2>& slots, const DbEntry& entry);
