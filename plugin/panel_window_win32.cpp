#include "plugin/panel_window_win32.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>

#include "gui/panel_scale.h"
#include "gui/skin_bitmap_gdi.h"
#include "panel/about_box_win32.h"
#include "panel/screen_fit_win32.h"
#include "panel/settings_registry_win32.h"
#include "panel/skin_files_win32.h"
#include "plugin/panel_host_win32.h"
#include "plugin/panel_keyboard_win32.h"

namespace sonivex {

namespace {

// The player's main window, reached through the module that Init stored in
// the window's user data.
HWND hostWindowOf(HWND window) {
    const auto* module = reinterpret_cast<const DspModule*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return module != nullptr ? module->hwndParent : nullptr;
}

// Pointer coordinates from a message's second parameter: the two 16-bit
// halves taken as unsigned, with 65536 taken off above 32768, so that a
// captured drag off the left or top edge arrives negative.
float pointerCoordinate(unsigned half) {
    float v = static_cast<float>(half);
    if (v > 32768.0f) v -= 65536.0f;
    return v;
}

Point pointerPoint(LPARAM lParam) {
    const auto bits = static_cast<DWORD>(lParam);
    return {pointerCoordinate(LOWORD(bits)), pointerCoordinate(HIWORD(bits))};
}

// Every way out of the skin menu puts the current directory back.
struct CurrentDirectoryKept {
    CurrentDirectoryKept() { pluginSlot.shell.folder.saveCurrentDirectory(); }
    ~CurrentDirectoryKept() { pluginSlot.shell.folder.restoreCurrentDirectory(); }
    CurrentDirectoryKept(const CurrentDirectoryKept&) = delete;
    CurrentDirectoryKept& operator=(const CurrentDirectoryKept&) = delete;
};

// The menu's last items, after the skin files; far above any skin's number.
constexpr UINT kMatchRateItem = 0xF000;
constexpr char kMatchRateText[] = "Tune filters to the sample rate";
constexpr UINT kDoubleSizeItem = 0xF002;
constexpr UINT kTripleSizeItem = 0xF003;
constexpr char kDoubleSizeText[] = "Double size";
constexpr char kTripleSizeText[] = "Triple size";

// The window's outer size for a client area of the panel at `scale`: a small
// caption and a fixed frame, from the system's metrics.
SIZE panelFrameSize(int scale) {
    return {kPanelClientWidth * scale + 2 * GetSystemMetrics(SM_CXDLGFRAME),
            kPanelClientHeight * scale + 2 * GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYSMCAPTION)};
}

// Whether a frame at x, y of this size lies, at least in part, on a monitor.
// In 64 bits: an edge near the int32 limit must not wrap.
bool liesOnAMonitor(int x, int y, SIZE size) {
    const auto edge = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX)); };
    const RECT frame{x, y, edge(static_cast<long long>(x) + size.cx), edge(static_cast<long long>(y) + size.cy)};
    return MonitorFromRect(&frame, MONITOR_DEFAULTTONULL) != nullptr;
}

// The largest size up to `wanted` whose window fits the work area: a panel
// that runs off the screen has controls nobody can reach.
int largestFittingScale(int wanted, const RECT& workArea) {
    for (int scale = panelScaleFrom(wanted); scale > 1; --scale)
        if (fitsIn(panelFrameSize(scale), workArea)) return scale;
    return 1;
}

RECT workAreaOf(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return workAreaFor(frame);
}

// A new size: the window grows or shrinks from its top-left corner, and
// where the larger window would run off the monitor it is on, it moves back
// onto that monitor's work area (never past its left or top edge).
void resizePanelWindow(HWND window, int scale) {
    RECT frame{};
    if (!GetWindowRect(window, &frame)) return;
    const SIZE size = panelFrameSize(scale);
    long long x = frame.left, y = frame.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    const HMONITOR on = MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST);
    if (on != nullptr && GetMonitorInfoA(on, &monitor)) {
        const RECT& work = monitor.rcWork;
        if (x + size.cx > work.right) x = std::max<long long>(work.left, work.right - size.cx);
        if (y + size.cy > work.bottom) y = std::max<long long>(work.top, work.bottom - size.cy);
    }
    SetWindowPos(window, nullptr, static_cast<int>(x), static_cast<int>(y), size.cx, size.cy,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, FALSE);
}

// A size item chosen: that size, or the panel's own when it was the size
// already (the items are ticked switches), kept for the next start.
void choosePanelScale(HWND window, int scale) {
    Panel* const panel = pluginSlot.panel;
    if (panel == nullptr) return;
    const int next = panel->scale() == scale ? 1 : scale;
    panel->setScale(next);
    savePanelScale(next);
    resizePanelWindow(window, next);
    panel->draw();
}

// Flips the engine's rate option and keeps the choice for the next start.
void toggleMatchRate() {
    Engine* const engine = pluginSlot.engine;
    if (engine == nullptr) return;
    const bool on = !engine->matchRate();
    engine->setMatchRate(on);
    saveMatchRate(on);
}

// The user's choice of a skin file: true when skinPath names it now. A file
// that cannot be shown is said so, once, and never becomes the skin saved.
bool chooseSkin(HWND window, const char* name) {
    std::string refusal;
    if (pluginSlot.shell.folder.chooseSkinFile(name, refusal)) return true;
    MessageBoxA(window, refusal.c_str(), "Sonivex", MB_OK | MB_ICONWARNING);
    return false;
}

// WM_RBUTTONDOWN: a pop-up menu of the skin files, the chosen one loaded,
// and after them the rate option and the two sizes. Without skin files the
// options stand alone.
bool skinMenu(HWND window, LPARAM lParam) {
    const CurrentDirectoryKept directory;
    const auto bits = static_cast<DWORD>(lParam);
    POINT at{static_cast<LONG>(LOWORD(bits)), static_cast<LONG>(HIWORD(bits))};
    ClientToScreen(window, &at);

    SkinFolder& folder = pluginSlot.shell.folder;
    const std::int32_t count = folder.countSkinFiles();
    const HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return true;
    char name[kPathBufferSize];
    for (std::int32_t i = 1; i <= count; ++i) {
        folder.skinFileName(i, name);
        AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(i), name);
    }
    const Engine* const engine = pluginSlot.engine;
    const bool matching = engine != nullptr && engine->matchRate();
    if (count > 0) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING | (matching ? MF_CHECKED : MF_UNCHECKED), kMatchRateItem, kMatchRateText);
    const int scale = pluginSlot.panel != nullptr ? pluginSlot.panel->scale() : 1;
    // Only the sizes that fit this monitor, and the one the panel has, so
    // that it can be unticked.
    const int fitting = largestFittingScale(kMaxPanelScale, workAreaOf(window));
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    if (fitting >= 2 || scale == 2)
        AppendMenuA(menu, MF_STRING | (scale == 2 ? MF_CHECKED : MF_UNCHECKED), kDoubleSizeItem, kDoubleSizeText);
    if (fitting >= 3 || scale == 3)
        AppendMenuA(menu, MF_STRING | (scale == 3 ? MF_CHECKED : MF_UNCHECKED), kTripleSizeItem, kTripleSizeText);
    const int chosen = static_cast<int>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window, nullptr));
    DestroyMenu(menu);
    if (chosen == 0) return true;
    if (chosen == static_cast<int>(kMatchRateItem)) {
        toggleMatchRate();
        return true;
    }
    if (chosen == static_cast<int>(kDoubleSizeItem) || chosen == static_cast<int>(kTripleSizeItem)) {
        choosePanelScale(window, chosen == static_cast<int>(kDoubleSizeItem) ? 2 : 3);
        return true;
    }

    folder.skinFileName(chosen, name);
    // A file that cannot be shown (a path that would not fit in skinPath
    // among them) is not loaded, and skinPath stays as it was.
    Panel* const panel = pluginSlot.panel;
    if (chooseSkin(window, name) && panel != nullptr && panel->root() != nullptr)
        panel->root()->loadSkin(folder.skinPath, 0);
    return true;
}

void tearDownPanel(HWND window) {
    RECT frame{};
    if (GetWindowRect(window, &frame)) {
        pluginSlot.position.x = frame.left;
        pluginSlot.position.y = frame.top;
    }
    Panel* const panel = pluginSlot.panel;
    if (panel != nullptr) saveSettings(*panel, pluginSlot.shell.folder, pluginSlot.position);
    KillTimer(window, kPanelTimerId);
    // A window destroyed in the middle of a drag takes the pointer with it;
    // destroy() ends the capture too, so the next panel does not find the
    // indicator frozen.
    if (panel != nullptr) panel->destroy();

    // A window closed by the user must not be destroyed again, or some other
    // window that has inherited the handle, when Quit comes.
    if (pluginSlot.window == window) pluginSlot.window = nullptr;
}

LRESULT pointerPress(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Panel* const panel = pluginSlot.panel;
    // The mouse takes over from the keyboard: its mark goes off the panel.
    if (hideKeyboardFocus() && panel != nullptr) panel->draw();
    if (panel == nullptr || !panel->press(pointerPoint(lParam))) return DefWindowProcA(window, message, wParam, lParam);
    SetCapture(window);
    SetFocus(window);
    return 0;
}

LRESULT pointerRelease(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Panel* const panel = pluginSlot.panel;
    if (panel == nullptr || !panel->release(pointerPoint(lParam)))
        return DefWindowProcA(window, message, wParam, lParam);
    ReleaseCapture();
    return 0;
}

}  // namespace

bool registerPanelClass(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    // No CS_DBLCLKS: a quick second click must arrive as another press.
    windowClass.style = 0;
    windowClass.lpfnWndProc = panelWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kPanelClassName;
    return RegisterClassA(&windowClass) != 0;
}

void unregisterPanelClass(HINSTANCE instance) {
    UnregisterClassA(kPanelClassName, instance);
}

HWND createPanelWindow(HINSTANCE instance, HWND owner, const char* title, const WindowPosition& position) {
    // A small caption and a fixed frame: the outer size follows from the
    // system's metrics so that the client area is exactly the panel's.
    const DWORD extendedStyle = WS_EX_APPWINDOW | WS_EX_TOOLWINDOW;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    const int savedScale = loadPanelScale();
    // A position saved on a monitor that has since gone, or the far-off
    // place Windows reports for a minimised window, would open the panel
    // where nobody can reach it, and be saved again: then the system picks.
    int x = position.x, y = position.y;
    if (x != CW_USEDEFAULT && !liesOnAMonitor(x, y, panelFrameSize(savedScale))) x = y = CW_USEDEFAULT;
    RECT at{};
    if (x != CW_USEDEFAULT) {
        // Partly on a monitor is not enough: its caption must be in reach.
        const POINT reachable = reachablePosition(x, y);
        x = reachable.x;
        y = reachable.y;
        at = {x, y, x + 1, y + 1};
    } else {
        at = {0, 0, 1, 1};  // the system's place is on the primary monitor, whose corner is 0, 0
    }
    // A size saved on a larger screen starts at the largest that fits this
    // one; the saved value stays for when the larger screen is back.
    const SIZE size = panelFrameSize(largestFittingScale(savedScale, workAreaFor(at)));
    return CreateWindowExA(extendedStyle, kPanelClassName, title, style, x, y, size.cx, size.cy, owner, nullptr,
                           instance, nullptr);
}

bool bringUpPanel(HWND window) {
    Panel* const panel = pluginSlot.panel;
    if (panel == nullptr) return false;
    resetKeyboardFocus();
    loadInstallSettings(pluginSlot.shell.folder);
    if (pluginSlot.engine != nullptr) pluginSlot.engine->setMatchRate(loadMatchRate());

    // The size the window was made for, which may be less than the saved one.
    RECT client{};
    GetClientRect(window, &client);
    panel->setScale(std::max(1, static_cast<int>(client.right / kPanelClientWidth)));
    ContainerView* root = nullptr;
    {
        // Loading the built-in skin may change the current directory.
        const CurrentDirectoryKept directory;
        try {
            root = panel->build(new GdiSkinBitmap, window);
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    loadControlSettings(*panel);
    panel->controller().refreshPresetIndicator();
    root->loadSkin(pluginSlot.shell.folder.skinPath, 0);
    root->draw();
    return true;
}

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A C++ exception must never unwind into the system's message dispatch.
    try {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            // The skin draws through its own device context; BeginPaint and
            // EndPaint validate the region so that no WM_PAINT follows.
            if (Panel* const panel = pluginSlot.panel) panel->draw();
            drawKeyboardFocus();
            EndPaint(window, &paint);
            return 0;
        }
        case WM_MOUSEMOVE: {
            Panel* const panel = pluginSlot.panel;
            if (panel == nullptr || !panel->built()) break;
            panel->move(pointerPoint(lParam));
            return 0;
        }
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            return pointerPress(window, message, wParam, lParam);
        case WM_LBUTTONUP:
            return pointerRelease(window, message, wParam, lParam);
        case WM_RBUTTONDOWN:
            if (skinMenu(window, lParam)) return 0;
            break;
        case WM_KEYDOWN:
        case WM_KEYUP: {
            if (panelKey(window, message, wParam, lParam)) return 0;
            // The player's own keys keep working while the panel has the focus.
            const HWND host = hostWindowOf(window);
            if (host != nullptr) PostMessageA(host, message, wParam, lParam);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kPanelTimerId) {
                if (Panel* const panel = pluginSlot.panel) panel->tick();
            }
            return 0;
        case WM_KILLFOCUS:
            return 0;
        case WM_WINDOWPOSCHANGING: {
            // Dragged or moved anywhere, its caption stays on a monitor. Not
            // while minimised, which Windows does by moving it far off.
            auto* const place = reinterpret_cast<WINDOWPOS*>(lParam);
            if ((place->flags & SWP_NOMOVE) == 0 && !IsIconic(window)) {
                const POINT reachable = reachablePosition(place->x, place->y);
                place->x = reachable.x;
                place->y = reachable.y;
            }
            break;
        }
        case WM_DESTROY:
            tearDownPanel(window);
            break;
        case kEndInstanceMessage:
            // Only for the instance that asked: a later Init's is not ended.
            if (pluginSlot.window == window) endInstanceOnWindowThread(window);
            return 0;
        default:
            break;
        }
    } catch (...) {
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void WindowPanelShell::showAboutBox(WindowHandle owner) {
    const Panel* const panel = pluginSlot.panel;
    sonivex::showAboutBox(static_cast<HWND>(owner), panel != nullptr ? panel->scale() : 1);
}

void WindowPanelShell::saveCurrentDirectory() { folder.saveCurrentDirectory(); }

void WindowPanelShell::restoreCurrentDirectory() { folder.restoreCurrentDirectory(); }

int WindowPanelShell::countSkinFiles() { return folder.countSkinFiles(); }

const char* WindowPanelShell::selectSkinFile(int n) {
    char name[kPathBufferSize];
    folder.skinFileName(n, name);
    return chooseSkin(pluginSlot.window, name) ? folder.skinPath : nullptr;
}

}  // namespace sonivex
