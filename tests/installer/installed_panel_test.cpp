// The installed plug-in in a player: its panel finds the skins the
// installer put into the install folder that "InstallDir" names.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <optional>
#include <utility>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/skin_fixture.h"
#include "tests/installer/installer_fixture.h"
#include "tests/common/panel_picture.h"
#include "tests/win32/message_box_watcher.h"
#include "tests/win32/player_host.h"

namespace sonivex::test {
namespace {

// Only keeps a panel that never shows its menu from hanging the test.
constexpr DWORD kMenuPatienceMs = 10000;
// The logo on the skin's background: drawn from the skin and nothing else.
constexpr RECT kLogo{0, 32, 134, 63};

struct MenuItem {
    UINT id;
    std::wstring text;
};

BOOL CALLBACK findMenuWindow(HWND window, LPARAM found) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && std::wstring(name) == L"#32768") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The pop-up menu the calling process shows now, if any.
HWND shownMenu() {
    HWND found = nullptr;
    EnumWindows(findMenuWindow, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Right-clicks the panel and reads its menu from a second thread while this
// one runs the menu. With `choose` 0 the menu is dismissed; otherwise the
// item at that position (from 1) is chosen with the keyboard, as a user may.
std::vector<MenuItem> rightClickMenu(HWND panel, int choose) {
    std::vector<MenuItem> items;
    std::atomic<bool> seen{false};
    std::thread reader([&] {
        const ULONGLONG end = GetTickCount64() + kMenuPatienceMs;
        HWND menuWindow = nullptr;
        while ((menuWindow = shownMenu()) == nullptr && GetTickCount64() < end) Sleep(10);
        if (menuWindow == nullptr) return;
        const HMENU menu = reinterpret_cast<HMENU>(SendMessageW(menuWindow, MN_GETHMENU, 0, 0));
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t text[MAX_PATH] = {};
            GetMenuStringW(menu, i, text, MAX_PATH, MF_BYPOSITION);
            items.push_back({GetMenuItemID(menu, i), text});
        }
        seen = true;
        for (int i = 0; i < choose; ++i) PostMessageW(menuWindow, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(menuWindow, WM_KEYDOWN, choose > 0 ? VK_RETURN : VK_ESCAPE, 0);
    });
    // The panel runs its menu inside this call, on this thread, as it would
    // on the player's.
    SendMessageW(panel, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(150, 100));
    reader.join();
    if (!seen) ADD_FAILURE() << "a right click on the panel showed no menu";
    return items;
}

std::vector<COLORREF> pixels(HDC dc, const RECT& area) {
    std::vector<COLORREF> out;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
}

std::vector<COLORREF> skinPixels(const std::wstring& file, const RECT& area) {
    const HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    if (bitmap == nullptr) throw std::runtime_error("cannot load " + narrow(file));
    const HDC dc = CreateCompatibleDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    std::vector<COLORREF> out = pixels(dc, area);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return out;
}

TEST_F(InstallerTest, ThePanelOfTheInstalledPluginOffersTheInstalledSkins) {
    ASSERT_EQ(install(), 0u);
    PlayerHost player(narrow(plugins_ + L"\\dsp_soni.dll"));
    MessageBoxWatcher watcher;
    const int started = player.init();
    const std::vector<SeenMessageBox> boxes = watcher.stop();
    ASSERT_TRUE(boxes.empty()) << boxes.front().text;
    ASSERT_EQ(started, 0);
    const std::vector<HWND> panels = panelWindowsOfThisThread();
    ASSERT_EQ(panels.size(), 1u);
    const HWND panel = panels[0];
    player.pumpPending();

    // One item per skin file, numbered from 1, named as the files are; then
    // a separator and the rate option, another separator and the sizes.
    std::vector<MenuItem> items = rightClickMenu(panel, 0);
    ASSERT_EQ(items.size(), skins_.size() + 5);
    EXPECT_EQ(items[skins_.size() + 1].text, L"Tune filters to the sample rate");
    EXPECT_EQ(items[skins_.size() + 3].text, L"Double size");
    EXPECT_EQ(items.back().text, L"Triple size");
    items.resize(skins_.size());
    std::set<std::wstring> names;
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].id, i + 1);
        names.insert(items[i].text);
    }
    EXPECT_EQ(names, skins_);

    // Choosing one shows it: the skin comes from the install folder.
    size_t ice = 0;
    while (ice < items.size() && items[ice].text != L"soniice.bmp") ++ice;
    ASSERT_LT(ice, items.size());
    ASSERT_FALSE(skinPixels(folder_ + L"\\soniice.bmp", kLogo) == skinPixels(folder_ + L"\\sonivex1.bmp", kLogo))
        << "the skins must differ where the test looks";
    rightClickMenu(panel, static_cast<int>(ice + 1));
    player.pumpPending();
    RedrawWindow(panel, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const HDC dc = GetDC(panel);
    const std::vector<COLORREF> shown = pixels(dc, kLogo);
    ReleaseDC(panel, dc);
    EXPECT_TRUE(shown == skinPixels(folder_ + L"\\soniice.bmp", kLogo));

    player.quit();
    // What the panel saved on closing names the chosen skin in the install folder.
    EXPECT_EQ(readString(kSettingsKey, L"LastBitmap"), folder_ + L"\\soniice.bmp");
}

// A real skin cut down to the panel's 300 x 156, as a user might make one:
// too small for the layout, refused, and the panel, still on the skin it
// had, goes on following the pointer.
TEST_F(InstallerTest, ThePanelOfTheInstalledPluginRefusesACroppedSkinAndFollowsADragAfterIt) {
    ASSERT_EQ(install(), 0u);
    const std::wstring ice = folder_ + L"\\soniice.bmp";
    const std::vector<COLORREF> icePixels = skinPixels(ice, RECT{0, 0, 512, 156});
    const auto iceAt = [&](int x, int y) { return icePixels[static_cast<std::size_t>(y) * 512 + x]; };
    // COLORREF is 0x00BBGGRR; the writer takes 0x00RRGGBB.
    testing::writeFile(narrow(folder_ + L"\\sonicrop.bmp"), testing::bmp24Bytes(300, 156, [&](int x, int y) {
                           const COLORREF c = iceAt(x, y);
                           return (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
                       }));

    PlayerHost player(narrow(plugins_ + L"\\dsp_soni.dll"));
    ASSERT_EQ(player.init(), 0);
    const std::vector<HWND> panels = panelWindowsOfThisThread();
    ASSERT_EQ(panels.size(), 1u);
    const HWND panel = panels[0];
    player.pumpPending();
    const auto item = [&](const std::vector<MenuItem>& items, const wchar_t* name) {
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == name) return static_cast<int>(i + 1);
        ADD_FAILURE() << "no " << narrow(name) << " in the menu";
        return 0;
    };
    const std::vector<MenuItem> items = rightClickMenu(panel, 0);
    rightClickMenu(panel, item(items, L"soniice.bmp"));
    player.pumpPending();
    {
        // Refused, and the user is told which file and why.
        MessageBoxWatcher watcher;
        rightClickMenu(panel, item(items, L"sonicrop.bmp"));
        player.pumpPending();
        const std::vector<SeenMessageBox> boxes = watcher.stop();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(narrow(folder_ + L"\\sonicrop.bmp")), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("smaller"), std::string::npos) << boxes[0].text;
    }

    // The bass thumb, dragged from where preset 0 puts it up to y 40.
    using testing::kTracks;
    const testing::SliderTrack& bass = kTracks[0];
    SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(bass.x, testing::thumbTopFor(bass, kPresets[0][0]) + 3));
    SendMessageW(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(bass.x, 40));
    SendMessageW(panel, WM_LBUTTONUP, 0, MAKELPARAM(bass.x, 40));
    player.pumpPending();
    // The track as the drag leaves it: the ice skin's background with its
    // thumb where the pointer let go.
    const RECT track{bass.left, 22, bass.left + 13, 103};
    const int top = testing::thumbTopForPointer(bass, 40);
    std::vector<COLORREF> expected;
    for (int y = track.top; y < track.bottom; ++y)
        for (int x = track.left; x < track.right; ++x)
            expected.push_back(y >= top && y < top + 7 ? iceAt(301 + x - track.left, y - top) : iceAt(x, y));
    const HDC dc = GetDC(panel);
    const std::vector<COLORREF> shownTrack = pixels(dc, track);
    const std::vector<COLORREF> shownLogo = pixels(dc, kLogo);
    ReleaseDC(panel, dc);
    EXPECT_TRUE(shownTrack == expected) << "the thumb does not show where the drag left it";
    EXPECT_TRUE(shownLogo == skinPixels(ice, kLogo));

    player.quit();
    EXPECT_EQ(readString(kSettingsKey, L"LastBitmap"), ice);
    EXPECT_NEAR(*readFloat(kLastSettingsKey, L"BS"), testing::valueForPointer(bass, 40), 1e-6f);
}

TEST_F(InstallerTest, WhatThePanelSavedOutlivesTheUninstallButTheSkinChoiceGoes) {
    ASSERT_EQ(install(), 0u);
    {
        PlayerHost player(narrow(plugins_ + L"\\dsp_soni.dll"));
        ASSERT_EQ(player.init(), 0);
        player.pumpPending();
        player.quit();
    }
    ASSERT_EQ(readString(kSettingsKey, L"LastBitmap"), folder_ + L"\\sonivex1.bmp");
    std::vector<std::pair<std::wstring, float>> saved;
    for (const wchar_t* name : {L"BS", L"HE", L"QS", L"VO", L"PR", L"WX", L"WY"}) {
        const std::optional<float> value = readFloat(kLastSettingsKey, name);
        ASSERT_TRUE(value.has_value()) << "the panel saved no " << narrow(name);
        saved.emplace_back(name, *value);
    }

    ASSERT_EQ(uninstall(), 0u);
    EXPECT_FALSE(exists(folder_));
    EXPECT_FALSE(readString(kSettingsKey, L"InstallDir").has_value());
    EXPECT_FALSE(readString(kSettingsKey, L"LastBitmap").has_value());
    for (const auto& [name, value] : saved) EXPECT_EQ(readFloat(kLastSettingsKey, name), value) << narrow(name);
}

}  // namespace
}  // namespace sonivex::test
