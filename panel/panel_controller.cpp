#include "panel/panel_controller.h"

#include "dsp/clip_indicator.h"
#include "panel/control_tags.h"
#include "panel/panel_controls.h"

namespace sonivex {

namespace {

// The slider, in preset column order.
Slider* presetSlider(int column) {
    switch (column) {
    case kPresetBass: return panelControls.bassSlider;
    case kPresetExciter: return panelControls.exciterSlider;
    case kPresetSurround: return panelControls.surroundSlider;
    default: return panelControls.volumeSlider;
    }
}

}  // namespace

PanelController::PanelController() {
    for (int i = 0; i < kPresetCount; ++i)
        for (int k = 0; k < kPresetValueCount; ++k) presets[i][k] = kPresets[i][k];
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
    case kTagBypassButton: bypass.store(v != 0.0f, std::memory_order_relaxed); break;
    case kTagClipButton: clipIndicatorClicked(v); break;
    case kTagPresetButton:
        presetIndex = static_cast<std::int32_t>(v);
        applyPreset(v);
        break;
    default: sliderMoved(message, v); break;
    }
}

void PanelController::sliderMoved(std::int32_t tag, float v) {
    Slider* slider = nullptr;
    switch (tag) {
    case kTagBassSlider:
        if (stages.bass != nullptr) stages.bass->setAmount(v);
        slider = panelControls.bassSlider;
        break;
    case kTagExciterSlider:
        if (stages.exciter != nullptr) stages.exciter->setAmount(v);
        slider = panelControls.exciterSlider;
        break;
    case kTagSurroundSlider:
        if (stages.surround != nullptr) stages.surround->setAmount(v);
        slider = panelControls.surroundSlider;
        break;
    default:
        if (stages.surround != nullptr) stages.surround->setVolume(v);
        slider = panelControls.volumeSlider;
        break;
    }
    dirty = true;
    if (slider != nullptr) slider->refresh();
}

void PanelController::clipIndicatorClicked(float v) {
    if (v == 1.0f) {
        // The click lit a dark indicator: put it back, the stage is untouched.
        if (panelControls.clipButton != nullptr) panelControls.clipButton->setValue(0.0f);
        clipIndicatorLit.store(false, std::memory_order_relaxed);
    } else {
        clipIndicatorLit.store(false, std::memory_order_relaxed);
        if (stages.surround != nullptr) stages.surround->resetClipState();
    }
}

void PanelController::resetVolume() {
    Slider* slider = panelControls.volumeSlider;
    if (slider == nullptr) return;
    slider->setValue(0.5f);
    if (stages.surround != nullptr) stages.surround->setVolume(slider->value());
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
    for (int k = 0; k < kPresetValueCount; ++k) {
        Slider* slider = presetSlider(k);
        float value = presets[i][k];
        if (slider != nullptr) {
            slider->setValue(value);
            value = slider->value();
        }
        switch (k) {
        case kPresetBass:
            if (stages.bass != nullptr) stages.bass->setAmount(value);
            break;
        case kPresetExciter:
            if (stages.exciter != nullptr) stages.exciter->setAmount(value);
            break;
        case kPresetSurround:
            if (stages.surround != nullptr) stages.surround->setAmount(value);
            break;
        default:
            if (stages.surround != nullptr) stages.surround->setVolume(value);
            break;
        }
    }
    presetIndex = i;
    if (panelControls.clipButton != nullptr) panelControls.clipButton->setValue(0.0f);
    clipIndicatorLit.store(false, std::memory_order_relaxed);
    if (panelControls.root != nullptr) panelControls.root->draw();
}

void PanelController::refreshPresetIndicator() {
    if (!dirty || mouseCaptured.load(std::memory_order_relaxed)) return;
    if (panelControls.bassSlider == nullptr || panelControls.exciterSlider == nullptr ||
        panelControls.surroundSlider == nullptr || panelControls.volumeSlider == nullptr)
        return;
    const int i = presetIndex >= 0 && presetIndex < kPresetCount ? presetIndex : 0;
    bool same = true;
    for (int k = 0; k < kPresetValueCount && same; ++k) same = presetSlider(k)->value() == presets[i][k];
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
    if (clipIndicatorRequest.exchange(kIndicatorNoRequest, std::memory_order_relaxed) !=
            kIndicatorNoRequest &&
        panelControls.clipButton != nullptr)
        panelControls.clipButton->setValue(clipIndicatorLit.load(std::memory_order_relaxed) ? 1.0f : 0.0f);
    // The timer refreshes the preset indicator on every tick, which also
    // serves any request the audio path left since the last one.
    presetRefreshRequest_.store(false, std::memory_order_relaxed);
    refreshPresetIndicator();
}

void PanelController::afterBlock() { presetRefreshRequest_.store(true, std::memory_order_relaxed); }

}  // namespace sonivex
