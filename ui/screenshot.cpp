#include "ui/screenshot.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <string_view>

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/name_builder.h"
#include "engine/file_ops.h"
#include "platform/messages.h"
#include "platform/outlets.h"
#include "ui/settings.h"

namespace
{

constexpr png_byte kSignatureBytes = 8;

// Screen gamma of the display the pictures are corrected for.
constexpr double kScreenGamma = 2.2;

// Room for a standard name of any length the name builder makes.
constexpr std::size_t kNameBytes = 2048;

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for reading when it is a regular file; null otherwise. The open does not block,
// so a named pipe under a screenshot's name never stalls the pane.
std::FILE* OpenRegularFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        return nullptr;
    }
    struct stat info;
    std::FILE* file = nullptr;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    {
        file = ::fdopen(fd, "rb");
    }
    if (file == nullptr)
    {
        ::close(fd);
    }
    return file;
}

// libpng's error handler: the message goes to standard error, then control returns to the
// setjmp point of ReadPng.
[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    std::fprintf(stderr, "libpng error: %s\n", message);
    png_longjmp(png, 1);
}

// Owner of one libpng read structure and its info structure.
class PngReadStructs
{
public:
    PngReadStructs()
        : m_png(png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, nullptr))
    {
        if (m_png != nullptr)
        {
            m_info = png_create_info_struct(m_png);
        }
    }
    ~PngReadStructs()
    {
        if (m_png != nullptr)
        {
            png_destroy_read_struct(&m_png, m_info != nullptr ? &m_info : nullptr, nullptr);
        }
    }
    PngReadStructs(const PngReadStructs&) = delete;
    PngReadStructs& operator=(const PngReadStructs&) = delete;

    [[nodiscard]] bool Ready() const { return m_png != nullptr && m_info != nullptr; }
    [[nodiscard]] png_structp Png() const { return m_png; }
    [[nodiscard]] png_infop Info() const { return m_info; }

private:
    png_structp m_png = nullptr;
    png_infop m_info = nullptr;
};

// What a decode produces. It lives in the caller's frame, outside the one that holds the setjmp
// point, so a jump back from libpng never skips its destructor.
struct DecodeTarget
{
    DecodedImage image;
    std::unique_ptr<png_bytep[]> rows;
};

// Allocates the image and its row table; false when memory ran out.
bool AllocateImage(DecodeTarget& target, std::size_t rowBytes, std::uint32_t height) noexcept
{
    target.image.pixels.reset(new (std::nothrow) std::uint8_t[rowBytes * height]);
    target.rows.reset(new (std::nothrow) png_bytep[height]);
    if (!target.image.pixels || !target.rows)
    {
        return false;
    }
    for (std::uint32_t y = 0; y < height; ++y)
    {
        target.rows[y] = target.image.pixels.get() + static_cast<std::size_t>(y) * rowBytes;
    }
    return true;
}

// One sample of a background colour as 8 bits: palette colours are 8-bit already, 16-bit
// samples keep their high byte, grey levels below 8 bits are scaled up.
std::uint8_t BackgroundSample(png_uint_16 value, int bitDepth, int colorType)
{
    if (colorType == PNG_COLOR_TYPE_PALETTE || bitDepth == 8)
    {
        return static_cast<std::uint8_t>(value & 0xFF);
    }
    if (bitDepth == 16)
    {
        return static_cast<std::uint8_t>(value >> 8);
    }
    const unsigned maximum = (1u << bitDepth) - 1u;
    return static_cast<std::uint8_t>((value & maximum) * 255u / maximum);
}

// Every libpng call of one decode. A libpng failure jumps back to the setjmp point below and
// the function returns false; the frame holds only trivially destructible values so that the
// jump skips nothing. The structures, the file and the target are owned by the caller.
bool ReadPng(png_structp png, png_infop info, std::FILE* file, DecodeTarget* target)
{
    if (setjmp(png_jmpbuf(png)) != 0)
    {
        return false;
    }
    png_set_user_limits(png, kPngMaxDimension, kPngMaxDimension);
    png_set_chunk_malloc_max(png, kPngMaxChunkBytes);
    png_set_chunk_cache_max(png, kPngMaxCachedChunks);

    png_init_io(png, file);
    png_set_sig_bytes(png, kSignatureBytes);
    png_read_info(png, info);
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);

    if (bitDepth == 16)
    {
        png_set_strip_16(png);
    }
    if (colorType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8 ||
        png_get_valid(png, info, PNG_INFO_tRNS) != 0)
    {
        png_set_expand(png);
    }
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    {
        png_set_gray_to_rgb(png);
    }
    png_color_16p background = nullptr;
    if (png_get_bKGD(png, info, &background) != 0 && background != nullptr)
    {
        png_set_background(png, background, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        target->image.hasBackground = true;
        target->image.backgroundRed = BackgroundSample(background->red, bitDepth, colorType);
        target->image.backgroundGreen = BackgroundSample(background->green, bitDepth, colorType);
        target->image.backgroundBlue = BackgroundSample(background->blue, bitDepth, colorType);
    }
    double fileGamma = 0.0;
    if (png_get_gAMA(png, info, &fileGamma) != 0)
    {
        png_set_gamma(png, kScreenGamma, fileGamma);
    }

    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    const int channels = png_get_channels(png, info);
    if (bitDepth != 8 || (channels != 3 && channels != 4) || width == 0 || height == 0 ||
        rowBytes != static_cast<std::size_t>(width) * static_cast<std::size_t>(channels))
    {
        png_error(png, "Visual PNG: unexpected pixel format");
    }
    if (rowBytes > kPngMaxDecodedBytes / height)
    {
        png_error(png, "Visual PNG: image too large");
    }
    if (!AllocateImage(*target, rowBytes, height))
    {
        png_error(png, "Visual PNG: out of memory");
    }
    png_read_image(png, target->rows.get());
    png_read_end(png, nullptr);

    target->image.width = width;
    target->image.height = height;
    target->image.channels = channels;
    target->image.rowBytes = rowBytes;
    return true;
}

// Writes one source pixel (red, green, blue first) as blue, green, red.
void PutPixel(std::uint8_t* row, std::int64_t column, const std::uint8_t* source)
{
    std::uint8_t* target = row + column * 3;
    target[0] = source[2];
    target[1] = source[1];
    target[2] = source[0];
}

} // namespace

std::optional<DecodedImage> DecodePngFile(std::FILE* file)
{
    if (file == nullptr)
    {
        return std::nullopt;
    }
    png_byte signature[kSignatureBytes];
    if (std::fread(signature, 1, kSignatureBytes, file) != kSignatureBytes ||
        png_sig_cmp(signature, 0, kSignatureBytes) != 0)
    {
        return std::nullopt;
    }
    PngReadStructs structs;
    if (!structs.Ready())
    {
        return std::nullopt;
    }
    DecodeTarget target;
    if (!ReadPng(structs.Png(), structs.Info(), file, &target))
    {
        return std::nullopt;
    }
    return std::move(target.image);
}

std::optional<DecodedImage> DecodePng(const std::string& path)
{
    const FileHandle file(OpenRegularFile(path));
    return DecodePngFile(file.get());
}

std::optional<DisplayImage> BuildDisplayImage(const DecodedImage& image, bool stretch)
{
    constexpr std::int64_t kSize = kDisplaySize;
    DisplayImage display;
    display.bits.reset(new (std::nothrow) std::uint8_t[kDisplaySize * kDisplayRowBytes]);
    if (!display.bits)
    {
        CurrentMessageOutlet().Show("Error in displaying the PNG image");
        return std::nullopt;
    }
    std::memset(display.bits.get(), kDisplayFill, kDisplaySize * kDisplayRowBytes);

    const std::int64_t w = image.width;
    const std::int64_t h = image.height;
    const std::int64_t c = image.channels;
    if (w == 0 || h == 0 || !image.pixels || (c != 3 && c != 4))
    {
        return display;
    }
    std::uint8_t* const bits = display.bits.get();
    auto displayRow = [bits](std::int64_t y) { return bits + y * kDisplayRowBytes; };

    if (!stretch)
    {
        const std::int64_t x0 = std::max<std::int64_t>(0, (kSize - w) / 2);
        const std::int64_t y0 = std::max<std::int64_t>(0, (kSize - h) / 2);
        for (std::int64_t i = 0; i < h && y0 + i < kSize; ++i)
        {
            const std::uint8_t* source = image.Row(static_cast<std::uint32_t>(i));
            std::uint8_t* row = displayRow(y0 + i);
            for (std::int64_t j = 0; j < w && x0 + j < kSize; ++j)
            {
                PutPixel(row, x0 + j, source + j * c);
            }
        }
        return display;
    }

    std::int64_t newWidth = kSize;
    std::int64_t newHeight = kSize;
    std::int64_t x0 = 0;
    std::int64_t y0 = 0;
    if (h < w)
    {
        newHeight = kSize * h / w;
        y0 = (kSize - newHeight) / 2;
    }
    else
    {
        newWidth = kSize * w / h;
        x0 = (kSize - newWidth) / 2;
    }
    for (std::int64_t i = 0; i < newHeight && y0 + i < kSize - y0; ++i)
    {
        const std::uint8_t* source = image.Row(static_cast<std::uint32_t>(i * h / newHeight));
        std::uint8_t* row = displayRow(y0 + i);
        for (std::int64_t j = 0; j < newWidth && x0 + j < kSize - x0; ++j)
        {
            PutPixel(row, x0 + j, source + (j * w / newWidth) * c);
        }
    }
    return display;
}

std::optional<std::string> ScreenshotPath(const DbEntry& entry, ScreenshotSlot slot)
{
    char name[kNameBytes];
    name[0] = '\0';
    if (!krv_BuildName(name, sizeof name, entry))
    {
        return std::nullopt;
    }
    const std::string_view ending = slot == ScreenshotSlot::Title ? " [TS].png" : " [IG].png";
    std::string component(CutUtf8(name, kMaxNameBytes - ending.size()));
    component += ending;
    return Settings().szHomeDir + SanitiseName(component);
}

ScreenshotPoint ScreenshotPosition(ScreenshotSlot slot, int baseUnit)
{
    const int column = slot == ScreenshotSlot::Title ? 265 : 395;
    return {baseUnit * column * 3 / 16, 12};
}

bool LoadScreenshot(Screenshot& slot, const std::string& path)
{
    slot.display.reset();
    slot.decoded.reset();
    slot.decoded = DecodePng(path);
    slot.loaded = slot.decoded.has_value();
    if (slot.loaded)
    {
        slot.display = BuildDisplayImage(*slot.decoded, slot.decoded->width > kDisplaySize);
    }
    else
    {
        LogLine(kLogDetail, "Screenshot not found: %s\n", path.c_str());
    }
    return slot.loaded;
}

bool LoadScreenshots(std::array<Screenshot, 2>& slots, const DbEntry& entry)
{
    const std::optional<std::string> title = ScreenshotPath(entry, ScreenshotSlot::Title);
    const std::optional<std::string> inGame = ScreenshotPath(entry, ScreenshotSlot::InGame);
    if (!title || !inGame)
    {
        return false;
    }
    (void)LoadScreenshot(slots[0], *title);
    (void)LoadScreenshot(slots[1], *inGame);
    return true;
}
