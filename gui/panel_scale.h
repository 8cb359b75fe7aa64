// How large the panel is drawn: each skin pixel as an n x n block, n being
// 1, 2 or 3. Whole numbers only, so that the skins' pixel art stays crisp
// and every user skin works unchanged at every size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gui/bmp_decode.h"

namespace sonivex {

inline constexpr int kMinPanelScale = 1;
inline constexpr int kMaxPanelScale = 3;

// A scale as stored or asked for: 1, 2 or 3 are taken, anything else is 1.
inline int panelScaleFrom(long long n) { return n >= kMinPanelScale && n <= kMaxPanelScale ? static_cast<int>(n) : 1; }

// A host's or a screen's scale factor (1.0 for 96 dpi) to the nearest of
// 1, 2 and 3, halves rounding up (1.5 is 2); 4 to 8 are drawn at 3. What
// no screen has (0, below, NaN, 8 and beyond) reads as 1.
int panelScaleFromFactor(double factor);

// The desktop's scale from its usual settings, as text from the
// environment or the X resources (either may be null or empty): GDK_SCALE,
// a whole number, wins; otherwise Xft.dpi divided by 96; otherwise 1.
int panelScaleFromSettings(const char* gdkScale, const char* xftDpi);

// The value of `name` in an X resource database string (the
// RESOURCE_MANAGER property: "name:\tvalue" lines); false when absent.
// `value` gets at most valueSize - 1 characters and a terminator.
bool xResourceValue(const char* resources, const char* name, char* value, std::size_t valueSize);

// A picture at `scale` (1 to 3, anything else 1) times its size, each pixel
// a block: how the panel's own pictures (the about box) are enlarged.
RgbImage scaledImage(const RgbImage& image, int scale);

}  // namespace sonivex
