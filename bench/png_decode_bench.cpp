// Loading one screenshot the way the information pane does: decoding a PNG file and fitting it
// into the 192 x 192 display image. The pictures are written here with libpng's writer: a
// 320 x 200 RGB screen (stretched), a 256 x 192 palette screen with transparency (stretched)
// and a 160 x 144 RGB screen (centred), with game-like content (flat areas, gradients, noise).

#include "ui/screenshot.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Draws synthetic pictures, writes them as PNG files under /tmp and times the screenshot code on
// them. LoadOne measures the whole path from file to display image, while FitOnly decodes once and
// measures the fitting alone. Pixels supplies the bytes, WritePng encodes them and MakeFile joins
// the two, handing back a path that the caller has to delete.
struct Picture
{
    std::uint32_t width;
    std::uint32_t height;
    int colorType; // PNG_COLOR_TYPE_RGB or PNG_COLOR_TYPE_PALETTE
};

std::vector<std::uint8_t> Pixels(const Picture& p, int channels)
{
    // Seeded from the size, so a given size and channel count yields the same picture in every
    // run.
    std::mt19937 random(p.width * 31 + p.height);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(p.width) * p.height * channels);
    for (std::uint32_t y = 0; y < p.height; ++y)
    {
        for (std::uint32_t x = 0; x < p.width; ++x)
        {
            std::uint8_t* px = &bytes[(static_cast<std::size_t>(y) * p.width + x) * channels];
            const bool sky = y < p.height / 2;
            for (int c = 0; c < channels; ++c)
            {
                // Noise of 0 to 15 falls only on 8 x 8 blocks along every third diagonal; the
                // other blocks stay smooth.
                const unsigned noise = (x / 8 + y / 8) % 3 == 0 ? random() % 16 : 0;
                // With one channel the values are palette indices: 0 to 15 in the upper half, at
                // most 16 + 27 + 3 = 46 below, inside the 48 colours. RGB values wrap at 256, so y
                // = 99 in the third channel gives 297 and is stored as 41.
                px[c] = static_cast<std::uint8_t>(
                    channels == 1 ? (sky ? y % 16 : 16 + (x / 16) % 28 + noise % 4)
                                  : (sky ? y * (c + 1) : x + noise * c));
            }
        }
    }
    return bytes;
}

// Writes the PNG; false when libpng failed.
bool WritePng(std::FILE* file, const Picture& p, std::vector<png_bytep>& rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns nonzero, so a
    // failure in any later call ends in the clean-up below. A null info is tested first, which
    // keeps png_jmpbuf away from a null png.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0)
    {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, p.width, p.height, 8, p.colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[48];
    // Covers index 0 only; palette entries without an alpha value are opaque. In the upper half
    // every 16th row is therefore transparent.
    png_byte alpha[1] = {0};
    if (p.colorType == PNG_COLOR_TYPE_PALETTE)
    {
        for (int i = 0; i < 48; ++i)
        {
            // The largest index, 47, gives 235, 20 and 141, so each component fits a byte.
            palette[i] = {static_cast<png_byte>(i * 5), static_cast<png_byte>(255 - i * 5),
                          static_cast<png_byte>(i * 3)};
        }
        png_set_PLTE(png, info, palette, 48);
        png_set_tRNS(png, info, alpha, 1, nullptr);
    }
    png_set_gAMA(png, info, 0.45455);
    // Writes the chunks that precede the image data, so palette, transparency and gamma must be
    // set before it.
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string MakeFile(const Picture& p)
{
    const int channels = p.colorType == PNG_COLOR_TYPE_PALETTE ? 1 : 3;
    std::vector<std::uint8_t> bytes = Pixels(p, channels);
    std::vector<png_bytep> rows(p.height);
    for (std::uint32_t y = 0; y < p.height; ++y)
    {
        // The rows point into bytes, which must therefore stay alive and unresized until the file
        // is written.
        rows[y] = &bytes[static_cast<std::size_t>(y) * p.width * channels];
    }
    // The process id keeps programs running at the same time from sharing a file.
    const std::string path = "/tmp/karvo_png_bench_" + std::to_string(::getpid()) + "_" +
                             std::to_string(p.width) + "x" + std::to_string(p.height) + ".png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool ok = file != nullptr && WritePng(file, p, rows);
    if (file != nullptr)
    {
        std::fclose(file);
    }
    // An empty path tells the caller that opening or writing failed.
    return ok ? path : std::string();
}

void LoadOne(benchmark::State& state, const Picture& p)
{
    const std::string path = MakeFile(p);
    if (path.empty())
    {
        state.SkipWithError("the picture could not be written");
        return;
    }
    for (auto _ : state)
    {
        // A new slot per iteration, so no load can build on the picture of the one before.
        Screenshot slot;
        if (!LoadScreenshot(slot, path) || !slot.Drawable())
        {
            state.SkipWithError("the picture did not load");
            // Leaves the loop rather than the function, so that the file is still deleted.
            break;
        }
        benchmark::DoNotOptimize(slot.display->bits.get());
    }
    state.SetItemsProcessed(state.iterations());
    ::unlink(path.c_str());
}

void FitOnly(benchmark::State& state, bool stretch)
{
    const Picture p{320, 200, PNG_COLOR_TYPE_RGB};
    const std::string path = MakeFile(p);
    // The decoded image is all the loop needs, so the file is deleted at once, before the check
    // that may return early.
    std::optional<DecodedImage> image = DecodePng(path);
    ::unlink(path.c_str());
    if (!image)
    {
        state.SkipWithError("the picture did not decode");
        return;
    }
    for (auto _ : state)
    {
        std::optional<DisplayImage> display = BuildDisplayImage(*image, stretch);
        benchmark::DoNotOptimize(display->bits.get());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_LoadRgb320x200(benchmark::State& state)
{
    LoadOne(state, {320, 200, PNG_COLOR_TYPE_RGB});
}
void BM_LoadPalette256x192(benchmark::State& state)
{
    LoadOne(state, {256, 192, PNG_COLOR_TYPE_PALETTE});
}
void BM_LoadRgb160x144(benchmark::State& state)
{
    LoadOne(state, {160, 144, PNG_COLOR_TYPE_RGB});
}
// Both fitting benchmarks use the same 320 x 200 image, so they differ only in the stretch flag.
void BM_FitStretched(benchmark::State& state)
{
    FitOnly(state, true);
}
void BM_FitCentred(benchmark::State& state)
{
    FitOnly(state, false);
}

} // namespace

BENCHMARK(BM_LoadRgb320x200);
BENCHMARK(BM_LoadPalette256x192);
BENCHMARK(BM_LoadRgb160x144);
BENCHMARK(BM_FitStretched);
BENCHMARK(BM_FitCentred);
BENCHMARK_MAIN();
