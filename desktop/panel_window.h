// The skinned panel in a top-level X11 window of the program's own: the
// same Panel (views, controls, controller) as the player plug-in and the LV2
// UI, on the portable skin backend, its pixels put up through the X11 panel
// library the LV2 UI links too (window, X error guard, menu, about box). Its
// settings go to the program (it is the panel's sink and shell); what changes
// elsewhere (a command, a device's preset) moves its controls. Its X
// connection's loss is the window's end, never the program's: the program
// takes it as a close. Everything here runs on the program's main loop.
#pragma once

#include <string>
#include <vector>

#include "gui/skin_bitmap_portable.h"
#include "panel/panel.h"
// The X11 pieces last: Xlib's macros would rename parts of the others.
#include "lv2/ui_about.h"
#include "lv2/ui_menu.h"
#include "lv2/ui_window.h"

namespace sonivex::desktop {

class App;
struct Settings;

class PanelWindow final : public PanelShell, public ParameterSink {
public:
    static constexpr int kWidth = PortableSkinBitmap::kWindowWidth;
    static constexpr int kHeight = PortableSkinBitmap::kWindowHeight;

    PanelWindow(App& app, std::string skinFolder, std::string userSkinFolder);
    ~PanelWindow() override;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Opens the window on $DISPLAY with the panel showing `settings`, at its
    // size (the screen's scale when it follows the screen); false
    // when there is no display or the built-in skin cannot be read.
    bool open(const Settings& settings);
    int connection() const;
    // Moves the controls to `settings` without echoing them back.
    void follow(const Settings& settings);
    void raise();
    // Where the window is on the screen; false once it has gone.
    bool position(int& x, int& y);

    // The window's events and its 10 ms timer.
    void handleEvents();
    void tick();

    // ParameterSink: the controller's settings go to the program.
    void setParameter(int index, float v) override;
    void setBypass(bool bypassed) override;
    void clearClipLight() override;
    void resetClipState() override;
    bool takeClipLight(bool& lit) override;

    // PanelShell: the skin files and the about picture.
    void showAboutBox(WindowHandle owner) override;
    void saveCurrentDirectory() override {}
    void restoreCurrentDirectory() override {}
    int countSkinFiles() override;
    const char* selectSkinFile(int n) override;

private:
    void handle(const XEvent& event);
    void chosen(const lv2::MenuChoice& choice);
    void openMenu(int rootX, int rootY);
    bool chooseSkin(const std::string& path);
    void notePreset();
    int wantedScale() const;
    // From the Size submenu: 1 to 3, or following the screen.
    void chooseSize(int size);

    App& app_;
    std::string skinFolder_;
    std::string userSkinFolder_;
    // Declared first, so that the menu and the about box go before it.
    lv2::PanelWindow window_;
    Panel panel_{this, this};
    PortableSkinBitmap* skin_ = nullptr;  // owned by the panel's root
    bool quiet_ = true;                   // bring-up and follow() are not echoed

    std::vector<lv2::SkinFile> skins_;
    std::size_t skinsFound_ = 0;  // listed in skins_ or not
    std::string skinPath_;
    std::string selected_;
    bool skinChosen_ = false;
    int size_ = 0;          // as in Settings::size
    int screenScale_ = 1;   // what the screen asks for
    bool hasPosition_ = false;
    bool ended_ = false;    // the window's end has been told to the program
    lv2::SkinMenu menu_{window_, skins_, skinPath_};
    lv2::AboutBox about_{window_};
};

}  // namespace sonivex::desktop
