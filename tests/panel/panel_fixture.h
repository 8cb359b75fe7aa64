// A live panel on the portable backend, brought up like the window's
// bring-up does, with pointer helpers that do what the window procedure
// does with presses, moves and releases.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/clip_indicator.h"
#include "gui/bmp_decode.h"
#include "gui/skin_bitmap_portable.h"
#include "panel/engine_sink.h"
#include "panel/panel.h"
#include "panel/panel_layout.h"
#include "tests/common/panel_picture.h"
#include "tests/common/skin_fixture.h"

namespace sonivex::testing {

enum class SkinKind { kUnique, kBuiltin };

inline std::string skinKindName(const ::testing::TestParamInfo<SkinKind>& info) {
    return info.param == SkinKind::kUnique ? "UniqueSkin" : "BuiltinSkin";
}

inline int panelWindowToken;

class PanelFixture {
public:
    explicit PanelFixture(SkinKind kind = SkinKind::kUnique) {
        if (kind == SkinKind::kUnique) {
            skinPath = dir.file("builtin.bmp");
            writeFile(skinPath, uniqueSkinBytes());
        } else {
            skinPath = SONIVEX_BUILTIN_SKIN;
        }
        // The expectation's source: the skin's pixels as the decoder reads
        // them; what is copied where is worked out by the tests.
        EXPECT_TRUE(loadBmpFile(skinPath.c_str(), skinImage));
    }

    // Bring-up without stored settings: views, refresh, draw.
    void bringUp() {
        skin = new PortableSkinBitmap(skinPath);
        root = live.build(skin, &panelWindowToken);
        controller.refreshPresetIndicator();
        root->draw();
    }

    // The window procedure's handling of the three pointer messages.
    bool press(float x, float y) { return live.press({x, y}); }
    void move(float x, float y) { live.move({x, y}); }
    bool release(float x, float y) { return live.release({x, y}); }
    void click(float x, float y) {
        press(x, y);
        release(x, y);
    }

    const std::vector<std::uint32_t>& window() const { return skin->windowPixels().pixels; }
    Canvas canvas() const {
        const RgbImage* image = &skinImage;
        return Canvas([image](int x, int y) { return image->at(x, y); });
    }

    // The panel as first drawn, from this fixture's skin.
    Canvas initialPanel() const { return panelCanvas(canvas(), PanelLook::firstDrawn()); }

    const PanelControls& controls() const { return live.controls(); }
    Slider* slider(int index) const { return live.controls().sliders[index]; }
    bool captured() const { return live.captured(); }

    TempDir dir;
    std::string skinPath;
    RgbImage skinImage;
    // The stages the panel drives, attached by the tests that have them.
    EngineSink sink;
    Panel live{&sink, nullptr};
    PanelController& controller = live.controller();
    PortableSkinBitmap* skin = nullptr;
    ContainerView* root = nullptr;
};

}  // namespace sonivex::testing
