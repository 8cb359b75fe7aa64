// The snapshot program's two parts: the PNG it writes, read back here by an
// independent reader, and the panel it renders through the real controls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/gui/small_skins.h"
#include "tests/panel/panel_fixture.h"
#include "tools/snapshot/panel_snapshot.h"
#include "tools/snapshot/png_writer.h"

namespace sonivex {
namespace {

using namespace testing;

// Checks the snapshot code from both ends. Encoded PNGs are taken apart chunk by chunk, with
// checksums recomputed by slowCrc and big-endian fields read by big32, until the original pixels
// come back. Rendered panels are compared with a canvas pieced together from rectangles of the
// same skin, where thumbTop works out the slider thumbs' rows. The last test feeds the renderer
// settings it must refuse.
std::uint32_t big32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// Bit by bit, unlike the writer's table.
std::uint32_t slowCrc(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// Reads back a PNG made of stored deflate blocks; fails the test on any
// inconsistency.
std::vector<std::uint32_t> readStoredPng(const std::vector<std::uint8_t>& png, int& width, int& height) {
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_TRUE(std::equal(signature, signature + 8, png.begin()));
    std::vector<std::uint8_t> idat;
    std::size_t at = 8;
    std::vector<std::string> types;
    // A chunk is 12 bytes besides its data: length, type and CRC, four each. IHDR with its 13 data
    // bytes moves the position from 8 to 33. Leftover bytes too few for a chunk end the loop and
    // fail the size check after it.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = big32(&png[at]);
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        types.push_back(type);
        // The CRC covers type and data but not the length field, hence the start at 4 and the four
        // extra bytes.
        EXPECT_EQ(big32(&png[at + 8 + length]), slowCrc(&png[at + 4], length + 4)) << type;
        if (type == "IHDR") {
            width = static_cast<int>(big32(&png[at + 8]));
            height = static_cast<int>(big32(&png[at + 12]));
            EXPECT_EQ(png[at + 16], 8);  // bit depth
            EXPECT_EQ(png[at + 17], 2);  // RGB
        }
        if (type == "IDAT") idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
        at += 12 + length;
    }
    EXPECT_EQ(at, png.size());
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // The first two bytes, read as a big-endian number, must divide by 31; 0x78 0x01 would give
    // 30721, which is 31 * 991.
    EXPECT_EQ((idat[0] * 256 + idat[1]) % 31, 0);  // zlib header check
    std::vector<std::uint8_t> raw;
    std::size_t p = 2;
    for (bool last = false; !last;) {
        last = idat[p] & 1;
        EXPECT_EQ(idat[p] & 6, 0);  // stored
        // Stored blocks give their length low byte first, unlike the PNG fields, followed by its
        // complement: a length of 4 pairs with 0xFFFB.
        const unsigned len = idat[p + 1] | (idat[p + 2] << 8);
        const unsigned nlen = idat[p + 3] | (idat[p + 4] << 8);
        EXPECT_EQ(len ^ 0xFFFF, nlen);
        raw.insert(raw.end(), idat.begin() + p + 5, idat.begin() + p + 5 + len);
        p += 5 + len;
    }
    // Adler-32 over the unpacked bytes, filter bytes included; it follows the last block in
    // big-endian order.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    EXPECT_EQ(big32(&idat[p]), (b << 16) | a);
    EXPECT_EQ(p + 4, idat.size());
    std::vector<std::uint32_t> pixels;
    // Each row is one filter byte and three bytes per pixel, so 300 x 156 gives 156 * 901 = 140556
    // bytes. Filter 0 means the bytes are the colours themselves.
    EXPECT_EQ(raw.size(), static_cast<std::size_t>(height) * (1 + 3 * width));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = &raw[static_cast<std::size_t>(y) * (1 + 3 * width)];
        EXPECT_EQ(row[0], 0);
        for (int x = 0; x < width; ++x)
            pixels.push_back((row[1 + 3 * x] << 16) | (row[2 + 3 * x] << 8) | row[3 + 3 * x]);
    }
    return pixels;
}

TEST(Snapshot, PngHoldsThePixelsExactly) {
    // 300 x 156 needs more than one stored block; 1 x 1 needs exactly one.
    for (const auto& [w, h] : {std::pair{300, 156}, std::pair{1, 1}, std::pair{7, 3}}) {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
        // Scatters the colours so that swapped channels or shifted rows show; the mask drops the
        // top byte, which an RGB file cannot carry.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
        int width = 0, height = 0;
        const std::vector<std::uint32_t> back = readStoredPng(encodePng(w, h, pixels), width, height);
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_EQ(back, pixels);
    }
}

// Higher values sit further up: with high 99 and travel 75, 0 gives row 96 and 0.9 gives row 29.
// The position is narrowed to float before the rounding, which can decide the row near a boundary.
int thumbTop(int high, int travel, float v) {
    const float position = static_cast<float>(high - static_cast<double>(v) * travel);
    return static_cast<int>(std::trunc(static_cast<double>(position) - 3 + 0.5));
}

TEST(Snapshot, RendersTheChosenStateThroughTheControls) {
    PanelFixture reference(SkinKind::kBuiltin);  // only for the skin's pixels
    SnapshotSettings settings;
    settings.skinPath = SONIVEX_BUILTIN_SKIN;
    settings.preset = 3;
    settings.sliders[kParameterBass] = 0.9f;
    settings.bypass = true;
    settings.clipLit = true;
    RgbImage image;
    std::string error;
    ASSERT_TRUE(renderPanelSnapshot(settings, image, error)) << error;

    Canvas expected = reference.canvas();
    // Comes first because the later copies paint over it. Their arguments are source corner, size,
    // then destination corner.
    expected.background();
    const float values[] = {0.9f, kPresets[3][1], kPresets[3][2], kPresets[3][3]};
    const int lefts[] = {141, 183, 227, 271}, highs[] = {99, 121, 98, 119}, travels[] = {75, 72, 65, 83};
    for (int k = 0; k < 4; ++k) expected.copy(301, 0, 13, 7, lefts[k], thumbTop(highs[k], travels[k], values[k]));
    expected.copy(7, 66, 81, 21, 7, 66);
    expected.copy(301, 30, 81, 21, 7, 87);    // bypass on
    expected.copy(301, 74, 81, 21, 7, 108);   // clip lit
    expected.copy(383, 110, 126, 21, 7, 129);  // Custom: bass differs from rock
    expected.copy(0, 32, 134, 31, 0, 32);
    expected.copy(244, 123, 48, 20, 244, 123);
    EXPECT_EQ(differingPixels(image.pixels, expected.pixels()), 0);

    // Starts from defaults again, so the bass, bypass and clip choices above do not carry over and
    // the preset shows its own image.
    settings = SnapshotSettings{};
    settings.skinPath = SONIVEX_BUILTIN_SKIN;
    settings.preset = 4;
    ASSERT_TRUE(renderPanelSnapshot(settings, image, error)) << error;
    int techno = 0, classical = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 126; ++x) {
            // The preset images lie 22 rows apart in the skin, so preset 4 starts at row 88.
            techno += image.at(7 + x, 129 + y) == reference.skinImage.at(383 + x, 88 + y);
            classical += image.at(7 + x, 129 + y) == reference.skinImage.at(383 + x, y);
        }
    EXPECT_EQ(techno, 126 * 21);
    // Guards the check above: if both images were identical, a match would not tell which preset
    // was drawn.
    EXPECT_LT(classical, 126 * 21);
}

TEST(Snapshot, RefusesWhatItCannotShow) {
    SnapshotSettings settings;
    RgbImage image;
    std::string error;
    settings.skinPath = "/nonexistent/skin.bmp";
    EXPECT_FALSE(renderPanelSnapshot(settings, image, error));
    // A bitmap smaller than the layout, with the reason.
    TempDir dir;
    writeFile(dir.file("small.bmp"), smallSkinBytes(kSmallSkins[2]));
    settings.skinPath = dir.file("small.bmp");
    EXPECT_FALSE(renderPanelSnapshot(settings, image, error));
    EXPECT_NE(error.find("smaller than the panel's 512 x 156"), std::string::npos) << error;
    // Restores a usable skin, as the preset is put back below, so that each refusal has a single
    // cause.
    settings.skinPath = SONIVEX_BUILTIN_SKIN;
    settings.preset = 5;
    EXPECT_FALSE(renderPanelSnapshot(settings, image, error));
    settings.preset = 0;
    // Refused here, whereas the parameter table would clamp it to 1.
    settings.sliders[kParameterVolume] = 1.5f;
    EXPECT_FALSE(renderPanelSnapshot(settings, image, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace sonivex
