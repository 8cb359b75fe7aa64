/*
 * Ties the X window, the drawn panel, the menu and the about box together and passes what the user
 * does on to a PanelGlue. open() builds them in order of dependence and close() takes them down;
 * in between, handleEvents() empties the X queue and routes events by window, while tick() runs
 * the panel's timed work. Most changes just set changed_, and present() then shows the pixels once
 * for the lot. The show...() calls carry the shell's state the other way, and quiet_ holds back
 * edits while the panel is being built.
 */
#include <cstdint>

#include "gui/bmp_decode.h"
#include "gui/panel_scale.h"
#include "gui/screen_scale_x11.h"

#include "x11/skinned_panel.h"

namespace sonivex::x11 {

namespace {

// A Window is a number the server gave out: the handle carries it as its value and must not be
// dereferenced.
WindowHandle handleOf(Window window) {
    return reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(window));
}

Point pointOf(int x, int y) { return {static_cast<float>(x), static_cast<float>(y)}; }

}  // namespace

SkinnedPanel::SkinnedPanel(PanelGlue& glue, SkinFolders folders) : glue_(glue), folders_(std::move(folders)) {}

SkinnedPanel::~SkinnedPanel() { close(); }

bool SkinnedPanel::open(const PanelStart& start) {
    close();
    // Decoded only as a test: bringUp() builds the skin from this same file, so open() gives up
    // here before any window exists.
    RgbImage check;
    if (!loadBmpFile((folders_.bundle + "/builtin.bmp").c_str(), check)) return false;
    surface_.emplace();
    // The menu keeps references to the surface, the skin list and the current path, so later
    // changes to the list and the path reach it without a call.
    menu_.emplace(*surface_, skins_.files, skinPath_);
    about_.emplace(*surface_);
    // The window opens at 1x until the screen has been asked what it wants.
    if (!surface_->open(start.parent, kWidth, kHeight, start.display)) {
        close();
        return false;
    }
    topLevel_ = start.parent == 0;
    // A size out of range, as a settings file might hold, falls back to following the screen.
    chosenSize_ = start.size >= kFollowScale && start.size <= kMaxPanelScale ? start.size : kFollowScale;
    followScale_ = start.followScale;
    {
        // Every use of the connection from here on is guarded: an X error
        // or the connection's loss is the window's to note, never a reason
        // for Xlib to end the host.
        const XGuard guard(*surface_);
        screenScale_ = screenPanelScale(surface_->display());
        // wantedScale() may answer with screenScale_, which is why the screen is measured first.
        panel_.setScale(wantedScale());
        if (!surface_->resize(width(), height())) {
            close();
            return false;
        }
        if (topLevel_) topLevelHints();
        bringUp(start);
    }
    // close() set this at the start, so the values loaded in bringUp() did not go back to the
    // shell as the user's edits.
    quiet_ = false;
    if (!live()) return false;
    glue_.resized(width(), height());
    return true;
}

void SkinnedPanel::close() {
    // A drag cut short still gets its endEdit, or the host would be left with an open gesture.
    if (editing_ >= 0) glue_.endEdit(editing_);
    editing_ = -1;
    // The about box and the menu destroy their windows through the surface, so they go before it.
    about_.reset();
    menu_.reset();
    panel_.destroy();
    skin_ = nullptr;
    surface_.reset();
    quiet_ = true;
    changed_ = skinChosen_ = placed_ = false;
}

void SkinnedPanel::topLevelHints() {
    Display* d = surface_->display();
    Atom close = surface_->deleteWindowAtom();
    // With this protocol set, the window manager's close arrives as a ClientMessage that handle()
    // turns into closeRequested(); without it the manager may simply cut the connection.
    XSetWMProtocols(d, surface_->window(), &close, 1);
    if (XClassHint* hint = XAllocClassHint()) {
        char name[] = "sonivex", klass[] = "Sonivex";
        hint->res_name = name;
        hint->res_class = klass;
        XSetClassHint(d, surface_->window(), hint);
        // Only the structure is Xlib's to free. The two names are local arrays, which suffices
        // because XSetClassHint has copied them by now.
        XFree(hint);
    }
}

void SkinnedPanel::bringUp(const PanelStart& start) {
    skin_ = new PortableSkinBitmap(folders_.bundle + "/builtin.bmp");
    ContainerView* root = panel_.build(skin_, handleOf(surface_->window()));
    const PanelControls& controls = panel_.controls();
    for (int k = 0; k < kParameterCount; ++k)
        if (start.disabled[k]) {
            controls.sliders[k]->setEnabled(false);
            skin_->greyOut(controls.sliders[k]->frame());
        }
    PanelController& controller = panel_.controller();
    controller.loadSettings(start.preset ? start.preset : 0.0f, start.values);
    const float bypass = start.bypass ? 1.0f : 0.0f;
    if (controls.bypassButton->value() != bypass) controls.bypassButton->setValue(bypass);
    controller.refreshPresetIndicator();
    // A stored skin that fails the rule leaves the built-in picture on the panel, and the opening
    // goes on.
    if (!start.skin.empty()) takeSkin(start.skin);
    root->draw();
    present(true);
}

// Without a connection the answer is -1, an entry that poll() ignores.
int SkinnedPanel::fd() const { return surface_ && surface_->display() != nullptr ? ConnectionNumber(surface_->display()) : -1; }

void SkinnedPanel::handleEvents() {
    if (!live()) return;
    const XGuard guard(*surface_);
    Display* const d = surface_->display();
    // Tested again on each round, because an event such as DestroyNotify can end the surface while
    // more are queued.
    while (surface_->live() && XPending(d) > 0) {
        XEvent event;
        XNextEvent(d, &event);
        // Set for every event, the menu's too: the whole batch is shown once after the loop, and
        // lastChange_ then keeps the ticks quick for a while.
        changed_ = true;
        if (menu_->owns(event.xany.window)) {
            chosen(menu_->handle(event));
        } else if (about_->owns(event.xany.window)) {
            about_->handle(event);
        } else if (event.xany.window == surface_->window()) {
            handle(event);
        }
    }
    present();
}

void SkinnedPanel::tick() {
    if (!live()) return;
    // Events read in with another call's answer are in Xlib's queue, where
    // the descriptor no longer tells of them.
    if (XEventsQueued(surface_->display(), QueuedAlready) > 0) handleEvents();
    // The events just handled may have ended the window.
    if (!live()) return;
    if (panel_.tick()) changed_ = true;
    present();
}

// The short interval holds during a drag, while the controller is dirty, and until kSettleMs have
// passed since the last present(). The steady clock keeps a change of the system's time out of
// this.
int SkinnedPanel::tickInterval() const {
    const auto quiet = std::chrono::steady_clock::now() - lastChange_;
    const bool inUse = panel_.captured() || panel_.controller().dirty() || quiet < std::chrono::milliseconds(kSettleMs);
    return inUse ? kTickMs : kIdleTickMs;
}

void SkinnedPanel::present(bool always) {
    if (!live() || skin_ == nullptr || (!always && !changed_)) return;
    changed_ = false;
    lastChange_ = std::chrono::steady_clock::now();
    const XGuard guard(*surface_);
    surface_->show(skin_->windowPixels().pixels, always);
}

void SkinnedPanel::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        // The server has lost part of the window's contents, so it is shown again even if nothing
        // in the panel changed.
        if (event.xexpose.count == 0) present(true);
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1) {
            press(event.xbutton);
        } else if (event.xbutton.button == Button3) {
            // The folders are read at each opening, so files added since then appear; it comes
            // before open(), which lays out its rows from the list.
            countSkinFiles();
            menu_->setItems(glue_.menuItems());
            menu_->open(event.xbutton.x_root, event.xbutton.y_root, skins_.found, chosenSize_, panel_.scale());
        }
        break;
    case DestroyNotify:
        // The host destroyed our parent, and our window with it.
        if (event.xdestroywindow.window == surface_->window()) surface_->noteGone();
        break;
    case MotionNotify: panel_.move(pointOf(event.xmotion.x, event.xmotion.y)); break;
    case ButtonRelease:
        if (event.xbutton.button == Button1) release(event.xbutton);
        break;
    case ClientMessage:
        if (static_cast<Atom>(event.xclient.data.l[0]) == surface_->deleteWindowAtom()) {
            glue_.closeRequested();
            return;
        }
        break;
    default: break;
    }
    // The logo button chose the next skin file: the shell keeps it.
    if (skinChosen_) {
        skinChosen_ = false;
        skinPath_ = selected_;
        glue_.skinChosen(skinPath_);
    }
}

void SkinnedPanel::press(const XButtonEvent& event) {
    const Point p = pointOf(event.x, event.y);
    // The gesture opens before the press moves the thumb.
    const Point inPanel = panel_.panelPoint(p);
    for (int k = 0; k < kParameterCount && editing_ < 0; ++k)
        if (panel_.controls().sliders[k]->contains(inPanel)) editing_ = k;
    if (editing_ >= 0) glue_.beginEdit(editing_);
    // A press the panel did not take starts no drag, so the gesture is closed here and begin and
    // end stay paired.
    if (!panel_.press(p) && editing_ >= 0) {
        glue_.endEdit(editing_);
        editing_ = -1;
    }
}

void SkinnedPanel::release(const XButtonEvent& event) {
    // The panel goes first, so that a value it still sets on release falls before endEdit, and the
    // preset reported last is the one after the click.
    panel_.release(pointOf(event.x, event.y));
    if (editing_ >= 0) glue_.endEdit(editing_);
    editing_ = -1;
    glue_.presetChosen(panel_.controller().presetIndex());
}

void SkinnedPanel::chosen(const MenuChoice& choice) {
    switch (choice.kind) {
    case MenuChoice::kSkin:
        // takeSkin() has put the new path in skinPath_ by the time the shell hears of it; choosing
        // the current skin again does nothing.
        if (choice.path != skinPath_ && takeSkin(choice.path)) glue_.skinChosen(skinPath_);
        break;
    case MenuChoice::kSize:
        if (choice.size < kFollowScale || choice.size > kMaxPanelScale) break;
        if (choice.size != chosenSize_) {
            chosenSize_ = choice.size;
            glue_.sizeChosen(chosenSize_);
        }
        // Called even for the size already chosen; it returns at once when the panel and the
        // window have that scale.
        applyScale();
        break;
    case MenuChoice::kItem: glue_.menuItemChosen(choice.item); break;
    case MenuChoice::kNothing: break;
    }
}

// The file is tested before anything changes, so a refusal leaves the path, the controller and the
// picture as they were. Showing the result is left to the caller.
bool SkinnedPanel::takeSkin(const std::string& path) {
    if (!skinFits(path)) return false;
    skinPath_ = path;
    panel_.controller().noteSkin(skinPath_.c_str());
    panel_.root()->loadSkin(skinPath_.c_str(), 0);
    changed_ = true;
    return true;
}

// The user's choice comes first, then the scale the shell gave, then the screen's: a chosen 3 wins
// over a shell's 2, and a shell's 0 leaves it to screenScale_.
int SkinnedPanel::wantedScale() const {
    if (chosenSize_ != kFollowScale) return panelScaleFrom(chosenSize_);
    return followScale_ != 0 ? panelScaleFrom(followScale_) : screenScale_;
}

void SkinnedPanel::chooseSize(int size) {
    if (size < kFollowScale || size > kMaxPanelScale) return;
    chosenSize_ = size;
    applyScale();
}

void SkinnedPanel::followScale(int scale) {
    followScale_ = scale;
    applyScale();
}

void SkinnedPanel::applyScale() {
    const int n = wantedScale();
    if (!live() || (n == panel_.scale() && surface_->width() == kWidth * n)) return;
    // Both were laid out for the old scale and are closed, not redrawn.
    menu_->close();
    about_->close();
    const XGuard guard(*surface_);
    // The window is resized first: if that fails, the panel keeps the old scale and still matches
    // it.
    if (!surface_->resize(kWidth * n, kHeight * n)) return;
    if (placed_) sizeHints();
    panel_.setScale(n);
    panel_.draw();
    present(true);
    glue_.resized(width(), height());
}

// The size hints the window manager has carry the place the user chose
// as well: kept with every new size.
void SkinnedPanel::sizeHints() {
    int x = 0, y = 0;
    if (position(x, y)) positionHints(x, y);
}

void SkinnedPanel::positionHints(int x, int y) {
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize | USPosition;
    hints.x = x;
    hints.y = y;
    hints.min_width = hints.max_width = surface_->width();
    hints.min_height = hints.max_height = surface_->height();
    XSetWMNormalHints(surface_->display(), surface_->window(), &hints);
}

void SkinnedPanel::placeAt(int x, int y) {
    if (!live()) return;
    const XGuard guard(*surface_);
    // From now on applyScale() renews the hints, which would otherwise go on demanding the old
    // size.
    placed_ = true;
    positionHints(x, y);
    XMoveWindow(surface_->display(), surface_->window(), x, y);
}

bool SkinnedPanel::position(int& x, int& y) {
    if (!live()) return false;
    const XGuard guard(*surface_);
    Display* d = surface_->display();
    Window child = 0;
    // The window's own origin is translated to the root, because a window manager may have put a
    // frame around it and its plain x and y would then be relative to that frame.
    const bool known = XTranslateCoordinates(d, surface_->window(), DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0;
    return known && surface_->live();
}

void SkinnedPanel::raise() {
    if (!live()) return;
    const XGuard guard(*surface_);
    XMapRaised(surface_->display(), surface_->window());
    XFlush(surface_->display());
}

void SkinnedPanel::setVisible(bool visible) {
    if (!live()) return;
    const XGuard guard(*surface_);
    if (visible) XMapWindow(surface_->display(), surface_->window());
    else XUnmapWindow(surface_->display(), surface_->window());
    XFlush(surface_->display());
}

bool SkinnedPanel::showValue(int index, float v) {
    Slider* slider = panel_.controls().slider(index);
    // v != v holds only for NaN, which is turned away before it can reach the slider.
    if (!live() || slider == nullptr || v != v) return false;
    // The hand on the thumb wins over the host's echo of older values.
    if (panel_.captured() && panel_.root()->trackedChild() == slider) return false;
    // Clamped before the comparison: in a range that ends at 1, a 1.5 sent to a slider already at
    // 1 changes nothing and returns false.
    const float value = kParameters[index].clamp(v);
    if (slider->value() == value) return false;
    slider->setValue(value);
    slider->refresh();
    changed_ = true;
    present();
    return true;
}

void SkinnedPanel::showSwitch(StateButton* button, bool on) {
    const float v = on ? 1.0f : 0.0f;
    if (!live() || button == nullptr || button->value() == v) return;
    button->setValue(v);
    changed_ = true;
    present();
}

void SkinnedPanel::showBypass(bool bypassed) { showSwitch(panel_.controls().bypassButton, bypassed); }
void SkinnedPanel::showClipLight(bool lit) { showSwitch(panel_.controls().clipButton, lit); }

void SkinnedPanel::showPreset(int preset) {
    if (!live()) return;
    panel_.controller().selectPreset(preset);
    changed_ = true;
    present();
}

void SkinnedPanel::matchPreset() {
    if (!live()) return;
    panel_.controller().matchPreset();
    changed_ = true;
    present();
}

bool SkinnedPanel::showSkin(const std::string& path) {
    if (!live() || !takeSkin(path)) return false;
    present();
    return true;
}

void SkinnedPanel::showAboutBox(WindowHandle) { about_->show(folders_.bundle + "/about.bmp", panel_.scale()); }

int SkinnedPanel::countSkinFiles() {
    skins_.list(folders_);
    return static_cast<int>(skins_.files.size());
}

const char* SkinnedPanel::listedSkinFile(int n) {
    // Counted from 1, so n = 1 is files[0]. The pointer returned lasts until the list is read
    // again.
    if (n < 1 || n > static_cast<int>(skins_.files.size())) return nullptr;
    return skins_.files[static_cast<std::size_t>(n - 1)].path.c_str();
}

const char* SkinnedPanel::selectSkinFile(int n) {
    // Only a file that passes the skin rule becomes the skin, on screen and
    // in the shell's settings: anything else keeps the current one.
    const char* path = listedSkinFile(n);
    if (path == nullptr || !skinFits(path)) return nullptr;
    // Only noted here: handle() moves it to skinPath_ and tells the shell once the panel is done
    // with the event. The member also keeps the returned text alive until the next selection.
    selected_ = path;
    skinChosen_ = true;
    return selected_.c_str();
}

void SkinnedPanel::setParameter(int index, float v) {
    if (!quiet_) glue_.setParameter(index, v);
}

void SkinnedPanel::setBypass(bool bypassed) {
    if (!quiet_) glue_.setBypass(bypassed);
}

void SkinnedPanel::clearClipLight() {
    if (ClipIndicator* clip = glue_.clipIndicator()) clip->clear();
}

void SkinnedPanel::resetClipState() { glue_.resetClipState(); }

bool SkinnedPanel::takeClipLight(bool& lit) {
    ClipIndicator* clip = glue_.clipIndicator();
    // False without an indicator of this process, in which case `lit` is left untouched.
    return clip != nullptr && clip->take(lit);
}

}  // namespace sonivex::x11
