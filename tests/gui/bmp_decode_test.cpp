// The portable backend's BMP decoder: the formats skins use, and files that
// are not what they claim to be.
#include <gtest/gtest.h>

#include <cstring>

#include "gui/bmp_decode.h"
#include "tests/common/skin_fixture.h"

namespace sonivex {
namespace {

using namespace testing;

// The tests build BMP bytes in memory with the fixture's writers, decode them and compare each
// pixel with the formula or palette it was made from. Malformed cases start from one good file,
// spoil a copy through the header offsets and little-endian setters, and check that a refusal
// changes nothing. The last test writes a file to disk and loads it from there. The gradient's red
// part outgrows eight bits from x = 7 (7 * 37 = 259), so comparisons mask it with 0xFFFFFF.
std::uint32_t gradient(int x, int y) { return (static_cast<std::uint32_t>(x * 37) << 16) | (y * 11 << 8) | ((x + y) & 0xFF); }

struct SizeRow {
    int width, height;
    // Chooses the order of the rows in the file; the expected picture is the same either way.
    bool topDown;
};

class DecodeSizes : public ::testing::TestWithParam<SizeRow> {};

// Widths 1 to 5 give every amount of row padding for both depths.
INSTANTIATE_TEST_SUITE_P(Bmp, DecodeSizes,
                         ::testing::Values(SizeRow{1, 1, false}, SizeRow{2, 3, false}, SizeRow{3, 2, true},
                                           SizeRow{4, 4, false}, SizeRow{5, 7, true}, SizeRow{13, 7, false},
                                           SizeRow{512, 156, false}));

// BMP rows are padded to a multiple of four bytes: at width 5, 15 bytes of pixels take 16. A
// decoder that missed the padding would shift the rows after the first.
TEST_P(DecodeSizes, TwentyFourBitPixelsLandWhereTheyBelong) {
    const SizeRow r = GetParam();
    const auto bytes = bmp24Bytes(r.width, r.height, gradient, r.topDown);
    RgbImage image;
    // Stops here on failure, because the loops below index the decoded pixels.
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), image));
    ASSERT_EQ(image.width, r.width);
    ASSERT_EQ(image.height, r.height);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) ASSERT_EQ(image.at(x, y), gradient(x, y) & 0xFFFFFF) << x << "," << y;
}

TEST_P(DecodeSizes, EightBitPixelsGoThroughThePalette) {
    const SizeRow r = GetParam();
    std::vector<std::uint32_t> palette(256);
    // Multiplying by the odd low byte 3 gives each entry a different blue value, so a wrong index
    // shows. Only entry 255 exceeds 24 bits and needs the mask.
    for (int i = 0; i < 256; ++i) palette[i] = static_cast<std::uint32_t>(i * 0x010203) & 0xFFFFFF;
    // The cast wraps the index modulo 256, keeping it inside the palette even for the 512 by 156
    // image.
    auto index = [](int x, int y) { return static_cast<std::uint8_t>(x * 7 + y * 13); };
    const auto bytes = bmp8Bytes(r.width, r.height, palette, index, r.topDown);
    RgbImage image;
    ASSERT_TRUE(decodeBmp(bytes.data(), bytes.size(), image));
    ASSERT_EQ(image.width, r.width);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) ASSERT_EQ(image.at(x, y), palette[index(x, y)]) << x << "," << y;
}

// The three pixels hold indices 0, 100 and 200 against a palette of two. The decode must still
// succeed, with the last two pixels black.
TEST(Bmp, IndicesPastAShortPaletteShowBlack) {
    const std::vector<std::uint32_t> palette = {0x112233, 0x445566};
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

// Writes the low byte first, as BMP headers store numbers. The vector must already reach at + 3,
// since nothing here grows it.
void set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
void set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = (v >> 8) & 0xFF;
}

struct BadRow {
    const char* name;
    void (*spoil)(std::vector<std::uint8_t>&);
};

// Every edit is applied to a fresh copy of the same 17 by 9 file with 256 palette entries, and the
// sizes rely on that: 14 + 40 + 100 bytes leave room for only 25 entries. Height 0x80000000 has no
// positive counterpart in 32 bits, so it can't simply be negated.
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
    {"32 bits", [](std::vector<std::uint8_t>& b) { set16(b, kBitCount, 32); }},
    {"run-length coded", [](std::vector<std::uint8_t>& b) { set32(b, kCompression, 1); }},
    {"bit fields", [](std::vector<std::uint8_t>& b) { set32(b, kCompression, 3); }},
    {"palette over 256", [](std::vector<std::uint8_t>& b) { set32(b, kClrUsed, 257); }},
    {"palette count huge", [](std::vector<std::uint8_t>& b) { set32(b, kClrUsed, 0xFFFFFFFF); }},
};

TEST(Bmp, MalformedFilesFailAndLeaveTheImageAlone) {
    std::vector<std::uint32_t> palette(256, 0x808080);
    const auto good = bmp8Bytes(17, 9, palette, [](int x, int y) { return static_cast<std::uint8_t>(x + y); });
    RgbImage sentinel;
    // Shows that the unspoiled file is accepted, so each refusal below comes from its row's edit.
    ASSERT_TRUE(decodeBmp(good.data(), good.size(), sentinel));
    for (const BadRow& row : kBadFiles) {
        SCOPED_TRACE(row.name);
        auto bytes = good;
        row.spoil(bytes);
        RgbImage image;
        image.width = 2;
        image.height = 1;
        // Recognisable contents set beforehand; a decoder that wrote its output before finishing
        // its checks would disturb them.
        image.pixels = {0xABCDEF, 0x123456};
        EXPECT_FALSE(decodeBmp(bytes.data(), bytes.size(), image));
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(image.height, 1);
        EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0xABCDEF, 0x123456}));
    }
}

// The size claims 100 bytes, so the pointer itself has to be checked before reading.
TEST(Bmp, NullDataFails) {
    RgbImage image;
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
    // Still the width from the first load, after three failed loads into the same image.
    EXPECT_EQ(image.width, 4);
}

}  // namespace
}  // namespace sonivex
