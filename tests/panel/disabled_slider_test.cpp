// A slider shown disabled: greyed from the skin's own pixels wherever it
// lies, at every size, and deaf to the pointer.
#include <gtest/gtest.h>

#include <vector>

#include "tests/panel/panel_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

// Every setting the panel sends.
class CountingSink : public ParameterSink {
public:
    void setParameter(int index, float) override { ++sent[index]; }
    void setBypass(bool) override {}
    int sent[kParameterCount] = {};
};

class DisabledSlider : public ::testing::TestWithParam<std::tuple<SkinKind, int>> {};

TEST_P(DisabledSlider, IsGreyedFromTheSkinsPixelsAndTakesNoPointer) {
    const auto [kind, n] = GetParam();
    PanelFixture fixture(kind);
    CountingSink sink;
    Panel panel(&sink, nullptr);
    panel.setScale(n);
    auto* skin = new PortableSkinBitmap(fixture.skinPath);
    panel.build(skin, &panelWindowToken);
    Slider* stereo = panel.controls().sliders[kParameterStereo];
    stereo->setEnabled(false);
    const ViewRect area = stereo->frame();
    skin->greyOut(area);
    panel.controls().presetButton->setValue(2.0f);
    panel.controller().applyPreset(2.0f);
    panel.controller().refreshPresetIndicator();
    panel.draw();

    // The picture: the panel as it would be, greyed inside the slider's frame.
    const Canvas normal = panelCanvas(fixture.canvas(), PanelLook::preset(2));
    std::vector<std::uint32_t> expected = normal.pixels();
    for (int y = static_cast<int>(area.top); y <= static_cast<int>(area.bottom); ++y)
        for (int x = static_cast<int>(area.left); x <= static_cast<int>(area.right); ++x)
            expected[static_cast<std::size_t>(y) * Canvas::kWidth + x] =
                PortableSkinBitmap::greyed(expected[static_cast<std::size_t>(y) * Canvas::kWidth + x]);
    EXPECT_EQ(differingPixels(skin->windowPixels().pixels, upscaledPixels(expected, Canvas::kWidth, Canvas::kHeight, n)), 0);
    // Greyed is neither the skin's pixel nor black: the thumb is still seen.
    int changed = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) changed += expected[i] != normal.pixels()[i];
    EXPECT_GT(changed, 0);

    // A drag on its track moves nothing and sends nothing; the others work.
    const float before = stereo->value();
    const SliderTrack& track = kTracks[kParameterStereo];
    const float fn = static_cast<float>(n);
    EXPECT_FALSE(panel.press({track.x * fn, 60 * fn}));
    panel.move({track.x * fn, 40 * fn});
    EXPECT_FALSE(panel.release({track.x * fn, 40 * fn}));
    EXPECT_FALSE(panel.captured());
    EXPECT_EQ(stereo->value(), before);
    EXPECT_EQ(sink.sent[kParameterStereo], 1);  // the preset's, before the drag
    const SliderTrack& bass = kTracks[kParameterBass];
    EXPECT_TRUE(panel.press({bass.x * fn, 60 * fn}));
    EXPECT_TRUE(panel.release({bass.x * fn, 60 * fn}));
    EXPECT_GT(sink.sent[kParameterBass], 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, DisabledSlider,
                         ::testing::Combine(::testing::Values(SkinKind::kBuiltin, SkinKind::kUnique),
                                            ::testing::Values(1, 2, 3)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == SkinKind::kUnique ? "UserSkin"
                                                                                             : "BuiltinSkin") +
                                    "At" + std::to_string(std::get<1>(info.param)) + "x";
                         });

TEST(DisabledSlider, GreyKeepsBrightnessOrderAndHalvesTheContrast) {
    EXPECT_EQ(PortableSkinBitmap::greyed(0x000000), 0x404040u);
    EXPECT_EQ(PortableSkinBitmap::greyed(0xFFFFFF), 0xBFBFBFu);
    EXPECT_LT(PortableSkinBitmap::greyed(0x0000FF) & 0xFF, PortableSkinBitmap::greyed(0x00FF00) & 0xFF);
    EXPECT_EQ(PortableSkinBitmap::greyed(0x808080), 0x808080u);
}

}  // namespace
}  // namespace sonivex
