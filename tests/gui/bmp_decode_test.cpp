// The portable backend's BMP decoder: the formats skins use, and files that
// are not what they claim to be.
#include <gtest/gtest.h>

#include <cstring>

#include "gui/bmp_decode.h"
#include "tests/common/skin_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

// Red grows with x, green with y, blue with both, so swapped axes or channels show up. Pixel (3,
// 1) is 0x6F0B04. From x = 7 on, red passes 255 (7 * 37 = 259) and spills above bit 23, which is
// why the comparisons mask with 0xFFFFFF.
std::uint32_t gradient(int x, int y) { return (static_cast<std::uint32_t>(x * 37) << 16) | (y * 11 << 8) | ((x + y) & 0xFF); }

struct SizeRow {
    int width, height;
    // Changes the order of the rows in the file only; the expected picture is the same either way.
    bool topDown;
};

class DecodeSizes : public ::testing::TestWithParam<SizeRow> {};

// Widths 1 to 5 give every amount of row padding for both depths.
INSTANTIATE_TEST_SUITE_P(Bmp, DecodeSizes,
                         ::testing::Values(SizeRow{1, 1, false}, SizeRow{2, 3, false}, SizeRow{3, 2, true},
                                           SizeRow{4, 4, false}, SizeRow{5, 7, true}, SizeRow{13, 7, false},
                                           SizeRow{512, 156, false}));

TEST_P(DecodeSizes, TwentyFourBitPixelsLandWhereTheyBelong) {
    const SizeRow r = GetParam();
    const auto bytes = bmp24Bytes(r.width, r.height, gradient, r.topDown);
    RgbImage image;
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), image));
    ASSERT_EQ(image.width, r.width);
    ASSERT_EQ(image.height, r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) ASSERT_EQ(image.at(x, y), gradient(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_P(DecodeSizes, EightBitPixelsGoThroughThePalette) {
    const SizeRow r = GetParam();
    std::vector<std::uint32_t> palette(256);
    // The factor is odd, so the 256 colours stay distinct after the mask and a wrong index always
    // shows as a wrong colour. Entry 255 would be 0x10100FD and is cut to 0x0100FD.
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<std::uint32_t>(i * 0x010203) & 0xFFFFFF;
    // The index wraps at 256, so the widest row size reaches all the palette entries.
    auto index = [](int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 13); };
    const auto bytes = bmp8Bytes(r.width, r.height, palette, index, r.topDown);
    RgbImage image;
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), image));
    ASSERT_EQ(image.width, r.width);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) ASSERT_EQ(image.at(x, y), palette[index(x, y)]) << x << "," << y;
}

TEST(Bmp, IndicesPastAShortPaletteShowBlack) {
    const std::vector<std::uint32_t> palette = {0x112233, 0x445566};
    // The indices are 0, 100 and 200 against two palette entries. Such a file is still accepted;
    // only the pixels without an entry turn black.
    const auto bytes = bmp8Bytes(3, 1, palette, [](int x, int) { return static_cast<std::uint8_t>(x * 100); });
    RgbImage image;
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.at(0, 0), 0x112233u);
    EXPECT_EQ(image.at(1, 0), 0u);
    EXPECT_EQ(image.at(2, 0), 0u);
}

// Offsets into the headers, for the malformed cases.
constexpr std::size_t kOffBits = 10, kWidth = 18, kHeight = 22, kPlanes = 26, kBitCount = 28,
                      kCompression = 30, kClrUsed = 46, kInfoSize = 14;

// Writes the lowest byte first, as BMP headers store numbers, one byte at a time because fields
// such as the one at offset 10 are not aligned to four. There is no bounds check: at + 3 must lie
// inside the buffer.
void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
// Only the low 16 bits are stored. The caller must leave room for two bytes.
void set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

struct BadRow {
    const char* name;
    // Changes a good file in place. A plain function pointer is enough because the lambdas capture
    // nothing.
    void (*spoil)(std::vector<std::uint8_t>&);
};

// Each row breaks one thing in a good 17 by 9 file of 8 bits. Several aim at arithmetic: a pixel
// offset of 0xFFFFFFF0 plus 180 bytes of pixels would wrap to 164 in 32 bits, and the height
// 0x80000000 has no positive counterpart in a 32-bit int. Relabelled as 32 bits, a row needs 68
// bytes where the file has 20.
const BadRow kBadFiles[] = {
    {"empty", [](std::vector<std::uint8_t>& b) { b.clear(); }},
    {"header only", [](std::vector<std::uint8_t>& b) { b.resize(14); }},
    {"info cut short", [](std::vector<std::uint8_t>& b) { b.resize(40); }},
    {"pixels cut short", [](std::vector<std::uint8_t>& b) { b.pop_back(); }},
    {"palette cut short", [](std::vector<std::uint8_t>& b) { b.resize(14 + 40 + 100); }},
    {"not BM", [](std::vector<std::uint8_t>& b) { b[1] = 'A'; }},
    {"core header", [](std::vector<std::uint8_t>& b) { set32(b, kInfoSize, 12); }},
    {"info size past the end", [](std::vector<std::uint8_t>& b) { set32(b, kInfoSize, 0x7FFFFFF0); }},
    {"pixel offset past the end", [](std::vector<std::uint8_t>& b) { set32(b, kOffBits, 0xFFFFFFF0); }},
    {"pixel offset near the end", [](std::vector<std::uint8_t>& b) { set32(b, kOffBits, static_cast<std::uint32_t>(b.size() - 3)); }},
    {"zero width", [](std::vector<std::uint8_t>& b) { set32(b, kWidth, 0); }},
    {"negative width", [](std::vector<std::uint8_t>& b) { set32(b, kWidth, 0xFFFFFFFF); }},
    {"zero height", [](std::vector<std::uint8_t>& b) { set32(b, kHeight, 0); }},
    {"most negative height", [](std::vector<std::uint8_t>& b) { set32(b, kHeight, 0x80000000u); }},
    {"huge width", [](std::vector<std::uint8_t>& b) { set32(b, kWidth, 0x40000000); }},
    {"huge height", [](std::vector<std::uint8_t>& b) { set32(b, kHeight, 0x7FFFFFFF); }},
    {"two planes", [](std::vector<std::uint8_t>& b) { set16(b, kPlanes, 2); }},
    {"4 bits", [](std::vector<std::uint8_t>& b) { set16(b, kBitCount, 4); }},
    {"32 bits, pixels cut short", [](std::vector<std::uint8_t>& b) { set16(b, kBitCount, 32); }},
    {"run-length coded", [](std::vector<std::uint8_t>& b) { set32(b, kCompression, 1); }},
    {"bit fields", [](std::vector<std::uint8_t>& b) { set32(b, kCompression, 3); }},
    {"palette over 256", [](std::vector<std::uint8_t>& b) { set32(b, kClrUsed, 257); }},
    {"palette count huge", [](std::vector<std::uint8_t>& b) { set32(b, kClrUsed, 0xFFFFFFFF); }},
};

TEST(Bmp, MalformedFilesFailAndLeaveTheImageAlone) {
    std::vector<std::uint32_t> palette(256, 0x808080);
    const auto good = bmp8Bytes(17, 9, palette, [](int x, int y) { return static_cast<std::uint8_t>(x + y); });
    RgbImage sentinel;
    // The untouched file has to decode, or the failures below would say nothing about the damage
    // done to it.
    ASSERT_TRUE(decodeBmp(good.data(), good.size(), sentinel));
    for (const BadRow& row : kBadFiles) {
        SCOPED_TRACE(row.name);
        auto bytes = good;
        row.spoil(bytes);
        RgbImage image;
        // A small picture with known pixels, so that a decoder writing its size or pixels before
        // it has checked the whole file is caught.
        image.width = 2;
        image.height = 1;
        image.pixels = {0xABCDEF, 0x123456};
        EXPECT_FALSE(decodeBmp(bytes.data(), bytes.size(), image));
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xABCDEF, 0x123456}));
    }
}

TEST(Bmp, NullDataFails) {
    RgbImage image;
    // The size is deliberately not zero, so the null pointer itself has to be noticed.
    EXPECT_FALSE(decodeBmp(nullptr, 100, image));
}

TEST(Bmp, LoadsFilesAndRefusesWhatIsNotAFile) {
    TempDir dir;
    writeFile(dir.file("skin.bmp"), bmp24Bytes(4, 2, gradient));
    RgbImage image;
    ASSERT_TRUE(loadBmpFile(dir.file("skin.bmp").c_str(), image));
    EXPECT_EQ(image.at(3, 1), gradient(3, 1) & 0xFFFFFF);
    EXPECT_FALSE(loadBmpFile(dir.file("missing.bmp").c_str(), image));
    EXPECT_FALSE(loadBmpFile(dir.path().string().c_str(), image));  // a folder
    EXPECT_FALSE(loadBmpFile(nullptr, image));
    // The picture from the first load must have survived the three refused ones.
    EXPECT_EQ(image.width, 4);
}

// 16 and 32 bits a pixel, as image editors save them: the fixed layouts
// (5-5-5; 8-8-8 and a byte unused) and BI_BITFIELDS with the masks after the
// short header or inside the long one. Alpha never shows.
struct MaskedRow {
    const char* name;
    int bits;
    // 40 is the short header, with any masks following it; 124 is the long one, which contains
    // them.
    std::uint32_t infoSize;
    std::vector<std::uint32_t> masks;  // none: BI_RGB
    // The raw value stored in all the pixels, and below it the 0xRRGGBB colour expected from it.
    std::uint32_t pixel;
    std::uint32_t shows;
};

// Channels are stretched to the full 0 to 255 and not just shifted: in the 5-5-5 colours row, 0x10
// of 31 becomes 0x84 where a shift by three would give 0x80, and 0x01 becomes 0x08. Wider channels
// shrink the same way, so 0x200 of 1023 becomes 0x80.
const MaskedRow kMasked[] = {
    {"16 bits 5-5-5", 16, 40, {}, 0x7FFF, 0xFFFFFF},
    {"16 bits 5-5-5 colours", 16, 40, {}, (0x1F << 10) | (0x10 << 5) | 0x01, 0xFF8408},
    {"16 bits 5-5-5 top bit unused", 16, 40, {}, 0x8000, 0x000000},
    {"16 bits 5-6-5 bit fields", 16, 40, {0xF800, 0x07E0, 0x001F}, (0x1F << 11) | (0x20 << 5) | 0x00, 0xFF8200},
    {"16 bits 4-4-4 bit fields", 16, 40, {0x0F00, 0x00F0, 0x000F}, 0x0F5A, 0xFF55AA},
    {"32 bits", 32, 40, {}, 0xFF123456, 0x123456},
    {"32 bits bit fields after the header", 32, 40, {0x00FF0000, 0x0000FF00, 0x000000FF}, 0x80ABCDEF, 0xABCDEF},
    {"32 bits bit fields blue first", 32, 40, {0x000000FF, 0x0000FF00, 0x00FF0000}, 0x00ABCDEF, 0xEFCDAB},
    {"32 bits bit fields in a V5 header, alpha mask", 32, 124, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
     0x7F102030, 0x102030},
    {"32 bits 10-10-10", 32, 40, {0x3FF00000, 0x000FFC00, 0x000003FF}, (0x3FFu << 20) | (0x200 << 10) | 0x004, 0xFF8001},
};

// Builds a file filled with one pixel value. Rows are rounded up to four bytes: three 16-bit
// pixels are 48 bits, (48 + 31) / 32 = 2 words, so 8 bytes. Padding stays zero from the resize.
std::vector<std::uint8_t> maskedBmp(const MaskedRow& r, int width, int height) {
    const std::uint32_t stride = ((static_cast<std::uint32_t>(width) * r.bits + 31) / 32) * 4;
    std::vector<std::uint8_t> b(14 + r.infoSize);
    // Three masks from byte 40 of the header end at byte 52, so a header of that size or more
    // holds them itself.
    const bool inHeader = r.infoSize >= 52;
    // Room for three masks only. A row with a fourth, for alpha, needs the long header, or that
    // mask would land in the pixels.
    if (!r.masks.empty() && !inHeader) b.resize(b.size() + 12);
    // Taken after the masks and before the pixels are added, so it is where the pixels start.
    const std::uint32_t offset = static_cast<std::uint32_t>(b.size());
    b.resize(offset + stride * static_cast<std::uint32_t>(height));
    b[0] = 'B';
    b[1] = 'M';
    set32(b, 2, static_cast<std::uint32_t>(b.size()));
    set32(b, kOffBits, offset);
    set32(b, kInfoSize, r.infoSize);
    set32(b, kWidth, static_cast<std::uint32_t>(width));
    set32(b, kHeight, static_cast<std::uint32_t>(height));
    set16(b, kPlanes, 1);
    set16(b, kBitCount, static_cast<std::uint32_t>(r.bits));
    set32(b, kCompression, r.masks.empty() ? 0 : 3);
    // Both layouts put the masks at byte 54 of the file: right behind a short header, or at the
    // same place inside a long one.
    for (std::size_t i = 0; i < r.masks.size(); ++i) set32(b, 14 + 40 + 4 * i, r.masks[i]);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = offset + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * (r.bits / 8);
            if (r.bits == 16)
                set16(b, at, r.pixel);
            else
                set32(b, at, r.pixel);
        }
    return b;
}

TEST(Bmp, SixteenAndThirtyTwoBitPixelsShowTheirColoursWithoutAlpha) {
    for (const MaskedRow& r : kMasked) {
        SCOPED_TRACE(r.name);
        const auto bytes = maskedBmp(r, 3, 2);
        RgbImage image;
        // Starts with a wrong answer, so the check below proves that a success writes kNone and
        // does not just leave the variable alone.
        BmpProblem problem = BmpProblem::kDamaged;
        ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), image, &problem));
        EXPECT_EQ(problem, BmpProblem::kNone);
        ASSERT_EQ(image.width, 3);
        ASSERT_EQ(image.height, 2);
        for (std::uint32_t p : image.pixels) EXPECT_EQ(p, r.shows);
    }
}

// Each row of a 16-bit picture lands where it belongs, padding and all.
TEST(Bmp, SixteenBitRowsArePaddedToFourBytesAndBottomUp) {
    MaskedRow r{"", 16, 40, {}, 0, 0};
    auto bytes = maskedBmp(r, 3, 2);  // 6 bytes a row, 2 of padding
    // Two rows of 8 bytes end the file, so the pixels start 16 bytes before its end.
    const std::size_t offset = bytes.size() - 16;
    set16(bytes, offset, 0x001F);      // bottom row, first pixel: blue
    set16(bytes, offset + 8, 0x7C00);  // top row, first pixel: red
    RgbImage image;
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.at(0, 0), 0xFF0000u);
    EXPECT_EQ(image.at(0, 1), 0x0000FFu);
    // The neighbour of the blue pixel stays black, so the value did not spread along the row.
    EXPECT_EQ(image.at(1, 1), 0u);
}

// Why a file is refused, for the message that tells the user.
TEST(Bmp, RefusalsSayWhy) {
    std::vector<std::uint32_t> palette(256, 0x808080);
    const auto good = bmp8Bytes(4, 2, palette, [](int x, int) { return static_cast<std::uint8_t>(x); });
    struct Why {
        const char* name;
        void (*spoil)(std::vector<std::uint8_t>&);
        BmpProblem problem;
    };
    // The header cut to 30 bytes still begins with BM and so counts as damaged, not as something
    // else than a bitmap. In the last row a width of 9000 also leaves the file too short for its
    // pixels, yet the size limit is the reason expected, so it has to be tested before the length.
    const Why rows[] = {
        {"text", [](std::vector<std::uint8_t>& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }, BmpProblem::kNotABitmap},
        {"cut short", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 3); }, BmpProblem::kDamaged},
        {"header cut short", [](std::vector<std::uint8_t>& b) { b.resize(30); }, BmpProblem::kDamaged},
        {"1 bit", [](std::vector<std::uint8_t>& b) { set16(b, kBitCount, 1); }, BmpProblem::kUnsupported},
        {"4 bits", [](std::vector<std::uint8_t>& b) { set16(b, kBitCount, 4); }, BmpProblem::kUnsupported},
        {"RLE", [](std::vector<std::uint8_t>& b) { set32(b, kCompression, 1); }, BmpProblem::kUnsupported},
        {"JPEG inside", [](std::vector<std::uint8_t>& b) { set32(b, kCompression, 4); }, BmpProblem::kUnsupported},
        {"PNG inside", [](std::vector<std::uint8_t>& b) { set32(b, kCompression, 5); }, BmpProblem::kUnsupported},
        {"huge", [](std::vector<std::uint8_t>& b) { set32(b, kWidth, 9000); }, BmpProblem::kTooLarge},
    };
    for (const Why& row : rows) {
        SCOPED_TRACE(row.name);
        auto bytes = good;
        row.spoil(bytes);
        RgbImage image;
        // Set to kNone so that a refusal which gives no reason fails the check below.
        BmpProblem problem = BmpProblem::kNone;
        EXPECT_FALSE(decodeBmp(bytes.data(), bytes.size(), image, &problem));
        EXPECT_EQ(problem, row.problem);
        EXPECT_STRNE(bmpProblemText(problem), "");
    }
    // The red mask 0xF00F has bits 12 to 15 and 0 to 3 set with eight clear ones between, so no
    // single run of bits holds the channel. Depth and compression are both supported here, and the
    // reason is damage.
    MaskedRow gap{"", 16, 40, {0xF00F, 0x07E0, 0x001F}, 0, 0};
    const auto bytes = maskedBmp(gap, 2, 2);
    RgbImage image;
    BmpProblem problem = BmpProblem::kNone;
    EXPECT_FALSE(decodeBmp(bytes.data(), bytes.size(), image, &problem)) << "a mask with a gap";
    EXPECT_EQ(problem, BmpProblem::kDamaged);
    // The variable still holds kDamaged from the decode above, so kNoFile has to come from this
    // call.
    EXPECT_FALSE(loadBmpFile("/nonexistent/skin.bmp", image, &problem));
    EXPECT_EQ(problem, BmpProblem::kNoFile);
}

}  // namespace
}  // namespace sonivex
