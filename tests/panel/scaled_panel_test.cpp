// The panel at two and three times its size: every picture is the 1x
// picture with each pixel as an n x n block, and the pointer anywhere in a
// block does what it does on that pixel at 1x.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/panel/panel_fixture.h"
#include "tools/snapshot/panel_snapshot.h"

namespace sonivex {
namespace {

using namespace testing;

std::vector<std::uint32_t> upscaled(const std::vector<std::uint32_t>& pixels, int width, int height, int n) {
    return upscaledPixels(pixels, width, height, n);
}

struct LookCase {
    const char* name;
    int preset;
    float sliders[kParameterCount];  // negative: the preset's
    bool bypass, clip;
};

// Thumbs at both ends, in between and where the presets put them; every
// preset's image, the Custom one, the bypass and clip images lit.
const LookCase kLooks[] = {
    {"PresetClassical", 0, {-1, -1, -1, -1}, false, false},
    {"PresetHipHop", 1, {-1, -1, -1, -1}, false, false},
    {"PresetJazz", 2, {-1, -1, -1, -1}, false, false},
    {"PresetRock", 3, {-1, -1, -1, -1}, false, false},
    {"PresetTechno", 4, {-1, -1, -1, -1}, false, false},
    {"SlidersAtTheEnds", 0, {0.0f, 1.0f, 0.0f, 1.0f}, false, false},
    {"SlidersInBetween", 2, {0.25f, 0.5f, 0.75f, 0.33f}, false, false},
    {"ClipLit", 3, {-1, -1, -1, -1}, false, true},
    {"BypassAndClip", 4, {0.9f, 0.1f, 0.6f, 0.45f}, true, true},
};

class ScaledSnapshot : public ::testing::TestWithParam<std::tuple<SkinKind, int>> {};

TEST_P(ScaledSnapshot, IsTheOneTimesPictureWithEachPixelABlock) {
    const auto [kind, n] = GetParam();
    TempDir dir;
    std::string skin = SONIVEX_BUILTIN_SKIN;
    if (kind == SkinKind::kUnique) {
        skin = dir.file("user.bmp");
        writeFile(skin, uniqueSkinBytes(3));
    }
    for (const LookCase& look : kLooks) {
        SCOPED_TRACE(look.name);
        SnapshotSettings settings;
        settings.skinPath = skin;
        settings.preset = look.preset;
        for (int i = 0; i < kParameterCount; ++i)
            if (look.sliders[i] >= 0) settings.sliders[i] = look.sliders[i];
        settings.bypass = look.bypass;
        settings.clipLit = look.clip;
        RgbImage one, big;
        std::string error;
        ASSERT_TRUE(renderPanelSnapshot(settings, one, error)) << error;
        settings.scale = n;
        ASSERT_TRUE(renderPanelSnapshot(settings, big, error)) << error;
        ASSERT_EQ(one.width, 300);
        ASSERT_EQ(one.height, 156);
        ASSERT_EQ(big.width, 300 * n);
        ASSERT_EQ(big.height, 156 * n);
        EXPECT_EQ(differingPixels(big.pixels, upscaled(one.pixels, 300, 156, n)), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Skins, ScaledSnapshot,
                         ::testing::Combine(::testing::Values(SkinKind::kBuiltin, SkinKind::kUnique),
                                            ::testing::Values(2, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == SkinKind::kUnique ? "UserSkin"
                                                                                             : "BuiltinSkin") +
                                    "At" + std::to_string(std::get<1>(info.param)) + "x";
                         });

TEST(ScaledSnapshot, RefusesOtherScales) {
    SnapshotSettings settings;
    settings.skinPath = SONIVEX_BUILTIN_SKIN;
    RgbImage image;
    std::string error;
    for (int n : {0, 4, -2}) {
        settings.scale = n;
        EXPECT_FALSE(renderPanelSnapshot(settings, image, error)) << n;
    }
}

// A drag from one panel pixel to another, and the stroke's end beyond the
// track and beyond the window's edges, where a captured drag still goes.
struct DragCase {
    int slider;
    int fromY, toY;
};
const DragCase kDrags[] = {
    {0, 60, 40}, {0, 60, 99}, {1, 80, 10}, {1, 100, 155}, {2, 50, 70}, {2, 60, -7}, {3, 90, 37}, {3, 40, 300},
};

struct DragResult {
    float values[kParameterCount];
    int presetImage;
    std::vector<std::uint32_t> window;
};

// The drag at scale n, the pointer at offset (dx, dy) inside each block.
DragResult dragAt(int n, int dx, int dy, const DragCase& d) {
    PanelFixture panel(SkinKind::kBuiltin);
    panel.live.setScale(n);
    panel.bringUp();
    const float x = static_cast<float>(kTracks[d.slider].x * n + dx);
    panel.press(x, static_cast<float>(d.fromY * n + dy));
    panel.move(x, static_cast<float>((d.fromY + d.toY) / 2 * n + dy));
    panel.move(x, static_cast<float>(d.toY * n + dy));
    panel.release(x, static_cast<float>(d.toY * n + dy));
    // A click on the preset button within the same block offset.
    panel.click(static_cast<float>(60 * n + dx), static_cast<float>(139 * n + dy));
    DragResult r;
    for (int i = 0; i < kParameterCount; ++i) r.values[i] = panel.slider(i)->value();
    r.presetImage = static_cast<int>(panel.controls().presetButton->value());
    r.window = panel.window();
    return r;
}

TEST(ScaledPanel, ADragInsideAnyBlockGivesTheOneTimesValuesAndPicture) {
    for (const DragCase& d : kDrags) {
        SCOPED_TRACE(::testing::Message() << "slider " << d.slider << " from " << d.fromY << " to " << d.toY);
        const DragResult one = dragAt(1, 0, 0, d);
        for (int n : {2, 3})
            for (int dx = 0; dx < n; ++dx)
                for (int dy = 0; dy < n; ++dy) {
                    SCOPED_TRACE(::testing::Message() << n << "x, offset " << dx << "," << dy);
                    const DragResult big = dragAt(n, dx, dy, d);
                    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(big.values[i], one.values[i]) << i;
                    EXPECT_EQ(big.presetImage, one.presetImage);
                    EXPECT_EQ(differingPixels(big.window, upscaled(one.window, 300, 156, n)), 0);
                }
    }
}

TEST(ScaledPanel, OtherScalesReadAsOneAndAScaleChangeResizesTheWindow) {
    PanelFixture panel(SkinKind::kBuiltin);
    panel.bringUp();
    const std::vector<std::uint32_t> one = panel.window();
    for (int n : {0, 4, -1, 1000}) {
        panel.live.setScale(n);
        EXPECT_EQ(panel.live.scale(), 1) << n;
    }
    panel.live.setScale(3);
    EXPECT_EQ(panel.skin->windowPixels().width, 900);
    EXPECT_EQ(panel.skin->windowPixels().height, 468);
    panel.live.draw();
    EXPECT_EQ(differingPixels(panel.window(), upscaled(one, 300, 156, 3)), 0);
    panel.live.setScale(1);
    panel.live.draw();
    EXPECT_EQ(differingPixels(panel.window(), one), 0);
}

}  // namespace
}  // namespace sonivex
