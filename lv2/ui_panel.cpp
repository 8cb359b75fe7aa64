/*
 * Joins the panel to an LV2 host. The constructor reads the host's features, opens the window,
 * builds the panel and asks the plug-in for the session's skin and size. After that, portEvent()
 * brings values and messages in from the host, while idle() empties the X queue, passes events to
 * the menu, the about box or the panel, and advances the panel by a tick. Moves on the panel go
 * out through write_: parameters as plain floats, skin and size as atoms to the control port. Both
 * ends share skinPath_ and chosenSize_, and what the host sends is not sent back.
 */
#include <lv2/atom/forge.h>

#include <cstdlib>
#include <cstring>

#include "engine/parameters.h"
#include "engine/presets.h"
#include "gui/bmp_decode.h"
#include "gui/panel_scale.h"
#include "gui/screen_scale_x11.h"

#include "lv2/ui_panel.h"
#include "panel/panel_layout.h"

namespace sonivex::lv2 {

namespace {

constexpr char kDefaultSkinName[] = "sonivex1.bmp";

}  // namespace

PanelUi::PanelUi(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                 LV2UI_Controller controller, const LV2_Feature* const* features)
    : bundle_(bundlePath != nullptr ? bundlePath : ""), write_(write), controller_(controller) {
    while (!bundle_.empty() && bundle_.back() == '/') bundle_.pop_back();
    // An unknown URI leaves layout_ as it was initialised.
    if (const Variant* v = variantForUri(pluginUri)) layout_ = PortLayout{v->channels};

    Window parent = 0;
    const LV2_Options_Option* options = nullptr;
    // The features come in no fixed order, so this loop only collects them. The options can be
    // read only afterwards, since their keys are numbers that the map hands out.
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        if (std::strcmp(uri, LV2_URID__map) == 0) map_ = static_cast<const LV2_URID_Map*>(features[i]->data);
        if (std::strcmp(uri, LV2_UI__parent) == 0)
            parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(features[i]->data));
        if (std::strcmp(uri, LV2_UI__resize) == 0) resize_ = static_cast<const LV2UI_Resize*>(features[i]->data);
        if (std::strcmp(uri, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
    // Without a map there are no atoms: the skin and size messages are not sent, and the host's
    // scale factor is not read.
    if (map_ != nullptr) {
        uris_.map(*map_);
        scaleFactorKey_ = map_->map(map_->handle, LV2_UI__scaleFactor);
        atomFloat_ = map_->map(map_->handle, LV2_ATOM__Float);
        atomDouble_ = map_->map(map_->handle, LV2_ATOM__Double);
        // The list ends at an entry whose key and value are both empty; one of them alone does not
        // end it.
        for (const LV2_Options_Option* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o)
            readScaleFactor(*o);
    }
    // The window opens at the size it will have, unless the session's
    // choice says otherwise when it arrives.
    if (!window_.open(parent, kWidth, kHeight)) return;
    {
        const XGuard guard(window_);
        screenScale_ = screenPanelScale(window_.display());
    }
    // The scale is settled before the panel is built, so that the window and the panel start at
    // the same size.
    panel_.setScale(wantedScale());
    if (!window_.resize(kWidth * panel_.scale(), kHeight * panel_.scale())) return;
    bringUpPanel();
    // setParameter() and setBypass() write nothing while quiet_ is set. It is cleared only after
    // bringUpPanel(), so the first preset applied there is not what lifts it.
    quiet_ = false;
    if (resize_ != nullptr) resize_->ui_resize(resize_->handle, window_.width(), window_.height());
    // The skin and size kept in the session come back as the plug-in's answer.
    sendSkinMessage(false);
}

// Runs before any member is destroyed, so the menu and the about box still find window_ and its
// connection when they close their windows.
PanelUi::~PanelUi() {
    menu_.close();
    about_.close();
    panel_.destroy();
}

// True means the option was the scale factor in a type understood here, not that the scale
// changed. An option with another key, type or size leaves hostScale_ untouched.
bool PanelUi::readScaleFactor(const LV2_Options_Option& option) {
    if (scaleFactorKey_ == 0 || option.key != scaleFactorKey_ || option.value == nullptr) return false;
    double factor = 0.0;
    if (option.type == atomFloat_ && option.size == sizeof(float)) {
        float f;
        // Copied bytewise, as nothing is known about the alignment of the host's pointer.
        std::memcpy(&f, option.value, sizeof f);
        factor = f;
    } else if (option.type == atomDouble_ && option.size == sizeof(double)) {
        std::memcpy(&factor, option.value, sizeof factor);
    } else {
        return false;
    }
    // A host that gives a factor has spoken, even with nonsense: that is 1.
    hostScale_ = panelScaleFromFactor(factor);
    return true;
}

// The user's choice comes first, then the host's factor, then what the screen suggests. With
// nothing chosen, a host that says 2 on a screen that suggests 3 gets 2.
int PanelUi::wantedScale() const {
    if (chosenSize_ != kFollowTheScreen) return panelScaleFrom(chosenSize_);
    return hostScale_ != 0 ? hostScale_ : screenScale_;
}

void PanelUi::applyScale() {
    const int n = wantedScale();
    // The window's width is checked as well as the panel's scale, so that a window at another size
    // is brought back into line even when the scale is already right.
    if (!window_.live() || (n == panel_.scale() && window_.width() == kWidth * n)) return;
    // An open menu was laid out for the old scale.
    menu_.close();
    const XGuard guard(window_);
    // The window is resized first: if that fails, the panel keeps its old scale and still matches
    // the window.
    if (!window_.resize(kWidth * n, kHeight * n)) return;
    panel_.setScale(n);
    panel_.draw();
    showPixels(true);
    if (resize_ != nullptr) resize_->ui_resize(resize_->handle, window_.width(), window_.height());
}

// Takes 0 as well, for following the screen. Values out of range are dropped and the present size
// stays.
void PanelUi::chooseSize(int size) {
    if (size < 0 || size > kMaxPanelScale) return;
    const bool changed = size != chosenSize_;
    chosenSize_ = size;
    applyScale();
    // The plug-in hears only of a real change; choosing the same size again sends nothing.
    if (changed) sendSizeMessage();
}

uint32_t PanelUi::getOptions(LV2_Options_Option* options) const {
    uint32_t status = LV2_OPTIONS_SUCCESS;
    for (LV2_Options_Option* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o) {
        // The second test matters without a map: scaleFactorKey_ is then 0, and an option with key
        // 0 but a value would otherwise pass for the scale factor.
        if (o->key != scaleFactorKey_ || scaleFactorKey_ == 0) {
            status |= LV2_OPTIONS_ERR_BAD_KEY;
            continue;
        }
        // The host gets a pointer, not a copy, so the value lives in a member that outlasts the
        // call.
        shownFactor_ = static_cast<float>(panel_.scale());
        o->size = sizeof shownFactor_;
        o->type = atomFloat_;
        o->value = &shownFactor_;
    }
    return status;
}

uint32_t PanelUi::setOptions(const LV2_Options_Option* options) {
    uint32_t status = LV2_OPTIONS_SUCCESS;
    bool scaled = false;
    for (const LV2_Options_Option* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o) {
        if (readScaleFactor(*o)) scaled = true;
        else status |= LV2_OPTIONS_ERR_BAD_KEY;
    }
    // One resize after the whole list has been read, however many options there were.
    if (scaled) applyScale();
    return status;
}

std::string PanelUi::skinFolder() const { return bundle_ + "/" + kBundleSkinFolder; }

void PanelUi::bringUpPanel() {
    skin_ = new PortableSkinBitmap(skinFolder() + "/builtin.bmp");
    ContainerView* root =
        panel_.build(skin_, reinterpret_cast<WindowHandle>(static_cast<std::uintptr_t>(window_.window())));
    // A plug-in without a port for a slider (the mono one has no stereo
    // width) shows that slider greyed, and it takes no pointer.
    for (int k = 0; k < kParameterCount; ++k)
        if (layout_.parameter(k) < 0) {
            Slider* slider = panel_.controls().sliders[k];
            slider->setEnabled(false);
            skin_->greyOut(slider->frame());
        }
    // As the DLL starts with nothing stored: the first preset, which the
    // host's first port values then confirm or change.
    PanelController& controller = panel_.controller();
    controller.applyPreset(0.0f);
    panel_.controls().presetButton->setValue(0.0f);
    controller.applyPreset(0.0f);
    controller.dirty = true;
    controller.refreshPresetIndicator();
    skinPath_ = skinFolder() + "/" + kDefaultSkinName;
    countSkinFiles();
    // skinIndex counts from 1, as selectSkinFile() does: the first entry of skins_ is skin 1. If
    // the default file is not in the list, the index stays as it was.
    for (std::size_t i = 0; i < skins_.size(); ++i)
        if (skins_[i].path == skinPath_) controller.skinIndex = static_cast<std::int32_t>(i + 1);
    root->loadSkin(skinPath_.c_str(), 0);
    root->draw();
    showPixels(true);
}

// Callers pass true when the whole window has to be painted, after an Expose or a change of scale,
// and false after an ordinary update.
void PanelUi::showPixels(bool always) {
    if (skin_ == nullptr || !window_.live()) return;
    const XGuard guard(window_);
    window_.show(skin_->windowPixels().pixels, always);
}

void PanelUi::setParameter(int index, float v) {
    const int port = layout_.parameter(index);
    if (quiet_ || port < 0 || write_ == nullptr) return;
    // Protocol 0 is LV2's plain write of one float to a control port.
    write_(controller_, static_cast<uint32_t>(port), sizeof v, 0, &v);
}

void PanelUi::setBypass(bool bypassed) {
    // The port says "enabled", the reverse of the button: bypassed goes out as 0, active as 1.
    const float enabled = bypassed ? 0.0f : 1.0f;
    if (quiet_ || write_ == nullptr) return;
    write_(controller_, static_cast<uint32_t>(layout_.enabled()), sizeof enabled, 0, &enabled);
}

// The skin's patch:Set (with the path) or patch:Get to the plug-in's control port.
void PanelUi::sendSkinMessage(bool withSkin) {
    if (map_ == nullptr || write_ == nullptr) return;
    // Atoms have to start on an 8-byte boundary. The forge writes only inside this buffer and
    // gives a zero reference when the message does not fit, in which case nothing is sent.
    alignas(8) std::uint8_t buffer[2 * kSkinPathCapacity + 128];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(map_));
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    const LV2_Atom_Forge_Ref ref =
        writeSkinMessage(forge, uris_, withSkin ? skinPath_.c_str() : nullptr, skinPath_.size());
    if (!ref) return;
    const LV2_Atom* message = lv2_atom_forge_deref(&forge, ref);
    // The size covers the atom's header as well as its body, as the event transfer protocol
    // requires.
    write_(controller_, static_cast<uint32_t>(layout_.control()), lv2_atom_total_size(message), uris_.eventTransfer,
           message);
}

// Rebuilds the list from disk, the bundle's files first. skinsFound_ also counts files beyond the
// list's limit, so it can be larger than the number returned. References into skins_ do not
// survive the call.
int PanelUi::countSkinFiles() {
    skins_.clear();
    skinsFound_ = listSkins(skinFolder(), "soni*.bmp", "", skins_);
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        skinsFound_ += listSkins(std::string(home) + "/" + kUserSkinFolder, "*.bmp", " (own)", skins_);
    return static_cast<int>(skins_.size());
}

// `n` counts from 1. The choice is only noted here; handle() makes it the current skin and tells
// the plug-in once the event has been dealt with.
const char* PanelUi::selectSkinFile(int n) {
    if (n < 1 || n > static_cast<int>(skins_.size())) return nullptr;
    // Only a file that decodes, at the layout's size, becomes the skin, on
    // screen and in the session: anything else keeps the current one.
    RgbImage check;
    const std::string& path = skins_[static_cast<std::size_t>(n - 1)].path;
    if (!SkinBitmap::acceptablePath(path.c_str()) ||
        readSkinFile(path.c_str(), kSkinSize, check) != SkinFileRead::kLoaded)
        return nullptr;
    selected_ = path;
    skinChosen_ = true;
    // Points into selected_, so it holds until the next choice.
    return selected_.c_str();
}

void PanelUi::showAboutBox(WindowHandle) { about_.show(skinFolder() + "/about.bmp", panel_.scale()); }

// The menu's size to the plug-in, which keeps it in the session.
void PanelUi::sendSizeMessage() {
    if (map_ == nullptr || write_ == nullptr) return;
    alignas(8) std::uint8_t buffer[128];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(map_));
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    const LV2_Atom_Forge_Ref ref = writeSizeMessage(forge, uris_, chosenSize_);
    if (!ref) return;
    const LV2_Atom* message = lv2_atom_forge_deref(&forge, ref);
    write_(controller_, static_cast<uint32_t>(layout_.control()), lv2_atom_total_size(message), uris_.eventTransfer,
           message);
}

// A skin from the menu or from the host's state.
void PanelUi::chooseSkin(const std::string& path) {
    // A file that is refused leaves skinPath_ as it was, and idle() relies on that to tell whether
    // the choice took effect.
    RgbImage check;
    if (!SkinBitmap::acceptablePath(path.c_str()) ||
        readSkinFile(path.c_str(), kSkinSize, check) != SkinFileRead::kLoaded)
        return;
    skinPath_ = path;
    // `path` is read again below, so it must not refer into skins_, which this call clears and
    // refills.
    countSkinFiles();
    for (std::size_t i = 0; i < skins_.size(); ++i)
        if (skins_[i].path == path) panel_.controller().skinIndex = static_cast<std::int32_t>(i + 1);
    panel_.root()->loadSkin(skinPath_.c_str(), 0);
}

void PanelUi::syncPresetIndicator() {
    // A host's preset (or values that happen to equal one) shows as that
    // preset; anything else as the modified image against the last one.
    const PanelControls& controls = panel_.controls();
    PanelController& controller = panel_.controller();
    for (int i = 0; i < kPresetCount; ++i) {
        bool same = true;
        // Sliders without a port are left out of the comparison, because the host can never set
        // them. The others have to be exactly equal, and the first preset that fits wins.
        for (int k = 0; k < kParameterCount && same; ++k)
            if (layout_.parameter(k) >= 0) same = controls.sliders[k]->value() == controller.presets[i][k];
        if (same) {
            // A slider without a port (the mono plug-in's stereo width) goes
            // along, so that the panel agrees with itself about the preset.
            for (int k = 0; k < kParameterCount; ++k)
                if (layout_.parameter(k) < 0 && controls.sliders[k]->value() != controller.presets[i][k]) {
                    controls.sliders[k]->setValue(controller.presets[i][k]);
                    controls.sliders[k]->refresh();
                }
            controller.presetIndex = i;
            controls.presetButton->setValue(static_cast<float>(i));
            return;
        }
    }
    // No preset fits. presetIndex keeps the last one, which the modified image is shown against.
    controller.dirty = true;
    controller.refreshPresetIndicator();
}

void PanelUi::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!ready() || buffer == nullptr) return;
    const XGuard guard(window_);
    // Format 0 is a control port's value and is always a single float; atoms are taken only from
    // the notify port.
    if (format == 0 && size == sizeof(float)) {
        float v;
        std::memcpy(&v, buffer, sizeof v);
        // Only NaN differs from itself. It would never equal a slider's value, so it is dropped
        // before it reaches one.
        if (v != v) return;
        controlPortEvent(static_cast<int>(port), v);
    } else if (map_ != nullptr && format == uris_.eventTransfer && static_cast<int>(port) == layout_.notify()) {
        skinMessageEvent(static_cast<const LV2_Atom*>(buffer), size);
    }
}

void PanelUi::controlPortEvent(int port, float v) {
    const PanelControls& controls = panel_.controls();
    for (int k = 0; k < kParameterCount; ++k) {
        if (layout_.parameter(k) != port) continue;
        Slider* slider = controls.sliders[k];
        // The hand on the thumb wins over the host's echo of older values.
        if (panel_.root()->trackedChild() == slider && panel_.captured()) return;
        const float value = kParameters[k].clamp(v);
        // The comparison is with the clamped value, so a host that repeats a value, or one beyond
        // the range, causes no redraw.
        if (slider->value() == value) return;
        slider->setValue(value);
        slider->refresh();
        syncPresetIndicator();
    }
    if (port == layout_.enabled()) {
        // The port's sense is turned round again for the button: 1 from the host shows as bypass
        // off.
        const float bypass = v > 0.5f ? 0.0f : 1.0f;
        if (controls.bypassButton->value() != bypass) controls.bypassButton->setValue(bypass);
    }
    if (port == layout_.clip()) {
        const float lit = v > 0.5f ? 1.0f : 0.0f;
        if (controls.clipButton->value() != lit) controls.clipButton->setValue(lit);
    }
    showPixels(false);
}

void PanelUi::skinMessageEvent(const LV2_Atom* atom, uint32_t size) {
    const SkinMessage message = readSkinMessage(uris_, atom, size);
    if (message.kind == SkinMessage::kSetSize) {
        // The session's size: no echo back to where it came from.
        chosenSize_ = message.size;
        applyScale();
        return;
    }
    if (message.kind != SkinMessage::kSet) return;
    // The message gives the path with its length, so the string is made from both.
    std::string path(message.path, message.length);
    // Nothing kept: the default skin.
    if (path.empty()) path = skinFolder() + "/" + kDefaultSkinName;
    // The answer often names the skin already loaded; it is then not read from disk again. A new
    // one is loaded without a message back to the plug-in.
    if (path != skinPath_) chooseSkin(path);
    showPixels(false);
}

int PanelUi::idle() {
    // A window gone with its connection or its parent: nothing to do, and
    // nothing to tell the host, which may keep running without a panel.
    if (!ready() || !window_.live()) return 0;
    const XGuard guard(window_);
    Display* const display = window_.display();
    // The window is checked before each event, since handling one may reveal that the window is
    // gone.
    while (window_.live() && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (menu_.owns(event.xany.window)) {
            const MenuChoice choice = menu_.handle(event);
            if (choice.kind == MenuChoice::kSkin) {
                // A copy of the old path, so that only a skin that was really accepted goes to the
                // session.
                const std::string before = skinPath_;
                chooseSkin(choice.path);
                if (skinPath_ != before) sendSkinMessage(true);
            } else if (choice.kind == MenuChoice::kSize) {
                chooseSize(choice.size);
            }
        } else if (about_.owns(event.xany.window)) {
            about_.handle(event);
        } else if (event.xany.window == window_.window()) {
            handle(event);
        }
    }
    if (!window_.live()) return 0;
    // One tick per call, after the events, so that the pixels shown next include the effects of
    // both.
    panel_.tick();
    showPixels(false);
    return 0;
}

void PanelUi::handle(const XEvent& event) {
    switch (event.type) {
    case Expose:
        if (event.xexpose.count == 0) showPixels(true);
        break;
    case ButtonPress: {
        const Point p{static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)};
        if (event.xbutton.button == Button1) {
            panel_.press(p);
        } else if (event.xbutton.button == Button3) {
            // The folders are read again at each right click, so skins added meanwhile appear.
            // This comes before open(), which lays out its pages from the list and the count.
            countSkinFiles();
            // Root coordinates, because the menu is a child of the root window and not of the
            // panel.
            menu_.open(event.xbutton.x_root, event.xbutton.y_root, skinsFound_, chosenSize_, panel_.scale());
        }
        break;
    }
    case DestroyNotify:
        // The host destroyed our parent, and our window with it.
        if (event.xdestroywindow.window == window_.window()) window_.noteGone();
        break;
    case MotionNotify:
        panel_.move({static_cast<float>(event.xmotion.x), static_cast<float>(event.xmotion.y)});
        break;
    case ButtonRelease:
        if (event.xbutton.button == Button1)
            panel_.release({static_cast<float>(event.xbutton.x), static_cast<float>(event.xbutton.y)});
        break;
    default: break;
    }
    // The logo button chose the next skin file: the session keeps it.
    if (skinChosen_) {
        skinChosen_ = false;
        skinPath_ = selected_;
        sendSkinMessage(true);
    }
}

}  // namespace sonivex::lv2
