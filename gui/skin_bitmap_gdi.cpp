#include "gui/skin_bitmap_gdi.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "gui/bmp_decode.h"

namespace sonivex {

namespace {

HINSTANCE moduleOf(HWND window) {
    return reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
}

// A top-down 32-bit DIB section holding the decoded pixels: 0x00RRGGBB in
// little-endian memory is exactly the DIB's blue, green, red, unused.
HBITMAP imageFromPixels(const RgbImage& image) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib == nullptr) return nullptr;
    if (bits == nullptr) {
        DeleteObject(dib);
        return nullptr;
    }
    std::memcpy(bits, image.pixels.data(), image.pixels.size() * sizeof image.pixels[0]);
    GdiFlush();
    return dib;
}

}  // namespace

GdiSkinBitmap::~GdiSkinBitmap() { release(); }

void GdiSkinBitmap::release() {
    if (memoryDc_ != nullptr) {
        if (originalImage_ != nullptr) SelectObject(static_cast<HDC>(memoryDc_), originalImage_);
        DeleteDC(static_cast<HDC>(memoryDc_));
    }
    if (image_ != nullptr) DeleteObject(static_cast<HBITMAP>(image_));
    if (windowDc_ != nullptr) ReleaseDC(static_cast<HWND>(window_), static_cast<HDC>(windowDc_));
    memoryDc_ = windowDc_ = image_ = originalImage_ = nullptr;
}

bool GdiSkinBitmap::create(WindowHandle window, int resourceId) {
    // A second create starts from nothing rather than leaking the first set.
    release();
    HWND hwnd = static_cast<HWND>(window);
    HINSTANCE module = moduleOf(hwnd);
    HANDLE loaded = LoadImageA(module, MAKEINTRESOURCEA(resourceId), IMAGE_BITMAP, 0, 0,
                               LR_CREATEDIBSECTION);
    if (loaded == nullptr) return false;
    image_ = loaded;
    window_ = hwnd;
    if (hwnd == nullptr) return false;
    HDC windowDc = GetDC(hwnd);
    if (windowDc == nullptr) return false;
    windowDc_ = windowDc;
    // Enlarged copies repeat pixels and never blend them: the skin's pixel
    // art stays as drawn, each pixel a square block.
    SetStretchBltMode(windowDc, COLORONCOLOR);
    HDC memoryDc = CreateCompatibleDC(windowDc);
    if (memoryDc == nullptr) return false;
    memoryDc_ = memoryDc;
    originalImage_ = SelectObject(memoryDc, static_cast<HBITMAP>(image_));
    return true;
}

bool GdiSkinBitmap::replaceImageFromFile(const char* path) {
    // Skin files are outside data: they go through the checked decoder that
    // the fuzzers drive, never through LoadImage, which trusts a file's
    // offsets and sizes and takes the host process down with a broken one.
    HBITMAP loaded = nullptr;
    try {
        RgbImage decoded;
        if (readSkinFile(path, requiredSize(), decoded) != SkinFileRead::kLoaded) return false;
        loaded = imageFromPixels(decoded);
    } catch (const std::bad_alloc&) {
        return false;  // a huge declared picture: the current image stays
    }
    if (loaded == nullptr) return false;
    if (memoryDc_ == nullptr) {
        // Nothing to draw with yet; keep the newer image for when there is.
        if (image_ != nullptr) DeleteObject(static_cast<HBITMAP>(image_));
        image_ = loaded;
        return true;
    }
    HGDIOBJ previous = SelectObject(static_cast<HDC>(memoryDc_), loaded);
    if (previous == nullptr || previous == HGDI_ERROR) {
        DeleteObject(loaded);
        return false;
    }
    if (previous != originalImage_) DeleteObject(previous);
    image_ = loaded;
    return true;
}

void GdiSkinBitmap::blit(const ViewRect& source, const ViewRect& destination) {
    if (windowDc_ == nullptr || memoryDc_ == nullptr) return;
    const BlitGeometry g = blitGeometry(source, destination);
    if (scale_ > 1) {
        // A negative size copies nothing, as BitBlt's would (StretchBlt
        // would mirror it instead).
        if (g.width <= 0 || g.height <= 0) return;
        StretchBlt(static_cast<HDC>(windowDc_), g.destX * scale_, g.destY * scale_, g.width * scale_,
                   g.height * scale_, static_cast<HDC>(memoryDc_), g.sourceX, g.sourceY, g.width, g.height, SRCCOPY);
        return;
    }
    BitBlt(static_cast<HDC>(windowDc_), g.destX, g.destY, g.width, g.height,
           static_cast<HDC>(memoryDc_), g.sourceX, g.sourceY, SRCCOPY);
}

}  // namespace sonivex
