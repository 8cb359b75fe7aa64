// Two panels in one process, driven alternately, as two plug-in windows in
// one host or a desktop window beside an LV2 UI are: each keeps its own
// values, its own capture and its own stages, and each ends up showing
// exactly what it would show alone.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/engine.h"
#include "engine/presets.h"
#include "tests/panel/panel_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

constexpr Point kBypass{40, 97}, kPreset{60, 139};
constexpr float kBassX = 147;
constexpr Point kExciterTrack{189, 60};

// A panel with stages of its own.
struct LivePanel {
    LivePanel() {
        panel.sink.attach(engine.get());
        panel.bringUp();
    }
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    PanelFixture panel;
};

TEST(TwoPanels, EachKeepsItsOwnValuesCaptureAndStages) {
    LivePanel a, b;

    // A drag starts on a's bass slider and is still held...
    ASSERT_TRUE(a.panel.press(kBassX, 30));
    EXPECT_TRUE(a.panel.captured());
    EXPECT_FALSE(b.panel.captured());
    // ...while b gets a preset click, a click on its exciter track and a
    // timer tick of its own, which judges b's preset indicator at once:
    // a's held pointer is not b's.
    b.panel.click(kPreset.x, kPreset.y);
    b.panel.click(kExciterTrack.x, kExciterTrack.y);
    EXPECT_TRUE(b.panel.controller.dirty());
    b.panel.controller.onTimer();
    EXPECT_FALSE(b.panel.controller.dirty());
    EXPECT_EQ(b.panel.controls().presetButton->source().top, 110.0f);  // the modified image
    EXPECT_TRUE(a.panel.captured());
    EXPECT_FALSE(b.panel.captured());
    a.panel.move(kBassX, 40);
    // a's tick while its pointer is held leaves its preset indicator alone.
    a.panel.controller.onTimer();
    EXPECT_TRUE(a.panel.controller.dirty());
    ASSERT_TRUE(a.panel.release(kBassX, 40));
    EXPECT_FALSE(a.panel.captured());
    a.panel.controller.onTimer();
    b.panel.controller.onTimer();

    // Values: a's bass moved, b's sliders are preset 1's but the exciter.
    const float aBass = a.panel.slider(kParameterBass)->value();
    EXPECT_NE(aBass, 0.5f);
    EXPECT_NE(b.panel.slider(kParameterExciter)->value(), kPresets[1][kParameterExciter]);
    for (int k = 0; k < kParameterCount; ++k) {
        if (k != kParameterExciter) {
            EXPECT_EQ(b.panel.slider(k)->value(), kPresets[1][k]) << k;
        }
        if (k != kParameterBass) {
            EXPECT_EQ(a.panel.slider(k)->value(), 0.5f) << k;
        }
    }
    EXPECT_EQ(a.panel.controller.presetIndex(), 0);
    EXPECT_EQ(b.panel.controller.presetIndex(), 1);
    // Stages: each engine heard its own panel only.
    auto reference = std::make_unique<Engine>();
    reference->bass().setAmount(aBass);
    EXPECT_EQ(a.engine->bass().driveTarget(), reference->bass().driveTarget());
    reference->bass().setAmount(kPresets[1][kParameterBass]);
    EXPECT_EQ(b.engine->bass().driveTarget(), reference->bass().driveTarget());
    EXPECT_EQ(a.engine->stereo().amountTarget(), Engine().stereo().amountTarget());
    EXPECT_EQ(b.engine->stereo().amountTarget(), kPresets[1][kParameterStereo]);

    // Pixels: each shows what a panel alone shows after its own steps.
    {
        LivePanel alone;
        alone.panel.press(kBassX, 30);
        alone.panel.move(kBassX, 40);
        alone.panel.release(kBassX, 40);
        alone.panel.controller.onTimer();
        EXPECT_EQ(differingPixels(a.panel.window(), alone.panel.window()), 0);
    }
    {
        LivePanel alone;
        alone.panel.click(kPreset.x, kPreset.y);
        alone.panel.click(kExciterTrack.x, kExciterTrack.y);
        alone.panel.controller.onTimer();
        EXPECT_EQ(differingPixels(b.panel.window(), alone.panel.window()), 0);
    }

    // One panel going leaves the other working.
    a.panel.live.destroy();
    b.panel.click(kBypass.x, kBypass.y);
    EXPECT_TRUE(b.engine->bypassed());
    EXPECT_FALSE(a.engine->bypassed());
    EXPECT_FALSE(a.panel.press(kBypass.x, kBypass.y));
    EXPECT_FALSE(a.panel.captured());
}

TEST(TwoPanels, ADragCutShortByTheWindowGoingEndsOnlyThatPanelsCapture) {
    LivePanel a, b;
    ASSERT_TRUE(a.panel.press(kBassX, 30));
    ASSERT_TRUE(b.panel.press(kBassX, 60));
    a.panel.live.destroy();
    EXPECT_FALSE(a.panel.captured());
    EXPECT_TRUE(b.panel.captured());
    b.panel.move(kBassX, 50);
    EXPECT_TRUE(b.panel.release(kBassX, 50));
    EXPECT_FALSE(b.panel.captured());
    b.panel.controller.onTimer();
    EXPECT_FALSE(b.panel.controller.dirty());  // judged once the pointer was let go
}

}  // namespace
}  // namespace sonivex
