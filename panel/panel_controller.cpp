/*
 * Turns what the user does on the panel into values for the sink and keeps the controls in step
 * with them. onMessage sorts messages by tag for the handlers, which forward slider and preset
 * values through setParameter. Two members link the handlers: presetIndex_ names the preset to
 * compare with, and dirty_ asks for that comparison, which refreshPresetIndicator carries out and
 * then clears. onTimer tries it again on each tick, so a request made during a mouse capture is
 * postponed, not lost.
 */
#include "panel/panel_controller.h"

#include <cstring>

#include "panel/control_tags.h"
#include "panel/panel.h"

namespace sonivex {

PanelController::PanelController(Panel& panel, ParameterSink* sink, PanelShell* shell)
    : panel_(panel), sink_(sink), shell_(shell) {}

PanelController::~PanelController() { window_ = nullptr; }

void PanelController::onMessage(std::int32_t message, void* parameter) {
    // Decides whether parameter may be read at all: only tags that carry a float get past this
    // switch, and the about, logo and reset buttons finish here without touching it. A new control
    // that sends a value needs its tag in this list, or default drops its messages.
    switch (message) {
    case kTagBassSlider:
    case kTagExciterSlider:
    case kTagStereoSlider:
    case kTagVolumeSlider:
    case kTagBypassButton:
    case kTagClipButton:
    case kTagPresetButton:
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
    if (index < 0) return;
    setParameter(index, v);
    dirty_ = true;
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
    // Reads the value back from the slider, so that the sink gets what the slider really holds.
    setParameter(kParameterVolume, slider->value());
    slider->refresh();
    dirty_ = true;
}

void PanelController::showAbout() {
    if (shell_ != nullptr) shell_->showAboutBox(window_);
    panel_.draw();
}

void PanelController::nextSkin() {
    if (shell_ == nullptr) return;
    shell_->saveCurrentDirectory();
    const int count = shell_->countSkinFiles();
    if (count > 0) {
        // With three files the number runs 1, 2, 3, 1; a number left above a shrunken count also
        // returns to 1. It advances even when no path comes back, so the next click tries the
        // following file.
        skinIndex_ = skinIndex_ + 1 > count ? 1 : skinIndex_ + 1;
        const char* path = shell_->selectSkinFile(skinIndex_);
        if (path != nullptr && panel_.root() != nullptr) panel_.root()->loadSkin(path, 0);
    }
    shell_->restoreCurrentDirectory();
}

void PanelController::applyPreset(float v) {
    // The preset button has five states, so its messages stay in range; a
    // stray value from elsewhere must still not index past the table.
    int i = 0;
    // Negative values and NaN fail the first test and leave 0. The upper bound is checked before
    // the cast, because converting a float too large for int is undefined. With five presets, 3.7
    // gives 3, and 5.0 or more gives 4.
    if (v >= 0.0f) i = v < static_cast<float>(kPresetCount) ? static_cast<int>(v) : kPresetCount - 1;
    const PanelControls& controls = panel_.controls();
    for (int k = 0; k < kParameterCount; ++k) {
        Slider* slider = controls.slider(k);
        float value = kPresets[i][k];
        if (slider != nullptr) {
            slider->setValue(value);
            value = slider->value();
        }
        setParameter(k, value);
    }
    // The preset button's own value is not set here; a caller other than the button sets it, as
    // loadSettings does.
    presetIndex_ = i;
    if (controls.clipButton != nullptr) controls.clipButton->setValue(0.0f);
    if (sink_ != nullptr) sink_->clearClipLight();
    panel_.draw();
}

void PanelController::setSlider(int index, float v) {
    Slider* slider = panel_.controls().slider(index);
    if (slider == nullptr) return;
    // The null test above also covers a bad index, for which slider() returns nullptr, so
    // kParameters is indexed only in range.
    slider->setValue(kParameters[index].clamp(v));
    setParameter(index, slider->value());
}

void PanelController::loadSettings(std::optional<float> preset,
                                   const std::optional<float> (&values)[kParameterCount]) {
    // The order matters: applyPreset overwrites every slider, so the stored values must come last.
    // With preset 3 and just a bass value stored, bass ends at its own value and the others keep
    // those of preset 3.
    applyPreset(0.0f);
    if (preset) {
        if (StateButton* button = panel_.controls().presetButton) button->setValue(*preset);
        applyPreset(*preset);
    }
    for (int k = 0; k < kParameterCount; ++k)
        if (values[k]) setSlider(k, *values[k]);
    dirty_ = true;
}

void PanelController::selectPreset(int i) {
    if (i < 0 || i >= kPresetCount) return;
    if (presetIndex_ != i) {
        presetIndex_ = i;
        if (StateButton* button = panel_.controls().presetButton) button->setValue(static_cast<float>(i));
    }
    // Set even when the preset is unchanged, because refreshPresetIndicator returns at once
    // without it.
    dirty_ = true;
    refreshPresetIndicator();
}

bool PanelController::slidersMatch(int i, bool enabledOnly) const {
    const PanelControls& controls = panel_.controls();
    for (int k = 0; k < kParameterCount; ++k) {
        // The pointers are used untested, so callers check allSliders() first.
        const Slider* slider = controls.sliders[k];
        if (enabledOnly && !slider->enabled()) continue;
        if (slider->value() != kPresets[i][k]) return false;
    }
    return true;
}

void PanelController::matchPreset() {
    const PanelControls& controls = panel_.controls();
    if (!controls.allSliders()) return;
    for (int i = 0; i < kPresetCount; ++i) {
        if (!slidersMatch(i, true)) continue;
        // A slider that takes no part (the mono plug-in's stereo width)
        // goes along, so that the panel agrees with itself about the preset.
        for (int k = 0; k < kParameterCount; ++k) {
            Slider* slider = controls.sliders[k];
            if (!slider->enabled() && slider->value() != kPresets[i][k]) {
                // Only the slider follows; the sink is not told of this change.
                slider->setValue(kPresets[i][k]);
                slider->refresh();
            }
        }
        presetIndex_ = i;
        if (controls.presetButton != nullptr) controls.presetButton->setValue(static_cast<float>(i));
        return;
    }
    dirty_ = true;
    refreshPresetIndicator();
}

void PanelController::noteSkin(const char* path) {
    if (shell_ == nullptr || path == nullptr) return;
    const int count = shell_->countSkinFiles();
    for (int n = 1; n <= count; ++n) {
        const char* listed = shell_->listedSkinFile(n);
        if (listed != nullptr && std::strcmp(listed, path) == 0) {
            skinIndex_ = n;
            return;
        }
    }
}

bool PanelController::refreshPresetIndicator() {
    const PanelControls& controls = panel_.controls();
    if (!dirty_ || panel_.captured()) return false;
    if (!controls.allSliders()) return false;
    const int i = presetIndex_ >= 0 && presetIndex_ < kPresetCount ? presetIndex_ : 0;
    const bool same = slidersMatch(i, false);
    StateButton* button = controls.presetButton;
    if (button != nullptr) {
        if (same) {
            // Writing back the value it already has is done for the redraw, which replaces the
            // modified image.
            button->setValue(button->value());
        } else {
            button->showExtraImage();
            button->drawSelf();
        }
    }
    dirty_ = false;
    return true;
}

bool PanelController::onTimer() {
    bool lit = false;
    bool drew = false;
    if (sink_ != nullptr && sink_->takeClipLight(lit)) {
        if (StateButton* clip = panel_.controls().clipButton) {
            clip->setValue(lit ? 1.0f : 0.0f);
            drew = true;
        }
    }
    // The refresh stands first so that it runs on every tick; after drew, short-circuiting would
    // skip it whenever the clip light changed.
    return refreshPresetIndicator() || drew;
}

}  // namespace sonivex
