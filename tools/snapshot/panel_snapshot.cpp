#include "tools/snapshot/panel_snapshot.h"

#include <memory>
#include <string>
#include <vector>

#include "gui/skin_bitmap_portable.h"
#include "panel/panel_controller.h"
#include "panel/panel_controls.h"
#include "panel/panel_layout.h"
#include "engine/presets.h"
#include "engine/engine.h"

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
    for (const std::optional<float>& v : settings.sliders)
        if (!inUnitRange(v)) {
            error = "slider values must lie between 0 and 1";
            return false;
        }
    if (panelControls.root != nullptr) {
        error = "a panel already exists in this process";
        return false;
    }

    auto engine = std::make_unique<Engine>();
    PanelController controller;
    controller.engine = engine.get();
    int windowToken = 0;
    controller.window = &windowToken;

    auto* skin = new PortableSkinBitmap(settings.skinPath);
    buildPanel(skin, controller.window, &controller);
    if (!skin->drawable()) {
        destroyPanel();
        RgbImage probe;
        error = readSkinFile(settings.skinPath.c_str(), kSkinSize, probe) == SkinFileRead::kTooSmall
                    ? "the skin " + settings.skinPath + " is smaller than the panel's " +
                          std::to_string(kSkinSize.width) + " x " + std::to_string(kSkinSize.height)
                    : "cannot load the skin " + settings.skinPath;
        return false;
    }

    // As the stored settings are applied at bring-up: preset 0, the chosen
    // preset on its button and the stages, then the sliders and their
    // stages; the whole panel is drawn at the end.
    controller.applyPreset(0.0f);
    panelControls.presetButton->setValue(static_cast<float>(settings.preset));
    controller.applyPreset(static_cast<float>(settings.preset));
    for (int i = 0; i < kParameterCount; ++i) {
        if (!settings.sliders[i]) continue;
        panelControls.slider(i)->setValue(*settings.sliders[i]);
        engine->setParameter(i, panelControls.slider(i)->value());
    }
    controller.dirty = true;
    controller.refreshPresetIndicator();

    if (settings.bypass) {
        const ViewRect& f = panelControls.bypassButton->frame();
        clickAt((f.left + f.right) / 2, (f.top + f.bottom) / 2);
    }
    if (settings.clipLit) lightClipIndicator(engine->surround(), controller);

    panelControls.root->draw();
    out = skin->windowPixels();
    destroyPanel();
    return true;
}

}  // namespace sonivex
