// Bitmaps that decode but are smaller than the skin layout's 512 x 156 (a
// user's own drawing, a thumbnail, a strip): drawing the panel from one
// would copy regions that it does not have, so every shell refuses them
// and keeps the picture it shows.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/common/skin_fixture.h"

namespace sonivex::testing {

struct SmallSkin {
    const char* name;
    int width;
    int height;
    int bitCount;  // 8 (palette) or 24
    friend void PrintTo(const SmallSkin& skin, std::ostream* os) { *os << skin.name; }
};

inline const SmallSkin kSmallSkins[] = {
    {"OnePixel", 1, 1, 8},
    {"TwoByTwo", 2, 2, 24},
    {"PanelSized300x156", 300, 156, 8},
    {"PanelSized300x156TrueColour", 300, 156, 24},
    {"OneRow8192Wide", 8192, 1, 24},
    {"OneColumnNarrow", kSkinWidth - 1, kSkinHeight, 24},
    {"OneRowLow", kSkinWidth, kSkinHeight - 1, 8},
};

inline std::vector<std::uint8_t> smallSkinBytes(const SmallSkin& s, std::uint32_t variant = 11) {
    if (s.bitCount == 24)
        return bmp24Bytes(s.width, s.height, [variant](int x, int y) { return uniqueSkinPixel(x, y, variant); });
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 256; ++i) palette.push_back((i * 0x010305u) ^ (variant << 16));
    return bmp8Bytes(s.width, s.height, palette, [](int x, int y) { return static_cast<std::uint8_t>(x * 7 + y); });
}

}  // namespace sonivex::testing
