// The program's panel: the panel on X11 (x11/skinned_panel.h) in a
// top-level window of its own, and the glue between it and the program.
// Its settings go to the program; what changes elsewhere (a command, a
// device's preset) moves its controls without an echo. Its X connection's
// loss is the window's end, never the program's: the program takes it as a
// close. Everything here runs on the program's main loop.
#pragma once

#include <string>
#include <vector>

// The X11 pieces last: Xlib's macros would rename parts of the others.
#include "x11/skinned_panel.h"

namespace sonivex::desktop {

class App;
struct Settings;

class PanelWindow final : public x11::PanelGlue {
public:
    PanelWindow(App& app, std::string skinFolder, std::string userSkinFolder);
    ~PanelWindow() override;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Opens the window on $DISPLAY with the panel showing `settings`, at its
    // size (the screen's scale when it follows the screen), at its place
    // when it has one; false when there is no display or the built-in skin
    // cannot be read.
    bool open(const Settings& settings);
    int connection() const { return panel_.fd(); }
    // Moves the controls to `settings` without echoing them back.
    void follow(const Settings& settings);
    void raise() { panel_.raise(); }
    // Where the window is on the screen; false once it has gone.
    bool position(int& x, int& y) { return panel_.position(x, y); }

    // The window's events and its timer, which wants the period
    // tickInterval() gives after each tick.
    void handleEvents() { panel_.handleEvents(); }
    void tick();
    int tickInterval() const { return panel_.tickInterval(); }

    // PanelGlue: the controls go to the program, and the menu's rows.
    void setParameter(int index, float v) override;
    void setBypass(bool bypassed) override;
    void presetChosen(int preset) override;
    ClipIndicator* clipIndicator() override;
    void resetClipState() override;
    void skinChosen(const std::string& path) override;
    void sizeChosen(int size) override;
    std::vector<x11::MenuItem> menuItems() override;
    void menuItemChosen(int id) override;
    void closeRequested() override;

private:
    App& app_;
    bool ended_ = false;  // the window's end has been told to the program
    // The presets the open menu lists, in its order.
    std::vector<std::string> menuPresets_;
    x11::SkinnedPanel panel_;
};

}  // namespace sonivex::desktop
