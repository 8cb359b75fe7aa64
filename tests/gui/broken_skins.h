// Skin files as a user's disk may hold them after an interrupted copy, a bad
// download or a hostile hand: each one must be refused and leave the image
// that was shown before.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/common/skin_fixture.h"

namespace sonivex::testing {

struct BrokenSkin {
    const char* name;
    bool folder;  // a folder under the skin's name instead of a file
    std::vector<std::uint8_t> bytes;
    friend void PrintTo(const BrokenSkin& skin, std::ostream* os) { *os << skin.name; }
};

inline void poke32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A full-size 8-bit skin with all 256 palette entries.
inline std::vector<std::uint8_t> paletteSkinBytes() {
    std::vector<std::uint32_t> palette;
    for (std::uint32_t i = 0; i < 256; ++i) palette.push_back(i * 0x010305u);
    return bmp8Bytes(kSkinWidth, kSkinHeight, palette,
                     [](int x, int y) { return static_cast<std::uint8_t>(x * 7 + y); });
}

inline std::vector<BrokenSkin> brokenSkins() {
    constexpr std::size_t kOffsetField = 10, kWidthField = 18, kHeightField = 22, kColorsField = 46;
    const std::vector<std::uint8_t> valid = uniqueSkinBytes(7);
    std::vector<BrokenSkin> cases;

    cases.push_back({"TruncatedPixels", false, {valid.begin(), valid.begin() + 1000}});
    std::vector<std::uint8_t> b = valid;
    poke32(b, kOffsetField, static_cast<std::uint32_t>(valid.size() + 4096));
    cases.push_back({"OffsetPastTheEnd", false, b});
    b = valid;
    poke32(b, kOffsetField, 0xFFFFFFF0u);
    cases.push_back({"OffsetNear4GB", false, b});
    const std::vector<std::uint8_t> indexed = paletteSkinBytes();
    cases.push_back({"PaletteCutShort", false, {indexed.begin(), indexed.begin() + 14 + 40 + 600}});
    b = indexed;
    poke32(b, kColorsField, 0xFFFFFFFFu);
    cases.push_back({"PaletteCount4G", false, b});
    b = valid;
    poke32(b, kWidthField, 30000);
    poke32(b, kHeightField, 30000);
    cases.push_back({"Declared30000By30000", false, b});
    cases.push_back({"ZeroBytes", false, {}});
    cases.push_back({"Folder", true, {}});
    const std::string text = "This is not a skin, only words.\r\n";
    cases.push_back({"TextFile", false, {text.begin(), text.end()}});
    return cases;
}

}  // namespace sonivex::testing
