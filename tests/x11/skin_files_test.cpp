/*
 * Runs the skin listing and the size check against real files in temporary folders. One test fills
 * a bundle folder and a user folder and compares the labels, paths and count that a SkinList
 * gathers from them; the other writes bitmaps of several sizes and asks skinFits about each.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/common/skin_fixture.h"
#include "tests/common/temp_dir.h"
#include "x11/skin_files.h"

namespace sonivex::x11 {
namespace {

using sonivex::testing::TempDir;

std::vector<std::string> labels(const SkinList& list) {
    std::vector<std::string> out;
    for (const SkinFile& f : list.files) out.push_back(f.label);
    return out;
}

TEST(SkinFiles, TheBundlesComeFirstThenTheUsersEachByNameWithoutTheirExtension) {
    TempDir bundle, user;
    for (const char* name : {"sonizinc.bmp", "soniamber.bmp", "builtin.bmp", "about.bmp", "notes.txt"})
        sonivex::testing::writeFile(bundle.file(name), sonivex::testing::uniqueSkinBytes());
    for (const char* name : {"Mine.bmp", "a.bmp", "readme"})
        sonivex::testing::writeFile(user.file(name), sonivex::testing::uniqueSkinBytes());
    SkinList list;
    list.list({bundle.path().string(), user.path().string()});
    // Uppercase sorts before lowercase here, so "Mine" precedes "a". The bundle's builtin.bmp and
    // about.bmp are left out although they are bitmaps, while the user's need no "soni" prefix.
    EXPECT_EQ(labels(list), (std::vector<std::string>{"soniamber", "sonizinc", "Mine (own)", "a (own)"}));
    EXPECT_EQ(list.found, 4u);
    EXPECT_EQ(list.files[0].path, bundle.file("soniamber.bmp"));
    // No user folder, or one that is not there: the bundle's alone.
    list.list({bundle.path().string(), ""});
    // The same list object is filled again, so a call must replace the earlier entries: 2, not 4 +
    // 2 = 6.
    EXPECT_EQ(list.found, 2u);
    list.list({bundle.path().string(), user.file("gone")});
    EXPECT_EQ(list.found, 2u);
}

TEST(SkinFiles, OnlyABitmapAtLeastTheLayoutsSizeFits) {
    TempDir dir;
    const auto pixel = [](int x, int y) { return sonivex::testing::uniqueSkinPixel(x, y); };
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool fits;
    } cases[] = {
        {"layout.bmp", sonivex::testing::uniqueSkinBytes(), true},
        {"larger.bmp", sonivex::testing::bmp24Bytes(600, 200, pixel), true},
        {"tiny.bmp", sonivex::testing::bmp24Bytes(64, 32, pixel), false},
        {"narrow.bmp", sonivex::testing::bmp24Bytes(511, 156, pixel), false},
        {"broken.bmp", {'B', 'M', 1, 2, 3}, false},
    };
    // 600 x 200 passes, so larger is fine, but 511 x 156 fails on width; "broken.bmp" shows that
    // the BM signature alone is not enough.
    for (const auto& c : cases) {
        sonivex::testing::writeFile(dir.file(c.name), c.bytes);
        EXPECT_EQ(skinFits(dir.file(c.name)), c.fits) << c.name;
    }
    EXPECT_FALSE(skinFits(dir.file("missing.bmp")));
}

}  // namespace
}  // namespace sonivex::x11
