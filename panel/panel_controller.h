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
#include <optional>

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
    // sends the slider's value to the sink; draws nothing.
    void setSlider(int index, float v);
    // The stored settings at bring-up, as the player applies them: the first
    // preset, then the stored one (when there is one) on its button and the
    // stages, then each stored value; the indicator is judged at the next
    // refresh.
    void loadSettings(std::optional<float> preset, const std::optional<float> (&values)[kParameterCount]);
    // Preset `i` was chosen elsewhere (a command, a device's memory) while
    // the sliders already hold their values: the button shows it, or the
    // modified image when a slider differs.
    void selectPreset(int i);
    // The sliders were moved from outside (a host's automation or preset):
    // the preset they now equal, judged on the sliders that take part (a
    // disabled one follows the preset), becomes the selected one; else the
    // button shows the modified image against the last.
    void matchPreset();
    // The skin at `path` is on the panel now: the logo button steps on from
    // its place in the shell's list.
    void noteSkin(const char* path);
    // Shows the selected preset's image on the preset button, or the
    // modified image when a slider differs from the preset; true when it
    // drew.
    bool refreshPresetIndicator();

    // Window thread, every 10 ms: shows the clip light's change that the
    // audio thread asked for and refreshes the preset indicator. True when
    // something on the panel was drawn anew.
    bool onTimer();

    void setShell(PanelShell* shell) { shell_ = shell; }
    // The panel's window, owner of the about box, from build on.
    void windowOpened(WindowHandle window) { window_ = window; }

    WindowHandle window() const { return window_; }
    // A slider changed or the settings were loaded since the last refresh.
    bool dirty() const { return dirty_; }
    // Number, from 1, of the skin file the logo button chose last.
    std::int32_t skinIndex() const { return skinIndex_; }
    std::int32_t presetIndex() const { return presetIndex_; }
    // Preset i's values, one per parameter.
    const float* preset(int i) const { return kPresets[i]; }

private:
    void sliderMoved(std::int32_t tag, float v);
    void clipIndicatorClicked(float v);
    void nextSkin();
    void showAbout();
    void resetVolume();
    // Whether the sliders that take part equal preset i.
    bool slidersMatch(int i, bool enabledOnly) const;
    void setParameter(int index, float v) {
        if (sink_ != nullptr) sink_->setParameter(index, v);
    }

    Panel& panel_;
    ParameterSink* sink_;
    PanelShell* shell_;
    WindowHandle window_ = nullptr;
    bool dirty_ = false;
    std::int32_t skinIndex_ = 1;
    std::int32_t presetIndex_ = 0;
};

}  // namespace sonivex
