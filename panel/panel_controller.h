// The panel's one listener: turns control messages into stage parameters,
// the bypass flag, presets, skin changes and the about box, and keeps the
// preset button honest about whether the sliders still match the preset.
//
// Threads: everything here runs on the panel window's thread. The audio
// thread never draws and never touches a control; what it wants shown waits
// in the engine's clip indicator until the window's 10 ms timer calls
// onTimer(), which also refreshes the preset indicator that the player's
// block loop would otherwise refresh after every block.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/engine.h"
#include "gui/broadcaster.h"
#include "gui/geometry.h"
#include "panel/panel_shell.h"
#include "panel/parameter_sink.h"
#include "engine/presets.h"

namespace sonivex {

class PanelController : public Listener {
public:
    PanelController();
    ~PanelController() override;

    void onMessage(std::int32_t message, void* parameter) override;

    // Selects preset trunc(v) and moves the sliders and the stages to it.
    void applyPreset(float v);
    // Shows the selected preset's image on the preset button, or the
    // modified image when a slider differs from the preset.
    void refreshPresetIndicator();

    // Window thread, every 10 ms: applies the clip indicator's change that
    // the audio thread asked for and refreshes the preset indicator.
    void onTimer();

    // The panel window; owner of the about box.
    WindowHandle window = nullptr;
    // A slider changed or the settings were loaded since the last refresh.
    bool dirty = false;
    // Number, from 1, of the skin file the logo button chose last.
    std::int32_t skinIndex = 1;
    float presets[kPresetCount][kParameterCount];
    std::int32_t presetIndex = 0;

    // The sound the panel drives; may be absent. The shell sets it after
    // creating the engine and clears it before destroying it.
    Engine* engine = nullptr;
    PanelShell* shell = nullptr;
    // When set, settings go here instead of to the engine.
    ParameterSink* sink = nullptr;

private:
    void sliderMoved(std::int32_t tag, float v);
    void clipIndicatorClicked(float v);
    void nextSkin();
    void showAbout();
    void resetVolume();
    void setParameter(int index, float v) {
        if (sink != nullptr) sink->setParameter(index, v);
        else if (engine != nullptr) engine->setParameter(index, v);
    }
};

}  // namespace sonivex
