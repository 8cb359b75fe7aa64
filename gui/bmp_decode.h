// The one BMP decoder for skin files, in both skin backends: uncompressed
// Windows bitmaps with 8 bits per pixel (palette), 24, or 16 and 32 (BI_RGB,
// or BI_BITFIELDS with masks of their own; alpha is not shown), bottom-up
// or top-down. It reads only inside the bytes it is given and reports
// anything else as a failure, with the reason.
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

// Why a file was not decoded.
enum class BmpProblem {
    kNone,
    kNoFile,         // missing, not a regular file, or not readable
    kTooLarge,       // over kMaxBmpFileBytes, or sides over kMaxBmpSide
    kNotABitmap,     // no "BM", or a header no Windows bitmap has
    kUnsupported,    // a real bitmap of a kind skins cannot be: 1 or 4 bits, RLE, JPEG or PNG inside
    kDamaged,        // cut short, or its sizes and offsets do not add up
};

// A sentence for the user, without a full stop.
const char* bmpProblemText(BmpProblem problem);

// Decodes into `out` and returns true, or returns false, leaves `out`
// untouched and, when `problem` is given, says why.
bool decodeBmp(const std::uint8_t* data, std::size_t size, RgbImage& out, BmpProblem* problem = nullptr);

// Reads and decodes a file; files above kMaxBmpFileBytes, and anything that
// is not a regular file (a folder, a device, a pipe), are refused unread.
inline constexpr std::size_t kMaxBmpFileBytes = 64u << 20;
bool loadBmpFile(const char* path, RgbImage& out, BmpProblem* problem = nullptr);

}  // namespace sonivex
