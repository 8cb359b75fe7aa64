// The LV2 UI's entry points: the host's instantiate, cleanup, port events
// and idle calls handed to a PanelUi (ui_panel.h), one per open UI.
// Nothing C++ throws past them into the host.
#include <lv2/ui/ui.h>

#include <cstdint>
#include <cstring>

#include "lv2/ports.h"

#include "lv2/ui_panel.h"

namespace sonivex::lv2 {
namespace {

// Builds a PanelUi on the heap and returns it as the opaque handle that later calls cast back, so
// the handle owns the panel until cleanup deletes it. The idle and options tables are not part of
// the descriptor: a host asks extensionData for them by URI. The calls made through the handle
// catch what the panel throws and, where they return something, answer with a fixed value.
LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    PanelUi* ui = nullptr;
    try {
        ui = new PanelUi(pluginUri, bundlePath, write, controller, features);
    } catch (...) {
        return nullptr;
    }
    // A panel can be constructed and still not be usable. It is deleted here because the host gets
    // a null handle and so has nothing to pass to cleanup.
    if (!ui->ready()) {
        delete ui;
        return nullptr;
    }
    // An X11 UI hands over its window id in the pointer-typed widget, so the id is first brought
    // to pointer width.
    if (widget != nullptr) *widget = reinterpret_cast<LV2UI_Widget>(static_cast<std::uintptr_t>(ui->window()));
    return ui;
}

void cleanup(LV2UI_Handle handle) {
    try {
        delete static_cast<PanelUi*>(handle);
    } catch (...) {
    }
}

void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    try {
        static_cast<PanelUi*>(handle)->portEvent(port, size, format, buffer);
    } catch (...) {
    }
}

int idle(LV2UI_Handle handle) {
    try {
        return static_cast<PanelUi*>(handle)->idle();
    } catch (...) {
        // Zero asks the host to keep calling; any other value would mean the UI was closed.
        return 0;
    }
}

const LV2UI_Idle_Interface kIdleInterface = {idle};

uint32_t getOptions(LV2_Handle handle, LV2_Options_Option* options) {
    try {
        return static_cast<PanelUi*>(handle)->getOptions(options);
    } catch (...) {
        return LV2_OPTIONS_ERR_UNKNOWN;
    }
}

uint32_t setOptions(LV2_Handle handle, const LV2_Options_Option* options) {
    try {
        return static_cast<PanelUi*>(handle)->setOptions(options);
    } catch (...) {
        return LV2_OPTIONS_ERR_UNKNOWN;
    }
}

const LV2_Options_Interface kOptionsInterface = {getOptions, setOptions};

const void* extensionData(const char* uri) {
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdleInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &kOptionsInterface;
    return nullptr;
}

}  // namespace
}  // namespace sonivex::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    static const LV2UI_Descriptor descriptor = {sonivex::lv2::kUiUri, sonivex::lv2::instantiate,
                                                sonivex::lv2::cleanup, sonivex::lv2::portEvent,
                                                sonivex::lv2::extensionData};
    // Hosts count up from 0 until they get null.
    return index == 0 ? &descriptor : nullptr;
}
