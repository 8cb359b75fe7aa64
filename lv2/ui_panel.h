// The panel as an LV2 X11 UI: the panel on X11 (x11/skinned_panel.h) inside
// the host's window, and the glue between it and the plug-in. The sound runs
// in the plug-in, so the panel's settings leave through the host's port
// writes (with ui:touch around a drag, when the host offers it), and what
// the host tells the UI (automation, presets, the clip light, the saved
// skin and size) moves the controls without an echo.
//
// Its size: the user's choice in the menu's Size submenu, kept in the
// plug-in's state beside the skin; or, to follow the screen, the host's
// ui:scaleFactor (at instantiate or later through the options interface);
// or, when the host says nothing, the desktop's. Each rounded to the
// nearest of 1, 2 and 3.
//
// Threads: every function here runs on the host's UI thread. Each UI owns
// its panel, so any number of panels can be open in one host.
//
// Include after every other header (see x11/surface.h).
#pragma once

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>

#include "lv2/ports.h"
#include "lv2/skin_message.h"
#include "x11/skinned_panel.h"

namespace sonivex::lv2 {

class PanelUi final : public x11::PanelGlue {
public:
    // The host's instantiate: ready() says whether it worked.
    PanelUi(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
            LV2UI_Controller controller, const LV2_Feature* const* features);
    ~PanelUi() override;

    bool ready() const { return panel_.isOpen(); }
    // The scale the panel is drawn at now.
    int scale() const { return panel_.scale(); }
    Window window() const { return panel_.window(); }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    int idle();
    // The options interface: the host's scale factor, now and later.
    uint32_t getOptions(LV2_Options_Option* options) const;
    uint32_t setOptions(const LV2_Options_Option* options);

    // PanelGlue: the user's settings become port writes; the skin and the
    // size go to the plug-in, which keeps them in the session.
    void setParameter(int index, float v) override;
    void beginEdit(int index) override;
    void endEdit(int index) override;
    void setBypass(bool bypassed) override;
    void skinChosen(const std::string& path) override;
    void sizeChosen(int size) override;
    void resized(int width, int height) override;

private:
    void controlPortEvent(int port, float v);
    void skinMessageEvent(const LV2_Atom* atom, uint32_t size);
    void sendSkinMessage(bool withSkin);
    void sendSizeMessage(int size);
    void touch(int index, bool grabbed);
    // A scale factor option; false when `option` is not one.
    bool readScaleFactor(const LV2_Options_Option& option);

    std::string bundle_;
    PortLayout layout_{2};
    LV2UI_Write_Function write_ = nullptr;
    LV2UI_Controller controller_ = nullptr;
    const LV2_URID_Map* map_ = nullptr;
    SkinUris uris_{};
    const LV2UI_Resize* resize_ = nullptr;
    const LV2UI_Touch* touch_ = nullptr;
    LV2_URID scaleFactorKey_ = 0, atomFloat_ = 0, atomDouble_ = 0;
    // 0 until the host gives a factor; then its nearest scale.
    int hostScale_ = 0;
    // What getOptions points the host at.
    mutable float shownFactor_ = 1.0f;

    x11::SkinnedPanel panel_;
};

}  // namespace sonivex::lv2
