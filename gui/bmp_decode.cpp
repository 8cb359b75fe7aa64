/*
 * Turns an uncompressed 8-bit or 24-bit BMP into top-down rows of 0x00RRGGBB pixels. loadBmpFile()
 * reads a regular file into memory within a size limit and hands the bytes to decodeBmp(), which
 * checks each offset and size against the buffer before reading through it. On failure both return
 * false and leave the output image as it was.
 */
#include "gui/bmp_decode.h"

#include <sys/stat.h>

#include <cstdio>
#include <utility>

namespace sonivex {

namespace {

int descriptorOf(std::FILE* file) {
#ifdef _WIN32
    return _fileno(file);
#else
    return fileno(file);
#endif
}

// Assembled byte by byte, so neither the host's byte order nor the pointer's alignment matters.
std::uint32_t u16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Reinterprets the sign at 32 bits before widening: 0xFFFFFFFF becomes -1, not 4294967295.
std::int64_t s32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::uint32_t kInfoHeaderBytes = 40;
constexpr std::uint32_t kBiRgb = 0;

}  // namespace

bool decodeBmp(const std::uint8_t* data, std::size_t size, RgbImage& out) {
    // These 54 bytes cover every fixed header field read below.
    if (data == nullptr || size < kFileHeaderBytes + kInfoHeaderBytes) return false;
    if (data[0] != 'B' || data[1] != 'M') return false;
    // Held in 64 bits, like the other sizes from the file, so the sums and products below cannot
    // wrap.
    const std::uint64_t pixelOffset = u32(data + 10);

    const std::uint8_t* info = data + kFileHeaderBytes;
    const std::uint64_t infoBytes = u32(info);
    // BITMAPINFOHEADER and its later extensions; the old core header and
    // anything that runs past the file are not skins.
    if (infoBytes < kInfoHeaderBytes || kFileHeaderBytes + infoBytes > size) return false;
    const std::int64_t width = s32(info + 4);
    std::int64_t height = s32(info + 8);
    const std::uint32_t planes = u16(info + 12);
    const std::uint32_t bitCount = u16(info + 14);
    const std::uint32_t compression = u32(info + 16);
    std::uint64_t colorsUsed = u32(info + 32);

    if (planes != 1 || compression != kBiRgb) return false;
    if (bitCount != 8 && bitCount != 24) return false;
    const bool topDown = height < 0;
    if (topDown) height = -height;  // 64-bit: INT32_MIN negates safely
    // Bounding both sides here keeps the stride and the pixel count small enough to multiply.
    if (width <= 0 || height <= 0 || width > kMaxBmpSide || height > kMaxBmpSide) return false;

    std::uint32_t palette[256] = {};
    if (bitCount == 8) {
        // Zero stands for the full palette of 256 entries, which then needs 1024 bytes in the
        // file.
        if (colorsUsed == 0) colorsUsed = 256;
        if (colorsUsed > 256) return false;
        const std::uint64_t paletteOffset = kFileHeaderBytes + infoBytes;
        if (paletteOffset + colorsUsed * 4 > size) return false;
        for (std::uint64_t i = 0; i < colorsUsed; ++i) {
            const std::uint8_t* q = data + paletteOffset + i * 4;  // blue, green, red, unused
            palette[i] = (static_cast<std::uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
        }
        // Indices past the palette's used entries show black.
    }

    // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, which round up
    // to 16 bytes, the last one padding.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bitCount + 31) / 32) * 4;
    const std::uint64_t w = static_cast<std::uint64_t>(width);
    const std::uint64_t h = static_cast<std::uint64_t>(height);
    // The offset is tested first, because size - pixelOffset would wrap if it were larger.
    if (pixelOffset > size || stride * h > size - pixelOffset) return false;

    // Filled locally and moved out at the end, so out changes only on success.
    RgbImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(w * h);
    for (std::uint64_t row = 0; row < h; ++row) {
        // A positive height means the file stores the bottom row first: with 3 rows, output row 0
        // comes from file row 2.
        const std::uint64_t fileRow = topDown ? row : h - 1 - row;
        const std::uint8_t* src = data + pixelOffset + fileRow * stride;
        std::uint32_t* dst = image.pixels.data() + row * w;
        if (bitCount == 8) {
            for (std::uint64_t x = 0; x < w; ++x) dst[x] = palette[src[x]];
        } else {
            for (std::uint64_t x = 0; x < w; ++x) {
                const std::uint8_t* q = src + x * 3;
                dst[x] = (static_cast<std::uint32_t>(q[2]) << 16) | (q[1] << 8) | q[0];
            }
        }
    }
    out = std::move(image);
    return true;
}

bool loadBmpFile(const char* path, RgbImage& out) {
    if (path == nullptr) return false;
    // A device or a pipe could block the reader for good; only regular files
    // are skins. Checked again on the open file, which is what is read.
    struct stat named {};
    if (stat(path, &named) != 0 || !S_ISREG(named.st_mode)) return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return false;
    struct stat opened {};
    if (fstat(descriptorOf(file), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        std::fclose(file);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    bool ok = true;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        if (n == 0) {
            // fread() returns 0 both at the end of the file and on an error; ferror() tells them
            // apart.
            ok = std::ferror(file) == 0;
            break;
        }
        // Tested before appending, so the buffer stays within the limit even if the file grows
        // while it is read.
        if (bytes.size() + n > kMaxBmpFileBytes) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    std::fclose(file);
    // An empty file arrives here with size 0 and is rejected by the decoder's first test.
    return ok && decodeBmp(bytes.data(), bytes.size(), out);
}

}  // namespace sonivex
