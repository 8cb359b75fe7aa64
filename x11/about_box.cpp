/*
 * Creates, fills and destroys the one window that shows the about picture. show() decodes and
 * scales the file before it creates a window, so an unreadable picture leaves nothing behind;
 * handle() puts the prepared picture on exposure and sends clicks, keys and the window manager's
 * close to close(). A nonzero about_ is the sign that the box is open, which the calls share.
 */
#include "gui/bmp_decode.h"
#include "gui/panel_scale.h"

#include "x11/about_box.h"

namespace sonivex::x11 {

void AboutBox::show(const std::string& path, int scale) {
    if (!owner_.live()) return;
    const XGuard guard(owner_);
    Display* const display = owner_.display();
    if (about_ != 0) {
        XRaiseWindow(display, about_);
        return;
    }
    RgbImage original;
    if (!loadBmpFile(path.c_str(), original)) return;
    const RgbImage picture = scaledImage(original, scale);
    const Screen* screen = DefaultScreenOfDisplay(display);
    XSetWindowAttributes set{};
    set.event_mask = ExposureMask | ButtonPressMask | KeyPressMask | StructureNotifyMask;
    set.background_pixmap = None;
    // Half of what the screen leaves over goes on each side: a picture 400 wide on a screen 1920
    // wide starts at x = 760.
    about_ = XCreateWindow(display, DefaultRootWindow(display), (WidthOfScreen(screen) - picture.width) / 2,
                           (HeightOfScreen(screen) - picture.height) / 2, static_cast<unsigned>(picture.width),
                           static_cast<unsigned>(picture.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                           CWEventMask | CWBackPixmap, &set);
    XStoreName(display, about_, "About Sonivex");
    Atom deleteWindow = owner_.deleteWindowAtom();
    XSetWMProtocols(display, about_, &deleteWindow, 1);
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = picture.width;
    hints.min_height = hints.max_height = picture.height;
    XSetWMNormalHints(display, about_, &hints);
    XSetTransientForHint(display, about_, owner_.topLevel());
    XWindowAttributes a;
    XGetWindowAttributes(display, about_, &a);
    // CopyFromParent left the choice of visual and depth to the server, so they are read back from
    // the window for the picture to match.
    if (!picture_.create(display, a.visual, a.depth, picture.width, picture.height)) {
        close();
        return;
    }
    picture_.fill(picture.pixels);
    XMapRaised(display, about_);
    XFlush(display);
}

void AboutBox::handle(const XEvent& event) {
    if (!owner_.live()) return;
    const XGuard guard(owner_);
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) picture_.put(owner_.display(), about_, owner_.gc());
        break;
    case ButtonPress:
    case KeyPress: close(); break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == owner_.deleteWindowAtom()) close();
        break;
    default: break;
    }
}

void AboutBox::close() {
    if (about_ == 0) return;
    // With the connection lost there is no window to ask for; the fields below are reset all the
    // same.
    if (owner_.live()) {
        const XGuard guard(owner_);
        XDestroyWindow(owner_.display(), about_);
        XFlush(owner_.display());
    }
    about_ = 0;
    picture_.release();
}

}  // namespace sonivex::x11
