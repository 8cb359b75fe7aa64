// Where the panel's ten controls sit on the 300 x 156 client area and which
// regions of the 512 x 156 skin they show. Every skin follows this layout.
#pragma once

#include <cstdint>

#include "gui/broadcaster.h"
#include "gui/container_view.h"
#include "gui/skin_bitmap.h"
#include "gui/state_button.h"
#include "panel/control_tags.h"
#include "panel/panel_controls.h"

namespace sonivex {

// The skin image. A skin file narrower or lower than this is refused in
// every shell: Panel::build gives it to the skin, and the shells that check a
// file before choosing it read it with readSkinFile against it.
inline constexpr SkinSize kSkinSize{512, 156};

// The client area, and the skin's panel background at the same coordinates.
inline constexpr ViewRect kPanelRect{0.0f, 0.0f, 155.0f, 299.0f};
// The one thumb image that all four sliders share.
inline constexpr ViewRect kThumbSource{0.0f, 301.0f, 6.0f, 313.0f};

// Every slider shows the middle until settings arrive.
inline constexpr float kSliderStartValue = 0.5f;

// Each slider's track, in the parameter table's order. The sliders are
// created first and in this order: the order of drawing and hit testing.
inline constexpr ViewRect kSliderFrames[kParameterCount] = {
    {22.0f, 141.0f, 102.0f, 153.0f},  // bass
    {47.0f, 183.0f, 124.0f, 195.0f},  // exciter
    {31.0f, 227.0f, 101.0f, 239.0f},  // stereo
    {34.0f, 271.0f, 122.0f, 283.0f},  // volume
};

struct ButtonPlacement {
    std::int32_t tag;
    ViewRect frame;
    float maximum;  // stored by the button and not otherwise used
    ButtonFace face;
};

// Created after the sliders, in this order. The preset button's sixth origin
// is its extra image, shown when the sliders differ from the preset.
inline constexpr ButtonPlacement kButtonPlacements[] = {
    {kTagAboutButton, {66.0f, 7.0f, 86.0f, 87.0f}, 0.0f, {1, false, {{7.0f, 66.0f}}}},
    {kTagBypassButton, {87.0f, 7.0f, 107.0f, 87.0f}, 1.0f,
     {2, false, {{301.0f, 8.0f}, {301.0f, 30.0f}}}},
    {kTagClipButton, {108.0f, 7.0f, 128.0f, 87.0f}, 1.0f,
     {2, false, {{301.0f, 52.0f}, {301.0f, 74.0f}}}},
    {kTagPresetButton, {129.0f, 7.0f, 149.0f, 132.0f}, 4.0f,
     {5,
      false,
      {{383.0f, 0.0f},
       {383.0f, 22.0f},
       {383.0f, 44.0f},
       {383.0f, 66.0f},
       {383.0f, 88.0f},
       {383.0f, 110.0f}}}},
    {kTagLogoButton, {32.0f, 0.0f, 62.0f, 133.0f}, 9.0f, {1, false, {{0.0f, 32.0f}}}},
    {kTagVolumeResetButton, {123.0f, 244.0f, 142.0f, 291.0f}, 0.0f, {1, false, {{244.0f, 123.0f}}}},
};

namespace layout_check {

constexpr bool insideSkin(float left, float top, float right, float bottom) {
    return left >= 0.0f && top >= 0.0f && right < static_cast<float>(kSkinSize.width) &&
           bottom < static_cast<float>(kSkinSize.height);
}
constexpr bool insideSkin(const ViewRect& r) { return insideSkin(r.left, r.top, r.right, r.bottom); }

// Every region the controls copy from lies inside kSkinSize, so that a skin
// of that size has all of them.
constexpr bool everyRegionInsideSkin() {
    if (!insideSkin(kPanelRect) || !insideSkin(kThumbSource)) return false;
    for (const ButtonPlacement& b : kButtonPlacements) {
        const float width = b.frame.right - b.frame.left, height = b.frame.bottom - b.frame.top;
        const int images = (b.face.doubled ? 2 : 1) * b.face.stateCount + (b.tag == kTagPresetButton ? 1 : 0);
        for (int i = 0; i < images; ++i) {
            const ButtonFace::Origin& o = b.face.origins[i];
            if (!insideSkin(o.x, o.y, o.x + width, o.y + height)) return false;
        }
    }
    return true;
}

}  // namespace layout_check

static_assert(layout_check::everyRegionInsideSkin(), "a region of the layout lies outside kSkinSize");

// The root view "PN00" covering the client area, with no parent and no skin.
ContainerView* createPanelRoot();

// Creates the four sliders (each over its parameter's range) and the six
// buttons as children of root, makes `listener` the listener of each, and
// fills `controls` (all but root). Panel::build is the one caller outside
// the tests.
void layoutPanel(ContainerView* root, Listener* listener, PanelControls& controls);

}  // namespace sonivex
