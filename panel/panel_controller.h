// A panel's one listener: turns control messages into stage parameters,
// the bypass flag, presets, skin changes and the about box, and keeps the
// preset button honest about whether the sliders still match the preset.
// Each Panel owns one, and it reaches only that panel's controls.
//
// Threads: everything here runs on the panel window's thread. The audio
// thread never draws and never touches a control; what it wants shown waits
// behind the sink (takeClipLight) until the window's 10 ms timer calls
// onTimer(), which also refreshes the preset indicator that the player's
// block loop would otherwise refresh after every block.
#pragma once

#include <cstdint>

#include "engine/parameters.h"
#include "engine/presets.h"
#include "gui/broadcaster.h"
#include "gui/geometry.h"
#include "panel/panel_shell.h"
#include "panel/parameter_sink.h"

namespace sonivex {

class Panel;

class PanelController : public Listener {
public:
    // `panel` is the owner whose controls this drives; sink and shell may
    // be null (settings are then dropped, the about box and skin files missing).
    PanelController(Panel& panel, ParameterSink* sink, PanelShell* shell);
    ~PanelController() override;
    PanelController(const PanelController&) = delete;
    PanelController& operator=(const PanelController&) = delete;

    void onMessage(std::int32_t message, void* parameter) override;

    // Selects preset trunc(v) and moves the sliders and the stages to it.
    void applyPreset(float v);
    // Moves slider `index` to v, clamped into its parameter's range, and
    // sends the slider's value to the sink; draws nothing. Stored settings
    // come in through here.
    void setSlider(int index, float v);
    // Shows the selected preset's image on the preset button, or the
    // modified image when a slider differs from the preset.
    void refreshPresetIndicator();

    // Window thread, every 10 ms: shows the clip light's change that the
    // audio thread asked for and refreshes the preset indicator.
    void onTimer();

    void setShell(PanelShell* shell) { shell_ = shell; }

    // The panel window; owner of the about box.
    WindowHandle window = nullptr;
    // A slider changed or the settings were loaded since the last refresh.
    bool dirty = false;
    // Number, from 1, of the skin file the logo button chose last.
    std::int32_t skinIndex = 1;
    float presets[kPresetCount][kParameterCount];
    std::int32_t presetIndex = 0;

private:
    void sliderMoved(std::int32_t tag, float v);
    void clipIndicatorClicked(float v);
    void nextSkin();
    void showAbout();
    void resetVolume();
    void setParameter(int index, float v) {
        if (sink_ != nullptr) sink_->setParameter(index, v);
    }

    Panel& panel_;
    ParameterSink* sink_;
    PanelShell* shell_;
};

}  // namespace sonivex
