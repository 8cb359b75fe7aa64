// The skin image and the surface it is copied onto. The DLL's backend draws
// with GDI into the panel window; the portable one copies into a pixel buffer
// that native tests and tools read. Both read skin files through the one
// checked decoder (gui/bmp_decode.h).
#pragma once

#include <cstdint>

#include "gui/bmp_decode.h"
#include "gui/geometry.h"
#include "gui/panel_scale.h"
#include "resources/resource_ids.h"

namespace sonivex {

// The skin every install brings, by its file name.
inline constexpr char kDefaultSkinFileName[] = "sonivex1.bmp";

// Longest path a skin may be loaded from; the buffer adds the terminator.
inline constexpr int kMaxSkinPathLength = 259;

// The built-in skin's bitmap resource in the DLL.
inline constexpr int kBuiltinSkinResource = IDB_SONIVEX_SKIN;

// The least size of a skin image: the layout that the panel copies from
// has regions up to its edges (panel/panel_layout.h gives it).
struct SkinSize {
    int width = 0;
    int height = 0;
};

enum class SkinFileRead { kLoaded, kUnreadable, kTooSmall };

// How every skin file is read, by both backends and by the shells that
// check a file before they choose it: through the checked decoder, then a
// picture narrower or lower than `required` is refused, since drawing would
// copy regions that it does not have. `out` is written only when kLoaded;
// `problem`, when given, says why a file was kUnreadable.
SkinFileRead readSkinFile(const char* path, SkinSize required, RgbImage& out, BmpProblem* problem = nullptr);

class SkinBitmap {
public:
    SkinBitmap() = default;
    SkinBitmap(const SkinBitmap&) = delete;
    SkinBitmap& operator=(const SkinBitmap&) = delete;
    virtual ~SkinBitmap() = default;

    // Loads the image from bitmap resource resourceId of the window's module
    // and sets up drawing into the window. False when the image cannot be
    // loaded or the window is null; nothing is drawn after a false.
    virtual bool create(WindowHandle window, int resourceId) = 0;

    // Replaces the image from a bitmap file; `reserved` is unused. A path
    // that is null or longer than kMaxSkinPathLength is refused outright; a
    // file that cannot be loaded keeps the current image. True when the
    // image was replaced.
    bool loadFromFile(const char* path, std::int32_t reserved);

    // One raster copy from the image to the window. The size comes from the
    // source alone; only the destination's left and top are used.
    virtual void blit(const ViewRect& source, const ViewRect& destination) = 0;

    // From here on every copy draws each skin pixel as a scale x scale block
    // at scale times the destination's place: the window must be scale
    // times the panel's size. 1, 2 or 3; anything else is 1. The caller
    // draws the whole panel again afterwards.
    virtual void setScale(int scale) { scale_ = panelScaleFrom(scale); }
    int scale() const { return scale_; }

    // The path last given to loadFromFile, empty until then.
    const char* filePath() const { return filePath_; }

    // The least size of a file that is to replace the image (readSkinFile);
    // none until the panel gives its layout's.
    void requireSize(SkinSize size) { required_ = size; }
    SkinSize requiredSize() const { return required_; }

    static bool acceptablePath(const char* path);

protected:
    // Backend part of loadFromFile: on failure the current image must stay.
    virtual bool replaceImageFromFile(const char* path) = 0;

protected:
    int scale_ = 1;

private:
    char filePath_[kMaxSkinPathLength + 1] = {};
    SkinSize required_;
};

// Raster copy geometry shared by the backends, truncated toward zero.
struct BlitGeometry {
    int destX, destY, width, height, sourceX, sourceY;
};
BlitGeometry blitGeometry(const ViewRect& source, const ViewRect& destination);

}  // namespace sonivex
