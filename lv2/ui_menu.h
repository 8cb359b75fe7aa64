// The LV2 UI's skin menu: the skin files of the bundle and of the user, and
// the pop-up list of them that a right click on the panel opens.
//
// Include after every other header (see ui_window.h).
#pragma once

#include <string>
#include <vector>

#include "lv2/ui_window.h"

namespace sonivex::lv2 {

// The menu's rows; the tests click into it by these numbers.
inline constexpr int kMenuItemHeight = 18;
inline constexpr int kMenuWidth = 180;

struct SkinFile {
    std::string path;
    std::string label;
};

// Appends the files in `folder` whose names match `pattern`, by name, each
// labelled with its name and `mark`.
void listSkins(const std::string& folder, const char* pattern, const char* mark, std::vector<SkinFile>& out);

// A list of `skins` under the pointer, with `current` marked, holding the
// pointer until a click. Both references are the UI's and are read as they
// are at each drawing.
class SkinMenu {
public:
    SkinMenu(const PanelWindow& owner, const std::vector<SkinFile>& skins, const std::string& current)
        : owner_(owner), skins_(skins), current_(current) {}
    SkinMenu(const SkinMenu&) = delete;
    SkinMenu& operator=(const SkinMenu&) = delete;
    ~SkinMenu();

    // At root-window coordinates; nothing without skins. An open menu is
    // closed first.
    void open(int rootX, int rootY);
    void close();
    bool owns(Window window) const { return menu_ != 0 && window == menu_; }
    // An event of the menu's window. A click closes the menu; on a row it
    // returns that row's path, anywhere else an empty one.
    std::string handle(const XEvent& event);

private:
    void draw();

    const PanelWindow& owner_;
    const std::vector<SkinFile>& skins_;
    const std::string& current_;
    Window menu_ = 0;
    XFontStruct* font_ = nullptr;
    int highlight_ = -1;
};

}  // namespace sonivex::lv2
