// The panel's about box on X11 (the LV2 UI's and the desktop program's): the
// about picture in a window of its own, centred on the screen and owned by
// the top-level window that holds the panel; a click, a key or the window
// manager's close takes it away.
//
// Include after every other header (see surface.h).
#pragma once

#include <string>

#include "x11/surface.h"

namespace sonivex::x11 {

class AboutBox {
public:
    explicit AboutBox(Surface& owner) : owner_(owner) {}
    AboutBox(const AboutBox&) = delete;
    AboutBox& operator=(const AboutBox&) = delete;
    ~AboutBox() { close(); }

    // Shows the picture in `path` (a BMP) at `scale` (each pixel a block),
    // or raises the box already open. Nothing when the picture cannot be
    // read.
    void show(const std::string& path, int scale = 1);
    void close();
    bool owns(Window window) const { return about_ != 0 && window == about_; }
    void handle(const XEvent& event);

private:
    Surface& owner_;
    Window about_ = 0;
    Picture picture_;
};

}  // namespace sonivex::x11
