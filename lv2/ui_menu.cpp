/*
 * Lists skin files and runs a pop-up X11 menu in which the mouse picks one. The menu draws one row
 * per entry, so a row number doubles as an index into its skins. Opening it creates the window and
 * grabs the pointer; the events given to handle then move the highlight or end the menu, and a
 * pick comes back as a path. Display and graphics context belong to the owner, which must outlive
 * the menu.
 */
#include <dirent.h>
#include <fnmatch.h>

#include <algorithm>

#include "lv2/ui_menu.h"

namespace sonivex::lv2 {

// Appends to `out`, so entries from an earlier folder stay ahead; a folder that cannot be opened
// adds nothing. Folder "skins", file "a" and mark "!" give path "skins/a" and label "a!".
void listSkins(const std::string& folder, const char* pattern, const char* mark, std::vector<SkinFile>& out) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (fnmatch(pattern, entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
    closedir(dir);
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) out.push_back({folder + "/" + name, name + mark});
}

SkinMenu::~SkinMenu() {
    close();
    if (font_ != nullptr) XFreeFont(owner_.display(), font_);
}

void SkinMenu::open(int rootX, int rootY) {
    close();
    if (skins_.empty()) return;
    Display* const display = owner_.display();
    XSetWindowAttributes set{};
    // Keeps the window manager out, so the window is mapped at once and the grab below finds it
    // viewable.
    set.override_redirect = True;
    set.background_pixel = WhitePixel(display, DefaultScreen(display));
    set.border_pixel = BlackPixel(display, DefaultScreen(display));
    set.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    const int height = kMenuItemHeight * static_cast<int>(skins_.size());
    menu_ = XCreateWindow(display, DefaultRootWindow(display), rootX, rootY, kMenuWidth, static_cast<unsigned>(height),
                          1, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &set);
    // Loaded once and kept across openings; if it fails, draw leaves the context's font as it is.
    if (font_ == nullptr) font_ = XLoadQueryFont(display, "fixed");
    highlight_ = -1;
    XMapRaised(display, menu_);
    XGrabPointer(display, menu_, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XFlush(display);
}

void SkinMenu::close() {
    // Zero means no menu is open, which lets open and the destructor call this unconditionally.
    if (menu_ == 0) return;
    Display* const display = owner_.display();
    XUngrabPointer(display, CurrentTime);
    XDestroyWindow(display, menu_);
    menu_ = 0;
    XFlush(display);
}

void SkinMenu::draw() {
    Display* const display = owner_.display();
    const GC gc = owner_.gc();
    const int screen = DefaultScreen(display);
    XClearWindow(display, menu_);
    if (font_ != nullptr) XSetFont(display, gc, font_->fid);
    for (std::size_t i = 0; i < skins_.size(); ++i) {
        const int top = static_cast<int>(i) * kMenuItemHeight;
        const bool lit = static_cast<int>(i) == highlight_;
        const bool current = skins_[i].path == current_;
        XSetForeground(display, gc, lit ? BlackPixel(display, screen) : WhitePixel(display, screen));
        XFillRectangle(display, menu_, gc, 0, top, kMenuWidth, kMenuItemHeight);
        XSetForeground(display, gc, lit ? WhitePixel(display, screen) : BlackPixel(display, screen));
        // Both prefixes are two characters long, so the labels line up in a fixed-width font.
        const std::string text = (current ? "* " : "  ") + skins_[i].label;
        XDrawString(display, menu_, gc, 6, top + kMenuItemHeight - 5, text.c_str(), static_cast<int>(text.size()));
    }
}

std::string SkinMenu::handle(const XEvent& event) {
    const int rows = static_cast<int>(skins_.size());
    // The test for negative y matters: division rounds toward zero, so a point just above the menu
    // would count as row 0. Below the last row the result is `rows` or more, which callers must
    // check.
    auto row = [](int x, int y) { return x >= 0 && x < kMenuWidth && y >= 0 ? y / kMenuItemHeight : -1; };
    switch (event.type) {
    case Expose:
        // Further exposures are still to come while count is above zero, and draw repaints
        // everything anyway.
        if (event.xexpose.count == 0) draw();
        break;
    case MotionNotify: {
        const int r = row(event.xmotion.x, event.xmotion.y);
        const int lit = r < rows ? r : -1;
        if (lit != highlight_) {
            highlight_ = lit;
            draw();
        }
        break;
    }
    case ButtonPress: {
        // Outside the menu: dismissed; on a row: that skin.
        const int r = row(event.xbutton.x, event.xbutton.y);
        std::string chosen;
        // Another button or a press outside leaves this empty, yet still closes the menu.
        if (event.xbutton.button == Button1 && r >= 0 && r < rows) chosen = skins_[static_cast<std::size_t>(r)].path;
        close();
        return chosen;
    }
    default: break;
    }
    return {};
}

}  // namespace sonivex::lv2
