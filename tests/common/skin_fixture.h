// Small BMP files for the toolkit's and the panel's tests, written here
// byte by byte so that the decoder under test is checked against an
// independent writer, and a canvas that builds expected window images by
// plain rectangle copies.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/temp_dir.h"

namespace sonivex::testing {

inline void put16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}
inline void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// An uncompressed BMP; bitCount 8 uses `palette` and `index`, 24 uses `pixel`.
inline std::vector<std::uint8_t> bmpBytes(int width, int height, int bitCount, bool topDown,
                                          const std::vector<std::uint32_t>& palette,
                                          const std::function<std::uint8_t(int, int)>& index,
                                          const std::function<std::uint32_t(int, int)>& pixel) {
    const std::uint32_t stride = ((width * bitCount + 31) / 32) * 4;
    const std::uint32_t paletteBytes = bitCount == 8 ? static_cast<std::uint32_t>(palette.size()) * 4 : 0;
    const std::uint32_t offset = 14 + 40 + paletteBytes;
    std::vector<std::uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(b, offset + stride * height);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(width));
    put32(b, static_cast<std::uint32_t>(topDown ? -height : height));
    put16(b, 1);
    put16(b, bitCount);
    put32(b, 0);  // BI_RGB
    put32(b, stride * height);
    put32(b, 2835);
    put32(b, 2835);
    put32(b, bitCount == 8 ? static_cast<std::uint32_t>(palette.size()) : 0);
    put32(b, 0);
    for (std::uint32_t c : palette) {
        b.push_back(c & 0xFF);
        b.push_back((c >> 8) & 0xFF);
        b.push_back((c >> 16) & 0xFF);
        b.push_back(0);
    }
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        const int y = topDown ? fileRow : height - 1 - fileRow;
        const std::size_t rowStart = b.size();
        for (int x = 0; x < width; ++x) {
            if (bitCount == 8) {
                b.push_back(index(x, y));
            } else {
                const std::uint32_t c = pixel(x, y);
                b.push_back(c & 0xFF);
                b.push_back((c >> 8) & 0xFF);
                b.push_back((c >> 16) & 0xFF);
            }
        }
        while (b.size() - rowStart < stride) b.push_back(0xEE);  // padding must be ignored
    }
    return b;
}

inline std::vector<std::uint8_t> bmp24Bytes(int width, int height,
                                            const std::function<std::uint32_t(int, int)>& pixel,
                                            bool topDown = false) {
    return bmpBytes(width, height, 24, topDown, {}, {}, pixel);
}

inline std::vector<std::uint8_t> bmp8Bytes(int width, int height, const std::vector<std::uint32_t>& palette,
                                           const std::function<std::uint8_t(int, int)>& index,
                                           bool topDown = false) {
    return bmpBytes(width, height, 8, topDown, palette, index, {});
}

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Skin images in which every pixel differs from every other, so that a copy
// from the wrong place cannot go unnoticed. `variant` tells skins apart.
inline std::uint32_t uniqueSkinPixel(int x, int y, std::uint32_t variant = 0) {
    return ((static_cast<std::uint32_t>(x) << 8) | static_cast<std::uint32_t>(y)) ^ (variant << 20);
}

inline constexpr int kSkinWidth = 512;
inline constexpr int kSkinHeight = 156;

inline std::vector<std::uint8_t> uniqueSkinBytes(std::uint32_t variant = 0) {
    return bmp24Bytes(kSkinWidth, kSkinHeight, [variant](int x, int y) { return uniqueSkinPixel(x, y, variant); });
}

// The window as the test expects it, built by rectangle copies from a pixel
// function of the skin.
class Canvas {
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 156;
    using Skin = std::function<std::uint32_t(int, int)>;

    explicit Canvas(Skin skin) : skin_(std::move(skin)), pixels_(kWidth * kHeight, 0u) {}

    void copy(int sourceX, int sourceY, int width, int height, int destX, int destY) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const int dx = destX + x, dy = destY + y;
                if (dx >= 0 && dx < kWidth && dy >= 0 && dy < kHeight)
                    pixels_[dy * kWidth + dx] = skin_(sourceX + x, sourceY + y);
            }
    }
    void background() { copy(0, 0, kWidth, kHeight, 0, 0); }
    const std::vector<std::uint32_t>& pixels() const { return pixels_; }

private:
    Skin skin_;
    std::vector<std::uint32_t> pixels_;
};

// Number of pixels that differ, for readable failure messages.
inline int differingPixels(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

}  // namespace sonivex::testing
