#include "plugin/panel_window_win32.h"

#include "plugin/panel_host_win32.h"

namespace sonivex {
namespace {

// The player's main window, reached through the module that Init stored in
// the window's user data.
HWND hostWindowOf(HWND window) {
    const auto* module = reinterpret_cast<const DspModule*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    return module != nullptr ? module->hwndParent : nullptr;
}

void tearDownPanel(HWND window) {
    // Saving the position and the settings comes first here once the
    // registry settings are part of the DLL.
    KillTimer(window, kPanelTimerId);
    // Then the panel's control references are emptied and its root view,
    // with the controls and the skin, is destroyed.

    // A window closed by the user must not be destroyed again, or some other
    // window that has inherited the handle, when Quit comes.
    if (controller != nullptr && controller->window == window) controller->window = nullptr;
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

PanelPosition loadPanelPosition() {
    // The saved position arrives with the registry settings; without one the
    // window opens where the system puts new windows, as on a first run.
    return {CW_USEDEFAULT, CW_USEDEFAULT};
}

HWND createPanelWindow(HINSTANCE instance, HWND owner, const char* title, PanelPosition at) {
    // A small caption and a fixed frame: the outer size follows from the
    // system's metrics so that the client area is exactly the skin's.
    const DWORD extendedStyle = WS_EX_APPWINDOW | WS_EX_TOOLWINDOW;
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    const int width = kPanelClientWidth + 2 * GetSystemMetrics(SM_CXDLGFRAME);
    const int height = kPanelClientHeight + 2 * GetSystemMetrics(SM_CYDLGFRAME) +
                       GetSystemMetrics(SM_CYSMCAPTION);
    return CreateWindowExA(extendedStyle, kPanelClassName, title, style, at.x, at.y, width, height,
                           owner, nullptr, instance, nullptr);
}

bool bringUpPanel(HWND /*window*/) {
    // The panel plugs in here, in this order: the install folder and skin
    // path, the root view "PN00" (failing to create it is what makes this
    // return false), the SkinBitmap with the built-in skin, the sliders and
    // buttons with the controller as their listener, the saved control
    // settings, the preset indicator, the saved skin file and a first draw.
    // Until the panel is part of the DLL the window comes up empty.
    return true;
}

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A C++ exception must never unwind into the system's message dispatch.
    try {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            // The root view draws itself here.
            EndPaint(window, &paint);
            return 0;
        }
        // WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP and
        // WM_RBUTTONDOWN go to the root view and the skin menu once they
        // exist; without a root view and skin files they get default handling.
        case WM_KEYDOWN:
        case WM_KEYUP: {
            // The player's own keys keep working while the panel has the focus.
            const HWND host = hostWindowOf(window);
            if (host != nullptr) PostMessageA(host, message, wParam, lParam);
            return 0;
        }
        case WM_TIMER:
            if (wParam == kPanelTimerId && controller != nullptr) controller->onTimer();
            return 0;
        case WM_KILLFOCUS:
            return 0;
        case WM_DESTROY:
            tearDownPanel(window);
            break;
        default:
            break;
        }
    } catch (...) {
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace sonivex
