// The skin backend for native builds: decodes BMP files itself and copies
// into a 300 x 156 pixel buffer (times the scale) that stands in for the
// panel window. There
// are no resources outside Windows, so the file given at construction takes
// the place of the module's built-in bitmap.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/bmp_decode.h"
#include "gui/skin_bitmap.h"

namespace sonivex {

class PortableSkinBitmap : public SkinBitmap {
public:
    static constexpr int kWindowWidth = 300;
    static constexpr int kWindowHeight = 156;

    explicit PortableSkinBitmap(std::string builtinSkinPath);

    // Loads the built-in file; resourceId only names which image the caller
    // means. The window handle is kept as given; a null one means there is
    // nothing to draw into, as on Windows.
    bool create(WindowHandle window, int resourceId) override;
    void blit(const ViewRect& source, const ViewRect& destination) override;
    // Resizes the window buffer to the panel's size times the scale, black.
    void setScale(int scale) override;

    // From now on everything copied into `area` (panel pixels, edges
    // included) is drawn greyed: a control shown disabled, in the skin's own
    // pixels. Areas add up; they stay for this backend's life.
    void greyOut(const ViewRect& area);
    // A skin pixel as a greyed area shows it: its brightness, at half the
    // contrast, around the middle grey.
    static std::uint32_t greyed(std::uint32_t pixel);

    // The window's pixels, 0x00RRGGBB, rows top to bottom.
    const RgbImage& windowPixels() const { return window_; }
    // The image the copies come from.
    const RgbImage& image() const { return image_; }
    WindowHandle window() const { return windowHandle_; }
    bool drawable() const { return drawable_; }

protected:
    bool replaceImageFromFile(const char* path) override;

private:
    std::string builtinSkinPath_;
    WindowHandle windowHandle_ = nullptr;
    bool drawable_ = false;
    RgbImage image_;
    RgbImage window_;
    struct Area {
        long long left, top, right, bottom;
    };
    std::vector<Area> greyAreas_;
    bool greyedAt(long long x, long long y) const;
};

}  // namespace sonivex
