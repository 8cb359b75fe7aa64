// The panel's X11 window: a pixel buffer put on a window through an XImage,
// and the window itself (inside the host's, or a top-level one), on a
// display connection of its own or one the shell lends it.
//
// Include this (and the other x11/*.h) after every other header: Xlib's
// macros (Bool, None, Status) would rename parts of the others.
#pragma once

#include <cstdint>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace sonivex::x11 {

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
//
// The window lives on a connection of its own (or a lent one), inside a host that has its
// own handlers for X errors (or Xlib's, which end the process). Nothing on
// this connection may end the host: every use of it happens inside an
// XGuard, and a connection the server has dropped (xkill, a server reset)
// leaves a panel that draws nothing until it is cleaned up.
class Surface {
public:
    Surface() = default;
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    // Destroys the window and closes the display (when it is its own),
    // after the menu and the about box have gone.
    ~Surface();

    // On `display` when given (it must outlive the surface, and its error
    // handlers stay the host's outside an XGuard), else on $DISPLAY through
    // a connection of the surface's own.
    bool open(Window parent, int width, int height, Display* display = nullptr);
    bool isOpen() const { return window_ != 0; }
    // The connection is gone: nothing more is sent on it.
    bool lost() const { return lost_; }
    // The window went with a parent the host destroyed first.
    bool gone() const { return gone_; }
    // Usable: open, connected and still there.
    bool live() const { return window_ != 0 && !lost_ && !gone_; }

    // A new fixed size; the picture is made again and shown at the next show().
    bool resize(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }

    // Puts the pixels up: always, or only when they differ from the last.
    void show(const std::vector<std::uint32_t>& pixels, bool always);

    Display* display() const { return display_; }
    Window window() const { return window_; }
    GC gc() const { return gc_; }
    // The window manager's close message, for the windows the UI opens.
    Atom deleteWindowAtom() const { return deleteWindow_; }
    // The top-level window that holds ours, for a transient window's owner.
    Window topLevel() const;

    // What an XGuard reports: an error about `resource` on this connection,
    // or the connection's loss.
    void noteError(unsigned long resource);
    void noteLost() { lost_ = true; }
    void noteGone() { gone_ = true; }

private:
    void fixSize(int width, int height);

    Display* display_ = nullptr;
    bool ownDisplay_ = false;
    Window window_ = 0;
    int width_ = 0, height_ = 0;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    bool lost_ = false;
    bool gone_ = false;
    GC gc_ = nullptr;
    Atom deleteWindow_ = 0;
    Picture picture_;
    std::vector<std::uint32_t> shown_;
};

// While one exists on this thread, X errors and a lost connection on the
// window's display are the window's to note, not the process's to die of;
// errors on every other display still go to the handlers the host set. At
// its end it waits for the server's answers to everything sent (when
// anything is unanswered), so that no error about this connection arrives
// after it. Guards nest.
class XGuard {
public:
    explicit XGuard(Surface& window);
    ~XGuard();
    XGuard(const XGuard&) = delete;
    XGuard& operator=(const XGuard&) = delete;

private:
    static int onError(Display* display, XErrorEvent* error);
    static int onIoError(Display* display);

    Surface& window_;
    XGuard* outer_;
    XErrorHandler previousError_;
    XIOErrorHandler previousIoError_;
};

}  // namespace sonivex::x11
