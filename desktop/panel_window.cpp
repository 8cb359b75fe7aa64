/*
 * Runs the skinned panel in an X11 window and carries settings both ways between it and the
 * program. open() has to succeed first, because it makes the window, the views and the skin whose
 * pixels later calls put up. From then on tick() drains the X queue through handleEvents(), which
 * sorts events between the menu, the about box and handle(), and then shows the pixels again.
 * Changes made by hand go out through setParameter() and setBypass(), while follow() moves the
 * controls the other way with quiet_ set. A close request and a lost window both end in
 * panelClosed().
 */
#include "desktop/app.h"
#include "engine/presets.h"
#include "gui/bmp_decode.h"
#include "gui/panel_scale.h"
#include "gui/screen_scale_x11.h"
#include "desktop/panel_window.h"

#include <cstdint>

namespace sonivex::desktop {
namespace {

// The program's own rows in the panel's menu, below the skins.
enum MenuItemId { kItemKeepRunning = 1, kItemLimit, kItemRemember };

}  // namespace

PanelWindow::PanelWindow(App& app, std::string skinFolder, std::string userSkinFolder)
    : app_(app), skinFolder_(std::move(skinFolder)), userSkinFolder_(std::move(userSkinFolder)) {}

PanelWindow::~PanelWindow() {
    // The menu and the about box were built on window_, so they close while it still stands. skin_
    // belongs to the panel's root and must not be used after destroy().
    menu_.close();
    about_.close();
    panel_.destroy();
}

bool PanelWindow::open(const Settings& settings) {
    // Decoded only to prove that the built-in skin can be read; the result is dropped and the skin
    // object below loads the same path again. Failing here leaves no window behind.
    RgbImage check;
    const std::string builtin = skinFolder_ + "/builtin.bmp";
    if (!loadBmpFile(builtin.c_str(), check)) return false;
    // Opened at scale 1 because the screen's own scale can only be asked for over the connection
    // this makes. The resize below brings the window to its real size.
    if (!window_.open(0, kWidth, kHeight)) return false;
    // Every use of the connection from here on is guarded: an X error or the
    // connection's loss is the window's to note, never a reason for Xlib to
    // end the program (and the output, and a settings file being written).
    const lv2::XGuard guard(window_);
    screenScale_ = screenPanelScale(window_.display());
    size_ = settings.size;
    // Needs both members set above. With a stored size of 0 and a screen asking for 2, n is 2 and
    // the window becomes 2 * kWidth by 2 * kHeight.
    const int n = wantedScale();
    panel_.setScale(n);
    if (!window_.resize(kWidth * n, kHeight * n)) return false;
    Display* d = window_.display();
    // With this protocol set, the window manager sends a ClientMessage when the user closes the
    // window, instead of cutting the connection. handle() answers it.
    Atom close = window_.deleteWindowAtom();
    XSetWMProtocols(d, window_.window(), &close, 1);
    XClassHint* hint = XAllocClassHint();
    if (hint != nullptr) {
        char name[] = "sonivex", klass[] = "Sonivex";
        hint->res_name = name;
        hint->res_class = klass;
        // Xlib copies both strings into the window's property, so the local arrays may go out of
        // scope and only the hint itself is freed.
        XSetClassHint(d, window_.window(), hint);
        XFree(hint);
    }
    if (settings.hasWindowPosition) {
        hasPosition_ = true;
        XSizeHints hints{};
        // USPosition marks the place as the user's own choice, which window managers tend to
        // respect over their own placement. Equal minimum and maximum sizes keep the window from
        // being resized by hand.
        hints.flags = PMinSize | PMaxSize | USPosition;
        hints.x = settings.windowX;
        hints.y = settings.windowY;
        hints.min_width = hints.max_width = window_.width();
        hints.min_height = hints.max_height = window_.height();
        XSetWMNormalHints(d, window_.window(), &hints);
        XMoveWindow(d, window_.window(), settings.windowX, settings.windowY);
    }

    skin_ = new PortableSkinBitmap(builtin);
    // An X window id is a number, so it is widened to pointer size before it can travel as a
    // WindowHandle.
    ContainerView* root =
        panel_.build(skin_, reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(window_.window())));
    PanelController& controller = panel_.controller();
    // The player's bring-up: the stored preset, then the stored values.
    const float preset = static_cast<float>(settings.preset);
    controller.applyPreset(preset);
    panel_.controls().presetButton->setValue(preset);
    controller.applyPreset(preset);
    // The stored values go in after the preset, so that a slider moved since the preset was chosen
    // has the last word.
    for (int i = 0; i < kParameterCount; ++i) controller.setSlider(i, settings.values[i]);
    panel_.controls().bypassButton->setValue(settings.bypass ? 1.0f : 0.0f);
    controller.dirty = true;
    controller.refreshPresetIndicator();
    // The list has to be filled before chooseSkin() looks the stored path up in it. A stored skin
    // that no longer decodes is passed over and the built-in one stays.
    countSkinFiles();
    if (!settings.skin.empty()) chooseSkin(settings.skin);
    root->draw();
    window_.show(skin_->windowPixels().pixels, true);
    quiet_ = false;
    // An X error during bring-up was only noted by the guard, so this is where it turns into a
    // failed open.
    return window_.live();
}

int PanelWindow::wantedScale() const {
    return size_ == Settings::kFollowTheScreen ? screenScale_ : panelScaleFrom(size_);
}

void PanelWindow::chooseSize(int size) {
    if (size < Settings::kFollowTheScreen || size > kMaxPanelScale) return;
    // The choice is kept and told to the program even if no pixel changes: going from following a
    // screen of scale 2 to a fixed 2 is a new setting but the same window.
    size_ = size;
    app_.setSize(size);
    const int n = wantedScale();
    // The width is compared as well as the scale, so a window that disagrees with its panel is
    // still resized.
    if (!window_.live() || (n == panel_.scale() && window_.width() == kWidth * n)) return;
    // Both were opened at the old scale.
    menu_.close();
    about_.close();
    const lv2::XGuard guard(window_);
    // The window changes before the panel does, so a failed resize leaves the panel drawing at its
    // old scale.
    if (!window_.resize(kWidth * n, kHeight * n)) return;
    if (hasPosition_) {
        // The size hints the window manager has still carry the place the
        // user chose; keep it with the new size.
        int x = 0, y = 0;
        if (position(x, y)) {
            XSizeHints hints{};
            hints.flags = PMinSize | PMaxSize | USPosition;
            hints.x = x;
            hints.y = y;
            hints.min_width = hints.max_width = window_.width();
            hints.min_height = hints.max_height = window_.height();
            XSetWMNormalHints(window_.display(), window_.window(), &hints);
        }
    }
    panel_.setScale(n);
    panel_.draw();
    window_.show(skin_->windowPixels().pixels, true);
}

int PanelWindow::connection() const {
    return window_.display() != nullptr ? ConnectionNumber(window_.display()) : -1;
}

void PanelWindow::follow(const Settings& settings) {
    if (!panel_.built() || !window_.live()) return;
    const lv2::XGuard guard(window_);
    // Whatever calls to setParameter() or setBypass() the controls cause from here on are dropped,
    // since the program already holds these values.
    quiet_ = true;
    const PanelControls& controls = panel_.controls();
    PanelController& controller = panel_.controller();
    for (int i = 0; i < kParameterCount; ++i) {
        Slider* slider = controls.sliders[i];
        // The hand on the thumb wins.
        if (panel_.captured() && panel_.root()->trackedChild() == slider) continue;
        // An exact comparison will do: it only spares the redraw of a slider that already shows
        // the value.
        if (slider->value() != settings.values[i]) {
            slider->setValue(settings.values[i]);
            slider->refresh();
        }
    }
    const float bypass = settings.bypass ? 1.0f : 0.0f;
    if (controls.bypassButton->value() != bypass) controls.bypassButton->setValue(bypass);
    if (controller.presetIndex != settings.preset) {
        controller.presetIndex = settings.preset;
        controls.presetButton->setValue(static_cast<float>(settings.preset));
    }
    controller.dirty = true;
    controller.refreshPresetIndicator();
    quiet_ = false;
    window_.show(skin_->windowPixels().pixels, false);
}

void PanelWindow::raise() {
    if (!window_.live()) return;
    const lv2::XGuard guard(window_);
    XMapRaised(window_.display(), window_.window());
    // Xlib buffers requests, so without the flush the raise could wait for some later call.
    XFlush(window_.display());
}

bool PanelWindow::position(int& x, int& y) {
    if (!window_.live()) return false;
    const lv2::XGuard guard(window_);
    Window child = 0;
    // The window's corner is translated to the root because a window manager may have put the
    // window inside a frame, which makes its own x and y relative to that frame. The call waits
    // for the server, so live() is asked again afterwards.
    const bool known = XTranslateCoordinates(window_.display(), window_.window(), DefaultRootWindow(window_.display()),
                                             0, 0, &x, &y, &child) != 0;
    return known && window_.live();
}

void PanelWindow::setParameter(int index, float v) {
    if (!quiet_) app_.setValue(index, v);
}

void PanelWindow::setBypass(bool bypassed) {
    if (!quiet_) app_.setBypass(bypassed);
}

void PanelWindow::clearClipLight() { app_.sound().clearClipLight(); }
void PanelWindow::resetClipState() { app_.sound().resetClipState(); }
bool PanelWindow::takeClipLight(bool& lit) { return app_.sound().takeClipLight(lit); }

// The returned count covers only the listed files, which are the ones selectSkinFile() can reach;
// skinsFound_ may be larger and goes to the menu.
int PanelWindow::countSkinFiles() {
    skins_.clear();
    skinsFound_ = lv2::listSkins(skinFolder_, "soni*.bmp", "", skins_);
    if (!userSkinFolder_.empty()) skinsFound_ += lv2::listSkins(userSkinFolder_, "*.bmp", " (own)", skins_);
    return static_cast<int>(skins_.size());
}

const char* PanelWindow::selectSkinFile(int n) {
    // Numbers start at 1, so n = 1 picks skins_[0].
    if (n < 1 || n > static_cast<int>(skins_.size())) return nullptr;
    // Only a file that decodes becomes the skin: anything else keeps the
    // current one.
    RgbImage check;
    const std::string& path = skins_[static_cast<std::size_t>(n - 1)].path;
    if (!SkinBitmap::acceptablePath(path.c_str()) || !loadBmpFile(path.c_str(), check)) return nullptr;
    // The returned pointer is into selected_ and holds until the next selection. The program is
    // not told here; skinChosen_ leaves that to handle().
    selected_ = path;
    skinChosen_ = true;
    return selected_.c_str();
}

bool PanelWindow::chooseSkin(const std::string& path) {
    RgbImage check;
    if (!SkinBitmap::acceptablePath(path.c_str()) || !loadBmpFile(path.c_str(), check)) return false;
    skinPath_ = path;
    // skinIndex counts from 1 as selectSkinFile() does, so the third entry gives 3. A path that is
    // not listed leaves the index alone. Telling the program is left to the caller.
    for (std::size_t i = 0; i < skins_.size(); ++i)
        if (skins_[i].path == path) panel_.controller().skinIndex = static_cast<std::int32_t>(i + 1);
    panel_.root()->loadSkin(skinPath_.c_str(), 0);
    return true;
}

void PanelWindow::showAboutBox(WindowHandle) { about_.show(skinFolder_ + "/about.bmp", panel_.scale()); }

// Read after each release of the left button, as the sink has no call for a preset change. An
// index outside the table is not passed on.
void PanelWindow::notePreset() {
    const int preset = panel_.controller().presetIndex;
    if (preset >= 0 && preset < kPresetCount) app_.notePreset(preset);
}

void PanelWindow::handleEvents() {
    if (!window_.live()) return;
    const lv2::XGuard guard(window_);
    Display* d = window_.display();
    // XPending() does not block, so the loop ends when the queue is empty. live() is asked on each
    // turn because handling an event can end the window.
    while (window_.live() && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        if (menu_.owns(event.xany.window)) {
            chosen(menu_.handle(event));
        } else if (about_.owns(event.xany.window)) {
            about_.handle(event);
        } else if (event.xany.window == window_.window()) {
            handle(event);
            // The window is gone once the program has taken the close.
            if (!window_.isOpen() || !panel_.built()) return;
        }
    }
    window_.show(skin_->windowPixels().pixels, false);
}

void PanelWindow::tick() {
    if (!panel_.built()) return;
    handleEvents();
    // The connection killed (xkill, the server gone) or the window destroyed
    // by another client: the window has ended, as if the user had closed it.
    if (!window_.live()) {
        // Ticks may keep coming after the end, and ended_ stops this branch from reporting it
        // again.
        if (!ended_) app_.panelClosed();
        ended_ = true;
        return;
    }
    // Handling a close request may have taken the panel down.
    if (!panel_.built()) return;
    const lv2::XGuard guard(window_);
    panel_.tick();
    window_.show(skin_->windowPixels().pixels, false);
}

void PanelWindow::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        // count is the number of Expose events still to follow, so a run of 2, 1, 0 repaints once,
        // at the last.
        if (event.xexpose.count == 0) window_.show(skin_->windowPixels().pixels, true);
        break;
    case ButtonPress: {
        const Point p{static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)};
        if (event.xbutton.button == Button1) panel_.press(p);
        else if (event.xbutton.button == Button3) openMenu(event.xbutton.x_root, event.xbutton.y_root);
        break;
    }
    case DestroyNotify:
        // Once noted, live() fails, so nothing more is asked of the dead window and tick() reports
        // the end.
        if (event.xdestroywindow.window == window_.window()) window_.noteGone();
        break;
    case MotionNotify:
        panel_.move({static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y)});
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1) {
            panel_.release({static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)});
            notePreset();
        }
        break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == window_.deleteWindowAtom()) {
            app_.panelClosed();
            return;
        }
        break;
    default: break;
    }
    // selectSkinFile() only noted the file; the program hears of it once the event is done.
    // skinPath_ moves along so that chosen() recognises a repeated pick.
    if (skinChosen_) {
        skinChosen_ = false;
        skinPath_ = selected_;
        app_.setSkin(skinPath_);
    }
}

void PanelWindow::openMenu(int rootX, int rootY) {
    // Listed afresh at each opening, so files added or removed since then are seen.
    countSkinFiles();
    const Settings& s = app_.settings();
    menu_.setItems({{kItemKeepRunning, "Keep running when closed", s.keepRunning},
                    {kItemLimit, "Keep it clean", s.limit},
                    {kItemRemember, "Remember for this device", false}});
    menu_.open(rootX, rootY, skinsFound_, size_, panel_.scale());
}

void PanelWindow::chosen(const lv2::MenuChoice& choice) {
    const Settings& s = app_.settings();
    switch (choice.kind) {
    case lv2::MenuChoice::kItem:
        if (choice.item == kItemKeepRunning) {
            app_.setKeepRunning(!s.keepRunning);
        } else if (choice.item == kItemLimit) {
            app_.setLimit(!s.limit);
        } else if (choice.item == kItemRemember) {
            std::string message;
            app_.rememberForDevice(message);
        }
        break;
    case lv2::MenuChoice::kSkin:
        // Picking the current skin again does nothing, and a file that does not decode never
        // reaches the settings.
        if (choice.path != skinPath_ && chooseSkin(choice.path)) app_.setSkin(skinPath_);
        break;
    case lv2::MenuChoice::kSize: chooseSize(choice.size); break;
    case lv2::MenuChoice::kNothing: break;
    }
}

}  // namespace sonivex::desktop
