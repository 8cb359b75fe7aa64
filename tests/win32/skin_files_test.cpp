// The skin-file operations on their own, on real folders under Wine: the
// count and the names in the folder search's order, the skin path formed
// from the install folder, and the current directory around them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "panel/about_box_win32.h"
#include "panel/skin_files_win32.h"
#include "tests/common/skin_fixture.h"
#include "tests/win32/skin_search_order.h"

namespace sonivex {
namespace {

using testing::TempDir;
using test::searchOrder;


std::string current() {
    char path[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof path, path);
    return path;
}

class SkinFiles : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"soni.bmp", "soni2.bmp", "soniblue.bmp", "other.bmp", "soni.txt", "sonic.bm"})
            testing::writeFile(folder_.file(name), {'B', 'M'});
        copyText(skins_.installDir, kPathBufferSize, folder_.path().string().c_str());
        SetCurrentDirectoryA(start_.path().string().c_str());
    }
    TempDir folder_;
    TempDir start_;
    SkinFolder skins_;
};

TEST_F(SkinFiles, CountAndNamesFollowTheFolderSearch) {
    const std::vector<std::string> order = searchOrder(folder_.path().string());
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(skins_.countSkinFiles(), 3);
    char name[kPathBufferSize];
    // n below 1 gives the first, n past the end the last.
    const std::pair<int, size_t> cases[] = {{1, 0}, {2, 1}, {3, 2}, {5, 2}, {4, 2}, {0, 0}, {-7, 0}};
    for (const auto& [n, index] : cases) {
        skins_.skinFileName(n, name);
        EXPECT_EQ(name, order[index]) << n;
    }
    // The search leaves the install folder current; callers put theirs back.
    EXPECT_EQ(current(), folder_.path().string());
}

TEST_F(SkinFiles, NoMatchOrNoFolderCountsNothingAndNamesNothing) {
    TempDir empty;
    testing::writeFile(empty.file("other.bmp"), {'B', 'M'});
    char name[kPathBufferSize] = "stale";
    for (const std::string& folder : {empty.path().string(), empty.file("missing")}) {
        SCOPED_TRACE(folder);
        copyText(skins_.installDir, kPathBufferSize, folder.c_str());
        // A folder that cannot be entered must not let the search run in the
        // current one, where skins lie too.
        testing::writeFile(start_.file("sonistray.bmp"), {'B', 'M'});
        SetCurrentDirectoryA(start_.path().string().c_str());
        EXPECT_EQ(skins_.countSkinFiles(), 0);
        skins_.skinFileName(1, name);
        EXPECT_STREQ(name, "");
    }
}

TEST_F(SkinFiles, TheCurrentDirectoryIsPutBack) {
    skins_.saveCurrentDirectory();
    skins_.countSkinFiles();
    EXPECT_NE(current(), start_.path().string());
    skins_.restoreCurrentDirectory();
    EXPECT_EQ(current(), start_.path().string());
}

TEST(SkinPath, IsTheInstallFolderABackslashAndTheNameOrStaysWhenItWouldNotFit) {
    SkinFolder skins;
    copyText(skins.installDir, kPathBufferSize, "C:\\Skins");
    ASSERT_TRUE(skins.setSkinPath("soni.bmp"));
    EXPECT_STREQ(skins.skinPath, "C:\\Skins\\soni.bmp");
    // 8 + 1 + 250 = 259 characters fit; one more does not.
    const std::string fits(250, 'f');
    ASSERT_TRUE(skins.setSkinPath(fits.c_str()));
    EXPECT_EQ(std::string(skins.skinPath), "C:\\Skins\\" + fits);
    const std::string tooLong(251, 'g');
    EXPECT_FALSE(skins.setSkinPath(tooLong.c_str()));
    EXPECT_EQ(std::string(skins.skinPath), "C:\\Skins\\" + fits);
    // A shorter path after a longer one leaves nothing of it behind the terminator.
    ASSERT_TRUE(skins.setSkinPath("a.bmp"));
    for (int i = static_cast<int>(std::strlen(skins.skinPath)); i < kPathBufferSize; ++i) EXPECT_EQ(skins.skinPath[i], 0) << i;
}

TEST(CopyText, IsBoundedAndAlwaysTerminated) {
    char small[5];
    EXPECT_TRUE(copyText(small, sizeof small, "abcd"));
    EXPECT_STREQ(small, "abcd");
    EXPECT_FALSE(copyText(small, sizeof small, "abcdefgh"));
    EXPECT_STREQ(small, "abcd");
    // A source without a terminator is read no further than the buffer.
    const char unterminated[5] = {'w', 'x', 'y', 'z', 'q'};
    EXPECT_FALSE(copyText(small, sizeof small, unterminated));
    EXPECT_STREQ(small, "wxyz");
}

TEST(AddressStrip, IsZeroTo176By134To150EdgesIncluded) {
    struct Case {
        unsigned x, y;
        bool in;
    };
    const Case cases[] = {{0, 134, true},    {176, 150, true},  {176, 134, true},   {0, 150, true},
                          {88, 142, true},   {177, 150, false}, {100, 133, false},  {100, 151, false},
                          {65535, 140, false}, {60, 65535, false}};
    for (const Case& c : cases) EXPECT_EQ(inAddressStrip(c.x, c.y), c.in) << c.x << ", " << c.y;
}

}  // namespace
}  // namespace sonivex
