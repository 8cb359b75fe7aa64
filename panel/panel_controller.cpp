/*
 * Turns control messages into settings for the sink and keeps the panel's picture in step with
 * them. A moved slider or a volume reset marks the panel dirty; a later timer tick compares the
 * sliders with the selected preset, updates the preset button and clears the mark. Presets, resets
 * and stored values go into the slider first and are read back, so the sink hears what the slider
 * holds. The sink, the shell and the controls are tested before use, because a panel can exist
 * without them.
 */
#include "panel/panel_controller.h"

#include "panel/control_tags.h"
#include "panel/panel.h"

namespace sonivex {

PanelController::PanelController(Panel& panel, ParameterSink* sink, PanelShell* shell)
    : panel_(panel), sink_(sink), shell_(shell) {
    for (int i = 0; i < kPresetCount; ++i)
        for (int k = 0; k < kParameterCount; ++k) presets[i][k] = kPresets[i][k];
}

PanelController::~PanelController() { window = nullptr; }

void PanelController::onMessage(std::int32_t message, void* parameter) {
    switch (message) {
    case kTagBassSlider:
    case kTagExciterSlider:
    case kTagStereoSlider:
    case kTagVolumeSlider:
    case kTagBypassButton:
    case kTagClipButton:
    case kTagPresetButton:
        // These tags carry a float that is read below, so a null parameter ends here. The action
        // buttons that follow never look at it.
        if (parameter == nullptr) return;
        break;
    case kTagAboutButton: showAbout(); return;
    case kTagLogoButton: nextSkin(); return;
    case kTagVolumeResetButton: resetVolume(); return;
    default: return;  // "Bded" and everything else
    }
    const float v = *static_cast<const float*>(parameter);
    switch (message) {
    case kTagBypassButton:
        if (sink_ != nullptr) sink_->setBypass(v != 0.0f);
        break;
    case kTagClipButton: clipIndicatorClicked(v); break;
    case kTagPresetButton: applyPreset(v); break;
    default: sliderMoved(message, v); break;
    }
}

void PanelController::sliderMoved(std::int32_t tag, float v) {
    const int index = parameterForTag(tag);
    // A tag that belongs to no parameter is dropped before it can reach the sink.
    if (index < 0) return;
    setParameter(index, v);
    dirty = true;
    if (Slider* slider = panel_.controls().slider(index)) slider->refresh();
}

void PanelController::clipIndicatorClicked(float v) {
    if (v == 1.0f) {
        // The click lit a dark indicator: put it back, the stage is untouched.
        if (StateButton* clip = panel_.controls().clipButton) clip->setValue(0.0f);
        if (sink_ != nullptr) sink_->clearClipLight();
    } else if (sink_ != nullptr) {
        sink_->resetClipState();
    }
}

void PanelController::resetVolume() {
    Slider* slider = panel_.controls().slider(kParameterVolume);
    if (slider == nullptr) return;
    slider->setValue(0.5f);
    setParameter(kParameterVolume, slider->value());
    slider->refresh();
    dirty = true;
}

void PanelController::showAbout() {
    if (shell_ != nullptr) shell_->showAboutBox(window);
    panel_.draw();
}

void PanelController::nextSkin() {
    if (shell_ == nullptr) return;
    shell_->saveCurrentDirectory();
    const int count = shell_->countSkinFiles();
    if (count > 0) {
        // Steps on and wraps: with 3 files, 2 becomes 3 and 3 becomes 1. An index left too high by
        // a shrunken folder also restarts at 1.
        skinIndex = skinIndex + 1 > count ? 1 : skinIndex + 1;
        const char* path = shell_->selectSkinFile(skinIndex);
        if (path != nullptr && panel_.root() != nullptr) panel_.root()->loadSkin(path, 0);
    }
    // Reached with no files or no path too, so each save is paired with a restore.
    shell_->restoreCurrentDirectory();
}

void PanelController::applyPreset(float v) {
    // The preset button has five states, so its messages stay in range; a
    // stray value from elsewhere must still not index past the table.
    int i = 0;
    // The range test comes before the cast, since converting a float too large for an int is
    // undefined. 2.7 selects 2, 7 selects 4, and a negative value or a NaN fails the first test
    // and keeps 0.
    if (v >= 0.0f) i = v < static_cast<float>(kPresetCount) ? static_cast<int>(v) : kPresetCount - 1;
    const PanelControls& controls = panel_.controls();
    for (int k = 0; k < kParameterCount; ++k) {
        Slider* slider = controls.slider(k);
        float value = presets[i][k];
        if (slider != nullptr) {
            slider->setValue(value);
            value = slider->value();
        }
        // Without a slider the table's own value is sent, so a preset still reaches the sink when
        // no views are built.
        setParameter(k, value);
    }
    presetIndex = i;
    if (controls.clipButton != nullptr) controls.clipButton->setValue(0.0f);
    if (sink_ != nullptr) sink_->clearClipLight();
    panel_.draw();
}

// Unlike applyPreset, this sends nothing when the slider is missing. It leaves dirty alone, so a
// caller that wants the preset button checked must set it. The null test also keeps an index
// outside the table away from kParameters.
void PanelController::setSlider(int index, float v) {
    Slider* slider = panel_.controls().slider(index);
    if (slider == nullptr) return;
    slider->setValue(kParameters[index].clamp(v));
    setParameter(index, slider->value());
}

void PanelController::refreshPresetIndicator() {
    const PanelControls& controls = panel_.controls();
    // During a drag dirty stays set, so the comparison waits for the first tick after the pointer
    // is let go.
    if (!dirty || panel_.captured()) return;
    if (!controls.allSliders()) return;
    const int i = presetIndex >= 0 && presetIndex < kPresetCount ? presetIndex : 0;
    bool same = true;
    // The comparison is exact: a slider at 0.31 against a preset's 0.3 counts as modified.
    for (int k = 0; k < kParameterCount && same; ++k) same = controls.sliders[k]->value() == presets[i][k];
    StateButton* button = controls.presetButton;
    if (button != nullptr) {
        if (same) {
            button->setValue(button->value());
        } else {
            button->showExtraImage();
            button->drawSelf();
        }
    }
    dirty = false;
}

void PanelController::onTimer() {
    bool lit = false;
    if (sink_ != nullptr && sink_->takeClipLight(lit)) {
        if (StateButton* clip = panel_.controls().clipButton) clip->setValue(lit ? 1.0f : 0.0f);
    }
    refreshPresetIndicator();
}

}  // namespace sonivex
