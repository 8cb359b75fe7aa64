/*
 * Vets and remembers a skin's path before the backend replaces its image, and gives the backends
 * one checked file reader and one conversion from float rectangles to whole-pixel copies.
 */
#include "gui/skin_bitmap.h"

#include <cstring>
#include <new>
#include <utility>

namespace sonivex {

bool SkinBitmap::acceptablePath(const char* path) {
    if (path == nullptr) return false;
    // memchr bounds the scan: a runaway string is never read past the limit.
    return std::memchr(path, '\0', kMaxSkinPathLength + 1) != nullptr;
}

bool SkinBitmap::loadFromFile(const char* path, std::int32_t /*reserved*/) {
    if (!acceptablePath(path)) return false;
    // Stored before the read, so filePath() names this file even if loading then fails. At 259
    // characters the terminator fills the buffer's last byte.
    std::memcpy(filePath_, path, std::strlen(path) + 1);
    return replaceImageFromFile(filePath_);
}

SkinFileRead readSkinFile(const char* path, SkinSize required, RgbImage& out, BmpProblem* problem) {
    // Decoded into a local, so a picture refused below leaves the caller's untouched.
    RgbImage decoded;
    try {
        if (!loadBmpFile(path, decoded, problem)) return SkinFileRead::kUnreadable;
    } catch (const std::bad_alloc&) {
        if (problem != nullptr) *problem = BmpProblem::kTooLarge;
        return SkinFileRead::kUnreadable;  // a huge declared picture
    }
    if (decoded.width < required.width || decoded.height < required.height) return SkinFileRead::kTooSmall;
    out = std::move(decoded);
    return SkinFileRead::kLoaded;
}

BlitGeometry blitGeometry(const ViewRect& source, const ViewRect& destination) {
    BlitGeometry g{};
    g.destX = static_cast<int>(destination.left);
    g.destY = static_cast<int>(destination.top);
    // Edges are inclusive, hence the added 1: left 10 and right 19 make 10 pixels.
    g.width = static_cast<int>(source.right - source.left + 1.0f);
    g.height = static_cast<int>(source.bottom - source.top + 1.0f);
    g.sourceX = static_cast<int>(source.left);
    g.sourceY = static_cast<int>(source.top);
    return g;
}

}  // namespace sonivex
