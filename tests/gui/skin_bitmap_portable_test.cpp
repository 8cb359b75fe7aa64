// The portable skin backend: creating from the built-in file, raster copies
// into the window buffer, and replacing the image from files.
#include <gtest/gtest.h>

#include <string>

#include "gui/container_view.h"
#include "gui/skin_bitmap_portable.h"
#include "tests/common/skin_fixture.h"
#include "tests/gui/deep_skins.h"
#include "tests/gui/small_skins.h"

namespace sonivex {
namespace {

using namespace testing;

int windowToken;  // any non-null address will do as the window
// The tests hand this to create() and compare it with window(). Nothing in them reads or writes
// through it as a real window.
WindowHandle kWindow = &windowToken;

// googletest builds a new fixture object for each test, so every test starts with its own
// temporary folder and freshly written files, and nothing one test writes there reaches the next.
class PortableSkin : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument picks a variant of the pixel pattern. The built-in file is variant 0
        // and the other file variant 5, so a pixel check tells which file the image came from.
        writeFile(dir.file("builtin.bmp"), uniqueSkinBytes(0));
        writeFile(dir.file("other.bmp"), uniqueSkinBytes(5));
        // Five bytes with the right "BM" signature, but far short of the 14-byte file header, so a
        // check of the signature alone would not reject it.
        writeFile(dir.file("broken.bmp"), {'B', 'M', 1, 2, 3});
    }
    TempDir dir;
};

// Rows follow each other from the top, kWindowWidth pixels apart. That holds at scale 1 only: at
// scale n a row is n times as wide, so the scale test works out its own index.
std::uint32_t at(const PortableSkinBitmap& s, int x, int y) {
    return s.windowPixels().pixels[static_cast<std::size_t>(y) * PortableSkinBitmap::kWindowWidth + x];
}

TEST_F(PortableSkin, CreateLoadsTheBuiltinFileForAWindow) {
    PortableSkinBitmap skin(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin.create(kWindow, kBuiltinSkinResource));
    EXPECT_EQ(skin.window(), kWindow);
    EXPECT_EQ(skin.image().width, 512);
    EXPECT_EQ(skin.image().height, 156);
    // Column 301 lies to the right of the 300-pixel window, so this also shows that the image
    // keeps the whole skin and not just the part under the panel.
    EXPECT_EQ(skin.image().at(301, 5), uniqueSkinPixel(301, 5));
    EXPECT_STREQ(skin.filePath(), "");
    EXPECT_EQ(skin.windowPixels().width, 300);
    EXPECT_EQ(skin.windowPixels().height, 156);
}

TEST_F(PortableSkin, CreateFailsWithoutImageOrWindowAndThenDrawsNothing) {
    PortableSkinBitmap missing(dir.file("nothing.bmp"));
    EXPECT_FALSE(missing.create(kWindow, kBuiltinSkinResource));
    PortableSkinBitmap noWindow(dir.file("builtin.bmp"));
    // The file is good here, so the null window alone makes create() fail.
    EXPECT_FALSE(noWindow.create(nullptr, kBuiltinSkinResource));
    for (PortableSkinBitmap* s : {&missing, &noWindow}) {
        // Rectangles are {top, left, bottom, right} with both ends included: rows 0 to 155 and
        // columns 0 to 299 are the full 300 x 156 window.
        s->blit({0, 0, 155, 299}, {0, 0, 155, 299});
        EXPECT_EQ(differingPixels(s->windowPixels().pixels, std::vector<std::uint32_t>(300 * 156, 0u)), 0);
    }
}

TEST_F(PortableSkin, BlitTakesItsSizeFromTheSourceAlone) {
    PortableSkinBitmap skin(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin.create(kWindow, kBuiltinSkinResource));
    // A 13 x 7 source onto a destination whose bottom and right say 1 x 1.
    skin.blit({0, 301, 6, 313}, {59, 141, 59, 141});
    // The expected picture is built apart from blit(). Canvas::copy takes x before y, the reverse
    // of the rectangles: source 301, 0, then size 13 x 7, then destination 141, 59.
    Canvas expected([](int x, int y) { return uniqueSkinPixel(x, y); });
    expected.copy(301, 0, 13, 7, 141, 59);
    EXPECT_EQ(differingPixels(skin.windowPixels().pixels, expected.pixels()), 0);
}

TEST_F(PortableSkin, BlitTruncatesTowardZero) {
    PortableSkinBitmap skin(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin.create(kWindow, kBuiltinSkinResource));
    // width trunc(10.9 - 1.5 + 1) = 10, height trunc(3.9 - 2.2 + 1) = 2
    skin.blit({2.2f, 1.5f, 3.9f, 10.9f}, {5.9f, 7.99f, 0, 0});
    for (int y = 0; y < 156; ++y)
        for (int x = 0; x < 300; ++x) {
            // The destination's left 7.99 becomes 7 and its top 5.9 becomes 5, so the 10 x 2 copy
            // covers columns 7 to 16 and rows 5 and 6. Rounding to nearest would start it at 8, 6.
            const bool inside = x >= 7 && x < 17 && y >= 5 && y < 7;
            // The source corner is cut the same way, left 1.5 to 1 and top 2.2 to 2, so window
            // pixel (7, 5) must show skin pixel (1, 2). Everything outside the copy must still be
            // 0.
            ASSERT_EQ(at(skin, x, y), inside ? uniqueSkinPixel(1 + x - 7, 2 + y - 5) : 0u) << x << "," << y;
        }
}

TEST_F(PortableSkin, BlitClipsToImageAndWindow) {
    PortableSkinBitmap skin(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin.create(kWindow, kBuiltinSkinResource));
    // It asks for 21 x 11 pixels. The image has 12 columns and 6 rows left from (500, 150), the
    // window 5 columns and 6 rows from (295, 150), and the smaller of each counts.
    skin.blit({150, 500, 160, 520}, {150, 295, 0, 0});  // runs off both
    // Cutting the source at 0 has to move the destination by as much: skin column 0 is the sixth
    // of the source, so it lands at -3 + 5 = 2. Skin pixels 0 to 2 end up at 2 to 4 both ways.
    skin.blit({-5, -5, 2, 2}, {-3, -3, 0, 0});
    // A size far beyond the image and a destination far beyond the window: nothing may be drawn.
    skin.blit({0, 0, 1e6f, 1e6f}, {1e6f, 1e6f, 0, 0});
    // Width and height are each 0 - 10 + 1 = -9, which must copy nothing.
    skin.blit({10, 10, 0, 0}, {0, 0, 0, 0});  // negative size
    // The two visible pieces do not overlap, so the order of the copies does not matter. The final
    // 0 also checks that the last two calls left no trace.
    auto expected = [](int x, int y) -> std::uint32_t {
        if (x >= 295 && y >= 150) return uniqueSkinPixel(500 + x - 295, y);  // 5 x 6 of it fit
        if (x >= 2 && x <= 4 && y >= 2 && y <= 4) return uniqueSkinPixel(x - 2, y - 2);
        return 0;
    };
    for (int y = 0; y < 156; ++y)
        for (int x = 0; x < 300; ++x) ASSERT_EQ(at(skin, x, y), expected(x, y)) << x << "," << y;
}

TEST_F(PortableSkin, AtScaleNEachCopiedPixelIsABlockAndClippingIsInPanelPixels) {
    for (int n : {2, 3}) {
        SCOPED_TRACE(n);
        PortableSkinBitmap skin(dir.file("builtin.bmp"));
        ASSERT_TRUE(skin.create(kWindow, kBuiltinSkinResource));
        // The scale is set after create() and before any copy. The window buffer must grow with
        // it, while the rectangles given to blit() stay in panel pixels.
        skin.setScale(n);
        EXPECT_EQ(skin.scale(), n);
        ASSERT_EQ(skin.windowPixels().width, 300 * n);
        ASSERT_EQ(skin.windowPixels().height, 156 * n);
        // The same copies as BlitClipsToImageAndWindow, at 1x their picture.
        skin.blit({150, 500, 160, 520}, {150, 295, 0, 0});
        skin.blit({-5, -5, 2, 2}, {-3, -3, 0, 0});
        skin.blit({0, 0, 1e6f, 1e6f}, {1e6f, 1e6f, 0, 0});
        skin.blit({10, 10, 0, 0}, {0, 0, 0, 0});
        skin.blit({0, 301, 6, 313}, {59, 141, 59, 141});
        // The expected picture is drawn once at scale 1, with the clipped sizes worked out by
        // hand: 5 x 6, 3 x 3, and the 13 x 7 copy that fits whole.
        Canvas one([](int x, int y) { return uniqueSkinPixel(x, y); });
        one.copy(500, 150, 5, 6, 295, 150);
        one.copy(0, 0, 3, 3, 2, 2);
        one.copy(301, 0, 13, 7, 141, 59);
        // Integer division finds the panel pixel that a buffer pixel belongs to. At scale 3,
        // buffer pixel (886, 452) must match panel pixel (295, 150).
        for (int y = 0; y < 156 * n; ++y)
            for (int x = 0; x < 300 * n; ++x)
                ASSERT_EQ(skin.windowPixels().pixels[static_cast<std::size_t>(y) * 300 * n + x],
                          one.pixels()[static_cast<std::size_t>(y / n) * 300 + x / n])
                    << x << "," << y;
    }
    PortableSkinBitmap skin(dir.file("builtin.bmp"));
    // Values just outside 1 to 3, and a negative one: the scale reads 1 and the buffer has its
    // plain width.
    for (int n : {0, 4, -1}) {
        skin.setScale(n);
        EXPECT_EQ(skin.scale(), 1);
        EXPECT_EQ(skin.windowPixels().width, 300);
    }
}

TEST_F(PortableSkin, LoadFromFileReplacesTheImageOrKeepsIt) {
    PortableSkinBitmap skin(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin.create(kWindow, kBuiltinSkinResource));
    EXPECT_TRUE(skin.loadFromFile(dir.file("other.bmp").c_str(), 0));
    EXPECT_EQ(skin.image().at(10, 10), uniqueSkinPixel(10, 10, 5));
    EXPECT_EQ(skin.filePath(), dir.file("other.bmp"));
    // One file that is not there and one that cannot be decoded. After both, the image must still
    // be variant 5 from the load before, not the built-in one.
    for (const char* bad : {"missing.bmp", "broken.bmp"}) {
        EXPECT_FALSE(skin.loadFromFile(dir.file(bad).c_str(), 0));
        EXPECT_EQ(skin.filePath(), dir.file(bad));  // the path is taken even when the file is not
        EXPECT_EQ(skin.image().at(10, 10), uniqueSkinPixel(10, 10, 5));
    }
}

// 16- and 32-bit skins, as image editors save them, load in full.
TEST_F(PortableSkin, SixteenAndThirtyTwoBitSkinsLoadWithTheirColours) {
    PortableSkinBitmap skin(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin.create(kWindow, kBuiltinSkinResource));
    // The deep skins are exactly this size, so the size check must let them through.
    skin.requireSize({kSkinWidth, kSkinHeight});
    for (const DeepSkin& deep : kDeepSkins) {
        SCOPED_TRACE(deep.name);
        const std::string path = dir.file(std::string(deep.name) + ".bmp");
        // Variant 6 differs from the built-in variant 0, so a load that reported success but kept
        // the old image would show in the pixels.
        writeFile(path, deepSkinBytes(deep, 6));
        ASSERT_TRUE(skin.loadFromFile(path.c_str(), 0));
        // deepSkinShows allows for the bits that 16-bit storage drops, so the comparison can be
        // exact. A sample of every fifth column and seventh row is compared.
        for (int y = 0; y < kSkinHeight; y += 7)
            for (int x = 0; x < kSkinWidth; x += 5) ASSERT_EQ(skin.image().at(x, y), deepSkinShows(deep, x, y, 6));
    }
}

// A path of exactly `length` characters naming a real skin file.
std::string pathOfLength(const TempDir& dir, std::size_t length) {
    std::string folder = dir.path().string();
    const std::string name = "/s.bmp";
    // The length is spread over nested folders because common file systems allow no single name
    // longer than 255 characters.
    std::filesystem::path p = folder;
    while (p.string().size() + 1 + 50 + name.size() <= length) p /= std::string(50, 'd');
    const std::size_t pad = length - p.string().size() - name.size() - 1;
    p /= std::string(pad, 'e');
    std::filesystem::create_directories(p);
    std::string result = p.string() + name;
    writeFile(result, uniqueSkinBytes(9));
    return result;
}

TEST_F(PortableSkin, PathsLongerThan259CharactersAreRefused) {
    PortableSkinBitmap skin(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin.create(kWindow, kBuiltinSkinResource));
    // Each long path gets a temporary folder of its own, since pathOfLength builds its nested
    // folders below the one it is given.
    TempDir deep;
    const std::string ok = pathOfLength(deep, 259);
    ASSERT_EQ(ok.size(), 259u);
    EXPECT_TRUE(skin.loadFromFile(ok.c_str(), 0));
    EXPECT_EQ(skin.filePath(), ok);
    EXPECT_EQ(skin.image().at(0, 0), uniqueSkinPixel(0, 0, 9));

    // Puts a known path and image in place, so that the checks after the refusal can tell that
    // neither changed.
    ASSERT_TRUE(skin.loadFromFile(dir.file("builtin.bmp").c_str(), 0));
    TempDir deeper;
    // The file exists and holds a valid skin, so its path being one character longer is the only
    // reason to refuse it.
    const std::string tooLong = pathOfLength(deeper, 260);
    ASSERT_EQ(tooLong.size(), 260u);
    EXPECT_FALSE(skin.loadFromFile(tooLong.c_str(), 0));
    // A path that is too long is refused before it is stored, unlike a missing or broken file,
    // whose path does replace the old one.
    EXPECT_EQ(skin.filePath(), dir.file("builtin.bmp"));
    EXPECT_EQ(skin.image().at(0, 0), uniqueSkinPixel(0, 0, 0));
    EXPECT_FALSE(skin.loadFromFile(nullptr, 0));
}

TEST_F(PortableSkin, LoadSkinOnTheRootRedrawsOrRefusesWithoutDrawing) {
    ContainerView root(fourCC("PN00"), {0, 0, 155, 299}, {0, 0, 155, 299}, nullptr);
    auto* skin = new PortableSkinBitmap(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin->create(kWindow, kBuiltinSkinResource));
    // The test does not delete the skin after handing it to the root, and goes on reading it
    // through this pointer while the root is in scope.
    root.attachSkin(skin);
    Canvas first([](int x, int y) { return uniqueSkinPixel(x, y, 0); });
    Canvas second([](int x, int y) { return uniqueSkinPixel(x, y, 5); });
    first.background();
    second.background();

    // The first picture needs an explicit draw(). After this, loadSkin() alone must bring the
    // window up to date.
    root.draw();
    EXPECT_EQ(differingPixels(skin->windowPixels().pixels, first.pixels()), 0);
    root.loadSkin(dir.file("other.bmp").c_str(), 0);
    EXPECT_EQ(differingPixels(skin->windowPixels().pixels, second.pixels()), 0);
    root.loadSkin(dir.file("missing.bmp").c_str(), 0);  // keeps the picture
    EXPECT_EQ(differingPixels(skin->windowPixels().pixels, second.pixels()), 0);
    EXPECT_EQ(skin->image().at(3, 3), uniqueSkinPixel(3, 3, 5));
    const std::string tooLong(300, 'x');
    root.loadSkin(tooLong.c_str(), 0);
    // The 300-character path was never stored, so the path is still that of the missing file tried
    // before it.
    EXPECT_EQ(skin->filePath(), dir.file("missing.bmp"));
}

TEST_F(PortableSkin, AViewBlitsThroughItsRootsSkin) {
    ContainerView root(fourCC("PN00"), {0, 0, 155, 299}, {0, 0, 155, 299}, nullptr);
    // The last argument is the parent: leaf hangs below middle and middle below the root. Only the
    // root is given a skin, so the leaf has to reach it through two levels.
    auto* middle = new ContainerView(1, {10, 10, 50, 50}, {10, 10, 50, 50}, &root);
    auto* leaf = new ContainerView(2, {20, 20, 30, 30}, {20, 20, 30, 30}, middle);
    leaf->blit({0, 301, 6, 313}, {0, 0, 0, 0});  // no skin yet: nothing, no crash
    auto* skin = new PortableSkinBitmap(dir.file("builtin.bmp"));
    ASSERT_TRUE(skin->create(kWindow, kBuiltinSkinResource));
    root.attachSkin(skin);
    // Attaching the skin draws nothing by itself, and the leaf's earlier call was dropped rather
    // than kept for later.
    EXPECT_EQ(at(*skin, 0, 0), 0u);
    // The destination counts from the window's corner, not the leaf's: the copy lands at (0, 0)
    // although the leaf sits at (20, 20).
    leaf->blit({0, 301, 6, 313}, {0, 0, 0, 0});
    EXPECT_EQ(at(*skin, 0, 0), uniqueSkinPixel(301, 0));
    // (12, 6) is the last pixel of the 13 x 7 copy, and (13, 6) the first one beyond its right
    // edge.
    EXPECT_EQ(at(*skin, 12, 6), uniqueSkinPixel(313, 6));
    EXPECT_EQ(at(*skin, 13, 6), 0u);
}

// A skin file smaller than the size the skin requires: refused by the one
// reader that both backends and the shells use, whatever the decoder makes
// of it, and the image and the picture on the window stay.
class SmallSkinFile : public PortableSkin, public ::testing::WithParamInterface<SmallSkin> {};

constexpr SkinSize kLayoutSize{kSkinWidth, kSkinHeight};

TEST_P(SmallSkinFile, IsRefusedAndThePictureStays) {
    const SmallSkin& small = GetParam();
    const std::string path = dir.file("small.bmp");
    writeFile(path, smallSkinBytes(small));
    RgbImage decoded;
    ASSERT_TRUE(loadBmpFile(path.c_str(), decoded)) << "the decoder takes it: only its size is wrong";

    RgbImage untouched;
    // A marker that no small skin has as its width: if it is still 7 and there are no pixels after
    // the refusal, the caller's image was not touched.
    untouched.width = 7;
    EXPECT_EQ(readSkinFile(path.c_str(), kLayoutSize, untouched), SkinFileRead::kTooSmall);
    EXPECT_EQ(untouched.width, 7);
    EXPECT_TRUE(untouched.pixels.empty());

    ContainerView root(fourCC("PN00"), {0, 0, 155, 299}, {0, 0, 155, 299}, nullptr);
    auto* skin = new PortableSkinBitmap(dir.file("builtin.bmp"));
    // Set before create() here. The built-in file is exactly this size, so create() must still
    // succeed.
    skin->requireSize(kLayoutSize);
    ASSERT_TRUE(skin->create(kWindow, kBuiltinSkinResource));
    root.attachSkin(skin);
    // Moves on to variant 5 first, so that keeping the current picture can be told from falling
    // back to the built-in skin.
    root.loadSkin(dir.file("other.bmp").c_str(), 0);
    Canvas other([](int x, int y) { return uniqueSkinPixel(x, y, 5); });
    other.background();
    ASSERT_EQ(differingPixels(skin->windowPixels().pixels, other.pixels()), 0);

    // The small file is tried both ways, on the skin directly and through the root, which redraws
    // after a good load. Neither may change the image or the window.
    EXPECT_FALSE(skin->loadFromFile(path.c_str(), 0));
    root.loadSkin(path.c_str(), 0);
    EXPECT_EQ(skin->image().width, kSkinWidth);
    EXPECT_EQ(skin->image().at(10, 10), uniqueSkinPixel(10, 10, 5));
    EXPECT_EQ(differingPixels(skin->windowPixels().pixels, other.pixels()), 0);
}

// Makes one test for each entry of kSmallSkins. The entry's name becomes part of the test's name,
// so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sizes, SmallSkinFile, ::testing::ValuesIn(kSmallSkins),
                         [](const ::testing::TestParamInfo<SmallSkin>& info) { return std::string(info.param.name); });

TEST_F(PortableSkin, ReadSkinFileTakesTheRequiredSizeAndLargerAndTellsUnreadableFilesApart) {
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        SkinSize required;
        SkinFileRead expected;
    };
    const SmallSkin exact8{"", kSkinWidth, kSkinHeight, 8};
    const SmallSkin larger{"", kSkinWidth + 1, kSkinHeight + 1, 24};
    const SmallSkin tiny{"", 2, 2, 24};
    // The required size is a minimum in both directions: 512 x 156 itself and 513 x 157 pass, and
    // a default SkinSize lets even 2 x 2 through.
    const Row rows[] = {
        {"exactly the size, 24 bits", uniqueSkinBytes(3), kLayoutSize, SkinFileRead::kLoaded},
        {"exactly the size, 8 bits", smallSkinBytes(exact8), kLayoutSize, SkinFileRead::kLoaded},
        {"larger", smallSkinBytes(larger), kLayoutSize, SkinFileRead::kLoaded},
        {"small, with no size required", smallSkinBytes(tiny), SkinSize{}, SkinFileRead::kLoaded},
        {"not a bitmap", {'B', 'M', 1, 2, 3}, kLayoutSize, SkinFileRead::kUnreadable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(dir.file("row.bmp"), row.bytes);
        RgbImage image;
        EXPECT_EQ(readSkinFile(dir.file("row.bmp").c_str(), row.required, image), row.expected);
        // A loaded image must be just what the decoder gives: a larger skin is not cropped to the
        // required size.
        if (row.expected == SkinFileRead::kLoaded) {
            RgbImage decoded;
            ASSERT_TRUE(loadBmpFile(dir.file("row.bmp").c_str(), decoded));
            EXPECT_EQ(image.width, decoded.width);
            EXPECT_EQ(image.pixels, decoded.pixels);
        }
    }
    // A missing file and a null path give the same answer as a file that is no bitmap, which keeps
    // kTooSmall for files that do decode.
    RgbImage image;
    EXPECT_EQ(readSkinFile(dir.file("missing.bmp").c_str(), kLayoutSize, image), SkinFileRead::kUnreadable);
    EXPECT_EQ(readSkinFile(nullptr, kLayoutSize, image), SkinFileRead::kUnreadable);
}

}  // namespace
}  // namespace sonivex
