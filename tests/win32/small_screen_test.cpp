// The panel and its about box on a screen smaller than they were saved
// for: a Wine desktop of 640 x 480 of its own (a Win32 desktop whose size
// Wine takes from its Explorer\Desktops settings), on which a thread of
// this program plays the player.
#include <gtest/gtest.h>
#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/menu_script.h"
#include "tests/win32/player_host.h"
#include "tests/win32/saved_settings.h"
#include "tests/win32/screen_input.h"

namespace sonivex::test {
namespace {

// Only keeps a broken plug-in from hanging the run; never a measurement.
constexpr DWORD kPatienceMs = 10000;

class SmallDesktop {
public:
    static constexpr char kName[] = "SonivexSmallScreen";
    static constexpr char kSizesKey[] = "Software\\Wine\\Explorer\\Desktops";

    SmallDesktop() {
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kSizesKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS) {
            static constexpr char kSize[] = "640x480";
            RegSetValueExA(key, kName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kSize), sizeof kSize);
            RegCloseKey(key);
        }
        desktop_ = CreateDesktopA(kName, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    }
    ~SmallDesktop() {
        if (desktop_ != nullptr) CloseDesktop(desktop_);
        RegDeleteKeyValueA(HKEY_CURRENT_USER, kSizesKey, kName);
    }
    SmallDesktop(const SmallDesktop&) = delete;
    SmallDesktop& operator=(const SmallDesktop&) = delete;

    bool ready() const { return desktop_ != nullptr; }
    // For a second thread of the test: windows are seen on their own desktop only.
    bool join() const { return SetThreadDesktop(desktop_) != FALSE; }

    // `work` on a new thread of this desktop; returns when it is done.
    void run(const std::function<void()>& work) const {
        std::exception_ptr failure;
        std::thread thread([&] {
            try {
                if (!SetThreadDesktop(desktop_)) throw std::runtime_error("SetThreadDesktop failed");
                work();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        thread.join();
        if (failure) std::rethrow_exception(failure);
    }

private:
    HDESK desktop_ = nullptr;
};

RECT workAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

bool wholly(const RECT& frame, const RECT& area) {
    RECT inside{};
    return IntersectRect(&inside, &frame, &area) && EqualRect(&inside, &frame);
}

BOOL CALLBACK findAboutBox(HWND window, LPARAM found) {
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (IsWindowVisible(window) && std::string(caption) == "About Sonivex...") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

HWND onlyPanel() {
    const std::vector<HWND> panels = panelWindowsOfThisThread();
    return panels.size() == 1 ? panels[0] : nullptr;
}

struct SizeCase {
    const char* name;
    DWORD saved;
    int opensAt;
    std::vector<std::string> sizesOffered;
    std::vector<bool> ticked;
};

class SmallScreen : public ::testing::TestWithParam<SizeCase> {
protected:
    CleanSettings clean_;
    SmallDesktop desktop_;
};

// Triple size is 906 pixels wide: on 640 x 480 the panel opens at the
// largest size that fits, the menu offers only the sizes that fit, and the
// saved size stays for a larger screen.
TEST_P(SmallScreen, ThePanelOpensAtTheLargestSizeThatFitsAndOffersOnlyThose) {
    const SizeCase& c = GetParam();
    ASSERT_TRUE(desktop_.ready());
    writeValue(Key::kMain, "PanelScale", REG_DWORD, {static_cast<std::uint8_t>(c.saved), 0, 0, 0});
    desktop_.run([&] {
        PlayerHost player;
        ASSERT_EQ(player.init(), 0);
        const HWND panel = onlyPanel();
        ASSERT_NE(panel, nullptr);
        const RECT workArea = workAreaOf(panel);
        ASSERT_EQ(workArea.right - workArea.left, 640) << "not on the small desktop";
        RECT client{};
        GetClientRect(panel, &client);
        EXPECT_EQ(client.right, 300 * c.opensAt);
        EXPECT_EQ(client.bottom, 156 * c.opensAt);
        EXPECT_TRUE(wholly(frameOnScreen(panel), workArea));

        MenuScript menu(panel, 0);
        ASSERT_TRUE(menu.hooked());
        SendMessageA(panel, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
        std::vector<std::string> expected{kMatchRateText, ""};
        expected.insert(expected.end(), c.sizesOffered.begin(), c.sizesOffered.end());
        EXPECT_EQ(menu.names, expected);
        if (menu.checked.size() == expected.size()) {
            EXPECT_EQ(std::vector<bool>(menu.checked.begin() + 2, menu.checked.end()), c.ticked);
        }
        player.quit();
    });
    const std::optional<RegistryValue> saved = readValue(Key::kMain, "PanelScale");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->bytes, (std::vector<std::uint8_t>{static_cast<std::uint8_t>(c.saved), 0, 0, 0}));
}

const SizeCase kSizeCases[] = {
    {"TripleSaved", 3, 2, {kDoubleSizeText}, {true}},
    {"DoubleSaved", 2, 2, {kDoubleSizeText}, {true}},
    {"OwnSize", 1, 1, {kDoubleSizeText}, {false}},
};
INSTANTIATE_TEST_SUITE_P(Cases, SmallScreen, ::testing::ValuesIn(kSizeCases),
                         [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

// The about box of a double-size panel would be 816 pixels wide: it opens
// at its own size, wholly on the screen, and Escape closes it.
TEST(SmallScreenAbout, TheAboutBoxOpensAtTheSizeThatFitsAndEscapeClosesIt) {
    const CleanSettings clean;
    const SmallDesktop desktop;
    ASSERT_TRUE(desktop.ready());
    writeValue(Key::kMain, "PanelScale", REG_DWORD, {2, 0, 0, 0});
    desktop.run([&] {
        PlayerHost player;
        ASSERT_EQ(player.init(), 0);
        const HWND panel = onlyPanel();
        ASSERT_NE(panel, nullptr);
        const DWORD panelThread = GetCurrentThreadId();
        HWND dialog = nullptr;
        RECT frame{}, client{}, workArea{};
        bool closed = false;
        std::thread user([&] {
            if (!desktop.join()) return;
            const ULONGLONG end = GetTickCount64() + kPatienceMs;
            while (dialog == nullptr && GetTickCount64() < end) {
                EnumThreadWindows(panelThread, findAboutBox, reinterpret_cast<LPARAM>(&dialog));
                Sleep(10);
            }
            if (dialog == nullptr) {
                // Whatever modal loop the press started must end for the test to.
                PostThreadMessageA(panelThread, WM_QUIT, 0, 0);
                return;
            }
            frame = frameOnScreen(dialog);
            GetClientRect(dialog, &client);
            workArea = workAreaOf(dialog);
            PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 1);
            while (IsWindow(dialog) && GetTickCount64() < end) Sleep(10);
            closed = !IsWindow(dialog);
            if (!closed) PostMessageA(dialog, WM_CLOSE, 0, 0);
        });
        // The about button, at double size; the release opens the box and
        // returns when it is closed.
        const LPARAM at = MAKELPARAM(2 * 40 + 1, 2 * 75 + 1);
        SendMessageA(panel, WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessageA(panel, WM_LBUTTONUP, 0, at);
        user.join();
        ASSERT_NE(dialog, nullptr) << "no about box appeared";
        EXPECT_LT(client.right, 2 * 408) << "enlarged beyond the screen";
        EXPECT_GE(client.right, 408);
        EXPECT_TRUE(wholly(frame, workArea));
        EXPECT_TRUE(closed) << "Escape left the box open";
        player.quit();
    });
}

}  // namespace
}  // namespace sonivex::test
