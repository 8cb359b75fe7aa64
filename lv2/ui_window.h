// The LV2 UI's X11 side of the panel: a pixel buffer put on a window
// through an XImage, and the panel's own window inside the host's, on a
// display connection of its own.
//
// Include this (and the other ui_*.h) after every other header: Xlib's
// macros (Bool, None, Status) would rename parts of the others.
#pragma once

#include <cstdint>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sonivex::lv2 {

// A pixel buffer on a window through an XImage of the window's visual.
class Picture {
public:
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { release(); }

    bool create(Display* display, Visual* visual, int depth, int width, int height);
    // 0x00RRGGBB pixels, rows top to bottom, of the picture's size.
    void fill(const std::vector<std::uint32_t>& pixels);
    void put(Display* display, Window window, GC gc);
    // The image is client memory only: this needs no display.
    void release();

private:
    unsigned long visualPixel(std::uint32_t p) const;

    XImage* image_ = nullptr;
};

// The panel's window: fixed at its size, a child of `parent` (the root
// window when there is none), showing what show() last put up.
class PanelWindow {
public:
    PanelWindow() = default;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;
    // Destroys the window and closes the display, after the menu and the
    // about box have gone.
    ~PanelWindow();

    bool open(Window parent, int width, int height);
    bool isOpen() const { return window_ != 0; }

    // Puts the pixels up: always, or only when they differ from the last.
    void show(const std::vector<std::uint32_t>& pixels, bool always);

    Display* display() const { return display_; }
    Window window() const { return window_; }
    GC gc() const { return gc_; }
    // The window manager's close message, for the windows the UI opens.
    Atom deleteWindowAtom() const { return deleteWindow_; }
    // The top-level window that holds ours, for a transient window's owner.
    Window topLevel() const;

private:
    Display* display_ = nullptr;
    Window window_ = 0;
    GC gc_ = nullptr;
    Atom deleteWindow_ = 0;
    Picture picture_;
    std::vector<std::uint32_t> shown_;
};

}  // namespace sonivex::lv2
