// The DLL's skin backend: the image lives in a memory device context and
// every copy goes straight into the panel window's own device context, held
// from create until destruction. Win32 only.
#pragma once

#include "gui/skin_bitmap.h"

namespace sonivex {

class GdiSkinBitmap : public SkinBitmap {
public:
    GdiSkinBitmap() = default;
    // Deletes the image, the memory device context and gives the window's
    // device context back.
    ~GdiSkinBitmap() override;

    bool create(WindowHandle window, int resourceId) override;
    void blit(const ViewRect& source, const ViewRect& destination) override;

    // For tests: the handles the backend holds (HWND, HDC, HDC, HBITMAP).
    void* windowHandle() const { return window_; }
    void* windowDc() const { return windowDc_; }
    void* memoryDc() const { return memoryDc_; }
    void* image() const { return image_; }

protected:
    bool replaceImageFromFile(const char* path) override;

private:
    void release();

    // Kept as void* so that this header needs no platform header.
    void* window_ = nullptr;
    void* windowDc_ = nullptr;
    void* memoryDc_ = nullptr;
    void* image_ = nullptr;
    // The bitmap the memory device context came with, put back before the
    // image is deleted.
    void* originalImage_ = nullptr;
};

}  // namespace sonivex
