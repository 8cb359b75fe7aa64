// The panel's one listener: turns control messages into stage parameters,
// the bypass flag, presets, skin changes and the about box, and keeps the
// preset button honest about whether the sliders still match the preset.
//
// Threads: everything here runs on the panel window's thread except
// afterBlock() and the reads of `bypass`, which belong to the audio thread.
// The audio thread never draws and never touches a control; what it wants
// shown waits in atomic flags until the window's 10 ms timer calls onTimer().
#pragma once

#include <atomic>
#include <cstdint>

#include "dsp/bass_stage.h"
#include "dsp/exciter_stage.h"
#include "dsp/surround_stage.h"
#include "gui/broadcaster.h"
#include "gui/geometry.h"
#include "panel/panel_shell.h"
#include "panel/presets.h"

namespace sonivex {

// The stages the controller drives; each may be absent. The shell sets them
// after creating the stages and clears them before destroying them.
struct PanelStages {
    BassStage* bass = nullptr;
    ExciterStage* exciter = nullptr;
    SurroundStage* surround = nullptr;
};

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

    // Window thread, every 10 ms: applies what the audio thread asked for
    // (the clip indicator's change, the preset indicator's refresh).
    void onTimer();
    // Audio thread, after every block: asks for a preset indicator refresh.
    // One relaxed store; never draws.
    void afterBlock();
    bool presetRefreshPending() const { return presetRefreshRequest_.load(std::memory_order_relaxed); }

    // The panel window; owner of the about box.
    WindowHandle window = nullptr;
    // Read by the audio path once per block.
    std::atomic<bool> bypass{false};
    // A slider changed or the settings were loaded since the last refresh.
    bool dirty = false;
    // Number, from 1, of the skin file the logo button chose last.
    std::int32_t skinIndex = 1;
    float presets[kPresetCount][kPresetValueCount];
    std::int32_t presetIndex = 0;

    PanelStages stages;
    PanelShell* shell = nullptr;

private:
    void sliderMoved(std::int32_t tag, float v);
    void clipIndicatorClicked(float v);
    void nextSkin();
    void showAbout();
    void resetVolume();

    std::atomic<bool> presetRefreshRequest_{false};
};

}  // namespace sonivex
