// The about box of dsp_soni.dll under Wine: its resources, and the real
// dialog opened from the panel's about button, clicked in and out of the
// web address's strip with real input, not closed by Escape or Enter, closed
// by its close command. The prefix's browser for http addresses is replaced,
// for the test, by a program that only notes the address it was given.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/dialog_box.h"
#include "tests/win32/live_panel.h"

namespace sonivex::test {
namespace {

using testing::TempDir;

std::vector<std::uint8_t> fileBytes(const char* path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return bytes;
    std::uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    std::fclose(f);
    return bytes;
}

std::vector<std::uint8_t> resourceBytes(HMODULE module, int id, LPCSTR type) {
    const HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module, found);
    const auto* data = static_cast<const std::uint8_t*>(LockResource(loaded));
    return std::vector<std::uint8_t>(data, data + SizeofResource(module, found));
}

std::string besideThisProgram(const std::string& name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

// A dialog template read back word by word.
class TemplateReader {
public:
    explicit TemplateReader(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint16_t word() {
        std::uint16_t w = 0;
        if (at_ + 2 <= bytes_.size()) w = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
        at_ += 2;
        return w;
    }
    std::uint32_t dword() {
        const std::uint32_t low = word();
        return low | (static_cast<std::uint32_t>(word()) << 16);
    }
    std::string text() {
        std::string s;
        for (std::uint16_t w = word(); w != 0 && at_ <= bytes_.size(); w = word()) s += static_cast<char>(w);
        return s;
    }
    // An ordinal (0xFFFF, n) as "#n", a text as itself, nothing as "".
    std::string nameOrOrdinal() {
        const std::uint16_t first = word();
        if (first == 0) return "";
        if (first == 0xFFFF) return "#" + std::to_string(word());
        at_ -= 2;
        return text();
    }
    void alignToDword() { at_ = (at_ + 3) & ~size_t{3}; }

private:
    const std::vector<std::uint8_t>& bytes_;
    size_t at_ = 0;
};

TEST(AboutResources, BitmapsAreTheArtworkAndTheDialogIsThePictureAlone) {
    PlayerHost player;
    const HMODULE dll = player.library();
    // A bitmap resource is its file without the 14-byte file header.
    const std::vector<std::uint8_t> about = fileBytes(SONIVEX_ABOUT_PICTURE);
    const std::vector<std::uint8_t> builtin = fileBytes(SONIVEX_BUILTIN_SKIN);
    ASSERT_GT(about.size(), 14u);
    ASSERT_GT(builtin.size(), 14u);
    EXPECT_EQ(resourceBytes(dll, 101, RT_BITMAP), std::vector<std::uint8_t>(about.begin() + 14, about.end()));
    EXPECT_EQ(resourceBytes(dll, 102, RT_BITMAP), std::vector<std::uint8_t>(builtin.begin() + 14, builtin.end()));
    const HBITMAP picture = static_cast<HBITMAP>(LoadImageA(dll, MAKEINTRESOURCEA(101), IMAGE_BITMAP, 0, 0, 0));
    ASSERT_NE(picture, nullptr);
    BITMAP info{};
    GetObjectA(picture, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 408);
    EXPECT_EQ(info.bmHeight, 324);
    DeleteObject(picture);
    const std::vector<std::uint8_t> header = resourceBytes(dll, 101, RT_BITMAP);
    ASSERT_GE(header.size(), 16u);
    EXPECT_EQ(header[14] | (header[15] << 8), 8);  // bits per pixel

    const std::vector<std::uint8_t> dialog = resourceBytes(dll, 123, RT_DIALOG);
    ASSERT_FALSE(dialog.empty());
    TemplateReader t(dialog);
    EXPECT_EQ(t.dword(), 0x80C80040u);  // popup, caption, system menu, set font
    EXPECT_EQ(t.dword(), 0u);
    EXPECT_EQ(t.word(), 1);  // one control
    EXPECT_EQ(t.word(), 0);
    EXPECT_EQ(t.word(), 0);
    EXPECT_EQ(t.word(), 272);
    EXPECT_EQ(t.word(), 199);
    EXPECT_EQ(t.nameOrOrdinal(), "");  // no menu
    EXPECT_EQ(t.nameOrOrdinal(), "");  // the standard dialog class
    EXPECT_EQ(t.text(), "About Sonivex...");
    EXPECT_EQ(t.word(), 8);
    EXPECT_EQ(t.text(), "MS Sans Serif");
    t.alignToDword();
    const std::uint32_t style = t.dword();
    EXPECT_EQ(style & 0x1Fu, static_cast<std::uint32_t>(SS_BITMAP));
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE), static_cast<std::uint32_t>(WS_CHILD | WS_VISIBLE));
    EXPECT_EQ(t.dword(), 0u);
    EXPECT_EQ(t.word(), 0);
    EXPECT_EQ(t.word(), 0);
    EXPECT_EQ(t.word(), 272);
    EXPECT_EQ(t.word(), 199);
    t.word();  // identifier
    const std::string control = t.nameOrOrdinal();
    EXPECT_TRUE(control == "#130" || control == "Static" || control == "STATIC") << control;
    EXPECT_EQ(t.nameOrOrdinal(), "#101");  // the picture
}

// The prefix's http handler, replaced by sonivex-url-catcher while this
// lives. The launches are counted through a job object that this process
// and everything it starts belong to: the shell starts the handler before
// it returns, so the count is exact at once.
class BrowserStandIn {
public:
    BrowserStandIn() {
        static const HANDLE job = [] {
            const HANDLE j = CreateJobObjectA(nullptr, nullptr);
            if (j != nullptr && !AssignProcessToJobObject(j, GetCurrentProcess())) return HANDLE{nullptr};
            return j;
        }();
        job_ = job;
        log_ = logDir_.file("addresses.txt");
        SetEnvironmentVariableA("SONIVEX_URL_LOG", log_.c_str());
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kCommandKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                            nullptr) != ERROR_SUCCESS)
            return;
        DWORD size = sizeof saved_;
        hadValue_ = RegQueryValueExA(key_, nullptr, nullptr, &savedType_, saved_, &size) == ERROR_SUCCESS;
        savedSize_ = size;
        const std::string command = "\"" + besideThisProgram("sonivex-url-catcher.exe") + "\" \"%1\"";
        RegSetValueExA(key_, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                       static_cast<DWORD>(command.size() + 1));
        // What the shell will look up must be ours, or nothing may be clicked.
        char seen[1024] = {};
        LONG seenSize = sizeof seen;
        active_ = RegQueryValueA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", seen, &seenSize) == ERROR_SUCCESS &&
                  command == seen && job_ != nullptr;
        startCount_ = processesInJob();
    }
    ~BrowserStandIn() {
        if (key_ == nullptr) return;
        if (hadValue_) RegSetValueExA(key_, nullptr, 0, savedType_, saved_, savedSize_);
        else RegDeleteValueA(key_, nullptr);
        RegCloseKey(key_);
    }
    BrowserStandIn(const BrowserStandIn&) = delete;
    BrowserStandIn& operator=(const BrowserStandIn&) = delete;

    bool active() const { return active_; }
    int launches() const { return static_cast<int>(processesInJob() - startCount_); }
    // Until every stand-in started has written its note and ended.
    bool allDone() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr);
        return info.ActiveProcesses == 1;
    }
    std::vector<std::string> addresses() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

private:
    static constexpr char kCommandKey[] = "Software\\Classes\\http\\shell\\open\\command";
    DWORD processesInJob() const {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
        QueryInformationJobObject(job_, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr);
        return info.TotalProcesses;
    }

    TempDir logDir_;
    std::string log_;
    HANDLE job_ = nullptr;
    HKEY key_ = nullptr;
    bool hadValue_ = false;
    DWORD savedType_ = REG_NONE;
    BYTE saved_[2048] = {};
    DWORD savedSize_ = 0;
    bool active_ = false;
    DWORD startCount_ = 0;
};

// What the user does with the open box, from a second thread while the
// panel's thread sits in the box's modal loop.
struct AboutReport {
    HWND dialog = nullptr;
    HWND owner = nullptr;
    std::string caption;
    DWORD style = 0;
    RECT client{};
    RECT picture{};
    bool pictureMatches = false;
    std::vector<std::string> clickProblems;
    RECT frame{};
    RECT workArea{};
    int launches = 0;
    bool closeBoxFound = false;
    bool closed = false;
};

// A point of the caption's close box, in screen coordinates, as the window
// itself says where it is.
bool findCloseBox(HWND window, POINT& at) {
    RECT frame{};
    GetWindowRect(window, &frame);
    for (int y = frame.top; y < frame.top + 40; ++y)
        for (int x = frame.right - 1; x > frame.right - 80; --x) {
            const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
            if (hit == HTCLOSE) {
                // The middle of the box's row, away from its edges.
                int left = x;
                while (left > frame.left && SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(left - 1, y)) == HTCLOSE) --left;
                at = {(left + x) / 2, y + 4};
                return SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) == HTCLOSE;
            }
        }
    return false;
}

struct StripClick {
    int x, y;
    bool opens;
};
// The strip is x 0 to 176 and y 134 to 150, edges included.
const StripClick kClicks[] = {
    {177, 150, false}, {100, 133, false}, {0, 151, false}, {176, 150, true}, {300, 200, false},
    {0, 134, true},    {88, 142, true},   {176, 133, false}, {177, 134, false}, {5, 149, true},
};

BOOL CALLBACK findAboutBox(HWND window, LPARAM result) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    char caption[64] = {};
    GetWindowTextA(window, caption, sizeof caption);
    if (process == GetCurrentProcessId() && IsWindowVisible(window) && testing::isDialogBox(window) &&
        std::string(caption) == "About Sonivex...") {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

bool waitFor(const std::function<bool()>& done) {
    const ULONGLONG end = GetTickCount64() + kPatienceMs;
    while (!done()) {
        if (GetTickCount64() >= end) return false;
        Sleep(10);
    }
    return true;
}

// How the user closes the box: its caption's close box, Escape or Enter.
enum class Closing { kCloseBox, kEscape, kEnter };

// At a scale the box shows each of the picture's pixels as a block, and
// every press lands on the last pixel of its block.
void useAboutBox(const BrowserStandIn& browser, const RgbImage& picture, AboutReport& report, int scale = 1,
                 Closing closing = Closing::kCloseBox) {
    HWND dialog = nullptr;
    if (!waitFor([&] {
            EnumWindows(findAboutBox, reinterpret_cast<LPARAM>(&dialog));
            return dialog != nullptr;
        }))
        return;
    report.dialog = dialog;
    report.owner = GetWindow(dialog, GW_OWNER);
    char caption[64] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    report.caption = caption;
    report.style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
    GetClientRect(dialog, &report.client);
    report.frame = frameOnScreen(dialog);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoA(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor);
    report.workArea = monitor.rcWork;
    const HWND control = GetWindow(dialog, GW_CHILD);
    if (control != nullptr) {
        GetWindowRect(control, &report.picture);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&report.picture), 2);
    }

    // The picture, as far as the client area shows it, pixel for pixel.
    RECT shown = clientOnScreen(dialog);
    shown.right = std::min<LONG>(shown.right, shown.left + picture.width * scale);
    shown.bottom = std::min<LONG>(shown.bottom, shown.top + picture.height * scale);
    report.pictureMatches = waitFor([&] {
        const std::vector<std::uint32_t> seen = captureScreen(shown);
        const int w = shown.right - shown.left, h = shown.bottom - shown.top;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (seen[static_cast<size_t>(y * w + x)] != picture.at(x / scale, y / scale)) return false;
        return true;
    });

    // Each press that should open the address must make exactly one more
    // launch; the presses before it, which should not, have been handled by
    // then, since the box takes its input in order.
    int expected = 0;
    // Alternately the first and the last pixel of the block.
    int index = 0;
    const auto at = [scale, &index](int v) { return v * scale + (index % 2 == 0 ? scale - 1 : 0); };
    for (const StripClick& c : kClicks) {
        leftDown(dialog, at(c.x), at(c.y));
        leftUp(dialog, at(c.x), at(c.y));
        ++index;
        if (!c.opens) continue;
        ++expected;
        if (!waitFor([&] { return browser.launches() >= expected; }) || browser.launches() != expected)
            report.clickProblems.push_back("after the press at (" + std::to_string(c.x) + ", " + std::to_string(c.y) +
                                           "): " + std::to_string(browser.launches()) + " launches, not " +
                                           std::to_string(expected));
    }
    report.launches = browser.launches();

    // Each way to close it comes after every press before it, unlike a
    // posted close command, which would overtake them: real input.
    if (closing == Closing::kCloseBox) {
        POINT closeBox{};
        report.closeBoxFound = findCloseBox(dialog, closeBox);
        if (report.closeBoxFound) {
            ScreenToClient(dialog, &closeBox);
            leftDown(dialog, closeBox.x, closeBox.y);
            leftUp(dialog, closeBox.x, closeBox.y);
        }
    } else {
        const WORD key = closing == Closing::kEscape ? VK_ESCAPE : VK_RETURN;
        keyDown(key);
        keyUp(key);
    }
    report.closed = waitFor([&] { return !IsWindow(dialog); });
    if (!report.closed) PostMessageA(dialog, WM_CLOSE, 0, 0);
}

TEST_F(LivePanel, TheAboutBoxOpensTheAddressFromItsStripOnlyAndClosesByItsCloseBox) {
    BrowserStandIn browser;
    ASSERT_TRUE(browser.active()) << "the http handler could not be replaced; nothing is clicked";
    RgbImage picture;
    ASSERT_TRUE(loadBmpFile(SONIVEX_ABOUT_PICTURE, picture));
    start();
    ASSERT_TRUE(shows(PanelLook::preset(0)));

    AboutReport report;
    std::thread user([&] { useAboutBox(browser, picture, report); });
    // The release on the about button opens the box; this returns when the
    // box has been closed.
    click(kAboutButton.x, kAboutButton.y);
    user.join();

    ASSERT_NE(report.dialog, nullptr) << "no about box appeared";
    EXPECT_EQ(report.owner, panel());
    EXPECT_EQ(report.caption, "About Sonivex...");
    EXPECT_EQ(report.style & (WS_POPUP | WS_CAPTION | WS_SYSMENU), static_cast<DWORD>(WS_POPUP | WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(report.picture.left, 0);
    EXPECT_EQ(report.picture.top, 0);
    // The strip lies inside what the box shows.
    EXPECT_GT(report.client.right, 176);
    EXPECT_GT(report.client.bottom, 150);
    EXPECT_TRUE(report.pictureMatches);
    EXPECT_EQ(report.clickProblems, std::vector<std::string>{});
    EXPECT_TRUE(report.closeBoxFound);
    EXPECT_TRUE(report.closed);
    EXPECT_TRUE(waitFor([&] { return browser.allDone(); }));
    const std::vector<std::string> addresses = browser.addresses();
    EXPECT_EQ(addresses.size(), static_cast<size_t>(report.launches));
    for (const std::string& a : addresses) EXPECT_EQ(a, SONIVEX_ABOUT_ADDRESS);

    // The panel is whole again and works.
    EXPECT_TRUE(shows(PanelLook::preset(0)));
    click(kPresetButton.x, kPresetButton.y);
    EXPECT_TRUE(shows(PanelLook::preset(1)));
}

// At double size the box is twice as large, and so is its strip; Escape
// closes it.
TEST_F(LivePanel, AtDoubleSizeTheAboutBoxIsThePictureWithEachPixelABlockAndEscapeClosesIt) {
    BrowserStandIn browser;
    ASSERT_TRUE(browser.active()) << "the http handler could not be replaced; nothing is clicked";
    RgbImage picture;
    ASSERT_TRUE(loadBmpFile(SONIVEX_ABOUT_PICTURE, picture));
    DWORD two = 2;
    writeValue(Key::kMain, "PanelScale", REG_DWORD,
               std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&two), reinterpret_cast<std::uint8_t*>(&two) + 4));
    start(false);
    SetWindowPos(panel(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(shows(PanelLook::preset(0), 2));

    AboutReport report;
    std::thread user([&] { useAboutBox(browser, picture, report, 2, Closing::kEscape); });
    click(2 * kAboutButton.x + 1, 2 * kAboutButton.y + 1);
    user.join();

    ASSERT_NE(report.dialog, nullptr) << "no about box appeared";
    EXPECT_EQ(report.owner, panel());
    EXPECT_EQ(report.client.right, 2 * picture.width);
    EXPECT_EQ(report.client.bottom, 2 * picture.height);
    EXPECT_TRUE(report.pictureMatches);
    EXPECT_EQ(report.clickProblems, std::vector<std::string>{});
    EXPECT_TRUE(report.closed);
    EXPECT_TRUE(waitFor([&] { return browser.allDone(); }));
    for (const std::string& a : browser.addresses()) EXPECT_EQ(a, SONIVEX_ABOUT_ADDRESS);
    EXPECT_TRUE(shows(PanelLook::preset(0), 2));
}

// At triple size the box would be larger than the 1024 x 768 test screen:
// it opens at the largest size whose whole window fits the work area, so
// that its close box is on the screen, and Enter closes it.
TEST_F(LivePanel, AtTripleSizeOnASmallScreenTheAboutBoxIsTheLargestThatFitsAndEnterClosesIt) {
    BrowserStandIn browser;
    ASSERT_TRUE(browser.active()) << "the http handler could not be replaced; nothing is clicked";
    RgbImage picture;
    ASSERT_TRUE(loadBmpFile(SONIVEX_ABOUT_PICTURE, picture));
    DWORD three = 3;
    writeValue(Key::kMain, "PanelScale", REG_DWORD,
               std::vector<std::uint8_t>(reinterpret_cast<std::uint8_t*>(&three),
                                         reinterpret_cast<std::uint8_t*>(&three) + 4));
    start(false);
    SetWindowPos(panel(), HWND_TOP, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(shows(PanelLook::preset(0), 3));

    AboutReport report;
    std::thread user([&] { useAboutBox(browser, picture, report, 2, Closing::kEnter); });
    click(3 * kAboutButton.x + 1, 3 * kAboutButton.y + 1);
    user.join();

    ASSERT_NE(report.dialog, nullptr) << "no about box appeared";
    ASSERT_LT(report.workArea.bottom - report.workArea.top, 3 * picture.height) << "the screen is large enough for 3x";
    EXPECT_EQ(report.client.right, 2 * picture.width);
    EXPECT_EQ(report.client.bottom, 2 * picture.height);
    RECT inside{};
    IntersectRect(&inside, &report.frame, &report.workArea);
    EXPECT_TRUE(EqualRect(&inside, &report.frame)) << "the box runs off the work area";
    EXPECT_TRUE(report.pictureMatches);
    EXPECT_EQ(report.clickProblems, std::vector<std::string>{});
    EXPECT_TRUE(report.closed);
    EXPECT_TRUE(shows(PanelLook::preset(0), 3));
}

}  // namespace
}  // namespace sonivex::test
