// The panel's right-click menu on X11: the skin files of the bundle and of
// the user, a page at a time when they do not fit on the screen, the rows a
// shell adds of its own (the desktop program's switches; the LV2 UI has
// none), and the Size submenu (1x, 2x, 3x, Follow the screen).
//
// Include after every other header (see surface.h).
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "x11/panel_glue.h"
#include "x11/skin_files.h"
#include "x11/surface.h"

namespace sonivex::x11 {

// The menu's rows at 1x; the tests click into it by these numbers. At a
// scale of n everything is n times as large.
inline constexpr int kMenuItemHeight = 18;
inline constexpr int kMenuWidth = 180;

// How many skin rows one page shows on a screen `screenHeight` pixels
// high at `scale`, with room for the rows that page, say what is not
// listed and open the Size submenu.
inline int skinRowsPerPage(int screenHeight, int scale) {
    const int rows = screenHeight / (kMenuItemHeight * (scale < 1 ? 1 : scale));
    // Previous, next, what is not listed, Size: four rows that are not skins.
    return rows - 4 > 1 ? rows - 4 : 1;
}

struct MenuChoice {
    enum Kind { kNothing, kSkin, kSize, kItem } kind = kNothing;
    std::string path;  // kSkin
    int size = 0;      // kSize: 1 to 3, or 0 to follow the screen
    int item = 0;      // kItem: the MenuItem's id
};

// The menu under the pointer, with the current skin and size marked,
// holding the pointer until a click. The references are the UI's and are
// read as they are at each drawing.
class SkinMenu {
public:
    SkinMenu(Surface& owner, const std::vector<SkinFile>& skins, const std::string& current)
        : owner_(owner), skins_(skins), current_(current) {}
    SkinMenu(const SkinMenu&) = delete;
    SkinMenu& operator=(const SkinMenu&) = delete;
    ~SkinMenu();

    // At root-window coordinates, kept on the screen; `found` is how many
    // skin files there were (skins may hold fewer), `size` the size chosen
    // now (0: follow the screen), `scale` the panel's. An open menu is
    // closed first.
    void open(int rootX, int rootY, std::size_t found, int size, int scale);
    // The shell's own rows for the next open(), below the skins on every page.
    void setItems(std::vector<MenuItem> items) { items_ = std::move(items); }
    void close();
    bool isOpen() const { return menu_ != 0; }
    bool owns(Window window) const { return window != 0 && (window == menu_ || window == sizes_); }
    // An event of the menu's windows. A click on a skin or a size closes
    // the menu and returns it; a click on the page rows turns the page; a
    // click anywhere else closes it.
    MenuChoice handle(const XEvent& event);
    // The page shown, from 0, and how many there are.
    int page() const { return page_; }
    int pages() const;

private:
    enum RowKind { kSkinRow, kPrevious, kNext, kNotListed, kItemRow, kSizeRow };
    struct Row {
        RowKind kind;
        std::size_t index;  // kSkinRow: into skins_; kItemRow: into items_
    };
    void layOut();
    void place();
    void draw();
    void drawSizes();
    void openSizes();
    void closeSizes();
    int rowHeight() const { return kMenuItemHeight * scale_; }
    int width() const { return kMenuWidth * scale_; }
    int rowAt(int x, int y, int count) const;
    void pointerAt(int x, int y, bool inSizes);
    MenuChoice clickAt(int x, int y, bool inSizes);

    Surface& owner_;
    const std::vector<SkinFile>& skins_;
    const std::string& current_;
    std::vector<MenuItem> items_;
    Window menu_ = 0;
    Window sizes_ = 0;
    XFontStruct* font_ = nullptr;
    int fontScale_ = 0;
    int scale_ = 1;
    int size_ = 0;
    std::size_t found_ = 0;
    int page_ = 0;
    int perPage_ = 1;
    int left_ = 0, top_ = 0;
    std::vector<Row> rows_;
    int highlight_ = -1;
    int sizeHighlight_ = -1;
};

}  // namespace sonivex::x11
