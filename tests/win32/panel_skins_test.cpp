// The panel's skins under Wine: the install folder and the skin file from the
// registry, the right-click menu of skin files, the logo button stepping
// through them, and the current directory, which every path leaves as it
// was. Real files in temporary install folders.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/gui/broken_skins.h"
#include "tests/gui/deep_skins.h"
#include "tests/gui/small_skins.h"
#include "tests/win32/live_panel.h"
#include "tests/win32/menu_script.h"
#include "tests/win32/message_box_watcher.h"
#include "tests/win32/skin_search_order.h"

namespace sonivex::test {
namespace {

using testing::Canvas;
using testing::TempDir;
using testing::uniqueSkinBytes;
using testing::writeFile;

// The folder the DLL is expected to fall back to when InstallDir is missing or unusable. The tests
// only compare the path it leads to in LastBitmap and never create anything there.
constexpr char kDefaultInstallDir[] = "C:\\Program Files\\Winamp\\Plugins\\Sonivex 1.1 for Winamp";

// Stops at the first zero byte. If there is none, std::find returns the end and the whole value
// becomes the text, so an unterminated value is compared in full and not read past its end.
std::string textUpToZero(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), 0));
}

::testing::AssertionResult lastBitmapIs(const std::string& path) {
    const std::optional<RegistryValue> value = readValue(Key::kMain, "LastBitmap");
    if (!value) return ::testing::AssertionFailure() << "no LastBitmap";
    // The value must be 260 bytes long however short the path is: the DLL stores its whole path
    // buffer. A value cut to the path's length plus its zero would fail here, before the text is
    // compared.
    if (value->type != REG_SZ || value->bytes.size() != 260)
        return ::testing::AssertionFailure() << "LastBitmap: type " << value->type << ", " << value->bytes.size()
                                             << " bytes";
    if (textUpToZero(value->bytes) != path)
        return ::testing::AssertionFailure() << "LastBitmap is \"" << textUpToZero(value->bytes) << "\", not \""
                                             << path << "\"";
    return ::testing::AssertionSuccess();
}


// Takes a copy, so the caller's vector keeps the search order. The tests need both: the sorted
// names to check which files were found, and the original order to know the place of each in the
// menu.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// An install folder with skin files, each with pixels of its own.
struct SkinFolder {
    // Owns the folder on disk, so a SkinFolder has to live as long as the panel may still read
    // skins from it.
    TempDir dir;
    // Maps a file name to the pixels it was written with, so that a test can go from a place in
    // the search order to the picture it expects. Files and folders created without add() have no
    // entry here.
    std::map<std::string, std::uint32_t> variants;

    std::string path() const { return dir.path().string(); }
    std::string file(const std::string& name) const { return path() + "\\" + name; }
    void add(const std::string& name, std::uint32_t variant) {
        writeFile(file(name), uniqueSkinBytes(variant));
        variants[name] = variant;
    }
};

// What the skin tests share. The usual course is to fill a SkinFolder, store its path, start(),
// drive the menu or the logo, compare the screen, then quit() and read LastBitmap back.
class PanelSkins : public LivePanel {
protected:
    // Has to come before start(), so that the Init in it finds the folder.
    void useInstallFolder(const SkinFolder& folder) { writeText(Key::kMain, "InstallDir", folder.path()); }

    // A right-button press at client (x, y), as the user's arrives.
    void rightClick(int x, int y) {
        // The menu's modal loop runs inside the message dispatching of this method. A MenuScript
        // must therefore exist before the call, or nothing would pick an item or dismiss the menu
        // and the call would not come back.
        rightDown(panel(), x, y);
        handled(WM_RBUTTONDOWN);
        // The button goes up only after the press has been handled, and pumpPending then takes
        // what is still queued, so that no message of this click reaches the test's next step.
        rightUp(panel(), x, y);
        player().pumpPending();
    }

    // The picture expected as long as no control has been moved: all of the first preset. Tests
    // that drag a slider change a copy of it or build their own.
    PanelLook look_ = PanelLook::preset(0);
    // Made the current directory by the tests that check it is left alone. It is not the skin
    // folder, so a DLL that changed to the skin folder and stayed there would be noticed.
    TempDir elsewhere_;
};

// ---------------------------------------------------------------------------
// The install folder and the skin file from the registry

enum class Install { kNone, kFolder, kFolderWithoutZero, kUnterminated260, kTooLong, kFull259, kDword, kBinary, kEmpty };
// What LastBitmap holds before Init. The last two are values that must not be taken for a path:
// 260 bytes without a zero, and four letters stored as a number.
enum class Last { kNone, kDefaultFile, kMissingFile, kOtherSkin, kUnterminated260, kDword };
// Which path LastBitmap must hold after Quit. It need not be the path of the skin that was shown:
// kMissingFile and kDefaultDirDefault go with the built-in skin.
enum class Saved { kFolderDefault, kMissingFile, kOtherSkin, kDefaultDirDefault, kEmpty };

// One row of the table: the two registry values that go in, the picture that must come up and the
// path that must be saved.
struct SkinCase {
    const char* name;
    Install install;
    Last last;
    std::uint32_t shownVariant;  // 0: the built-in skin
    Saved saved;
};

// A usable LastBitmap wins over the default file even when its file is gone: that row shows the
// built-in skin although sonivex1.bmp is in the install folder, and the missing path is saved
// again. In the row with the full folder, 259 characters and the 13 of "\sonivex1.bmp" make 272,
// more than a buffer of 260 holds, so there is no default path to try.
const SkinCase kSkinCases[] = {
    {"NothingStored", Install::kNone, Last::kNone, 0, Saved::kDefaultDirDefault},
    {"DefaultFileInTheInstallFolder", Install::kFolder, Last::kNone, 1, Saved::kFolderDefault},
    {"InstallFolderStoredWithoutItsZero", Install::kFolderWithoutZero, Last::kNone, 1, Saved::kFolderDefault},
    {"LastBitmapOfAnotherSkin", Install::kFolder, Last::kOtherSkin, 2, Saved::kOtherSkin},
    {"LastBitmapThatNoLongerExists", Install::kFolder, Last::kMissingFile, 0, Saved::kMissingFile},
    {"LastBitmapWithoutInstallFolder", Install::kNone, Last::kOtherSkin, 2, Saved::kOtherSkin},
    {"UnterminatedInstallFolderCountsAsMissing", Install::kUnterminated260, Last::kNone, 0, Saved::kDefaultDirDefault},
    {"UnterminatedLastBitmapCountsAsMissing", Install::kFolder, Last::kUnterminated260, 1, Saved::kFolderDefault},
    {"InstallFolderLongerThanItsBufferCountsAsMissing", Install::kTooLong, Last::kNone, 0, Saved::kDefaultDirDefault},
    {"FullInstallFolderLeavesNoRoomForTheDefaultFile", Install::kFull259, Last::kNone, 0, Saved::kEmpty},
    // Only a text is a path: a number or binary data under the name, or an
    // empty folder (which would search the drive's root), counts as missing.
    {"InstallFolderAsDwordCountsAsMissing", Install::kDword, Last::kNone, 0, Saved::kDefaultDirDefault},
    {"InstallFolderAsBinaryCountsAsMissing", Install::kBinary, Last::kNone, 0, Saved::kDefaultDirDefault},
    {"EmptyInstallFolderCountsAsMissing", Install::kEmpty, Last::kNone, 0, Saved::kDefaultDirDefault},
    {"LastBitmapAsDwordCountsAsMissing", Install::kFolder, Last::kDword, 1, Saved::kFolderDefault},
};

class InstallFolderAndSkin : public PanelSkins, public ::testing::WithParamInterface<SkinCase> {};

// Stores the row's values, starts the panel and compares its picture, then quits and compares what
// was saved. The order matters, as the saved path is read only once Quit has had its chance to
// write it.
TEST_P(InstallFolderAndSkin, PickTheSkinShownAndTheSkinPathSaved) {
    const SkinCase& c = GetParam();
    SkinFolder folder;
    // Variant 1 lies under the default name and variant 2 under another, so the picture alone
    // tells whether the DLL took the default file or the one LastBitmap names.
    folder.add("sonivex1.bmp", 1);
    folder.add("soniice.bmp", 2);
    // The longest text that still fits a buffer of 260 with its terminating zero.
    const std::string longName(259, 'L');
    switch (c.install) {
    case Install::kNone: break;
    case Install::kFolder: useInstallFolder(folder); break;
    case Install::kFolderWithoutZero: {
        // Exactly the path's bytes with no zero after them. The row expects the folder to be used
        // all the same, so the reader has to end the text itself.
        const std::string p = folder.path();
        writeValue(Key::kMain, "InstallDir", REG_SZ, std::vector<std::uint8_t>(p.begin(), p.end()));
        break;
    }
    // Four letters, so that a reader that ignored the type would get the text "ABCD" and take it
    // for a folder.
    case Install::kDword: writeValue(Key::kMain, "InstallDir", REG_DWORD, {'A', 'B', 'C', 'D'}); break;
    case Install::kBinary: {
        // The added zero makes the bytes those of a proper text value. Only the type REG_BINARY
        // differs, so the row fails if the type is not looked at.
        const std::string p = folder.path() + '\0';
        writeValue(Key::kMain, "InstallDir", REG_BINARY, std::vector<std::uint8_t>(p.begin(), p.end()));
        break;
    }
    case Install::kEmpty: writeText(Key::kMain, "InstallDir", ""); break;
    case Install::kUnterminated260:
        // Fills a buffer of 260 to its last byte and leaves no place for a zero. Unlike the short
        // path without its zero, this one must count as missing.
        writeValue(Key::kMain, "InstallDir", REG_SZ, std::vector<std::uint8_t>(260, 'U'));
        break;
    case Install::kTooLong: writeText(Key::kMain, "InstallDir", std::string(300, 'T')); break;
    case Install::kFull259: writeText(Key::kMain, "InstallDir", longName); break;
    }
    switch (c.last) {
    case Last::kNone: break;
    case Last::kDefaultFile: writeText(Key::kMain, "LastBitmap", folder.file("sonivex1.bmp")); break;
    case Last::kMissingFile: writeText(Key::kMain, "LastBitmap", folder.file("gone.bmp")); break;
    case Last::kOtherSkin: writeText(Key::kMain, "LastBitmap", folder.file("soniice.bmp")); break;
    case Last::kUnterminated260:
        writeValue(Key::kMain, "LastBitmap", REG_SZ, std::vector<std::uint8_t>(260, 'B'));
        break;
    case Last::kDword: writeValue(Key::kMain, "LastBitmap", REG_DWORD, {'A', 'B', 'C', 'D'}); break;
    }
    // The stored value really is 260 characters without a terminator, as
    // the registry holds it. (Reading it back through the ANSI API is no
    // proof: Wine sometimes reports 261 bytes, adding the terminator.)
    if (c.install == Install::kUnterminated260 || c.last == Last::kUnterminated260) {
        // At most one of the two values is unterminated in any row of the table, so checking one
        // name is enough.
        const wchar_t* name = c.install == Install::kUnterminated260 ? L"InstallDir" : L"LastBitmap";
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kestrow Systems\\Sonivex\\Winamp\\1.1", 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        // Larger than the 260 characters expected, so that a terminator added by the registry
        // would show up as a larger size and not as a failed read.
        wchar_t stored[300] = {};
        DWORD size = sizeof stored;
        const LSTATUS status = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(stored), &size);
        // Closed before the result is checked, since a failing ASSERT leaves the function at once
        // and the key would stay open.
        RegCloseKey(key);
        ASSERT_EQ(status, ERROR_SUCCESS);
        // The wide API counts bytes: 260 characters of two bytes each are 520. One more character
        // would make it 522 and fail.
        ASSERT_EQ(size, 260 * sizeof(wchar_t));
        ASSERT_EQ(std::count(stored, stored + 260, L'\0'), 0);
    }

    start();
    // Variant 0 stands for the built-in skin, which no file written here contains.
    const auto skin = c.shownVariant == 0 ? builtinSkin() : fileSkin(c.shownVariant);
    EXPECT_TRUE(shows(panelCanvas(skin, PanelLook::preset(0))));
    quit();
    switch (c.saved) {
    case Saved::kFolderDefault: EXPECT_TRUE(lastBitmapIs(folder.file("sonivex1.bmp"))); break;
    case Saved::kMissingFile: EXPECT_TRUE(lastBitmapIs(folder.file("gone.bmp"))); break;
    case Saved::kOtherSkin: EXPECT_TRUE(lastBitmapIs(folder.file("soniice.bmp"))); break;
    case Saved::kDefaultDirDefault:
        EXPECT_TRUE(lastBitmapIs(std::string(kDefaultInstallDir) + "\\sonivex1.bmp"));
        break;
    case Saved::kEmpty: EXPECT_TRUE(lastBitmapIs("")); break;
    }
    // The install folder is the installer's: read, never written.
    const std::optional<RegistryValue> install = readValue(Key::kMain, "InstallDir");
    // Only the presence is compared, so the rows with nothing stored fail if the DLL creates the
    // value by itself.
    EXPECT_EQ(install.has_value(), c.install != Install::kNone);
}

// The case's name becomes part of the test's name. Google Test accepts only letters, digits and
// underscores there and wants each name once, so new rows have to keep to that.
INSTANTIATE_TEST_SUITE_P(Cases, InstallFolderAndSkin, ::testing::ValuesIn(kSkinCases),
                         [](const ::testing::TestParamInfo<SkinCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The skin menu

// Each of `choices` of the unshowable file told the user once, in a box of
// the panel's that names the file.
void expectToldOnce(const std::vector<SeenMessageBox>& boxes, const std::string& path, size_t choices,
                    const char* why = "") {
    // A failing ASSERT leaves only this helper. The calling test goes on, so its later checks are
    // still reported.
    ASSERT_EQ(boxes.size(), choices);
    for (const SeenMessageBox& box : boxes) {
        EXPECT_EQ(box.caption, "Sonivex");
        // The quotes are part of what is looked for, so a box that names a longer path or only the
        // file's name does not match.
        EXPECT_NE(box.text.find("\"" + path + "\""), std::string::npos) << box.text;
        EXPECT_NE(box.text.find(why), std::string::npos) << box.text;
        // With braces this is a list of one button, IDOK. Parentheses would make it a vector of
        // IDOK zeros.
        EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    }
}

// Three skins and a folder match the name pattern, two further files do not. The test picks a
// file, checks the menu's contents and place on the way, and then picks the folder, which must
// fail without changing the picture.
TEST_F(PanelSkins, TheMenuListsTheSkinFilesInSearchOrderAndLoadsTheChosenOne) {
    SkinFolder folder;
    folder.add("soni.bmp", 2);
    folder.add("soni2.bmp", 3);
    folder.add("soniblue.bmp", 4);
    ASSERT_TRUE(CreateDirectoryA(folder.file("sonidir.bmp").c_str(), nullptr));  // offered like a file
    // These two must stay out of the menu: one has the extension but not the "soni" at the start,
    // the other the reverse.
    writeFile(folder.file("other.bmp"), uniqueSkinBytes(9));
    writeFile(folder.file("soni.txt"), uniqueSkinBytes(9));
    useInstallFolder(folder);
    // The order in which the file system returns names is not fixed, so it is asked for and not
    // assumed. Only the set of names is compared with a constant.
    const std::vector<std::string> order = searchOrder(folder.path());
    ASSERT_EQ(sorted(order), (std::vector<std::string>{"soni.bmp", "soni2.bmp", "soniblue.bmp", "sonidir.bmp"}));

    start();
    ASSERT_TRUE(shows(PanelLook::preset(0)));
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere_.path().string().c_str()));
    // Read back and not taken from elsewhere_, so that both sides of the later comparisons come
    // from the same call and a different spelling of the same folder does no harm.
    const std::string before = currentDirectory();
    {
        MenuScript menu(panel(), 2);
        // Without the hook nothing would answer the menu, and the right click below would hang in
        // its modal loop.
        ASSERT_TRUE(menu.hooked());
        rightClick(150, 100);
        EXPECT_TRUE(menu.opened);
        EXPECT_FALSE(menu.gaveUp);
        EXPECT_EQ(menu.names, menuOf(order));
        // Four skin entries, a separator, the rate option, another separator and two sizes make
        // nine.
        ASSERT_EQ(menu.ids.size(), 9u);
        // The skin entries' identifiers count from 1 in the order of the menu, so an entry's
        // identifier is also its position plus one.
        EXPECT_EQ(std::vector<UINT>(menu.ids.begin(), menu.ids.begin() + 4), (std::vector<UINT>{1, 2, 3, 4}));
        // The menu's top left corner must be at the point clicked. The click is given in client
        // coordinates and the menu's rectangle in screen coordinates, hence the conversion.
        POINT at{150, 100};
        ClientToScreen(panel(), &at);
        EXPECT_EQ(menu.shownAt.left, at.x);
        EXPECT_EQ(menu.shownAt.top, at.y);
    }
    EXPECT_EQ(currentDirectory(), before);
    // Requires the second entry to be one of the three files, as the folder has no variant.
    // Looking it up with [] unchecked would quietly insert variant 0 and compare with the wrong
    // picture.
    ASSERT_NE(folder.variants.count(order[1]), 0u) << order[1];
    const std::uint32_t chosen = folder.variants[order[1]];
    EXPECT_TRUE(shows(panelCanvas(fileSkin(chosen), look_)));

    // The folder among them is offered and chosen like a file; it cannot be
    // loaded, so the picture stays, the user is told, and the skin saved is
    // still the one shown.
    const int folderItem = static_cast<int>(std::find(order.begin(), order.end(), "sonidir.bmp") - order.begin()) + 1;
    // Has to watch before the item is picked: the box blocks this thread inside rightClick, and
    // only the watcher's own thread can press OK and let the call return.
    MessageBoxWatcher watcher;
    {
        MenuScript menu(panel(), folderItem);
        rightClick(20, 20);
        EXPECT_TRUE(menu.opened);
    }
    expectToldOnce(watcher.stop(), folder.file("sonidir.bmp"), 1, "cannot be opened");
    EXPECT_EQ(currentDirectory(), before);
    EXPECT_TRUE(shows(panelCanvas(fileSkin(chosen), look_)));
    quit();
    // The folder was chosen last but never shown, so the path saved is still that of the second
    // entry.
    EXPECT_TRUE(lastBitmapIs(folder.file(order[1])));
}

// Item 0 makes the script send Escape. Neither the picture nor the current directory may change,
// nor may the listed file become the saved skin.
TEST_F(PanelSkins, ADismissedMenuChangesNothing) {
    SkinFolder folder;
    folder.add("soniice.bmp", 2);
    useInstallFolder(folder);
    start();
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere_.path().string().c_str()));
    const std::string before = currentDirectory();
    {
        MenuScript menu(panel(), 0);
        rightClick(200, 30);
        EXPECT_TRUE(menu.opened);
        EXPECT_EQ(menu.names, menuOf({"soniice.bmp"}));
    }
    EXPECT_EQ(currentDirectory(), before);
    EXPECT_TRUE(shows(PanelLook::preset(0)));
    quit();
    // The folder holds no sonivex1.bmp. The default path is saved all the same, although the panel
    // shows the built-in skin.
    EXPECT_TRUE(lastBitmapIs(folder.file("sonivex1.bmp")));
}

// The parameter tells whether the install folder exists: true for one without a matching file,
// false for a path that was never created.
class NoSkinFiles : public PanelSkins, public ::testing::WithParamInterface<bool> {};

TEST_P(NoSkinFiles, OpenAMenuOfTheRateOptionAlone) {
    SkinFolder folder;
    writeFile(folder.file("other.bmp"), uniqueSkinBytes(9));
    const bool folderExists = GetParam();
    // A name inside the temporary folder that nothing creates, so it is certain not to exist.
    writeText(Key::kMain, "InstallDir", folderExists ? folder.path() : folder.file("missing"));
    start();
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere_.path().string().c_str()));
    const std::string before = currentDirectory();
    {
        MenuScript menu(panel(), 0);
        rightClick(150, 100);
        EXPECT_TRUE(menu.opened);
        // With no skin there is no separator at the top either: the rate option, a separator and
        // the two sizes are all there is.
        EXPECT_EQ(menu.names, menuOf({}));
    }
    EXPECT_EQ(currentDirectory(), before);
    // Nor does the logo button do anything.
    click(kLogoButton.x, kLogoButton.y);
    // The click must not change the current directory even though the search for skins finds
    // nothing.
    EXPECT_EQ(currentDirectory(), before);
    EXPECT_TRUE(shows(PanelLook::preset(0)));
}

INSTANTIATE_TEST_SUITE_P(Folders, NoSkinFiles, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "EmptyFolder" : "MissingFolder");
                         });

// ---------------------------------------------------------------------------
// The logo button

TEST_F(PanelSkins, TheLogoStepsThroughTheSkinFilesFromTheSecond) {
    // With three files, none of them under the default name, the panel starts with the built-in
    // skin, and the first click has a place in the order to start from that no shown file has set.
    SkinFolder folder;
    folder.add("soni.bmp", 2);
    folder.add("soni2.bmp", 3);
    folder.add("soniblue.bmp", 4);
    useInstallFolder(folder);
    const std::vector<std::string> order = searchOrder(folder.path());
    ASSERT_EQ(order.size(), 3u);
    start();
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere_.path().string().c_str()));
    const std::string before = currentDirectory();
    // Places in the search order. The first click goes to place 1, not 0; after the last place the
    // order wraps round to 0 and goes on to 1, where the logo stands when the menu is used below.
    for (int expected : {1, 2, 0, 1}) {
        SCOPED_TRACE(order[static_cast<size_t>(expected)]);
        click(kLogoButton.x, kLogoButton.y);
        EXPECT_EQ(currentDirectory(), before);
        EXPECT_TRUE(shows(panelCanvas(fileSkin(folder.variants[order[static_cast<size_t>(expected)]]), look_)));
    }
    // The menu sets the skin path but not the logo's place in the order.
    {
        MenuScript menu(panel(), 3);
        rightClick(150, 100);
    }
    EXPECT_TRUE(shows(panelCanvas(fileSkin(folder.variants[order[2]]), look_)));
    // The logo still stands at place 1, so this click goes to 2, the file the menu has just
    // loaded, and the picture stays. Had the menu moved the logo to 2, the click would have
    // wrapped round to place 0.
    click(kLogoButton.x, kLogoButton.y);
    EXPECT_TRUE(shows(panelCanvas(fileSkin(folder.variants[order[2]]), look_)));
    quit();
    EXPECT_TRUE(lastBitmapIs(folder.file(order[2])));
}

// ---------------------------------------------------------------------------
// Broken skin files, through every way a skin file is loaded

class BrokenSkinFile : public PanelSkins, public ::testing::WithParamInterface<testing::BrokenSkin> {};

// The same broken file is offered through LastBitmap at the start, then through the menu and then
// through the logo. In none of these may it replace the picture already there.
TEST_P(BrokenSkinFile, LeavesThePanelUpShowingThePreviousImage) {
    const testing::BrokenSkin& broken = GetParam();
    SkinFolder folder;
    folder.add("sonigood.bmp", 2);
    const std::string brokenPath = folder.file("sonibroken.bmp");
    // Some cases are a folder under a skin's name and have no bytes to write.
    if (broken.folder)
        ASSERT_TRUE(CreateDirectoryA(brokenPath.c_str(), nullptr));
    else
        writeFile(brokenPath, broken.bytes);
    useInstallFolder(folder);
    writeText(Key::kMain, "LastBitmap", brokenPath);
    const std::vector<std::string> order = searchOrder(folder.path());
    ASSERT_EQ(sorted(order), (std::vector<std::string>{"sonibroken.bmp", "sonigood.bmp"}));
    const int brokenItem = order[0] == "sonibroken.bmp" ? 1 : 2;
    // The two entries are items 1 and 2, so 3 less the one gives the other.
    const int goodItem = 3 - brokenItem;

    // At start-up, from LastBitmap: the built-in skin stays.
    start();
    EXPECT_TRUE(shows(PanelLook::preset(0)));

    // The menu: the good file, then the broken one over it.
    const Canvas good = panelCanvas(fileSkin(2), look_);
    {
        MenuScript menu(panel(), goodItem);
        rightClick(150, 100);
    }
    EXPECT_TRUE(shows(good));
    // Started only after the start-up and the good choice, so the count at the end covers the menu
    // and the logo alone.
    MessageBoxWatcher watcher;
    {
        MenuScript menu(panel(), brokenItem);
        rightClick(150, 100);
        EXPECT_TRUE(menu.opened);
        EXPECT_FALSE(menu.gaveUp);
    }
    EXPECT_TRUE(IsWindow(panel()));
    EXPECT_TRUE(shows(good));

    // The logo: two steps reach both files, the broken one while the good
    // one is shown.
    for (int step = 0; step < 2; ++step) {
        click(kLogoButton.x, kLogoButton.y);
        EXPECT_TRUE(IsWindow(panel()));
        EXPECT_TRUE(shows(good));
    }
    // Two boxes: one from the choice in the menu and one from the logo's step onto the broken
    // file.
    expectToldOnce(watcher.stop(), brokenPath, 2);
    quit();
    // The broken file was never the skin shown, so it is not the one saved.
    EXPECT_TRUE(lastBitmapIs(folder.file("sonigood.bmp")));
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenSkinFile, ::testing::ValuesIn(testing::brokenSkins()),
                         [](const ::testing::TestParamInfo<testing::BrokenSkin>& info) {
                             return std::string(info.param.name);
                         });

// ---------------------------------------------------------------------------
// A skin path that would not fit

std::wstring widened(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Creates folders and files whose full paths pass MAX_PATH.
bool makeLongFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The prefix lifts the MAX_PATH limit, which only the wide functions allow. The name is
    // widened character by character, so the path has to be plain ASCII.
    const HANDLE file = CreateFileW(widened("\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    // A short write counts as a failure too, as a truncated skin would be refused for another
    // reason than its path.
    const bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                    written == bytes.size();
    CloseHandle(file);
    return ok;
}

// The file itself is a good skin and only its full path is too long. Both the menu and the logo
// have to refuse it, say so, and leave the shown skin from another folder in place.
TEST_F(PanelSkins, AChosenSkinWhosePathWouldBeTooLongIsNotLoadedAndTheSkinPathStays) {
    SkinFolder shown;
    shown.add("soniice.bmp", 2);
    TempDir base;
    std::string folder = base.path().string();
    // Adds levels of a backslash and up to 40 letters until the path has 230 characters. From 60
    // it grows to 101, 142, 183 and 224, and the last level gets 5 letters. At 230 the folder can
    // still be created by the ANSI call, which refuses folders from 248 characters on.
    while (folder.size() < 230) {
        folder += '\\';
        folder.append(std::min<size_t>(40, 230 - folder.size()), 'd');
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    }
    std::string name = "soni";
    name.append(40, 'x');
    name += ".bmp";
    // The name has 4 + 40 + 4 = 48 characters, which with a folder of 230 and the backslash makes
    // 279. A buffer of 260 takes 259 and the zero.
    ASSERT_GT(folder.size() + 1 + name.size(), 259u);
    ASSERT_TRUE(makeLongFile(folder + "\\" + name, uniqueSkinBytes(5)));
    writeText(Key::kMain, "InstallDir", folder);
    // A skin outside the install folder, so that a picture is up that is neither the built-in one
    // nor the refused file.
    writeText(Key::kMain, "LastBitmap", shown.file("soniice.bmp"));

    start();
    ASSERT_TRUE(shows(panelCanvas(fileSkin(2), look_)));
    ASSERT_TRUE(SetCurrentDirectoryA(elsewhere_.path().string().c_str()));
    const std::string before = currentDirectory();
    MessageBoxWatcher watcher;
    {
        MenuScript menu(panel(), 1);
        rightClick(150, 100);
        // The menu lists the bare name, which is short enough; the path becomes too long only when
        // the folder is put before it.
        EXPECT_EQ(menu.names, menuOf({name}));
    }
    EXPECT_EQ(currentDirectory(), before);
    click(kLogoButton.x, kLogoButton.y);
    EXPECT_EQ(currentDirectory(), before);
    // One box for the menu and one for the logo, whose only file this is.
    expectToldOnce(watcher.stop(), folder + "\\" + name, 2, "path is longer");
    EXPECT_TRUE(shows(panelCanvas(fileSkin(2), look_)));
    quit();
    EXPECT_TRUE(lastBitmapIs(shown.file("soniice.bmp")));
    // Out of the long folder before it is removed.
    SetCurrentDirectoryA(elsewhere_.path().string().c_str());
    // The delete needs the same prefix as the creation, since the path is beyond the limit of the
    // ordinary calls.
    DeleteFileW(widened("\\\\?\\" + folder + "\\" + name).c_str());
}

// ---------------------------------------------------------------------------
// The rate option

::testing::AssertionResult matchRateIs(DWORD expected) {
    const std::optional<RegistryValue> value = readValue(Key::kMain, "MatchRate");
    if (!value) return ::testing::AssertionFailure() << "no MatchRate";
    // The size is checked before the copy below reads four bytes from the vector, so a shorter
    // value is reported and not read past its end.
    if (value->type != REG_DWORD || value->bytes.size() != 4)
        return ::testing::AssertionFailure() << "MatchRate: type " << value->type << ", " << value->bytes.size()
                                             << " bytes";
    DWORD v;
    std::memcpy(&v, value->bytes.data(), sizeof v);
    if (v != expected) return ::testing::AssertionFailure() << "MatchRate is " << v;
    return ::testing::AssertionSuccess();
}

// The option is followed through three starts: switched on and kept, switched off and kept. The
// sound is compared with a reference engine at each stage, so a tick or a registry value without
// any effect would not pass.
TEST_F(PanelSkins, TheRateOptionIsToggledFromTheMenuSavedAndRestoredAtTheNextInit) {
    SkinFolder folder;
    folder.add("soniice.bmp", 2);
    useInstallFolder(folder);
    start();
    // The reference goes the DLL's way: the same blocks, the option switched
    // where the menu switches it.
    auto reference = pipelineWith(Params::preset(0));
    EXPECT_TRUE(playsLike(player(), *reference, 1, 48000));
    {
        // One skin and a separator come first, so the rate option is the third item.
        MenuScript menu(panel(), 3);
        rightClick(150, 100);
        ASSERT_EQ(menu.names, menuOf({"soniice.bmp"}));
        // The ticks are read when the menu is about to open, before the script picks anything, so
        // they show the state the choice then changes.
        EXPECT_EQ(menu.checked, (std::vector<bool>{false, false, false, false, false, false}));
        EXPECT_FALSE(menu.gaveUp);
    }
    // Already written when the menu has closed. The same check after quit() makes sure that Quit
    // does not undo it.
    EXPECT_TRUE(matchRateIs(1));
    reference->setMatchRate(true);
    EXPECT_TRUE(playsLike(player(), *reference, 2, 48000));
    quit();
    EXPECT_TRUE(matchRateIs(1));

    // The DLL's engine starts anew here, so it is compared with a new reference that has the
    // option set before its first block.
    start();
    auto restored = pipelineWith(Params::preset(0));
    restored->setMatchRate(true);
    EXPECT_TRUE(playsLike(player(), *restored, 3, 48000));
    {
        MenuScript menu(panel(), 3);
        rightClick(150, 100);
        EXPECT_EQ(menu.checked, (std::vector<bool>{false, false, true, false, false, false}));
    }
    EXPECT_TRUE(matchRateIs(0));
    restored->setMatchRate(false);
    EXPECT_TRUE(playsLike(player(), *restored, 4, 48000));
    quit();
    EXPECT_TRUE(matchRateIs(0));

    // A last start shows that the switched-off state comes back as well. This reference is never
    // given the option and so has its default.
    start();
    auto off = pipelineWith(Params::preset(0));
    EXPECT_TRUE(playsLike(player(), *off, 5, 48000));
}

// ---------------------------------------------------------------------------
// The panel's size

::testing::AssertionResult panelScaleIs(DWORD expected) {
    const std::optional<RegistryValue> value = readValue(Key::kMain, "PanelScale");
    if (!value) return ::testing::AssertionFailure() << "no PanelScale";
    if (value->type != REG_DWORD || value->bytes.size() != 4)
        return ::testing::AssertionFailure() << "PanelScale: type " << value->type << ", " << value->bytes.size()
                                             << " bytes";
    DWORD v;
    std::memcpy(&v, value->bytes.data(), sizeof v);
    if (v != expected) return ::testing::AssertionFailure() << "PanelScale is " << v;
    return ::testing::AssertionSuccess();
}

// The four bytes as they lie in memory, for writeValue. Callers may store them under another type,
// to check that the DLL looks at the type.
std::vector<std::uint8_t> dwordBytes(DWORD v) {
    std::vector<std::uint8_t> bytes(4);
    std::memcpy(bytes.data(), &v, 4);
    return bytes;
}

// The area inside the frame, the part that scales exactly: 300 x 156 at the panel's own size.
SIZE clientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {client.right - client.left, client.bottom - client.top};
}

// Where the larger panels are looked at: the whole 3x window fits on the
// 1280 x 1024 test screen from here.
constexpr int kLargeSpotX = 40, kLargeSpotY = 30;

class PanelSizes : public PanelSkins {
protected:
    void placeWindow(int x, int y) {
        // SWP_NOSIZE makes the call ignore the two zeros given as the size, so only the place and
        // the stacking change. The window goes on top, as its picture is read off the screen.
        SetWindowPos(panel(), HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        player().pumpPending();
    }
    // Without skin files the menu is the rate option, a separator and the
    // two sizes: Double size is the third item, Triple size the fourth.
    void chooseSize(int item, std::vector<bool>* checked = nullptr) {
        MenuScript menu(panel(), item);
        rightClick(20, 20);
        EXPECT_EQ(menu.names, menuOf({}));
        EXPECT_FALSE(menu.gaveUp);
        // The ticks from before the choice, so the effect of one choice is seen only in the menu
        // opened next.
        if (checked != nullptr) *checked = menu.checked;
        player().pumpPending();
    }
};

TEST_F(PanelSizes, DoubleAndTripleSizeGrowTheWindowFromItsCornerAreSavedAndComeBack) {
    // Without the usual move: from x = 600 a panel 900 wide would reach to 1500, beyond the 1280
    // of the test screen.
    start(false);
    placeWindow(kLargeSpotX, kLargeSpotY);
    const RECT before = frameOnScreen(panel());
    std::vector<bool> checked;
    chooseSize(3, &checked);
    EXPECT_EQ(checked, (std::vector<bool>{false, false, false, false}));
    const SIZE doubled = clientSize(panel());
    // Twice the panel's own 300 x 156.
    EXPECT_EQ(doubled.cx, 600);
    EXPECT_EQ(doubled.cy, 312);
    const RECT after = frameOnScreen(panel());
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look_), 2));
    // Saved as soon as the size is chosen; the check after quit() shows that the value outlasts
    // the end.
    EXPECT_TRUE(panelScaleIs(2));
    quit();
    EXPECT_TRUE(panelScaleIs(2));

    // The next start opens at double size where the last window was.
    start(false);
    EXPECT_EQ(clientSize(panel()).cx, 600);
    EXPECT_EQ(clientSize(panel()).cy, 312);
    // The window was not placed after this start, so its corner can only come from the position
    // saved by the last quit.
    EXPECT_EQ(frameOnScreen(panel()).left, before.left);
    EXPECT_EQ(frameOnScreen(panel()).top, before.top);
    EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look_), 2));
    chooseSize(4, &checked);
    // Double size is the third entry and ticked from the start before. Picking Triple size now
    // goes from 2 to 3 directly.
    EXPECT_EQ(checked, (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(clientSize(panel()).cx, 900);
    EXPECT_EQ(clientSize(panel()).cy, 468);
    EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look_), 3));
    EXPECT_TRUE(panelScaleIs(3));

    // A ticked size chosen again goes back to the panel's own.
    chooseSize(4, &checked);
    // The tick had moved from Double to Triple size, so the two never show together. It is this
    // ticked entry that is picked again.
    EXPECT_EQ(checked, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(clientSize(panel()).cx, 300);
    EXPECT_EQ(clientSize(panel()).cy, 156);
    EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look_)));
    EXPECT_TRUE(panelScaleIs(1));
}

TEST_F(PanelSizes, AWindowThatWouldGrowOffItsMonitorMovesBackOntoIt) {
    start(false);
    RECT screen{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    // The panel's own 300 x 156 has its corner 400 and 200 pixels from the lower right of the work
    // area, while 900 x 468 would stick out on both sides.
    placeWindow(screen.right - 400, screen.bottom - 200);
    chooseSize(4);
    const RECT frame = frameOnScreen(panel());
    EXPECT_EQ(clientSize(panel()).cx, 900);
    EXPECT_LE(frame.right, screen.right);
    EXPECT_LE(frame.bottom, screen.bottom);
    // The left and top edges are checked as well, so that moving too far back does not pass.
    EXPECT_GE(frame.left, screen.left);
    EXPECT_GE(frame.top, screen.top);
    // Back to the usual place for the picture, which is compared at the full triple size.
    placeWindow(kLargeSpotX, kLargeSpotY);
    EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look_), 3));
}

// A drag at each size, the pointer on the last pixel of each block: the
// same values reach the sound and the registry as at 1x.
TEST_F(PanelSizes, ADragAtEverySizeSavesTheSameValues) {
    // Inside this test the name hides the enum Saved above.
    struct Saved {
        std::optional<float> bass, volume, preset;
    };
    std::vector<Saved> saved;
    for (DWORD n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        // Removes what the last round saved, so that each size starts from the first preset and
        // not from the sliders dragged before.
        clearSavedSettings();
        writeValue(Key::kMain, "PanelScale", REG_DWORD, dwordBytes(n));
        start(false);
        placeWindow(kLargeSpotX, kLargeSpotY);
        ASSERT_EQ(clientSize(panel()).cx, 300 * static_cast<int>(n));
        const int last = static_cast<int>(n) - 1;
        // Turns a panel coordinate into the last window pixel of its block. At triple size 47
        // becomes 47 * 3 + 2 = 143, and 143 / 3 rounds down to 47 again; a conversion that rounded
        // to nearest would give 48.
        auto at = [&](int v) { return v * static_cast<int>(n) + last; };
        const SliderTrack& bass = kTracks[0];
        // Takes hold three pixels below the thumb's top, so that the press is on the thumb where
        // the first preset puts it.
        press(at(bass.x), at(thumbTopFor(bass, kPresets[0][0]) + 3));
        moveTo(at(bass.x), at(47));
        release(at(bass.x), at(47));
        const SliderTrack& volume = kTracks[3];
        press(at(volume.x), at(thumbTopFor(volume, kPresets[0][3]) + 3));
        moveTo(at(volume.x), at(100));
        release(at(volume.x), at(100));
        ticks(2);
        PanelLook look = PanelLook::preset(0);
        look.dragged(0, 47).dragged(3, 100);
        look.presetImage = kModifiedPresetImage;
        EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look), static_cast<int>(n)));
        // Built from the values of the expected picture, so the picture, the sound and the
        // registry are held to the same slider positions.
        auto reference = pipelineWith(Params{look.sliders[0], look.sliders[1], look.sliders[2], look.sliders[3]});
        EXPECT_TRUE(playsLike(player(), *reference, 40 + n));
        quit();
        saved.push_back({readFloat("BS"), readFloat("VO"), readFloat("PR")});
        // Has to be an ASSERT: the lines below read the optionals, which is undefined when a value
        // is missing.
        ASSERT_TRUE(saved.back().bass && saved.back().volume && saved.back().preset);
        EXPECT_EQ(*saved.back().bass, valueForPointer(bass, 47));
        EXPECT_EQ(*saved.back().volume, valueForPointer(volume, 100));
    }
    // The rounds at double and triple size are compared with the first. For the preset value this
    // is the only check; bass and volume were also compared with the pointer's position above.
    for (std::size_t i = 1; i < saved.size(); ++i) {
        EXPECT_EQ(*saved[i].bass, *saved[0].bass);
        EXPECT_EQ(*saved[i].volume, *saved[0].volume);
        EXPECT_EQ(*saved[i].preset, *saved[0].preset);
    }
}

// One stored value with its type and raw bytes, and the scale the window must open at. The bytes
// need not fit the type, as that is what some rows are about.
struct StoredScale {
    const char* name;
    DWORD type;
    std::vector<std::uint8_t> bytes;
    int opensAt;
};

class StoredPanelScale : public PanelSizes, public ::testing::WithParamInterface<StoredScale> {};

TEST_P(StoredPanelScale, OnlyOneTwoOrThreeAsADwordIsASize) {
    const StoredScale& c = GetParam();
    writeValue(Key::kMain, "PanelScale", c.type, c.bytes);
    start(false);
    placeWindow(kLargeSpotX, kLargeSpotY);
    EXPECT_EQ(clientSize(panel()).cx, 300 * c.opensAt);
    EXPECT_EQ(clientSize(panel()).cy, 156 * c.opensAt);
    EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look_), c.opensAt));
}

// What is not a DWORD of 1, 2 or 3 opens at 1. 0x40000000 is the bit pattern of the float 2.0, a
// huge number when read as a DWORD. The QWORD begins with the same four bytes as a DWORD of 2, so
// only its type and size give it away.
const StoredScale kStoredScales[] = {
    {"One", REG_DWORD, dwordBytes(1), 1},
    {"Two", REG_DWORD, dwordBytes(2), 2},
    {"Three", REG_DWORD, dwordBytes(3), 3},
    {"Zero", REG_DWORD, dwordBytes(0), 1},
    {"Four", REG_DWORD, dwordBytes(4), 1},
    {"AllOnes", REG_DWORD, dwordBytes(0xFFFFFFFF), 1},
    {"TwoAsAFloat", REG_DWORD, dwordBytes(0x40000000), 1},
    {"TwoAsText", REG_SZ, {'2', 0}, 1},
    {"TwoAsBinary", REG_BINARY, dwordBytes(2), 1},
    {"TwoAsAQword", REG_QWORD, {2, 0, 0, 0, 0, 0, 0, 0}, 1},
    {"ShortDword", REG_DWORD, {2, 0}, 1},
};

INSTANTIATE_TEST_SUITE_P(Values, StoredPanelScale, ::testing::ValuesIn(kStoredScales),
                         [](const ::testing::TestParamInfo<StoredScale>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Bitmaps smaller than the layout, through every way a skin file is loaded

class SmallSkinFile : public PanelSkins, public ::testing::WithParamInterface<testing::SmallSkin> {};

// After the menu and the logo have refused the small file, a drag checks that the panel still
// draws from the good skin. A second start then finds the small file in LastBitmap.
TEST_P(SmallSkinFile, KeepsThePictureFollowingTheControlsAndIsNeverSavedAsLastBitmap) {
    SkinFolder folder;
    folder.add("sonigood.bmp", 2);
    const std::string smallPath = folder.file("sonismall.bmp");
    writeFile(smallPath, testing::smallSkinBytes(GetParam()));
    useInstallFolder(folder);
    const std::vector<std::string> order = searchOrder(folder.path());
    ASSERT_EQ(sorted(order), (std::vector<std::string>{"sonigood.bmp", "sonismall.bmp"}));
    const int smallItem = order[0] == "sonismall.bmp" ? 1 : 2;
    const int goodItem = 3 - smallItem;

    start();
    const testing::Canvas good = panelCanvas(fileSkin(2), look_);
    {
        MenuScript menu(panel(), goodItem);
        rightClick(150, 100);
    }
    ASSERT_TRUE(shows(good));
    // The good skin is already up, so the boxes counted come from the small file alone: one
    // through the menu, one through the logo.
    MessageBoxWatcher watcher;
    {
        MenuScript menu(panel(), smallItem);
        rightClick(150, 100);
        EXPECT_TRUE(menu.opened);
        EXPECT_FALSE(menu.gaveUp);
    }
    EXPECT_TRUE(shows(good));
    // The logo: two steps reach both files.
    for (int step = 0; step < 2; ++step) {
        click(kLogoButton.x, kLogoButton.y);
        EXPECT_TRUE(shows(good));
    }
    expectToldOnce(watcher.stop(), smallPath, 2, "smaller than a skin's 512 x 156 pixels");
    // The picture still follows the controls.
    const SliderTrack& bass = kTracks[0];
    press(bass.x, thumbTopFor(bass, kPresets[0][0]) + 3);
    moveTo(bass.x, 40);
    release(bass.x, 40);
    ticks(2);
    PanelLook look = look_;
    look.dragged(0, 40);
    look.presetImage = kModifiedPresetImage;
    EXPECT_TRUE(shows(panelCanvas(fileSkin(2), look)));
    quit();
    EXPECT_TRUE(lastBitmapIs(folder.file("sonigood.bmp")));

    // Saved by an earlier version, it is not shown at the next start, and
    // the default skin's path takes its place. (The slider comes back where
    // the drag left its value.)
    writeText(Key::kMain, "LastBitmap", smallPath);
    start();
    look.thumbTops[0] = -1;
    // The small file is refused and the folder holds no sonivex1.bmp, so only the built-in skin is
    // left to show.
    EXPECT_TRUE(shows(panelCanvas(builtinSkin(), look)));
    quit();
    // Unlike a LastBitmap whose file is gone, which is saved again, the path of a bitmap that is
    // too small is replaced by the default one.
    EXPECT_TRUE(lastBitmapIs(folder.file("sonivex1.bmp")));
}

// 16- and 32-bit skins, chosen from the menu, show with their colours
// (alpha ignored) and are the skin saved.
class DeepSkinFile : public PanelSkins, public ::testing::WithParamInterface<testing::DeepSkin> {};

// These depths must load without a complaint. The expected picture is computed pixel by pixel from
// the same rule that describes the file, and not from a decoded copy of it.
TEST_P(DeepSkinFile, ShowsAndIsSavedAsLastBitmap) {
    const testing::DeepSkin deep = GetParam();
    SkinFolder folder;
    const std::string path = folder.file("sonideep.bmp");
    writeFile(path, testing::deepSkinBytes(deep, 3));
    useInstallFolder(folder);
    start();
    // Nothing should come up, but if a box does, the watcher closes it and the test fails at the
    // check below where it would otherwise hang.
    MessageBoxWatcher watcher;
    {
        MenuScript menu(panel(), 1);
        rightClick(150, 100);
        EXPECT_EQ(menu.names, menuOf({"sonideep.bmp"}));
    }
    EXPECT_TRUE(shows(panelCanvas([&](int x, int y) { return testing::deepSkinShows(deep, x, y, 3); }, look_)));
    EXPECT_TRUE(watcher.stop().empty()) << "a box came up for a skin that can be shown";
    quit();
    EXPECT_TRUE(lastBitmapIs(path));
}

INSTANTIATE_TEST_SUITE_P(Depths, DeepSkinFile, ::testing::ValuesIn(testing::kDeepSkins),
                         [](const ::testing::TestParamInfo<testing::DeepSkin>& info) {
                             return std::string(info.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(Sizes, SmallSkinFile, ::testing::ValuesIn(testing::kSmallSkins),
                         [](const ::testing::TestParamInfo<testing::SmallSkin>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace sonivex::test
