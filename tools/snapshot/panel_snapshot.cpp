#include "tools/snapshot/panel_snapshot.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/presets.h"
#include "gui/skin_bitmap_portable.h"
#include "panel/engine_sink.h"
#include "panel/panel.h"
#include "panel/panel_layout.h"

namespace sonivex {

namespace {

// What the window procedure does with a left click, at the window's size.
void clickAt(Panel& panel, float x, float y) {
    panel.press({x, y});
    panel.release({x, y});
}

// A few left samples above full scale, enough for the stage to light the
// indicator, then the window's timer tick that shows it.
void lightClipIndicator(StereoStage& stage, Panel& panel) {
    constexpr int kFrames = 8;
    std::vector<float> buffer(2 * kFrames, 0.0f);
    std::vector<unsigned char> pcm(4 * kFrames);
    for (int i = 0; i < kFrames; ++i) buffer[2 * i] = 2.0f;
    stage.process(pcm.data(), static_cast<int>(pcm.size()), 16, 2, 44100, buffer.data());
    panel.tick();
}

}  // namespace

bool renderPanelSnapshot(const SnapshotSettings& settings, RgbImage& out, std::string& error) {
    if (settings.preset < 0 || settings.preset >= kPresetCount) {
        error = "the preset must be 0 to 4";
        return false;
    }
    for (int i = 0; i < kParameterCount; ++i)
        if (settings.sliders[i] && !kParameters[i].accepts(*settings.sliders[i])) {
            error = std::string("the ") + kParameters[i].name + " slider's value is out of its range";
            return false;
        }

    if (settings.scale != panelScaleFrom(settings.scale)) {
        error = "the scale must be 1, 2 or 3";
        return false;
    }

    auto engine = std::make_unique<Engine>();
    EngineSink sink(engine.get());
    Panel panel(&sink, nullptr);
    int windowToken = 0;
    panel.setScale(settings.scale);

    auto* skin = new PortableSkinBitmap(settings.skinPath);
    panel.build(skin, &windowToken);
    if (!skin->drawable()) {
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
    PanelController& controller = panel.controller();
    controller.loadSettings(static_cast<float>(settings.preset), settings.sliders);
    controller.refreshPresetIndicator();

    if (settings.bypass) {
        const ViewRect& f = panel.controls().bypassButton->frame();
        const float n = static_cast<float>(settings.scale);
        clickAt(panel, n * (f.left + f.right) / 2, n * (f.top + f.bottom) / 2);
    }
    if (settings.clipLit) lightClipIndicator(engine->stereo(), panel);

    panel.draw();
    out = skin->windowPixels();
    return true;
}

}  // namespace sonivex
