// What a shell gives the X11 panel (x11/skinned_panel.h) and hears from it:
// the user's edits, with the begin and end of a drag, the choices in the
// menu, and the window's wishes. Every call comes on the thread that drives
// the panel (its handleEvents, tick and setters), never from inside the
// host's audio. No X11 here: a shell's glue may include it anywhere.
#pragma once

#include <string>
#include <vector>

#include "engine/clip_indicator.h"

namespace sonivex::x11 {

// A row of the shell's own in the menu, below the skins: a click on it
// comes back as menuItemChosen(id).
struct MenuItem {
    int id;
    std::string label;
    bool ticked;
};

class PanelGlue {
public:
    virtual ~PanelGlue() = default;

    // The user moved parameter `index` (the parameter table's) to v. A drag
    // on a slider comes between beginEdit and endEdit of that index (a
    // host's gesture); a preset, the volume reset or a click on a slider's
    // track may change values outside a drag, one call each.
    virtual void setParameter(int index, float v) = 0;
    virtual void beginEdit(int index) { (void)index; }
    virtual void endEdit(int index) { (void)index; }
    virtual void setBypass(bool bypassed) = 0;
    // After each click or drag: the preset the preset button selects now
    // (when the click chose one, its values came through setParameter first).
    virtual void presetChosen(int preset) { (void)preset; }

    // The clip light of an engine in this process, read on every tick; null
    // when the light comes from elsewhere (the shell calls showClipLight).
    virtual ClipIndicator* clipIndicator() { return nullptr; }
    // A click on a lit indicator: the engine's clip counting starts over.
    virtual void resetClipState() {}

    // The user chose the skin at `path` (it passed the skin rule and is on
    // the panel now): the shell keeps it.
    virtual void skinChosen(const std::string& path) { (void)path; }
    // The Size submenu: 1 to 3, or 0 to follow the screen. The panel has
    // already taken it (chooseSize); the shell keeps it.
    virtual void sizeChosen(int size) { (void)size; }
    // The window has a new size in pixels (a scale taken): a host that
    // sized its own window to the panel's does so again.
    virtual void resized(int width, int height) {
        (void)width;
        (void)height;
    }
    // The shell's own rows, asked for each time the menu opens, and a click on one.
    virtual std::vector<MenuItem> menuItems() { return {}; }
    virtual void menuItemChosen(int id) { (void)id; }
    // The window manager asked a top-level panel to close.
    virtual void closeRequested() {}
};

}  // namespace sonivex::x11
