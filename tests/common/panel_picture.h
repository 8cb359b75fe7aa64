// The panel's picture as the user must see it, built by plain rectangle
// copies from the skin's pixels: background, the four thumbs where their
// values put them, and each button on the image of its state. One picture
// for every backend's pixel tests: the portable one, GDI in a test window
// and the DLL's own window on the screen.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/presets.h"
#include "tests/common/skin_fixture.h"

namespace sonivex::testing {

struct SliderTrack {
    int left;  // frame's left edge, where the thumb is drawn
    int x;     // a point on the track for the pointer
    int low, high, travel;
};
// Bass, exciter, stereo, volume, as the layout places them.
inline constexpr SliderTrack kTracks[4] = {
    {141, 147, 25, 99, 75}, {183, 189, 50, 121, 72}, {227, 233, 34, 98, 65}, {271, 277, 37, 119, 83}};

// The thumb's top for a value: the value spread over `travel` pixels up from
// `high`, then the 7-pixel thumb centred on that position.
inline int thumbTopFor(const SliderTrack& s, float v) {
    const float position = static_cast<float>(s.high - static_cast<double>(v) * s.travel);
    return static_cast<int>(std::trunc(static_cast<double>(position) - 3 + 0.5));
}

// The value a drag that ends at pointer y leaves: the pointer, kept on the
// track, counted in travel - 1 steps down from the top.
inline float valueForPointer(const SliderTrack& s, int y) {
    const int position = y < s.low ? s.low : y > s.high ? s.high : y;
    const float step = static_cast<float>(1.0 / (static_cast<double>(s.travel) - 1.0));
    return static_cast<float>((static_cast<double>(s.high) - position) * 1.0 * step);
}

inline constexpr int kModifiedPresetImage = kPresetCount;  // the image after the five presets'

// Where a drag that ends at pointer y leaves the thumb: centred on the
// pointer kept on the track, which is not always where setValue would put
// the same value.
inline int thumbTopForPointer(const SliderTrack& s, int y) {
    const int position = y < s.low ? s.low : y > s.high ? s.high : y;
    return position - 3;
}

struct PanelLook {
    float sliders[4] = {kPresets[0][0], kPresets[0][1], kPresets[0][2], kPresets[0][3]};
    // -1: where the value puts the thumb; otherwise the thumb's top.
    int thumbTops[4] = {-1, -1, -1, -1};
    int presetImage = 0;  // 0 to 4, or kModifiedPresetImage
    bool bypass = false;
    bool clipLit = false;

    // The panel as first drawn when nothing set its sliders: every thumb in
    // the middle of its track, every button on its first image.
    static PanelLook firstDrawn() {
        PanelLook look;
        for (float& v : look.sliders) v = 0.5f;
        return look;
    }
    static PanelLook preset(int i) {
        PanelLook look;
        for (int k = 0; k < 4; ++k) look.sliders[k] = kPresets[i][k];
        look.presetImage = i;
        return look;
    }
    // Slider k as a drag that ended at pointer y leaves it.
    PanelLook& dragged(int k, int y) {
        sliders[k] = valueForPointer(kTracks[k], y);
        thumbTops[k] = thumbTopForPointer(kTracks[k], y);
        return *this;
    }
};

inline Canvas panelCanvas(Canvas c, const PanelLook& look) {
    c.background();
    for (int k = 0; k < 4; ++k) {
        const int top = look.thumbTops[k] >= 0 ? look.thumbTops[k] : thumbTopFor(kTracks[k], look.sliders[k]);
        c.copy(301, 0, 13, 7, kTracks[k].left, top);
    }
    c.copy(7, 66, 81, 21, 7, 66);                                 // about: its place in the background
    c.copy(301, look.bypass ? 30 : 8, 81, 21, 7, 87);             // bypass
    c.copy(301, look.clipLit ? 74 : 52, 81, 21, 7, 108);          // clip indicator
    c.copy(383, 22 * look.presetImage, 126, 21, 7, 129);          // preset
    c.copy(0, 32, 134, 31, 0, 32);                                // logo
    c.copy(244, 123, 48, 20, 244, 123);                           // volume reset
    return c;
}
inline Canvas panelCanvas(Canvas::Skin skin, const PanelLook& look) {
    return panelCanvas(Canvas(std::move(skin)), look);
}
// A picture at n times its size, each pixel an n x n block: what the panel
// drawn at scale n must show.
inline std::vector<std::uint32_t> upscaledPixels(const std::vector<std::uint32_t>& pixels, int width, int height,
                                                 int n) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * n * height * n);
    for (int y = 0; y < height * n; ++y)
        for (int x = 0; x < width * n; ++x)
            out[static_cast<std::size_t>(y) * width * n + x] = pixels[static_cast<std::size_t>(y / n) * width + x / n];
    return out;
}
inline std::vector<std::uint32_t> upscaledPixels(const Canvas& c, int n) {
    return upscaledPixels(c.pixels(), Canvas::kWidth, Canvas::kHeight, n);
}

inline Canvas firstPanelPicture(Canvas::Skin skin) { return panelCanvas(std::move(skin), PanelLook::firstDrawn()); }

}  // namespace sonivex::testing
