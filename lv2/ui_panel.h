// The panel as an LV2 X11 UI: the DLL's views, controls and controller on
// the portable skin backend, its pixels put on a plain Xlib window inside
// the host's. The sound runs in the plug-in, so the panel's settings leave
// through the host's port writes (this is its ParameterSink), and what the
// host tells the UI (automation, presets, the clip light, the saved skin)
// moves the controls. It is also the panel's shell: the skin files of the
// bundle and the user, and the about picture.
//
// Its size: the user's choice in the menu's Size submenu, kept in the
// plug-in's state beside the skin; or, to follow the screen, the host's
// ui:scaleFactor (at instantiate or later through the options interface);
// or, when the host says nothing, the desktop's (screenPanelScale). Each
// rounded to the nearest of 1, 2 and 3.
//
// Threads: every function here runs on the host's UI thread. Each UI owns
// its Panel, so any number of panels can be open in one host.
//
// Include after every other header (see ui_window.h).
#pragma once

#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/skin_bitmap_portable.h"
#include "lv2/ports.h"
#include "lv2/skin_message.h"
#include "panel/panel.h"
#include "lv2/ui_about.h"
#include "lv2/ui_menu.h"
#include "lv2/ui_window.h"

namespace sonivex::lv2 {

class PanelUi final : public PanelShell, public ParameterSink {
public:
    static constexpr int kWidth = PortableSkinBitmap::kWindowWidth;
    static constexpr int kHeight = PortableSkinBitmap::kWindowHeight;

    // The host's instantiate: ready() says whether it worked.
    PanelUi(const char* pluginUri, const char* bundlePath, LV2UI_Write_Function write,
            LV2UI_Controller controller, const LV2_Feature* const* features);
    ~PanelUi() override;

    bool ready() const { return window_.isOpen() && panel_.built(); }
    // The scale the panel is drawn at now.
    int scale() const { return panel_.scale(); }
    Window window() const { return window_.window(); }

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    int idle();
    // The options interface: the host's scale factor, now and later.
    uint32_t getOptions(LV2_Options_Option* options) const;
    uint32_t setOptions(const LV2_Options_Option* options);

    // ParameterSink: the controller's settings become port writes.
    void setParameter(int index, float v) override;
    void setBypass(bool bypassed) override;

    // PanelShell: the skin files of the bundle and the user, the about picture.
    void showAboutBox(WindowHandle owner) override;
    void saveCurrentDirectory() override {}
    void restoreCurrentDirectory() override {}
    int countSkinFiles() override;
    const char* selectSkinFile(int n) override;

private:
    void bringUpPanel();
    void controlPortEvent(int port, float v);
    void skinMessageEvent(const LV2_Atom* atom, uint32_t size);
    void handle(const XEvent& event);
    void showPixels(bool always);
    void syncPresetIndicator();
    void chooseSkin(const std::string& path);
    void sendSkinMessage(bool withSkin);
    void sendSizeMessage();
    std::string skinFolder() const;
    // A scale factor option; false when `option` is not one.
    bool readScaleFactor(const LV2_Options_Option& option);
    int wantedScale() const;
    // Redraws at the wanted scale and asks the host for the window's new size.
    void applyScale();
    void chooseSize(int size);

    std::string bundle_;
    PortLayout layout_{2};
    LV2UI_Write_Function write_ = nullptr;
    LV2UI_Controller controller_ = nullptr;
    const LV2_URID_Map* map_ = nullptr;
    SkinUris uris_{};
    const LV2UI_Resize* resize_ = nullptr;
    LV2_URID scaleFactorKey_ = 0, atomFloat_ = 0, atomDouble_ = 0;
    // 0 until the host gives a factor; then its nearest scale.
    int hostScale_ = 0;
    int screenScale_ = 1;
    // The menu's choice, 1 to 3, or to follow the screen.
    int chosenSize_ = kFollowTheScreen;
    std::size_t skinsFound_ = 0;
    // What getOptions points the host at.
    mutable float shownFactor_ = 1.0f;

    // Declared first, so that the menu and the about box go before it.
    PanelWindow window_;
    Panel panel_{this, this};
    PortableSkinBitmap* skin_ = nullptr;  // owned by the panel's root
    // Bring-up and the host's own values are not echoed back as writes.
    bool quiet_ = true;

    std::vector<SkinFile> skins_;
    std::string selected_;
    bool skinChosen_ = false;
    std::string skinPath_;

    SkinMenu menu_{window_, skins_, skinPath_};
    AboutBox about_{window_};
};

}  // namespace sonivex::lv2
