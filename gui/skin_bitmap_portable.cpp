#include "gui/skin_bitmap_portable.h"

#include <utility>

namespace sonivex {

PortableSkinBitmap::PortableSkinBitmap(std::string builtinSkinPath)
    : builtinSkinPath_(std::move(builtinSkinPath)) {
    setScale(1);
}

void PortableSkinBitmap::setScale(int scale) {
    SkinBitmap::setScale(scale);
    window_.width = kWindowWidth * scale_;
    window_.height = kWindowHeight * scale_;
    window_.pixels.assign(static_cast<std::size_t>(window_.width) * window_.height, 0u);
}

bool PortableSkinBitmap::create(WindowHandle window, int /*resourceId*/) {
    // The file here may be a user's (a tool's --skin): it is read like any
    // other skin file.
    if (readSkinFile(builtinSkinPath_.c_str(), requiredSize(), image_) != SkinFileRead::kLoaded) return false;
    windowHandle_ = window;
    if (window == nullptr) return false;
    drawable_ = true;
    return true;
}

bool PortableSkinBitmap::replaceImageFromFile(const char* path) {
    RgbImage next;
    if (readSkinFile(path, requiredSize(), next) != SkinFileRead::kLoaded) return false;
    image_ = std::move(next);
    return true;
}

void PortableSkinBitmap::greyOut(const ViewRect& area) {
    greyAreas_.push_back({static_cast<long long>(area.left), static_cast<long long>(area.top),
                          static_cast<long long>(area.right), static_cast<long long>(area.bottom)});
}

std::uint32_t PortableSkinBitmap::greyed(std::uint32_t pixel) {
    const std::uint32_t r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
    const std::uint32_t luma = (r * 77 + g * 150 + b * 29) >> 8;  // 0 to 255
    const std::uint32_t v = 64 + luma / 2;
    return (v << 16) | (v << 8) | v;
}

bool PortableSkinBitmap::greyedAt(long long x, long long y) const {
    for (const Area& a : greyAreas_)
        if (x >= a.left && x <= a.right && y >= a.top && y <= a.bottom) return true;
    return false;
}

// Like a raster copy between two device contexts: whatever falls outside the
// image or the window is skipped. The clipping is worked out in panel
// pixels (the window's size divided by the scale), and each pixel copied
// becomes its block.
void PortableSkinBitmap::blit(const ViewRect& source, const ViewRect& destination) {
    if (!drawable_) return;
    const BlitGeometry g = blitGeometry(source, destination);
    // Clip the copy's rows and columns to both surfaces, in 64 bits so that
    // no rectangle can overflow the arithmetic.
    auto span = [](long long count, long long from, long long fromLimit, long long to,
                   long long toLimit, long long& first, long long& last) {
        first = 0;
        if (-from > first) first = -from;
        if (-to > first) first = -to;
        last = count;
        if (fromLimit - from < last) last = fromLimit - from;
        if (toLimit - to < last) last = toLimit - to;
    };
    long long row0, row1, col0, col1;
    span(g.height, g.sourceY, image_.height, g.destY, kWindowHeight, row0, row1);
    span(g.width, g.sourceX, image_.width, g.destX, kWindowWidth, col0, col1);
    const long long n = scale_;
    for (long long row = row0; row < row1; ++row) {
        const long long from = (g.sourceY + row) * image_.width + g.sourceX;
        for (long long k = 0; k < n; ++k) {
            const long long to = ((g.destY + row) * n + k) * window_.width + g.destX * n;
            for (long long column = col0; column < col1; ++column) {
                std::uint32_t pixel = image_.pixels[static_cast<std::size_t>(from + column)];
                if (!greyAreas_.empty() && greyedAt(g.destX + column, g.destY + row)) pixel = greyed(pixel);
                for (long long j = 0; j < n; ++j) window_.pixels[static_cast<std::size_t>(to + column * n + j)] = pixel;
            }
        }
    }
}

}  // namespace sonivex
