// libFuzzer target for the portable skin backend's BMP decoder: whatever the
// bytes, decoding must stay inside them, and a failure must leave the image
// it was given exactly as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gui/bmp_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sonivex::RgbImage image;
    image.width = 1;
    image.height = 1;
    image.pixels = {0x123456};
    if (sonivex::decodeBmp(data, size, image)) {
        // A success must describe a consistent picture.
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
            std::abort();
        volatile std::uint32_t sink = 0;
        for (std::uint32_t p : image.pixels) sink = sink ^ p;
        (void)sink;
    } else if (image.width != 1 || image.height != 1 || image.pixels.size() != 1 ||
               image.pixels[0] != 0x123456) {
        std::abort();
    }
    return 0;
}
