#include "panel/panel_controller.h"

#include "panel/control_tags.h"
#include "panel/panel_controls.h"

namespace sonivex {

PanelController::PanelController() {
    for (int i = 0; i < kPresetCount; ++i)
        for (int k = 0; k < kParameterCount; ++k) presets[i][k] = kPresets[i][k];
}

PanelController::~PanelController() { window = nullptr; }

void PanelController::onMessage(std::int32_t message, void* parameter) {
    switch (message) {
    case kTagBassSlider:
    case kTagExciterSlider:
    case kTagSurroundSlider:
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
        if (sink != nullptr) sink->setBypass(v != 0.0f);
        else if (engine != nullptr) engine->setBypass(v != 0.0f);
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
    dirty = true;
    if (Slider* slider = panelControls.slider(index)) slider->refresh();
}

void PanelController::clipIndicatorClicked(float v) {
    if (v == 1.0f) {
        // The click lit a dark indicator: put it back, the stage is untouched.
        if (panelControls.clipButton != nullptr) panelControls.clipButton->setValue(0.0f);
        if (engine != nullptr)
            engine->clipIndicator().clipIndicatorLit.store(false, std::memory_order_relaxed);
    } else if (engine != nullptr) {
        engine->resetClipState();
    }
}

void PanelController::resetVolume() {
    Slider* slider = panelControls.volumeSlider;
    if (slider == nullptr) return;
    slider->setValue(0.5f);
    setParameter(kParameterVolume, slider->value());
    slider->refresh();
    dirty = true;
}

void PanelController::showAbout() {
    if (shell != nullptr) shell->showAboutBox(window);
    if (panelControls.root != nullptr) panelControls.root->draw();
}

void PanelController::nextSkin() {
    if (shell == nullptr) return;
    shell->saveCurrentDirectory();
    const int count = shell->countSkinFiles();
    if (count > 0) {
        skinIndex = skinIndex + 1 > count ? 1 : skinIndex + 1;
        const char* path = shell->selectSkinFile(skinIndex);
        if (path != nullptr && panelControls.root != nullptr) panelControls.root->loadSkin(path, 0);
    }
    shell->restoreCurrentDirectory();
}

void PanelController::applyPreset(float v) {
    // The preset button has five states, so its messages stay in range; a
    // stray value from elsewhere must still not index past the table.
    int i = 0;
    if (v >= 0.0f) i = v < static_cast<float>(kPresetCount) ? static_cast<int>(v) : kPresetCount - 1;
    for (int k = 0; k < kParameterCount; ++k) {
        Slider* slider = panelControls.slider(k);
        float value = presets[i][k];
        if (slider != nullptr) {
            slider->setValue(value);
            value = slider->value();
        }
        setParameter(k, value);
    }
    presetIndex = i;
    if (panelControls.clipButton != nullptr) panelControls.clipButton->setValue(0.0f);
    if (engine != nullptr) engine->clipIndicator().clipIndicatorLit.store(false, std::memory_order_relaxed);
    if (panelControls.root != nullptr) panelControls.root->draw();
}

void PanelController::refreshPresetIndicator() {
    if (!dirty || mouseCaptured.load(std::memory_order_relaxed)) return;
    if (panelControls.bassSlider == nullptr || panelControls.exciterSlider == nullptr ||
        panelControls.surroundSlider == nullptr || panelControls.volumeSlider == nullptr)
        return;
    const int i = presetIndex >= 0 && presetIndex < kPresetCount ? presetIndex : 0;
    bool same = true;
    for (int k = 0; k < kParameterCount && same; ++k) same = panelControls.slider(k)->value() == presets[i][k];
    StateButton* button = panelControls.presetButton;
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
    // The stage's flag is the truth; the request only says that it changed.
    // Showing the flag rather than the request keeps the indicator right
    // even when the controller cleared the flag after the audio asked.
    if (engine != nullptr) {
        ClipIndicator& clip = engine->clipIndicator();
        if (clip.request.exchange(kIndicatorNoRequest, std::memory_order_relaxed) != kIndicatorNoRequest &&
            panelControls.clipButton != nullptr)
            panelControls.clipButton->setValue(clip.clipIndicatorLit.load(std::memory_order_relaxed) ? 1.0f
                                                                                                  : 0.0f);
    }
    refreshPresetIndicator();
}

}  // namespace sonivex
