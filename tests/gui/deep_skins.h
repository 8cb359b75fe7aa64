// Full-size skins of 16 and 32 bits a pixel, as image editors save them:
// 5-5-5 and 5-6-5, and 8-8-8 with an alpha byte, plain or with BI_BITFIELDS
// masks. `shows` is what each pixel must look like on the panel.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "tests/common/skin_fixture.h"

namespace sonivex::testing {

struct DeepSkin {
    const char* name;
    int bits;        // 16 or 32
    bool bitfields;  // BI_BITFIELDS with the masks after the header
    bool sixFiveSix;  // 16 bits: 5-6-5 (bit fields) rather than 5-5-5
    friend void PrintTo(const DeepSkin& skin, std::ostream* os) { *os << skin.name; }
};

inline const DeepSkin kDeepSkins[] = {
    {"Rgb16", 16, false, false},
    {"Bitfields565", 16, true, true},
    {"Rgb32WithAlpha", 32, false, false},
    {"Bitfields32WithAlpha", 32, true, false},
};

// A field of `bits` to eight bits, its bits repeated into the low ones.
inline std::uint32_t widened(std::uint32_t v, int bits) {
    return bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4);
}

// The colour a pixel of the skin has, once stored in the skin's bits.
inline std::uint32_t deepSkinShows(const DeepSkin& s, int x, int y, std::uint32_t variant) {
    const std::uint32_t c = uniqueSkinPixel(x, y, variant) & 0xFFFFFF;
    if (s.bits == 32) return c;
    const int greenBits = s.sixFiveSix ? 6 : 5;
    return (widened((c >> 19) & 0x1F, 5) << 16) | (widened((c >> (16 - greenBits)) & ((1u << greenBits) - 1), greenBits) << 8) |
           widened((c >> 3) & 0x1F, 5);
}


inline std::vector<std::uint8_t> deepSkinBytes(const DeepSkin& s, std::uint32_t variant) {
    const int w = kSkinWidth, h = kSkinHeight;
    const std::uint32_t stride = ((static_cast<std::uint32_t>(w) * s.bits + 31) / 32) * 4;
    const std::uint32_t masksBytes = s.bitfields ? 12 : 0;
    const std::uint32_t offset = 14 + 40 + masksBytes;
    std::vector<std::uint8_t> b{'B', 'M'};
    put32(b, offset + stride * h);
    put32(b, 0);
    put32(b, offset);
    put32(b, 40);
    put32(b, static_cast<std::uint32_t>(w));
    put32(b, static_cast<std::uint32_t>(h));
    b.push_back(1), b.push_back(0);
    b.push_back(static_cast<std::uint8_t>(s.bits)), b.push_back(0);
    put32(b, s.bitfields ? 3 : 0);
    for (int i = 0; i < 5; ++i) put32(b, 0);
    if (s.bitfields) {
        if (s.bits == 16) {
            put32(b, 0xF800), put32(b, 0x07E0), put32(b, 0x001F);
        } else {
            put32(b, 0x00FF0000), put32(b, 0x0000FF00), put32(b, 0x000000FF);
        }
    }
    for (int row = h - 1; row >= 0; --row) {
        const std::size_t start = b.size();
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = uniqueSkinPixel(x, row, variant) & 0xFFFFFF;
            if (s.bits == 32) {
                // An alpha that changes from pixel to pixel, never to be seen.
                put32(b, c | (static_cast<std::uint32_t>((x * 5 + row) & 0xFF) << 24));
            } else {
                const std::uint32_t r = c >> 19, g = s.sixFiveSix ? (c >> 10) & 0x3F : (c >> 11) & 0x1F,
                                    bl = (c >> 3) & 0x1F;
                const std::uint32_t p = s.sixFiveSix ? (r << 11) | (g << 5) | bl : (r << 10) | (g << 5) | bl;
                b.push_back(static_cast<std::uint8_t>(p)), b.push_back(static_cast<std::uint8_t>(p >> 8));
            }
        }
        while (b.size() - start < stride) b.push_back(0xEE);
    }
    return b;
}

}  // namespace sonivex::testing
