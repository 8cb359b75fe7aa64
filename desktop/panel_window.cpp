#include "desktop/app.h"
#include "engine/presets.h"
#include "gui/bmp_decode.h"
#include "desktop/panel_window.h"

#include <cstdint>

namespace sonivex::desktop {
namespace {

// The program's own rows in the panel's menu, below the skins.
enum MenuItemId { kItemKeepRunning = 1, kItemLimit, kItemRemember };

// A protocol error about one of our windows (one the server took away) is
// no reason to end the output: Xlib's own handler would exit.
int ignoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

PanelWindow::PanelWindow(App& app, std::string skinFolder, std::string userSkinFolder)
    : app_(app), skinFolder_(std::move(skinFolder)), userSkinFolder_(std::move(userSkinFolder)) {}

PanelWindow::~PanelWindow() {
    menu_.close();
    about_.close();
    panel_.destroy();
}

bool PanelWindow::open(const Settings& settings) {
    RgbImage check;
    const std::string builtin = skinFolder_ + "/builtin.bmp";
    if (!loadBmpFile(builtin.c_str(), check)) return false;
    XSetErrorHandler(ignoreError);
    if (!window_.open(0, kWidth, kHeight)) return false;
    Display* d = window_.display();
    Atom close = window_.deleteWindowAtom();
    XSetWMProtocols(d, window_.window(), &close, 1);
    XClassHint* hint = XAllocClassHint();
    if (hint != nullptr) {
        char name[] = "sonivex", klass[] = "Sonivex";
        hint->res_name = name;
        hint->res_class = klass;
        XSetClassHint(d, window_.window(), hint);
        XFree(hint);
    }
    if (settings.hasWindowPosition) {
        XSizeHints hints{};
        hints.flags = PMinSize | PMaxSize | USPosition;
        hints.x = settings.windowX;
        hints.y = settings.windowY;
        hints.min_width = hints.max_width = kWidth;
        hints.min_height = hints.max_height = kHeight;
        XSetWMNormalHints(d, window_.window(), &hints);
        XMoveWindow(d, window_.window(), settings.windowX, settings.windowY);
    }

    skin_ = new PortableSkinBitmap(builtin);
    ContainerView* root =
        panel_.build(skin_, reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(window_.window())));
    PanelController& controller = panel_.controller();
    // The player's bring-up: the stored preset, then the stored values.
    const float preset = static_cast<float>(settings.preset);
    controller.applyPreset(preset);
    panel_.controls().presetButton->setValue(preset);
    controller.applyPreset(preset);
    for (int i = 0; i < kParameterCount; ++i) controller.setSlider(i, settings.values[i]);
    panel_.controls().bypassButton->setValue(settings.bypass ? 1.0f : 0.0f);
    controller.dirty = true;
    controller.refreshPresetIndicator();
    countSkinFiles();
    if (!settings.skin.empty()) chooseSkin(settings.skin);
    root->draw();
    window_.show(skin_->windowPixels().pixels, true);
    quiet_ = false;
    return true;
}

int PanelWindow::connection() const {
    return window_.display() != nullptr ? ConnectionNumber(window_.display()) : -1;
}

void PanelWindow::follow(const Settings& settings) {
    if (!panel_.built()) return;
    quiet_ = true;
    const PanelControls& controls = panel_.controls();
    PanelController& controller = panel_.controller();
    for (int i = 0; i < kParameterCount; ++i) {
        Slider* slider = controls.sliders[i];
        // The hand on the thumb wins.
        if (panel_.captured() && panel_.root()->trackedChild() == slider) continue;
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
    if (!window_.isOpen()) return;
    XMapRaised(window_.display(), window_.window());
    XFlush(window_.display());
}

bool PanelWindow::position(int& x, int& y) const {
    if (!window_.isOpen()) return false;
    Window child = 0;
    return XTranslateCoordinates(window_.display(), window_.window(), DefaultRootWindow(window_.display()), 0, 0, &x,
                                 &y, &child) != 0;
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

int PanelWindow::countSkinFiles() {
    skins_.clear();
    skinsFound_ = lv2::listSkins(skinFolder_, "soni*.bmp", "", skins_);
    if (!userSkinFolder_.empty()) skinsFound_ += lv2::listSkins(userSkinFolder_, "*.bmp", " (own)", skins_);
    return static_cast<int>(skins_.size());
}

const char* PanelWindow::selectSkinFile(int n) {
    if (n < 1 || n > static_cast<int>(skins_.size())) return nullptr;
    // Only a file that decodes becomes the skin: anything else keeps the
    // current one.
    RgbImage check;
    const std::string& path = skins_[static_cast<std::size_t>(n - 1)].path;
    if (!SkinBitmap::acceptablePath(path.c_str()) || !loadBmpFile(path.c_str(), check)) return nullptr;
    selected_ = path;
    skinChosen_ = true;
    return selected_.c_str();
}

bool PanelWindow::chooseSkin(const std::string& path) {
    RgbImage check;
    if (!SkinBitmap::acceptablePath(path.c_str()) || !loadBmpFile(path.c_str(), check)) return false;
    skinPath_ = path;
    for (std::size_t i = 0; i < skins_.size(); ++i)
        if (skins_[i].path == path) panel_.controller().skinIndex = static_cast<std::int32_t>(i + 1);
    panel_.root()->loadSkin(skinPath_.c_str(), 0);
    return true;
}

void PanelWindow::showAboutBox(WindowHandle) { about_.show(skinFolder_ + "/about.bmp"); }

void PanelWindow::notePreset() {
    const int preset = panel_.controller().presetIndex;
    if (preset >= 0 && preset < kPresetCount) app_.notePreset(preset);
}

void PanelWindow::handleEvents() {
    if (!window_.isOpen()) return;
    Display* d = window_.display();
    while (XPending(d) > 0) {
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
    if (!panel_.built()) return;
    panel_.tick();
    window_.show(skin_->windowPixels().pixels, false);
}

void PanelWindow::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) window_.show(skin_->windowPixels().pixels, true);
        break;
    case ButtonPress: {
        const Point p{static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)};
        if (event.xbutton.button == Button1) panel_.press(p);
        else if (event.xbutton.button == Button3) openMenu(event.xbutton.x_root, event.xbutton.y_root);
        break;
    }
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
    if (skinChosen_) {
        skinChosen_ = false;
        skinPath_ = selected_;
        app_.setSkin(skinPath_);
    }
}

void PanelWindow::openMenu(int rootX, int rootY) {
    countSkinFiles();
    const Settings& s = app_.settings();
    menu_.setItems({{kItemKeepRunning, "Keep running when closed", s.keepRunning},
                    {kItemLimit, "Keep it clean", s.limit},
                    {kItemRemember, "Remember for this device", false}});
    menu_.open(rootX, rootY, skinsFound_, 0, 1);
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
        if (choice.path != skinPath_ && chooseSkin(choice.path)) app_.setSkin(skinPath_);
        break;
    case lv2::MenuChoice::kSize:
    case lv2::MenuChoice::kNothing: break;
    }
}

}  // namespace sonivex::desktop
