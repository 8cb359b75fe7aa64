// The panel's ten controls: their order, places, images and listener, the
// hit tests between them, and the first picture of the panel.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "panel/control_tags.h"
#include "panel/panel_layout.h"
#include "tests/gui/recording_listener.h"
#include "tests/gui/small_skins.h"
#include "tests/panel/panel_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

// Checks the built panel against tables of tags, places and images, probes the borders between
// controls with single points, and compares the window with pictures made from skin pixels.
// Rectangles are written top, left, bottom, right with both ends included, while points are x, y.
// Building the panel adds the controls to the root in a fixed order and registers one listener
// with them; destroying it reports each control to that listener in the same order. The last tests
// tie the layout to the size a skin file must have.
struct ControlRow {
    std::int32_t tag;
    ViewRect frame;
    ViewRect source;
};

// The rows follow the order of the root's children. The bass frame is 81 rows by 13 columns, and
// its source is the thumb of 7 by 13 that the four sliders share. Where source and frame are
// equal, as for BnAb, BnLo and BnVo, the image is the background itself, so drawing the button
// changes no pixels.
const ControlRow kControls[] = {
    {fourCC("SlBs"), {22, 141, 102, 153}, {0, 301, 6, 313}},
    {fourCC("SlEx"), {47, 183, 124, 195}, {0, 301, 6, 313}},
    {fourCC("SlQs"), {31, 227, 101, 239}, {0, 301, 6, 313}},
    {fourCC("SlVo"), {34, 271, 122, 283}, {0, 301, 6, 313}},
    {fourCC("BnAb"), {66, 7, 86, 87}, {66, 7, 86, 87}},
    {fourCC("BnBy"), {87, 7, 107, 87}, {8, 301, 28, 381}},
    {fourCC("BnCl"), {108, 7, 128, 87}, {52, 301, 72, 381}},
    {fourCC("BnPr"), {129, 7, 149, 132}, {0, 383, 20, 508}},
    {fourCC("BnLo"), {32, 0, 62, 133}, {32, 0, 62, 133}},
    {fourCC("BnVo"), {123, 244, 142, 291}, {123, 244, 142, 291}},
};

void expectRect(const ViewRect& a, const ViewRect& b) {
    EXPECT_EQ(a.top, b.top);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.bottom, b.bottom);
    EXPECT_EQ(a.right, b.right);
}

TEST(PanelLayout, ControlsInOrderWithTheirPlacesImagesAndListener) {
    PanelFixture panel;
    panel.bringUp();
    ASSERT_EQ(panel.controls().root, panel.root);
    EXPECT_EQ(panel.root->tag(), fourCC("PN00"));
    expectRect(panel.root->frame(), {0, 0, 155, 299});
    expectRect(panel.root->source(), {0, 0, 155, 299});
    // The loop below reads the children by table row, so a wrong count has to end the test here.
    ASSERT_EQ(panel.root->children().size(), std::size(kControls));
    for (std::size_t i = 0; i < std::size(kControls); ++i) {
        auto* control = dynamic_cast<Control*>(panel.root->children()[i]);
        ASSERT_NE(control, nullptr);
        SCOPED_TRACE(i);
        EXPECT_EQ(control->tag(), kControls[i].tag);
        expectRect(control->frame(), kControls[i].frame);
        expectRect(control->source(), kControls[i].source);
        EXPECT_EQ(control->parent(), panel.root);
        EXPECT_EQ(control->listeners(), (std::vector<Listener*>{&panel.controller}));
        EXPECT_EQ(control->minimum(), 0.0f);
    }
    const std::vector<View*>& c = panel.root->children();
    EXPECT_EQ(c[0], panel.slider(kParameterBass));
    EXPECT_EQ(c[1], panel.slider(kParameterExciter));
    EXPECT_EQ(c[2], panel.slider(kParameterStereo));
    EXPECT_EQ(c[3], panel.slider(kParameterVolume));
    EXPECT_EQ(c[4], panel.controls().aboutButton);
    EXPECT_EQ(c[5], panel.controls().bypassButton);
    EXPECT_EQ(c[6], panel.controls().clipButton);
    EXPECT_EQ(c[7], panel.controls().presetButton);
    EXPECT_EQ(c[8], panel.controls().logoButton);
    EXPECT_EQ(c[9], panel.controls().volumeResetButton);
    EXPECT_EQ(panel.controller.broadcasters().size(), 10u);

    // For the buttons with several images the maximum is the image count less one: 1 for two, 4
    // for five. The logo differs, with one image and a maximum of 9.
    const float maxima[] = {1, 1, 1, 1, 0, 1, 1, 4, 9, 0};
    const int states[] = {1, 2, 2, 5, 1, 1};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(static_cast<Control*>(c[i])->maximum(), maxima[i]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(static_cast<Control*>(c[i])->value(), 0.5f);
    for (int i = 0; i < 6; ++i) {
        // The six buttons follow the four sliders, so button i is child 4 + i.
        auto* b = static_cast<StateButton*>(c[4 + i]);
        EXPECT_EQ(b->face().stateCount, states[i]);
        EXPECT_FALSE(b->face().doubled);
        EXPECT_EQ(b->value(), 0.0f);
    }
    const ButtonFace& preset = panel.controls().presetButton->face();
    // With a stateCount of 5 the states use entries 0 to 4. Entry 5 is the image for sliders that
    // have left their preset, so it is not reached by a click.
    EXPECT_EQ(preset.origins[5].x, 383.0f);
    EXPECT_EQ(preset.origins[5].y, 110.0f);
    EXPECT_EQ(preset.origins[6].x, 0.0f);
}

struct HitRow {
    float x, y;
    std::int32_t tag;  // 0: no control
};

TEST(PanelLayout, EveryPointBelongsToAtMostTheNamedControl) {
    // The points lie on edges or just beyond them. The logo ends at x 133, so 133 hits and 134
    // misses. At x 87, row 86 is still the about button and row 87 already the bypass button.
    const HitRow rows[] = {
        {137, 50, 0},           {133, 62, fourCC("BnLo")},  {134, 62, 0},
        {0, 32, fourCC("BnLo")}, {141, 22, fourCC("SlBs")}, {153, 102, fourCC("SlBs")},
        {154, 60, 0},           {7, 66, fourCC("BnAb")},    {87, 86, fourCC("BnAb")},
        {87, 87, fourCC("BnBy")}, {7, 128, fourCC("BnCl")}, {132, 149, fourCC("BnPr")},
        {133, 149, 0},          {244, 123, fourCC("BnVo")}, {291, 142, fourCC("BnVo")},
        {283, 122, fourCC("SlVo")}, {183, 124, fourCC("SlEx")}, {227, 31, fourCC("SlQs")},
        {299, 155, 0},
    };
    PanelFixture panel;
    panel.bringUp();
    for (const HitRow& r : rows) {
        SCOPED_TRACE(::testing::Message() << r.x << "," << r.y);
        // The loop goes on after a hit, so overlapping frames would show as a count of 2.
        int inside = 0;
        std::int32_t tag = 0;
        for (View* v : panel.root->children())
            if (v->contains({r.x, r.y})) {
                ++inside;
                tag = static_cast<ContainerView*>(v)->tag();
            }
        EXPECT_LE(inside, 1);
        EXPECT_EQ(tag, r.tag);
        EXPECT_EQ(panel.press(r.x, r.y), r.tag != 0);
        EXPECT_EQ(panel.root->trackedChild() != nullptr, r.tag != 0);
        EXPECT_EQ(panel.captured(), r.tag != 0);
        // A second press without a release between must not leave the capture behind. The rows
        // share one panel, so a capture left here would spoil the next row.
        panel.press(r.x, r.y);
        panel.release(-100, -100);  // outside: no click
        EXPECT_FALSE(panel.captured());
    }
}

TEST(PanelLayout, DestroyingThePanelSendsBdedPerControlInOrder) {
    PanelFixture panel;
    RecordingListener heard;
    PanelControls controls;
    ContainerView* root = createPanelRoot();
    layoutPanel(root, &heard, controls);
    root->attachSkin(new PortableSkinBitmap(panel.skinPath));
    // The list of children dies with the root, so the addresses are kept beforehand for the
    // comparison.
    std::vector<void*> children(root->children().begin(), root->children().end());
    delete root;
    ASSERT_EQ(heard.heard.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(heard.heard[i].message, fourCC("Bded"));
        // The stored address came from a View pointer and has to become one again before the cast
        // to Broadcaster can adjust it to that base.
        EXPECT_EQ(heard.heard[i].parameter, static_cast<Broadcaster*>(static_cast<View*>(children[i])));
    }
    EXPECT_TRUE(heard.broadcasters().empty());

    // The Panel's own teardown leaves no reference behind.
    panel.bringUp();
    ASSERT_EQ(panel.controller.broadcasters().size(), 10u);
    panel.live.destroy();
    EXPECT_FALSE(panel.live.built());
    EXPECT_EQ(panel.controls().root, nullptr);
    for (int i = 0; i < kParameterCount; ++i) EXPECT_EQ(panel.slider(i), nullptr);
    EXPECT_EQ(panel.controls().volumeResetButton, nullptr);
    EXPECT_TRUE(panel.controller.broadcasters().empty());
}

class PanelPixels : public ::testing::TestWithParam<SkinKind> {};
INSTANTIATE_TEST_SUITE_P(Skins, PanelPixels, ::testing::Values(SkinKind::kUnique, SkinKind::kBuiltin),
                         skinKindName);

TEST_P(PanelPixels, FirstPictureIsBackgroundMiddleThumbsAndFirstImages) {
    PanelFixture panel(GetParam());
    panel.bringUp();
    EXPECT_EQ(differingPixels(panel.window(), panel.initialPanel().pixels()), 0);
}

TEST_P(PanelPixels, PressingAboutLogoOrVolumeResetChangesNoPixels) {
    PanelFixture panel(GetParam());
    panel.bringUp();
    const std::vector<std::uint32_t> before = panel.window();
    // The images of these three buttons equal the background beneath them, so a press is taken but
    // cannot be seen.
    for (const Point p : {Point{40, 75}, Point{60, 45}, Point{260, 130}}) {
        EXPECT_TRUE(panel.press(p.x, p.y));
        EXPECT_EQ(differingPixels(panel.window(), before), 0);
        panel.release(p.x, p.y);  // no shell, no skin files, volume already 0.5
        EXPECT_EQ(differingPixels(panel.window(), before), 0);
    }
}

// The layout's skin size is that of every skin shipped, so that the check
// against it never refuses one of ours.
TEST(PanelSkinSize, IsTheSizeOfTheBuiltinAndEverySkinFile) {
    // The table above reaches column 508 and the root's frame row 155, both counted from 0, so
    // they fit into 512 by 156.
    EXPECT_EQ(kSkinSize.width, 512);
    EXPECT_EQ(kSkinSize.height, 156);
    const std::filesystem::path folder = std::filesystem::path(SONIVEX_BUILTIN_SKIN).parent_path();
    int skins = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // test for the prefix.
        if (name != "builtin.bmp" && name.rfind("soni", 0) != 0) continue;  // about.bmp is no skin
        RgbImage image;
        ASSERT_TRUE(loadBmpFile(entry.path().string().c_str(), image)) << name;
        EXPECT_EQ(image.width, kSkinSize.width) << name;
        EXPECT_EQ(image.height, kSkinSize.height) << name;
        ++skins;
    }
    // Without a minimum, a folder with no matching files would pass with nothing checked.
    EXPECT_GE(skins, 2);
}

// The panel as every shell builds it: a skin file smaller than the layout,
// loaded the way the shells load skins, changes nothing on the window, and
// the panel goes on following its controls.
TEST(PanelSkinSize, ASmallerSkinFileKeepsThePictureAndThePanelFollowsADrag) {
    std::vector<std::uint32_t> draggedPicture;
    {
        // A separate panel with its original skin supplies the picture that the same drag has to
        // give later.
        PanelFixture panel;
        panel.bringUp();
        panel.press(147, 62);
        panel.move(147, 40);
        panel.release(147, 40);
        draggedPicture = panel.window();
    }
    PanelFixture panel;
    panel.bringUp();
    const std::vector<std::uint32_t> before = panel.window();
    // If the drag changed nothing, the last comparison could not tell a panel that follows from a
    // frozen one.
    ASSERT_NE(differingPixels(before, draggedPicture), 0);
    for (const SmallSkin& small : kSmallSkins) {
        SCOPED_TRACE(small.name);
        const std::string path = panel.dir.file(std::string(small.name) + ".bmp");
        writeFile(path, smallSkinBytes(small));
        panel.root->loadSkin(path.c_str(), 0);
        // The refused file leaves both the window and the skin image in memory as they were, still
        // 512 wide.
        EXPECT_EQ(differingPixels(panel.window(), before), 0);
        EXPECT_EQ(panel.skin->image().width, kSkinSize.width);
    }
    // Row 62 is the middle of the bass thumb, whose top starts at 59. The drag to 40 sets that top
    // to 37, drawn from the skin that was kept.
    panel.press(147, 62);
    panel.move(147, 40);
    panel.release(147, 40);
    EXPECT_EQ(differingPixels(panel.window(), draggedPicture), 0);
}

}  // namespace
}  // namespace sonivex
