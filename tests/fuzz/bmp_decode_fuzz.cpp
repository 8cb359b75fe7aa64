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
    sonivex::BmpProblem problem = sonivex::BmpProblem::kNone;
    if (sonivex::decodeBmp(data, size, image, &problem)) {
        // A success must describe a consistent picture.
        if (image.width <= 0 || image.height <= 0 ||
            image.pixels.size() != static_cast<std::size_t>(image.width) * image.height)
            std::abort();
        // Red, green and blue only: whatever alpha a file has is not shown.
        for (std::uint32_t p : image.pixels)
            if ((p & 0xFF000000u) != 0) std::abort();
    } else if (problem == sonivex::BmpProblem::kNone || image.width != 1 || image.height != 1 || image.pixels.size() != 1 ||
               image.pixels[0] != 0x123456) {
        std::abort();
    }
    return 0;
}
