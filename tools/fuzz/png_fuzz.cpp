// Fuzz target for the screenshot decoder: the input is read through a memory file by the same
// code that reads screenshot files, and a decoded image is fitted into the display image both
// ways. A decoded image must keep to the limits and have the layout its fields describe.

#include "ui/screenshot.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
    {
        return 0;
    }
    std::vector<std::uint8_t> input(data, data + size);
    std::FILE* file = fmemopen(input.data(), input.size(), "rb");
    if (file == nullptr)
    {
        return 0;
    }
    const std::optional<DecodedImage> image = DecodePngFile(file);
    std::fclose(file);
    if (!image)
    {
        return 0;
    }
    if ((image->channels != 3 && image->channels != 4) || image->width == 0 || image->height == 0 ||
        image->width > kPngMaxDimension || image->height > kPngMaxDimension ||
        image->rowBytes != static_cast<std::size_t>(image->width) * image->channels ||
        image->rowBytes * image->height > kPngMaxDecodedBytes || !image->pixels)
    {
        std::abort();
    }
    // Every sample is read once, so a buffer shorter than its fields say shows up under the
    // address sanitizer.
    unsigned sum = 0;
    for (std::uint32_t y = 0; y < image->height; ++y)
    {
        const std::uint8_t* row = image->Row(y);
        for (std::size_t i = 0; i < image->rowBytes; ++i)
        {
            sum += row[i];
        }
    }
    for (bool stretch : {false, true})
    {
        const std::optional<DisplayImage> display = BuildDisplayImage(*image, stretch);
        if (!display)
        {
            std::abort();
        }
        sum += display->Row(kDisplaySize - 1)[kDisplaySize * 3 - 1];
    }
    return static_cast<int>(sum & 0);
}
