#include "tools/snapshot/panel_snapshot.h"

#include <memory>
#include <vector>

#include "dsp/clip_indicator.h"
#include "gui/skin_bitmap_portable.h"
#include "panel/panel_controller.h"
#include "panel/panel_controls.h"
#include "panel/panel_layout.h"
#include "panel/presets.h"
#include "plugin/pipeline.h"

namespace sonivex {

namespace {

bool inUnitRange(const std::optional<float>& v) { return !v || (*v >= 0.0f && *v <= 1.0f); }

// What the window procedure does with a left click.
void clickAt(float x, float y) {
    if (panelControls.root->dispatchMouseDown({x, y})) mouseCaptured.store(true);
    if (panelControls.root->dispatchMouseUp({x, y})) mouseCaptured.store(false);
}

// A few left samples above full scale, enough for the stage to light the
// indicator, then the window's timer tick that shows it.
void lightClipIndicator(SurroundStage& stage, PanelController& controller) {
    constexpr int kFrames = 8;
    std::vector<float> buffer(2 * kFrames, 0.0f);
    std::vector<unsigned char> pcm(4 * kFrames);
    for (int i = 0; i < kFrames; ++i) buffer[2 * i] = 2.0f;
    stage.process(pcm.data(), static_cast<int>(pcm.size()), 16, 2, 44100, buffer.data());
    controller.onTimer();
}

}  // namespace

bool renderPanelSnapshot(const SnapshotSettings& settings, RgbImage& out, std::string& error) {
    if (settings.preset < 0 || settings.preset >= kPresetCount) {
        error = "the preset must be 0 to 4";
        return false;
    }
    if (!inUnitRange(settings.bass) || !inUnitRange(settings.exciter) || !inUnitRange(settings.surround) ||
        !inUnitRange(settings.volume)) {
        error = "slider values must lie between 0 and 1";
        return false;
    }
    if (panelControls.root != nullptr) {
        error = "a panel already exists in this process";
        return false;
    }

    auto stages = std::make_unique<Pipeline>();
    PanelController controller;
    controller.stages = {&stages->bass, &stages->exciter, &stages->surround};
    int windowToken = 0;
    controller.window = &windowToken;

    auto* skin = new PortableSkinBitmap(settings.skinPath);
    buildPanel(skin, controller.window, &controller);
    if (!skin->drawable()) {
        destroyPanel();
        error = "cannot load the skin " + settings.skinPath;
        return false;
    }

    // As the stored settings are applied at bring-up: preset 0, the chosen
    // preset on its button and the stages, then the sliders and their
    // stages; the whole panel is drawn at the end.
    controller.applyPreset(0.0f);
    panelControls.presetButton->setValue(static_cast<float>(settings.preset));
    controller.applyPreset(static_cast<float>(settings.preset));
    if (settings.bass) {
        panelControls.bassSlider->setValue(*settings.bass);
        stages->bass.setAmount(panelControls.bassSlider->value());
    }
    if (settings.exciter) {
        panelControls.exciterSlider->setValue(*settings.exciter);
        stages->exciter.setAmount(panelControls.exciterSlider->value());
    }
    if (settings.surround) {
        panelControls.surroundSlider->setValue(*settings.surround);
        stages->surround.setAmount(panelControls.surroundSlider->value());
    }
    if (settings.volume) {
        panelControls.volumeSlider->setValue(*settings.volume);
        stages->surround.setVolume(panelControls.volumeSlider->value());
    }
    controller.dirty = true;
    controller.refreshPresetIndicator();

    if (settings.bypass) {
        const ViewRect& f = panelControls.bypassButton->frame();
        clickAt((f.left + f.right) / 2, (f.top + f.bottom) / 2);
    }
    if (settings.clipLit) lightClipIndicator(stages->surround, controller);

    panelControls.root->draw();
    out = skin->windowPixels();
    destroyPanel();
    clipIndicatorLit.store(false);
    clipIndicatorRequest.store(kIndicatorNoRequest);
    return true;
}

}  // namespace sonivex
