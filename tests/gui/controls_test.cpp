// StateButton and Slider: state cycles, slider arithmetic, messages, and the
// pixels they copy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "gui/skin_bitmap_portable.h"
#include "gui/slider.h"
#include "gui/state_button.h"
#include "tests/gui/recording_listener.h"
#include "tests/common/skin_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

// The tests drive buttons and sliders with mouse calls and setValue, then check their state, the
// messages a listener heard and the pixels in the window. The fixture attaches a skin whose pixels
// are computed by position, so a Canvas can replay the expected copies and count differences.
// Rectangles are written top, left, bottom, right with inclusive edges, while points are x, y.
// Controls made with the root as parent can reach the skin; tests of plain arithmetic pass a null
// parent. This variable's address stands in for a window handle.
int windowToken;

// A root with the unique-pixel skin attached and drawn.
class ControlsTest : public ::testing::Test {
protected:
    // The order matters: the skin file must exist before create loads it, and the root must exist
    // before the skin is attached.
    void SetUp() override {
        writeFile(dir.file("skin.bmp"), uniqueSkinBytes());
        root = std::make_unique<ContainerView>(fourCC("PN00"), ViewRect{0, 0, 155, 299},
                                               ViewRect{0, 0, 155, 299}, nullptr);
        skin = new PortableSkinBitmap(dir.file("skin.bmp"));
        ASSERT_TRUE(skin->create(&windowToken, kBuiltinSkinResource));
        root->attachSkin(skin);
    }
    const std::vector<std::uint32_t>& window() const { return skin->windowPixels().pixels; }
    // The model takes its pixels from the same function as the skin file, so it doesn't depend on
    // the decoder's output.
    static Canvas canvas() { return Canvas([](int x, int y) { return uniqueSkinPixel(x, y); }); }

    TempDir dir;
    std::unique_ptr<ContainerView> root;
    PortableSkinBitmap* skin = nullptr;
    RecordingListener listener;
};

// Stacks the images 22 pixels apart at x 383 and adds one more origin for the extra image. A plain
// five-state button gets six origins, the last at y 110; doubling gives each state a normal and a
// pressed image.
ButtonFace face(int states, bool doubled) {
    ButtonFace f;
    f.stateCount = states;
    f.doubled = doubled;
    for (int i = 0; i < (doubled ? states * 2 : states) + 1; ++i) f.origins[i] = {383.0f, 22.0f * i};
    return f;
}

const ViewRect kButtonFrame{129, 7, 149, 132};  // 126 x 21

// The range runs from 0 to states - 1, so a value is also a state number.
StateButton* makeButton(ContainerView* root, int states, bool doubled, float value = 0.0f) {
    return new StateButton(fourCC("BnPr"), kButtonFrame, kButtonFrame, root, value, 0.0f,
                           static_cast<float>(states - 1), face(states, doubled));
}

float originY(const StateButton& b) { return b.source().top; }

// Image 3 starts at y 66 and, 21 pixels high with inclusive edges, ends at 86. A doubled button
// keeps two images per state, so state 2 shows image 4.
TEST_F(ControlsTest, ButtonConstructionShowsTheStatesImage) {
    StateButton* b = makeButton(root.get(), 5, false, 3.0f);
    EXPECT_EQ(b->state(), 3);
    EXPECT_EQ(b->imageCount(), 5);
    EXPECT_EQ(b->imageIndex(), 3);
    EXPECT_FALSE(b->pressed());
    const ViewRect s = b->source();
    EXPECT_EQ(s.top, 66.0f);
    EXPECT_EQ(s.left, 383.0f);
    EXPECT_EQ(s.bottom, 86.0f);
    EXPECT_EQ(s.right, 508.0f);
    StateButton* d = makeButton(root.get(), 3, true, 2.0f);
    EXPECT_EQ(d->imageCount(), 6);
    EXPECT_EQ(d->imageIndex(), 4);
}

// One click: press and release inside. Rows give the image shown while
// pressed, and the state, image and reported value after the release.
struct ClickRow {
    int states;
    bool doubled;
    float start;
    int pressedImage;
    int stateAfter;
    int imageAfter;
};

class ButtonClicks : public ControlsTest, public ::testing::WithParamInterface<ClickRow> {};

// A plain button shows (state + 1) % states while pressed. A doubled one shows 2 * state + 1, then
// twice the new state after release: from state 1 of 2 it shows image 3, then wraps to image 0.
INSTANTIATE_TEST_SUITE_P(Cycles, ButtonClicks,
                         ::testing::Values(ClickRow{1, false, 0, 0, 0, 0},   // one state: never changes
                                           ClickRow{2, false, 0, 1, 1, 1},   // press shows the next state
                                           ClickRow{2, false, 1, 0, 0, 0},
                                           ClickRow{5, false, 4, 0, 0, 0},   // wraps
                                           ClickRow{5, false, 2, 3, 3, 3},
                                           ClickRow{2, true, 0, 1, 1, 2},    // pressed image, next normal
                                           ClickRow{2, true, 1, 3, 0, 0}));

TEST_P(ButtonClicks, PressShowsAndReleaseConfirms) {
    const ClickRow r = GetParam();
    StateButton* b = makeButton(root.get(), r.states, r.doubled, r.start);
    b->addListener(&listener);
    EXPECT_TRUE(b->mouseDown({10, 130}));
    EXPECT_EQ(b->imageIndex(), r.pressedImage);
    EXPECT_EQ(originY(*b), 22.0f * r.pressedImage);
    // Pressing only changes the picture; the message waits for the release.
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_TRUE(b->mouseUp({132, 149}));  // the far corner is still inside
    EXPECT_EQ(b->state(), r.stateAfter);
    EXPECT_EQ(b->imageIndex(), r.imageAfter);
    EXPECT_EQ(originY(*b), 22.0f * r.imageAfter);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].message, fourCC("BnPr"));
    EXPECT_EQ(listener.heard[0].value, static_cast<float>(r.stateAfter));
    EXPECT_EQ(b->value(), static_cast<float>(r.stateAfter));
}

// The state carries over between clicks, so the second click wraps from 1 back to 0 and still
// sends a message.
TEST_F(ControlsTest, TwoStateButtonReportsOneThenZero) {
    StateButton* b = makeButton(root.get(), 2, false);
    b->addListener(&listener);
    for (int i = 0; i < 2; ++i) {
        b->mouseDown({20, 140});
        b->mouseUp({20, 140});
    }
    ASSERT_EQ(listener.heard.size(), 2u);
    EXPECT_EQ(listener.heard[0].value, 1.0f);
    EXPECT_EQ(listener.heard[1].value, 0.0f);
}

// The frame's bottom row is 149, so y 150 is the nearest point outside. Leaving restores the
// resting image without ending the press, and coming back shows the next state again.
TEST_F(ControlsTest, DraggingOutAndBackInStillClicksOnce) {
    StateButton* b = makeButton(root.get(), 2, false);
    b->addListener(&listener);
    b->mouseDown({20, 140});
    EXPECT_TRUE(b->mouseDrag({20, 150}));  // out
    EXPECT_FALSE(b->pressed());
    EXPECT_EQ(b->imageIndex(), 0);
    EXPECT_TRUE(b->mouseDrag({21, 150}));  // still out: nothing
    EXPECT_EQ(b->imageIndex(), 0);
    b->mouseDrag({20, 149});  // back in
    EXPECT_TRUE(b->pressed());
    EXPECT_EQ(b->imageIndex(), 1);
    b->mouseUp({20, 149});
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(listener.heard[0].value, 1.0f);
}

// The left edge is x 7, so x 6 is just outside. The release still returns true although it neither
// changes the state nor sends a message.
TEST_F(ControlsTest, ReleaseOutsideIsNoClick) {
    StateButton* b = makeButton(root.get(), 2, false);
    b->addListener(&listener);
    b->mouseDown({20, 140});
    b->mouseDrag({6, 140});
    EXPECT_TRUE(b->mouseUp({6, 140}));
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(b->state(), 0);
    EXPECT_EQ(b->imageIndex(), 0);
    EXPECT_EQ(originY(*b), 0.0f);
}

// The canvas accumulates copies as the window does. Pressing and setValue must draw at once, while
// showExtraImage changes only the source until drawSelf runs. Comparing the whole window also
// catches drawing outside the frame.
TEST_F(ControlsTest, ButtonImagesReachTheWindowOnlyInTheButtonsFrame) {
    StateButton* b = makeButton(root.get(), 5, false);
    root->draw();
    Canvas expected = canvas();
    expected.background();
    expected.copy(383, 0, 126, 21, 7, 129);
    EXPECT_EQ(differingPixels(window(), expected.pixels()), 0);
    b->mouseDown({50, 140});
    expected.copy(383, 22, 126, 21, 7, 129);
    EXPECT_EQ(differingPixels(window(), expected.pixels()), 0);
    b->showExtraImage();
    EXPECT_EQ(differingPixels(window(), expected.pixels()), 0);  // shown, not drawn
    b->drawSelf();
    expected.copy(383, 22 * 5, 126, 21, 7, 129);
    EXPECT_EQ(differingPixels(window(), expected.pixels()), 0);
    b->setValue(4.0f);
    expected.copy(383, 22 * 4, 126, 21, 7, 129);
    EXPECT_EQ(differingPixels(window(), expected.pixels()), 0);
}

struct ClampRow {
    float v;
    int state;
    float value;
};

// The value is clamped to 0..4 and the state is its whole part: 2.5 stays 2.5 but shows state 2,
// while 4.5 becomes 4. NaN becomes 0, so it can't turn into an image index.
TEST_F(ControlsTest, ButtonSetValueClampsIntoItsStatesAndReportsNothing) {
    const float inf = std::numeric_limits<float>::infinity();
    const ClampRow rows[] = {{0, 0, 0},    {4, 4, 4},      {2.5f, 2, 2.5f},     {-1, 0, 0},   {-0.5f, 0, 0},
                             {7, 4, 4},    {4.5f, 4, 4},   {inf, 4, 4},         {-inf, 0, 0},
                             {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    StateButton* b = makeButton(root.get(), 5, false);
    b->addListener(&listener);
    for (const ClampRow& r : rows) {
        SCOPED_TRACE(r.v);
        b->setValue(r.v);
        EXPECT_EQ(b->state(), r.state);
        EXPECT_EQ(b->value(), r.value);
        EXPECT_EQ(b->imageIndex(), r.state);
        EXPECT_EQ(originY(*b), 22.0f * r.state);
    }
    EXPECT_TRUE(listener.heard.empty());
}

// With sixteen states the extra image would need a seventeenth origin, index 16. Each origin's x
// equals its index, so a left edge of 15 shows that the last state's image stayed in place.
TEST_F(ControlsTest, ExtraImageOfAFullButtonIsNeverReadPastTheOrigins) {
    ButtonFace full;
    full.stateCount = 16;
    for (int i = 0; i < 16; ++i) full.origins[i] = {1.0f * i, 0.0f};
    StateButton b(1, {0, 0, 9, 9}, {0, 0, 9, 9}, nullptr, 15.0f, 0, 15, full);
    b.showExtraImage();
    EXPECT_EQ(b.source().left, 15.0f);  // the image index past the last stays unread
}

// The worked numbers of the panel's four sliders.
struct SliderRow {
    // For the first row, half the thumb's span is 6 / 2 = 3, so the thumb's centre runs from 22 +
    // 3 = 25 to 102 - 3 = 99, which is 75 pixels counting both ends. Value 0.5 lies at 99 - 0.5 *
    // 75 = 61.5, and the thumb's top, 58.5, rounds up to 59.
    ViewRect frame;
    int half, travel, low, high;
    float position;
    float thumbTop, thumbBottom;
};

class SliderGeometry : public ControlsTest, public ::testing::WithParamInterface<SliderRow> {};

INSTANTIATE_TEST_SUITE_P(Panel, SliderGeometry,
                         ::testing::Values(SliderRow{{22, 141, 102, 153}, 3, 75, 25, 99, 61.5f, 59, 65},
                                           SliderRow{{47, 183, 124, 195}, 3, 72, 50, 121, 85.0f, 82, 88},
                                           SliderRow{{31, 227, 101, 239}, 3, 65, 34, 98, 65.5f, 63, 69},
                                           SliderRow{{34, 271, 122, 283}, 3, 83, 37, 119, 77.5f, 75, 81}));

// The thumb's image in the skin, 13 pixels wide and 7 high with inclusive edges.
const ViewRect kThumb{0, 301, 6, 313};

TEST_P(SliderGeometry, DerivedNumbers) {
    const SliderRow r = GetParam();
    Slider s(fourCC("SlBs"), r.frame, kThumb, nullptr, 0.5f, 0.0f, 1.0f);
    EXPECT_TRUE(s.vertical());
    EXPECT_EQ(s.half(), static_cast<float>(r.half));
    EXPECT_EQ(s.travel(), r.travel);
    EXPECT_EQ(s.low(), r.low);
    EXPECT_EQ(s.high(), r.high);
    EXPECT_EQ(s.position(), r.position);
    EXPECT_EQ(s.rangeScale(), 1.0f);
    // A drag has one step fewer than there are pixels, so that both end pixels give exact range
    // ends.
    EXPECT_EQ(s.stepScale(), 1.0f / static_cast<float>(r.travel - 1));
    EXPECT_EQ(s.thumb().top, r.thumbTop);
    EXPECT_EQ(s.thumb().bottom, r.thumbBottom);
    EXPECT_EQ(s.thumb().left, r.frame.left);
    EXPECT_EQ(s.thumb().right, r.frame.right);
    EXPECT_EQ(s.lastDrawn().top, r.thumbTop);
}

// Bass slider drags: a press at `press`, then a move to `to`.
struct DragRow {
    float press, to;
    float value;
    float thumbTop;
};

TEST_F(ControlsTest, BassSliderDragsReachExactlyBothEnds) {
    // A drag's value is the distance from the high end in steps of 1/74: y 62 gives (99 - 62) / 74
    // = 0.5, and 62.9 is cut to 62 first. Points beyond the ends are clamped. The last row repeats
    // the float step widened to double, because the comparison is exact.
    const DragRow rows[] = {
        {90, 25, 1.0f, 22},  {90, 0, 1.0f, 22},      {90, -5, 1.0f, 22}, {30, 99, 0.0f, 96},
        {30, 155, 0.0f, 96}, {90, 62, 0.5f, 59},     {90, 62.9f, 0.5f, 59},
        {30, 98, static_cast<float>(1.0 * static_cast<double>(1.0f / 74.0f)), 95},
    };
    for (const DragRow& r : rows) {
        SCOPED_TRACE(r.to);
        Slider* s = new Slider(fourCC("SlBs"), {22, 141, 102, 153}, kThumb, root.get(), 0.5f, 0.0f, 1.0f);
        RecordingListener heard;
        s->addListener(&heard);
        EXPECT_TRUE(s->mouseDown({147, r.press}));
        EXPECT_TRUE(s->mouseDrag({147, r.to}));
        // The press already moves the thumb away from 61.5 and sends the first message; the drag
        // sends the second.
        ASSERT_EQ(heard.heard.size(), 2u);
        EXPECT_EQ(heard.heard[1].message, fourCC("SlBs"));
        EXPECT_EQ(heard.heard[1].value, r.value);
        EXPECT_EQ(s->value(), r.value);
        EXPECT_EQ(s->thumb().top, r.thumbTop);
        EXPECT_EQ(s->thumb().bottom, r.thumbTop + 6);
    }
}

// Positions are cut to whole pixels, and a move of less than one pixel is ignored. That keeps a
// trembling mouse from repeating the same value to the listener.
TEST_F(ControlsTest, SliderMoveOnTheSamePixelSendsNothing) {
    Slider* s = new Slider(fourCC("SlBs"), {22, 141, 102, 153}, kThumb, root.get(), 0.5f, 0.0f, 1.0f);
    s->addListener(&listener);
    EXPECT_TRUE(s->mouseDown({147, 62}));  // 61.5 -> 62 is half a pixel
    EXPECT_TRUE(listener.heard.empty());
    EXPECT_EQ(s->position(), 61.5f);
    s->mouseDrag({147, 40.7f});
    ASSERT_EQ(listener.heard.size(), 1u);
    s->mouseDrag({147, 40.2f});  // same pixel after truncation
    EXPECT_TRUE(s->mouseUp({147, 40.9f}));
    EXPECT_EQ(listener.heard.size(), 1u);
    EXPECT_EQ(s->position(), 40.0f);
}

TEST_F(ControlsTest, SliderSetValueClampsMovesAndStaysQuiet) {
    Slider* s = new Slider(fourCC("SlBs"), {22, 141, 102, 153}, kThumb, root.get(), 0.5f, 0.0f, 1.0f);
    s->addListener(&listener);
    s->setValue(2.0f);
    EXPECT_EQ(s->value(), 1.0f);
    // setValue multiplies by the full travel of 75, so value 1 lands on 99 - 75 = 24, whereas a
    // drag to the top stops at 25.
    EXPECT_EQ(s->position(), 24.0f);  // one above low
    EXPECT_EQ(s->thumb().top, 21.0f);
    s->setValue(-3.0f);
    EXPECT_EQ(s->value(), 0.0f);
    EXPECT_EQ(s->position(), 99.0f);
    s->setValue(0.3f);
    EXPECT_EQ(s->value(), 0.3f);
    // Computed in double and narrowed once; other rounding could break the exact comparison.
    EXPECT_EQ(s->position(), static_cast<float>(99.0 - static_cast<double>(0.3f) * 75.0));
    EXPECT_TRUE(listener.heard.empty());
}

// The range scale is 1 / (maximum - minimum), so 0..2 gives 0.5 and 1..2 gives 1. Changing a limit
// leaves the position alone until the next setValue: 1.5 in 1..2 is the middle again, at 61.5.
TEST_F(ControlsTest, SliderRangeChangesKeepTheThumb) {
    Slider s(fourCC("SlBs"), {22, 141, 102, 153}, kThumb, nullptr, 0.5f, 0.0f, 1.0f);
    s.setMaximum(2.0f);
    EXPECT_EQ(s.rangeScale(), 0.5f);
    s.setMinimum(1.0f);
    EXPECT_EQ(s.rangeScale(), 1.0f);
    EXPECT_EQ(s.position(), 61.5f);
    s.setValue(1.5f);
    EXPECT_EQ(s.position(), 61.5f);
    // A reversed range still clamps to its two ends.
    Slider r(fourCC("SlBs"), {22, 141, 102, 153}, kThumb, nullptr, 0.5f, 1.0f, 0.0f);
    r.setValue(5.0f);
    EXPECT_EQ(r.value(), 1.0f);
    r.setValue(-5.0f);
    EXPECT_EQ(r.value(), 0.0f);
}

// Here the thumb's width counts, so half is 12 / 2 = 6 and the centre runs from 6 to 93. The value
// grows from the low end: 0.5 gives 6 + 0.5 * 88 = 50, and setValue(1) gives 94, one past high.
TEST_F(ControlsTest, HorizontalSliderRunsLeftToRight) {
    Slider s(fourCC("SlHz"), {10, 0, 16, 99}, kThumb, nullptr, 0.5f, 0.0f, 1.0f);
    EXPECT_FALSE(s.vertical());
    EXPECT_EQ(s.half(), 6.0f);
    EXPECT_EQ(s.travel(), 88);
    EXPECT_EQ(s.low(), 6);
    EXPECT_EQ(s.high(), 93);
    EXPECT_EQ(s.position(), 50.0f);
    EXPECT_EQ(s.thumb().left, 44.0f);
    EXPECT_EQ(s.thumb().right, 56.0f);
    EXPECT_EQ(s.thumb().top, 10.0f);
    EXPECT_EQ(s.thumb().bottom, 16.0f);
    s.mouseDown({200, 0});
    // Compared loosely because 87 steps of a rounded 1/87 need not give exactly 1; the low end is
    // zero steps and stays exact.
    EXPECT_FLOAT_EQ(s.value(), 1.0f);
    s.mouseDrag({-20, 0});
    EXPECT_EQ(s.value(), 0.0f);
    s.setValue(1.0f);
    EXPECT_EQ(s.position(), 94.0f);
}

// Mouse tracking moves only the stored rectangles. A refresh first copies the background back over
// lastDrawn, then draws the thumb at its present place and records that place.
TEST_F(ControlsTest, SliderDrawsOnlyOnRefreshRestoringItsOldPlace) {
    Slider* s = new Slider(fourCC("SlBs"), {22, 141, 102, 153}, kThumb, root.get(), 0.5f, 0.0f, 1.0f);
    root->draw();
    Canvas expected = canvas();
    expected.background();
    expected.copy(301, 0, 13, 7, 141, 59);
    ASSERT_EQ(differingPixels(window(), expected.pixels()), 0);

    s->mouseDown({147, 30});
    s->mouseDrag({147, 35});
    EXPECT_EQ(differingPixels(window(), expected.pixels()), 0);  // tracking draws nothing
    s->refresh();
    // lastDrawn is the place before the latest move, 27..33; the thumb now
    // sits at 32..38. The old drawing at 59..65 stays until the controller's
    // refresh after each message, which this test skips on purpose.
    expected.copy(141, 27, 13, 7, 141, 27);
    expected.copy(301, 0, 13, 7, 141, 32);
    EXPECT_EQ(differingPixels(window(), expected.pixels()), 0);
    EXPECT_EQ(s->lastDrawn().top, 32.0f);
    s->setValue(0.5f);
    s->refresh();
    // The background comes from the same coordinates in the skin as in the window, hence the equal
    // source and target. The thumb then lands on its old drawing at 59, so no stray copy remains.
    expected.copy(141, 32, 13, 7, 141, 32);
    expected.copy(301, 0, 13, 7, 141, 59);
    EXPECT_EQ(differingPixels(window(), expected.pixels()), 0);
}

}  // namespace
}  // namespace sonivex
