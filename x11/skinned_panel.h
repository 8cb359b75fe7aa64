// The skinned panel on X11, for every Linux shell (the LV2 UI, the desktop
// program, a DAW plug-in's editor): the same Panel (views, controls,
// controller) as the player plug-in on the portable skin backend, its pixels
// on a window of its own inside a parent window (or a top-level one), with
// the right-click menu (skins, the shell's rows, Size), the about box, the
// skin rule (x11/skin_files.h) and the size handling. The shell keeps only
// its glue (x11/panel_glue.h): where settings go and come from.
//
// Driving it from a host's event loop:
//
//   SkinnedPanel panel(glue, {bundleSkins, userSkins});
//   PanelStart start;  start.parent = hostWindow;  ...stored settings...
//   if (!panel.open(start)) ...no display, or no built-in skin
//   watch panel.fd() for reading:   panel.handleEvents()
//   every 10 ms:                    panel.tick()
//   the host's automation:          panel.showValue(i, v); panel.matchPreset()
//   the host's new scale:           panel.followScale(n)   (panel.width/height)
//   the editor closes:              panel.close()  (or the destructor)
//
// tick() draws only when something it shows changed (the clip light, the
// preset indicator) and costs no X request otherwise; a loop that can set
// its timer's period asks tickInterval() after each tick, which stretches
// the period while nothing changes (the clip light then shows within
// kIdleTickMs rather than kTickMs, and a panel left alone wakes ten times
// a second rather than a hundred). handleEvents() takes what the
// connection holds and draws what the events changed. showValue and the
// other show* calls move the controls without a word to the glue: what the
// host says never comes back to it as the user's edit, and a slider the
// user holds keeps the user's value. No glue call may close or destroy the
// panel from inside: a shell notes what it must do and does it after the
// call that gave it (handleEvents, tick) has returned.
//
// X errors and the connection's loss never end the host: the window then
// draws nothing (live() is false) until it is closed. Everything here runs
// on one thread, the one that drives the panel; each panel is independent
// of every other, in one process or many.
//
// Include after every other header (see surface.h).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "engine/parameters.h"
#include "gui/skin_bitmap_portable.h"
#include "panel/panel.h"
#include "x11/about_box.h"
#include "x11/menu.h"
#include "x11/panel_glue.h"
#include "x11/skin_files.h"
#include "x11/surface.h"

namespace sonivex::x11 {

// Size choices: 1 to 3, or this to follow the host's or the screen's scale.
inline constexpr int kFollowScale = 0;
// The panel's timer, as the player's window has it, and stretched for a
// panel on which nothing has changed for kSettleMs.
inline constexpr int kTickMs = 10;
inline constexpr int kIdleTickMs = 100;
inline constexpr int kSettleMs = 1000;

// How a panel opens, and what it shows first.
struct PanelStart {
    // The host's window to sit in; 0 for a top-level window of its own
    // (named "Sonivex", class sonivex/Sonivex, closed through closeRequested).
    Window parent = 0;
    // A connection to share (it must outlive the panel); null for one of
    // the panel's own on $DISPLAY, which keeps the host's Xlib state apart.
    Display* display = nullptr;
    // 1 to 3, or kFollowScale: then `followScale`, or the screen's (Xft.dpi)
    // when that is 0.
    int size = kFollowScale;
    int followScale = 0;
    // The stored preset and values (as the player applies them at
    // bring-up); the first preset when there are none.
    std::optional<float> preset;
    std::optional<float> values[kParameterCount];
    bool bypass = false;
    // The skin to show; it must pass the skin rule, else the built-in one stays.
    std::string skin;
    // Parameters the shell has no control for (the mono plug-in's stereo
    // width): greyed, they take no pointer and follow the preset.
    bool disabled[kParameterCount] = {};
};

class SkinnedPanel final : private PanelShell, private ParameterSink {
public:
    static constexpr int kWidth = PortableSkinBitmap::kWindowWidth;
    static constexpr int kHeight = PortableSkinBitmap::kWindowHeight;

    // The glue outlives the panel. `folders.bundle` holds builtin.bmp,
    // about.bmp and the bundle's skins.
    SkinnedPanel(PanelGlue& glue, SkinFolders folders);
    ~SkinnedPanel() override;
    SkinnedPanel(const SkinnedPanel&) = delete;
    SkinnedPanel& operator=(const SkinnedPanel&) = delete;

    // Opens the window, builds and draws the panel; false without a display,
    // without the built-in skin or when the window cannot be made.
    bool open(const PanelStart& start);
    // Destroys the menu, the about box, the panel and the window, and closes
    // the panel's own connection. Nothing more is drawn; open() may follow.
    void close();
    bool isOpen() const { return surface_ && surface_->isOpen() && panel_.built(); }
    // Open and still on the screen: neither the connection nor the window lost.
    bool live() const { return isOpen() && surface_->live(); }

    // The connection's file descriptor, for the host's loop; -1 when closed.
    int fd() const;
    // Takes every event the connection holds.
    void handleEvents();
    // The 10 ms timer: the clip light and the preset indicator; events Xlib
    // has already read (they wake no descriptor) are taken too.
    void tick();
    // The period the next ticks want, in ms: kTickMs while the panel is in
    // use (a drag, an indicator to judge, a change within kSettleMs), else
    // kIdleTickMs.
    int tickInterval() const;

    // The window's size in pixels, and the scale it is drawn at (1 to 3).
    int width() const { return kWidth * panel_.scale(); }
    int height() const { return kHeight * panel_.scale(); }
    int scale() const { return panel_.scale(); }
    // The size chosen (1 to 3, or kFollowScale), as the menu marks it; the
    // window takes it at once. The glue hears resized(), not sizeChosen().
    void chooseSize(int size);
    int chosenSize() const { return chosenSize_; }
    // What following means from now on: the host's scale, or 0 for the
    // screen's. Taken at once while the size follows.
    void followScale(int scale);

    // From outside (a host's automation, a command): no echo to the glue.
    // True when the slider moved (it does not while the user holds it).
    bool showValue(int index, float v);
    void showBypass(bool bypassed);
    void showClipLight(bool lit);
    // The preset chosen elsewhere, the sliders already at their values.
    void showPreset(int preset);
    // The sliders were moved from outside: the preset they equal shows.
    void matchPreset();
    // A skin the host kept; false (and the current one stays) when it
    // fails the skin rule.
    bool showSkin(const std::string& path);
    const std::string& skinPath() const { return skinPath_; }

    // A top-level panel's place on the screen: moved there and kept there
    // across size changes; where it is now (false once it has gone).
    void placeAt(int x, int y);
    bool position(int& x, int& y);
    void raise();
    // Shows or hides the window (an editor the host hides without closing).
    void setVisible(bool visible);

    Display* display() const { return surface_ ? surface_->display() : nullptr; }
    Window window() const { return surface_ ? surface_->window() : 0; }

private:
    // PanelShell
    void showAboutBox(WindowHandle owner) override;
    int countSkinFiles() override;
    const char* selectSkinFile(int n) override;
    const char* listedSkinFile(int n) override;
    // ParameterSink
    void setParameter(int index, float v) override;
    void setBypass(bool bypassed) override;
    void clearClipLight() override;
    void resetClipState() override;
    bool takeClipLight(bool& lit) override;

    void bringUp(const PanelStart& start);
    void topLevelHints();
    void sizeHints();
    void positionHints(int x, int y);
    void showSwitch(StateButton* button, bool on);
    void handle(const XEvent& event);
    void press(const XButtonEvent& event);
    void release(const XButtonEvent& event);
    void chosen(const MenuChoice& choice);
    bool takeSkin(const std::string& path);
    int wantedScale() const;
    void applyScale();
    // Puts the pixels up when something changed since the last time (or always).
    void present(bool always = false);

    PanelGlue& glue_;
    SkinFolders folders_;
    // The window goes last: the menu and the about box use it to the end.
    std::optional<Surface> surface_;
    Panel panel_{this, this};
    PortableSkinBitmap* skin_ = nullptr;  // owned by the panel's root
    std::optional<SkinMenu> menu_;
    std::optional<AboutBox> about_;
    // Bring-up and the show* calls are not echoed to the glue.
    bool quiet_ = true;
    bool changed_ = false;
    bool topLevel_ = false;

    SkinList skins_;
    std::string skinPath_;
    std::string selected_;  // the logo button's choice, taken after its event
    bool skinChosen_ = false;
    int editing_ = -1;  // the slider being dragged, or -1

    int chosenSize_ = kFollowScale;
    int followScale_ = 0;
    int screenScale_ = 1;
    bool placed_ = false;
    std::chrono::steady_clock::time_point lastChange_{};
};

}  // namespace sonivex::x11
