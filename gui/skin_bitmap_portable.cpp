#include "gui/skin_bitmap_portable.h"

#include <utility>

namespace sonivex {

PortableSkinBitmap::PortableSkinBitmap(std::string builtinSkinPath)
    : builtinSkinPath_(std::move(builtinSkinPath)) {
    window_.width = kWindowWidth;
    window_.height = kWindowHeight;
    window_.pixels.assign(static_cast<std::size_t>(kWindowWidth) * kWindowHeight, 0u);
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

// Like a raster copy between two device contexts: whatever falls outside the
// image or the window is skipped.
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
    span(g.height, g.sourceY, image_.height, g.destY, window_.height, row0, row1);
    span(g.width, g.sourceX, image_.width, g.destX, window_.width, col0, col1);
    for (long long row = row0; row < row1; ++row) {
        const long long from = (g.sourceY + row) * image_.width + g.sourceX;
        const long long to = (g.destY + row) * window_.width + g.destX;
        for (long long column = col0; column < col1; ++column)
            window_.pixels[static_cast<std::size_t>(to + column)] =
                image_.pixels[static_cast<std::size_t>(from + column)];
    }
}

}  // namespace sonivex
