/*
 * Converts the panel's 0x00RRGGBB pixels to the window's own pixel format and puts them on an X11
 * window, with X errors and a lost connection noted on the surface instead of reaching the host's
 * handlers. Surface passes a buffer worth drawing to Picture, which fills an XImage and sends it.
 * Errors come back through XGuard's static handlers, which find the guard for that display and set
 * its surface's flag; resize() and show() then do nothing. open() and the destructor make their
 * own guard, while resize(), show() and topLevel() rely on one held by the caller.
 */
#include <cstdlib>

#include "x11/surface.h"

namespace sonivex::x11 {

namespace {

// Fits an 8-bit value to one colour mask. For the mask 0xf800, shift is 11 and bits is 5, so 0xff
// becomes 0xff >> 3 = 31 and lands as 0xf800. A 10-bit mask shifts left by 2 instead, and 0xff
// gives 1020.
unsigned long channel(std::uint32_t value8, unsigned long mask) {
    // A PseudoColor visual has no masks, and the search below needs a set bit to stop at.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    int bits = 0;
    while (((mask >> (shift + bits)) & 1u) != 0) ++bits;
    const unsigned long v = bits >= 8 ? value8 << (bits - 8) : value8 >> (8 - bits);
    return (v << shift) & mask;
}

}  // namespace

bool Picture::create(Display* display, Visual* visual, int depth, int width, int height) {
    release();
    image_ = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image_ == nullptr) return false;
    // Allocated only now because XCreateImage works out the padded row length: 3 pixels of 16 bits
    // take 6 bytes, padded to 8. It must come from malloc's family, since XDestroyImage frees it.
    image_->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image_->bytes_per_line), height));
    if (image_->data == nullptr) {
        release();
        return false;
    }
    return true;
}

void Picture::fill(const std::vector<std::uint32_t>& pixels) {
    if (image_ == nullptr) return;
    const int w = image_->width, h = image_->height;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
            XPutPixel(image_, x, y, visualPixel(p));
        }
}

void Picture::put(Display* display, Window window, GC gc) {
    if (image_ != nullptr)
        XPutImage(display, window, gc, image_, 0, 0, 0, 0, static_cast<unsigned>(image_->width),
                  static_cast<unsigned>(image_->height));
}

void Picture::release() {
    if (image_ != nullptr) XDestroyImage(image_);  // frees the data too
    image_ = nullptr;
}

// Needs a non-null image_, whose masks it reads. At depth 32 with masks in the low 24 bits,
// 0x123456 becomes 0xff123456; a compositor would take alpha 0 as transparent.
unsigned long Picture::visualPixel(std::uint32_t p) const {
    unsigned long v = channel((p >> 16) & 0xffu, image_->red_mask) | channel((p >> 8) & 0xffu, image_->green_mask) |
                      channel(p & 0xffu, image_->blue_mask);
    // A 32-bit visual carries alpha in the remaining bits: opaque.
    if (image_->depth == 32) v |= ~(image_->red_mask | image_->green_mask | image_->blue_mask) & 0xffffffffu;
    return v;
}

namespace {

// The connection is gone and the exit Xlib would now call is not ours to
// make: returning lets the call that failed return.
void connectionLost(Display*, void* window) { static_cast<Surface*>(window)->noteLost(); }

// Xlib's handlers are process-wide and get no user pointer, so they find their surface by walking
// this thread's guards from here outwards.
thread_local XGuard* innermostGuard = nullptr;

}  // namespace

XGuard::XGuard(Surface& window) : window_(window), outer_(innermostGuard) {
    innermostGuard = this;
    previousError_ = XSetErrorHandler(&XGuard::onError);
    previousIoError_ = XSetIOErrorHandler(&XGuard::onIoError);
}

XGuard::~XGuard() {
    // Only what is still unanswered needs the round trip: an idle panel's
    // guard costs the server nothing.
    Display* const d = window_.display();
    // If the next request is 42 and the last one processed is 41, nothing is pending and no sync
    // is made; at 40 it is. This has to come before the handlers are restored, or a late error
    // would reach the host's.
    if (d != nullptr && !window_.lost() && XNextRequest(d) - 1 != LastKnownRequestProcessed(d)) XSync(d, False);
    XSetIOErrorHandler(previousIoError_);
    XSetErrorHandler(previousError_);
    innermostGuard = outer_;
}

int XGuard::onError(Display* display, XErrorEvent* error) {
    for (XGuard* g = innermostGuard; g != nullptr; g = g->outer_)
        if (g->window_.display() == display) {
            g->window_.noteError(error->resourceid);
            return 0;
        }
    // Another display's: whoever handled it before the outermost guard.
    XGuard* outermost = innermostGuard;
    while (outermost != nullptr && outermost->outer_ != nullptr) outermost = outermost->outer_;
    // An inner guard's previousError_ is onError itself, and calling that would recurse without
    // end; the outermost guard holds the handler from before them all.
    XErrorHandler previous = outermost != nullptr ? outermost->previousError_ : nullptr;
    return previous != nullptr ? previous(display, error) : 0;
}

int XGuard::onIoError(Display* display) {
    for (XGuard* g = innermostGuard; g != nullptr; g = g->outer_)
        if (g->window_.display() == display) {
            g->window_.noteLost();
            return 0;  // then the display's own exit handler, which returns
        }
    XGuard* outermost = innermostGuard;
    while (outermost != nullptr && outermost->outer_ != nullptr) outermost = outermost->outer_;
    XIOErrorHandler previous = outermost != nullptr ? outermost->previousIoError_ : nullptr;
    return previous != nullptr ? previous(display) : 0;
}

// Only an error naming the window itself marks it gone; errors about other resources on this
// connection are dropped.
void Surface::noteError(unsigned long resource) {
    if (resource == window_) gone_ = true;
}

Surface::~Surface() {
    if (display_ == nullptr) return;
    {
        const XGuard guard(*this);
        // After a loss Xlib sends nothing more, but the GC's memory is its own.
        if (gc_ != nullptr) XFreeGC(display_, gc_);
        // A host that destroyed our parent first took our window with it:
        // the BadWindow that may bring is the guard's.
        if (window_ != 0 && !gone_ && !lost_) XDestroyWindow(display_, window_);
    }
    // After a loss Xlib has nothing left to send; closing frees its memory.
    if (ownDisplay_) {
        const XGuard guard(*this);
        XCloseDisplay(display_);
        // The guard's end must not look at the display it has closed.
        display_ = nullptr;
    }
    display_ = nullptr;
}

bool Surface::open(Window parent, int width, int height, Display* display) {
    ownDisplay_ = display == nullptr;
    display_ = ownDisplay_ ? XOpenDisplay(nullptr) : display;
    if (display_ == nullptr) return false;
    // Xlib keeps this pointer until the display closes, so the surface must stay at its address.
    if (ownDisplay_) XSetIOErrorExitHandler(display_, &connectionLost, this);
    const XGuard guard(*this);
    if (parent == 0) parent = DefaultRootWindow(display_);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display_, parent, &attributes) == 0) return false;
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    XSetWindowAttributes set{};
    set.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | StructureNotifyMask;
    set.border_pixel = 0;
    // With no background the server doesn't clear exposed areas before the next picture arrives,
    // which avoids a flash.
    set.background_pixmap = None;
    set.colormap = attributes.colormap;
    window_ = XCreateWindow(display_, parent, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                            attributes.depth, InputOutput, attributes.visual,
                            CWEventMask | CWBorderPixel | CWBackPixmap | CWColormap, &set);
    if (window_ == 0) return false;
    fixSize(width, height);
    XStoreName(display_, window_, "Sonivex");
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    if (!picture_.create(display_, visual_, depth_, width, height)) return false;
    XMapWindow(display_, window_);
    return true;
}

void Surface::fixSize(int width, int height) {
    width_ = width;
    height_ = height;
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    // Replaces the whole WM_NORMAL_HINTS property, so position hints set earlier must be set again
    // afterwards.
    XSetWMNormalHints(display_, window_, &hints);
}

bool Surface::resize(int width, int height) {
    if (!live()) return false;
    if (width == width_ && height == height_) return true;
    if (!picture_.create(display_, visual_, depth_, width, height)) return false;
    // The new limits go out before the resize request, so a window manager doesn't hold the window
    // to the old ones.
    fixSize(width, height);
    XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // Going from scale 1 to 2 and back with no show() between could otherwise match the old pixels
    // and leave the window undrawn.
    shown_.clear();
    return true;
}

void Surface::show(const std::vector<std::uint32_t>& pixels, bool always) {
    if (!live()) return;
    // Also the bounds check for fill(), which reads width times height entries unchecked.
    if (static_cast<std::size_t>(width_) * height_ != pixels.size()) return;  // a size on its way
    if (!always && pixels == shown_) return;
    shown_ = pixels;
    picture_.fill(shown_);
    picture_.put(display_, window_, gc_);
    XFlush(display_);
}

// Climbs to the ancestor directly below the root, at one round trip per level; if a query fails,
// the highest window reached so far is returned.
Window Surface::topLevel() const {
    Window top = window_;
    if (!live()) return top;
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display_, top, &root, &parent, &children, &count) == 0) break;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    return top;
}

}  // namespace sonivex::x11
