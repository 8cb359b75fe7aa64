/*
 * Runs the panel in a child window of the host. open() registers the class, creates the window and
 * builds the panel on it; from then on messages reach procedure(), which finds the object in the
 * window's user data and hands them to handle(). A press, its drag and its release share pressed_
 * and the mouse capture, and endPress() tells the owner when they are over. Teardown sits in
 * WM_DESTROY, so close(), a failed build and a parent destroyed by the host all end the same way.
 */
#include "daw/embedded_panel_win32.h"

#include <new>

#include "gui/skin_bitmap_gdi.h"
#include "panel/about_box_win32.h"

namespace sonivex::daw {
namespace {

constexpr UINT_PTR kTimer = 1;
constexpr UINT kTimerMs = 10;

HINSTANCE thisModule() {
    HMODULE m = nullptr;
    // Looked up by an address inside this module, so a DLL gets its own handle and not the host
    // program's. The reference count is left alone, so there is nothing to free.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &m);
    return m;
}

Point pointOf(LPARAM lParam) {
    // Signed halves: a captured drag off the left or top edge arrives negative.
    return {static_cast<float>(static_cast<short>(LOWORD(lParam))), static_cast<float>(static_cast<short>(HIWORD(lParam)))};
}

}  // namespace

EmbeddedPanelWin32::EmbeddedPanelWin32(const char* className, ParameterSink& sink, EmbeddedPanelOwner& owner)
    : className_(className), owner_(&owner), panel_(&sink, this) {}

EmbeddedPanelWin32::~EmbeddedPanelWin32() {
    // Cleared first: close() runs WM_DESTROY before it returns, and endPress() there would still
    // call the owner.
    owner_ = nullptr;
    close();
}

bool EmbeddedPanelWin32::open(HWND parent, int scale) {
    if (window_ != nullptr || parent == nullptr) return false;
    const HINSTANCE module = thisModule();
    WNDCLASSA c{};
    // The class stays registered after a panel closes, so a later open() finds it here;
    // registering the name twice would fail.
    if (!GetClassInfoA(module, className_, &c)) {
        c.lpfnWndProc = &EmbeddedPanelWin32::procedure;
        c.hInstance = module;
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.lpszClassName = className_;
        if (RegisterClassA(&c) == 0) return false;
    }
    window_ = CreateWindowExA(0, className_, "Sonivex", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, kWidth * scale,
                              kHeight * scale, parent, nullptr, module, this);
    if (window_ == nullptr) return false;
    panel_.setScale(scale);
    try {
        panel_.build(new GdiSkinBitmap, window_);
    } catch (const std::bad_alloc&) {
        // window_ is null again once this returns, so open() can be tried anew.
        close();
        return false;
    }
    SetTimer(window_, kTimer, kTimerMs, nullptr);
    return true;
}

void EmbeddedPanelWin32::close() {
    // WM_DESTROY takes the timer and the panel down.
    if (window_ != nullptr) DestroyWindow(window_);
}

bool EmbeddedPanelWin32::show(bool shown) {
    if (window_ == nullptr) return false;
    ShowWindow(window_, shown ? SW_SHOW : SW_HIDE);
    return true;
}

bool EmbeddedPanelWin32::rescale(int scale) {
    if (window_ == nullptr || panel_.scale() == scale) return false;
    panel_.setScale(scale);
    SetWindowPos(window_, nullptr, 0, 0, kWidth * scale, kHeight * scale, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    panel_.draw();
    return true;
}

LRESULT CALLBACK EmbeddedPanelWin32::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The first message to carry the object passed to CreateWindowExA. Messages before it find a
    // null pointer and get the default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<EmbeddedPanelWin32*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // No C++ exception may unwind into the system's message dispatch.
    try {
        if (self != nullptr && self->handle(window, message, wParam, lParam)) return 0;
    } catch (...) {
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void EmbeddedPanelWin32::endPress() {
    pressed_ = false;
    if (owner_ != nullptr) owner_->pressEnded();
}

bool EmbeddedPanelWin32::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // Marks the window as painted; without it WM_PAINT would keep coming.
        BeginPaint(window, &paint);
        panel_.draw();
        EndPaint(window, &paint);
        return true;
    }
    case WM_LBUTTONDOWN:
        // What the press itself changes opens the gesture the drag goes on with.
        pressed_ = true;
        if (!panel_.press(pointOf(lParam))) {
            endPress();
            return false;
        }
        SetCapture(window);
        return true;
    case WM_MOUSEMOVE:
        if (!panel_.built()) return false;
        panel_.move(pointOf(lParam));
        return true;
    case WM_LBUTTONUP: {
        const bool taken = panel_.release(pointOf(lParam));
        // Sends WM_CAPTURECHANGED before it returns, while pressed_ is still true, so the owner
        // can hear pressEnded() twice for one release.
        if (taken) ReleaseCapture();
        endPress();
        return taken;
    }
    case WM_CAPTURECHANGED:
        if (pressed_ || panel_.captured()) {
            panel_.loseCapture();
            endPress();
        }
        return false;
    case WM_TIMER:
        if (wParam != kTimer) return false;
        if (owner_ != nullptr) owner_->followHost();
        panel_.tick();
        return true;
    case WM_DESTROY:
        KillTimer(window, kTimer);
        endPress();
        panel_.destroy();
        // Messages that still follow, such as WM_NCDESTROY, no longer reach the object.
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        window_ = nullptr;
        return false;
    default:
        return false;
    }
}

void EmbeddedPanelWin32::showAboutBox(WindowHandle owner) { sonivex::showAboutBox(static_cast<HWND>(owner), panel_.scale()); }

}  // namespace sonivex::daw
