#include <lv2/atom/forge.h>

#include <cstdlib>
#include <cstring>

#include "engine/parameters.h"
#include "gui/panel_scale.h"
#include "gui/skin_bitmap.h"

#include "lv2/ui_panel.h"

namespace sonivex::lv2 {

namespace {


std::string withoutTrailingSlashes(const char* path) {
    std::string s = path != nullptr ? path : "";
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

x11::SkinFolders skinFoldersOf(const std::string& bundle) {
    x11::SkinFolders folders{bundle + "/" + kBundleSkinFolder, ""};
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        folders.user = std::string(home) + "/" + kUserSkinFolder;
    return folders;
}

}  // namespace

PanelUi::PanelUi(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
                 LV2UI_Controller controller, const LV2_Feature* const* features)
    : bundle_(withoutTrailingSlashes(bundlePath)), write_(write), controller_(controller),
      panel_(*this, skinFoldersOf(bundle_)) {
    if (const Variant* v = variantForUri(pluginUri)) layout_ = PortLayout{v->channels};

    x11::PanelStart start;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        if (std::strcmp(uri, LV2_URID__map) == 0) map_ = static_cast<const LV2_URID_Map*>(features[i]->data);
        if (std::strcmp(uri, LV2_UI__parent) == 0)
            start.parent = static_cast<Window>(reinterpret_cast<std::uintptr_t>(features[i]->data));
        if (std::strcmp(uri, LV2_UI__resize) == 0) resize_ = static_cast<const LV2UI_Resize*>(features[i]->data);
        if (std::strcmp(uri, LV2_UI__touch) == 0) touch_ = static_cast<const LV2UI_Touch*>(features[i]->data);
        if (std::strcmp(uri, LV2_OPTIONS__options) == 0)
            options = static_cast<const LV2_Options_Option*>(features[i]->data);
    }
    if (map_ != nullptr) {
        uris_.map(*map_);
        scaleFactorKey_ = map_->map(map_->handle, LV2_UI__scaleFactor);
        atomFloat_ = map_->map(map_->handle, LV2_ATOM__Float);
        atomDouble_ = map_->map(map_->handle, LV2_ATOM__Double);
        for (const LV2_Options_Option* o = options; o != nullptr && (o->key != 0 || o->value != nullptr); ++o)
            readScaleFactor(*o);
    }
    // As the DLL starts with nothing stored: the first preset, which the
    // host's first port values then confirm or change; the size follows
    // until the session's choice arrives.
    start.followScale = hostScale_;
    start.preset = 0.0f;
    start.skin = bundle_ + "/" + kBundleSkinFolder + "/" + kDefaultSkinFileName;
    // A plug-in without a port for a slider (the mono one has no stereo
    // width) shows that slider greyed, and it takes no pointer.
    for (int k = 0; k < kParameterCount; ++k) start.disabled[k] = layout_.parameter(k) < 0;
    if (!panel_.open(start)) return;
    // The skin and size kept in the session come back as the plug-in's answer.
    sendSkinMessage(false);
}

PanelUi::~PanelUi() { panel_.close(); }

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
    if (scaled) panel_.followScale(hostScale_);
    return status;
}

void PanelUi::setParameter(int index, float v) {
    const int port = layout_.parameter(index);
    if (port < 0 || write_ == nullptr) return;
    write_(controller_, static_cast<uint32_t>(port), sizeof v, 0, &v);
}

void PanelUi::touch(int index, bool grabbed) {
    const int port = layout_.parameter(index);
    if (touch_ != nullptr && port >= 0) touch_->touch(touch_->handle, static_cast<uint32_t>(port), grabbed);
}

void PanelUi::beginEdit(int index) { touch(index, true); }
void PanelUi::endEdit(int index) { touch(index, false); }

void PanelUi::setBypass(bool bypassed) {
    const float enabled = bypassed ? 0.0f : 1.0f;
    if (write_ == nullptr) return;
    write_(controller_, static_cast<uint32_t>(layout_.enabled()), sizeof enabled, 0, &enabled);
}

void PanelUi::skinChosen(const std::string&) { sendSkinMessage(true); }
void PanelUi::sizeChosen(int size) { sendSizeMessage(size); }

void PanelUi::resized(int width, int height) {
    if (resize_ != nullptr) resize_->ui_resize(resize_->handle, width, height);
}

// The skin's patch:Set (with the path) or patch:Get to the plug-in's control port.
void PanelUi::sendSkinMessage(bool withSkin) {
    if (map_ == nullptr || write_ == nullptr) return;
    const std::string& path = panel_.skinPath();
    alignas(8) std::uint8_t buffer[2 * kSkinPathCapacity + 128];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(map_));
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    const LV2_Atom_Forge_Ref ref = writeSkinMessage(forge, uris_, withSkin ? path.c_str() : nullptr, path.size());
    if (!ref) return;
    const LV2_Atom* message = lv2_atom_forge_deref(&forge, ref);
    write_(controller_, static_cast<uint32_t>(layout_.control()), lv2_atom_total_size(message), uris_.eventTransfer,
           message);
}

// The menu's size to the plug-in, which keeps it in the session.
void PanelUi::sendSizeMessage(int size) {
    if (map_ == nullptr || write_ == nullptr) return;
    alignas(8) std::uint8_t buffer[128];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, const_cast<LV2_URID_Map*>(map_));
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    const LV2_Atom_Forge_Ref ref = writeSizeMessage(forge, uris_, size);
    if (!ref) return;
    const LV2_Atom* message = lv2_atom_forge_deref(&forge, ref);
    write_(controller_, static_cast<uint32_t>(layout_.control()), lv2_atom_total_size(message), uris_.eventTransfer,
           message);
}

void PanelUi::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    if (!ready() || buffer == nullptr) return;
    if (format == 0 && size == sizeof(float)) {
        float v;
        std::memcpy(&v, buffer, sizeof v);
        if (v != v) return;
        controlPortEvent(static_cast<int>(port), v);
    } else if (map_ != nullptr && format == uris_.eventTransfer && static_cast<int>(port) == layout_.notify()) {
        skinMessageEvent(static_cast<const LV2_Atom*>(buffer), size);
    }
}

void PanelUi::controlPortEvent(int port, float v) {
    for (int k = 0; k < kParameterCount; ++k)
        // A host's preset (or values that happen to equal one) shows as
        // that preset; anything else as the modified image against the last.
        if (layout_.parameter(k) == port && panel_.showValue(k, v)) panel_.matchPreset();
    if (port == layout_.enabled()) panel_.showBypass(!(v > 0.5f));
    if (port == layout_.clip()) panel_.showClipLight(v > 0.5f);
}

void PanelUi::skinMessageEvent(const LV2_Atom* atom, uint32_t size) {
    const SkinMessage message = readSkinMessage(uris_, atom, size);
    if (message.kind == SkinMessage::kSetSize) {
        // The session's size: no echo back to where it came from.
        panel_.chooseSize(message.size);
        return;
    }
    if (message.kind != SkinMessage::kSet) return;
    std::string path(message.path, message.length);
    // Nothing kept: the default skin.
    if (path.empty()) path = bundle_ + "/" + kBundleSkinFolder + "/" + kDefaultSkinFileName;
    if (path != panel_.skinPath()) panel_.showSkin(path);
}

int PanelUi::idle() {
    // A window gone with its connection or its parent: nothing to do, and
    // nothing to tell the host, which may keep running without a panel.
    panel_.handleEvents();
    panel_.tick();
    return 0;
}

}  // namespace sonivex::lv2
