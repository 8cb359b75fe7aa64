// The one BMP decoder for skin files, in both skin backends: uncompressed Windows bitmaps
// with 8 bits per pixel (palette) or 24 bits per pixel, bottom-up or
// top-down. It reads only inside the bytes it is given and reports anything
// else as a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sonivex {

// Pixels as 0x00RRGGBB, rows top to bottom.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Each side is capped so that a tiny hostile header cannot ask for a huge
// allocation; skins are 512 x 156.
inline constexpr int kMaxBmpSide = 8192;

// Decodes into `out` and returns true, or returns false and leaves `out`
// untouched.
bool decodeBmp(const std::uint8_t* data, std::size_t size, RgbImage& out);

// Reads and decodes a file; files above kMaxBmpFileBytes, and anything that
// is not a regular file (a folder, a device, a pipe), are refused unread.
inline constexpr std::size_t kMaxBmpFileBytes = 64u << 20;
bool loadBmpFile(const char* path, RgbImage& out);

}  // namespace sonivex
