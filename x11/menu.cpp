/*
 * Runs the popup menu and its Size submenu as two bare X windows that hold the pointer. open()
 * fixes the scale and the page size, layOut() turns the skins, the shell's items and the page
 * state into rows_, and place() sizes the window from them. Drawing and hit-testing both go by a
 * row's position in rows_, so what is drawn is what a click finds as long as layOut(), place() and
 * draw() follow each change of page. handle() leads events to pointerAt() and clickAt(), and only
 * a click yields a choice.
 */
#include <algorithm>

#include "x11/menu.h"

namespace sonivex::x11 {

namespace {

// The Size submenu's rows, in order: the size each one chooses.
constexpr int kSizes[] = {1, 2, 3, 0};
constexpr const char* kSizeLabels[] = {"1x", "2x", "3x", "Follow the screen"};
// The length of both tables above, which are read with one index: another size needs an entry in
// each and a new count here.
constexpr int kSizeRows = 4;

// The core fonts a panel at 2x or 3x writes with, larger first; "fixed"
// is on every server.
XFontStruct* loadFont(Display* display, int scale) {
    static const char* const kTwice[] = {"10x20", "9x18", "fixed"};
    static const char* const kThrice[] = {"12x24", "10x20", "9x18", "fixed"};
    static const char* const kOnce[] = {"fixed"};
    const char* const* names = scale >= 3 ? kThrice : scale == 2 ? kTwice : kOnce;
    const int count = scale >= 3 ? 4 : scale == 2 ? 3 : 1;
    for (int i = 0; i < count; ++i)
        if (XFontStruct* font = XLoadQueryFont(display, names[i])) return font;
    return nullptr;
}

}  // namespace

SkinMenu::~SkinMenu() {
    close();
    // The font's memory is Xlib's to give back even on a lost connection.
    if (font_ != nullptr && owner_.display() != nullptr) {
        const XGuard guard(owner_);
        XFreeFont(owner_.display(), font_);
    }
}

int SkinMenu::pages() const {
    const int count = static_cast<int>(skins_.size());
    // Rounded up: 45 skins at 20 a page make (45 + 19) / 20 = 3 pages. An empty list still counts
    // as one page, and perPage_ is kept at 1 or more, so the division holds.
    return count == 0 ? 1 : (count + perPage_ - 1) / perPage_;
}

void SkinMenu::layOut() {
    rows_.clear();
    const int count = static_cast<int>(skins_.size());
    const bool paged = pages() > 1;
    if (paged && page_ > 0) rows_.push_back({kPrevious, 0});
    // With 45 skins, 20 a page and page_ at 2, the rows run from skin 40 to 44, with a Previous
    // row above them and no Next row below.
    const int first = paged ? page_ * perPage_ : 0;
    const int last = paged ? std::min(count, first + perPage_) : count;
    for (int i = first; i < last; ++i) rows_.push_back({kSkinRow, static_cast<std::size_t>(i)});
    if (paged && page_ + 1 < pages()) rows_.push_back({kNext, 0});
    if (found_ > skins_.size()) rows_.push_back({kNotListed, 0});
    for (std::size_t i = 0; i < items_.size(); ++i) rows_.push_back({kItemRow, i});
    rows_.push_back({kSizeRow, 0});
}

// On the screen: moved left or up where it would run off it.
void SkinMenu::place() {
    // left_ and top_ keep the place asked for, so each page is fitted from there anew and a short
    // last page is not held where a long one had to move. The 2 stands for the one-pixel border on
    // both sides, which X does not count in a window's size. A menu larger than the screen starts
    // at 0, with its first rows in view.
    Display* const display = owner_.display();
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    const int height = rowHeight() * static_cast<int>(rows_.size());
    int x = std::min(left_, screenWidth - width() - 2), y = std::min(top_, screenHeight - height - 2);
    XMoveResizeWindow(display, menu_, std::max(0, x), std::max(0, y), static_cast<unsigned>(width()),
                      static_cast<unsigned>(height));
}

void SkinMenu::open(int rootX, int rootY, std::size_t found, int size, int scale) {
    close();
    if (!owner_.live()) return;
    const XGuard guard(owner_);
    Display* const display = owner_.display();
    scale_ = scale < 1 ? 1 : scale;
    size_ = size;
    found_ = found;
    page_ = 0;
    // The shell's rows are on every page: the skins make room for them.
    perPage_ = std::max(1, skinRowsPerPage(DisplayHeight(display, DefaultScreen(display)), scale_) -
                               static_cast<int>(items_.size()));
    // Everything on one page when it fits with the Size row.
    if (static_cast<int>(skins_.size()) <= perPage_ + 2) perPage_ = std::max<int>(perPage_, static_cast<int>(skins_.size()));
    left_ = rootX;
    top_ = rootY;
    layOut();
    XSetWindowAttributes set{};
    // The window manager neither frames nor moves such a window, so it appears just where place()
    // puts it.
    set.override_redirect = True;
    set.background_pixel = WhitePixel(display, DefaultScreen(display));
    set.border_pixel = BlackPixel(display, DefaultScreen(display));
    set.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    // One row high for now: place() gives it the real height and position before it is mapped.
    menu_ = XCreateWindow(display, DefaultRootWindow(display), rootX, rootY, static_cast<unsigned>(width()),
                          static_cast<unsigned>(rowHeight()), 1, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &set);
    place();
    // The font outlives the menu's windows and is loaded again only for another scale. Where none
    // could be loaded, the drawing keeps the font the GC already has.
    if (font_ == nullptr || fontScale_ != scale_) {
        if (font_ != nullptr) XFreeFont(display, font_);
        font_ = loadFont(display, scale_);
        fontScale_ = scale_;
    }
    highlight_ = -1;
    XMapRaised(display, menu_);
    // The grab comes after the mapping because X refuses one on a window that is not viewable.
    // With owner_events True, a press over the submenu is reported to the submenu in its own
    // coordinates, which is how handle() tells the two apart; one outside this client's windows
    // comes to menu_, where rowAt() finds no row.
    XGrabPointer(display, menu_, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                 GrabModeAsync, None, None, CurrentTime);
    XFlush(display);
}

void SkinMenu::close() {
    if (menu_ == 0) return;
    if (owner_.live()) {
        const XGuard guard(owner_);
        Display* const display = owner_.display();
        XUngrabPointer(display, CurrentTime);
        if (sizes_ != 0) XDestroyWindow(display, sizes_);
        XDestroyWindow(display, menu_);
        XFlush(display);
    }
    // Forgotten even when the connection is lost, so that isOpen() turns false and the next open()
    // starts afresh.
    sizes_ = 0;
    menu_ = 0;
}

// Called when the pointer reaches the Size row and again when that row is clicked, so an open
// submenu is left as it is. The guard is the one handle() holds.
void SkinMenu::openSizes() {
    if (sizes_ != 0) return;
    Display* const display = owner_.display();
    int row = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].kind == kSizeRow) row = static_cast<int>(i);
    XWindowAttributes at;
    XGetWindowAttributes(display, menu_, &at);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    // To the right of the menu, or to its left where that would run off the screen. At 1x on a
    // screen 1920 wide, a menu at 1700 would put the submenu at 1882 to 2062, so it goes to 1700 -
    // 180 - 2 = 1518.
    int x = at.x + width() + 2;
    if (x + width() > screenWidth) x = std::max(0, at.x - width() - 2);
    // Level with the Size row, moved up where the four rows would pass the bottom of the screen.
    const int y = std::max(0, std::min(at.y + row * rowHeight(), screenHeight - kSizeRows * rowHeight() - 2));
    XSetWindowAttributes set{};
    set.override_redirect = True;
    set.background_pixel = WhitePixel(display, DefaultScreen(display));
    set.border_pixel = BlackPixel(display, DefaultScreen(display));
    set.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    sizes_ = XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width()),
                           static_cast<unsigned>(kSizeRows * rowHeight()), 1, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &set);
    sizeHighlight_ = -1;
    XMapRaised(display, sizes_);
}

void SkinMenu::closeSizes() {
    if (sizes_ == 0) return;
    XDestroyWindow(owner_.display(), sizes_);
    sizes_ = 0;
}

// The row under a point, or -1 outside the `count` rows. At 2x a row is 36 high, so y = 80 is row
// 2. A negative y is turned away before the division, which would round -5 / 36 to row 0.
int SkinMenu::rowAt(int x, int y, int count) const {
    if (x < 0 || x >= width() || y < 0) return -1;
    const int r = y / rowHeight();
    return r < count ? r : -1;
}

void SkinMenu::draw() {
    Display* const display = owner_.display();
    const GC gc = owner_.gc();
    const int screen = DefaultScreen(display);
    XClearWindow(display, menu_);
    if (font_ != nullptr) XSetFont(display, gc, font_->fid);
    const int h = rowHeight();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int top = static_cast<int>(i) * h;
        const Row& row = rows_[i];
        // The count of unlisted files only informs, so it does not light up under the pointer.
        const bool lit = static_cast<int>(i) == highlight_ && row.kind != kNotListed;
        std::string text;
        switch (row.kind) {
        case kSkinRow:
            // The two blanks take the place of the mark, which keeps the labels in line. The path
            // is compared and not the label, since files in different folders may share a name.
            text = (skins_[row.index].path == current_ ? "* " : "  ") + skins_[row.index].label;
            break;
        case kItemRow: text = (items_[row.index].ticked ? "* " : "  ") + items_[row.index].label; break;
        case kPrevious: text = "  < Previous skins"; break;
        case kNext:
            text = "  More skins > (" + std::to_string(page_ + 1) + "/" + std::to_string(pages()) + ")";
            break;
        case kNotListed:
            text = "  First " + std::to_string(skins_.size()) + " of " + std::to_string(found_) + " skin files";
            break;
        case kSizeRow: text = "  Size >"; break;
        }
        XSetForeground(display, gc, lit ? BlackPixel(display, screen) : WhitePixel(display, screen));
        XFillRectangle(display, menu_, gc, 0, top, static_cast<unsigned>(width()), static_cast<unsigned>(h));
        XSetForeground(display, gc, lit ? WhitePixel(display, screen) : BlackPixel(display, screen));
        // XDrawString takes the baseline, not the top: at 2x it lies 10 pixels above the lower
        // edge of a 36 pixel row.
        XDrawString(display, menu_, gc, 6 * scale_, top + h - 5 * scale_, text.c_str(), static_cast<int>(text.size()));
    }
}

void SkinMenu::drawSizes() {
    Display* const display = owner_.display();
    const GC gc = owner_.gc();
    const int screen = DefaultScreen(display);
    XClearWindow(display, sizes_);
    if (font_ != nullptr) XSetFont(display, gc, font_->fid);
    const int h = rowHeight();
    for (int i = 0; i < kSizeRows; ++i) {
        const bool lit = i == sizeHighlight_;
        const std::string text = std::string(kSizes[i] == size_ ? "* " : "  ") + kSizeLabels[i];
        XSetForeground(display, gc, lit ? BlackPixel(display, screen) : WhitePixel(display, screen));
        XFillRectangle(display, sizes_, gc, 0, i * h, static_cast<unsigned>(width()), static_cast<unsigned>(h));
        XSetForeground(display, gc, lit ? WhitePixel(display, screen) : BlackPixel(display, screen));
        XDrawString(display, sizes_, gc, 6 * scale_, i * h + h - 5 * scale_, text.c_str(), static_cast<int>(text.size()));
    }
}

MenuChoice SkinMenu::handle(const XEvent& event) {
    if (!owner_.live()) return {};
    const XGuard guard(owner_);
    const bool inSizes = sizes_ != 0 && event.xany.window == sizes_;
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) {
            if (inSizes) drawSizes();
            else draw();
        }
        break;
    case MotionNotify: pointerAt(event.xmotion.x, event.xmotion.y, inSizes); break;
    case ButtonPress:
        if (event.xbutton.button == Button1) return clickAt(event.xbutton.x, event.xbutton.y, inSizes);
        // Any button but the first, the wheel's included, puts the menu away without a choice.
        close();
        break;
    default: break;
    }
    return {};
}

void SkinMenu::pointerAt(int x, int y, bool inSizes) {
    if (inSizes) {
        const int r = rowAt(x, y, kSizeRows);
        // Motion comes in a stream; only a change of row is worth a redraw.
        if (r != sizeHighlight_) {
            sizeHighlight_ = r;
            drawSizes();
        }
        return;
    }
    // Off the rows r is -1 and the submenu stays as it is, so it survives while the pointer
    // crosses the gap from the menu to it.
    const int r = rowAt(x, y, static_cast<int>(rows_.size()));
    if (r != highlight_) {
        highlight_ = r;
        draw();
    }
    // Over the Size row the submenu opens; over another row it goes.
    if (r >= 0 && rows_[static_cast<std::size_t>(r)].kind == kSizeRow) openSizes();
    else if (r >= 0) closeSizes();
}

MenuChoice SkinMenu::clickAt(int x, int y, bool inSizes) {
    MenuChoice choice;
    const int r = rowAt(x, y, inSizes ? kSizeRows : static_cast<int>(rows_.size()));
    // A click in the submenu or off the rows ends the menu in either case; only one on a size row
    // also brings back a choice.
    if (inSizes || r < 0) {
        close();
        if (inSizes && r >= 0) {
            choice.kind = MenuChoice::kSize;
            choice.size = kSizes[r];
        }
        return choice;
    }
    // A copy, because turning the page rebuilds rows_ and would leave a reference dangling.
    const Row row = rows_[static_cast<std::size_t>(r)];
    switch (row.kind) {
    case kSkinRow:
        choice.kind = MenuChoice::kSkin;
        choice.path = skins_[row.index].path;
        close();
        break;
    case kItemRow:
        choice.kind = MenuChoice::kItem;
        choice.item = items_[row.index].id;
        close();
        break;
    case kPrevious:
    case kNext:
        // No range check is needed: layOut() adds Previous only after the first page and Next only
        // before the last.
        page_ += row.kind == kNext ? 1 : -1;
        // The submenu was placed beside the Size row, which may stand elsewhere on the new page.
        closeSizes();
        layOut();
        place();
        // Another row may be under the pointer now; the next motion lights it.
        highlight_ = -1;
        draw();
        break;
    case kSizeRow: openSizes(); break;
    case kNotListed: break;
    }
    return choice;
}

}  // namespace sonivex::x11
