// The panel as a child of the host's window on Windows: the DLL's panel and
// its GDI skin backend, in a window class of this module's own.
#include <windows.h>

#include <cstring>
#include <new>

#include "gui/skin_bitmap_gdi.h"
#include "panel/about_box_win32.h"
#include "panel/panel.h"
#include "vst3/editor.h"
#include "vst3/editor_panel.h"
#include "vst3/view_base.h"

namespace sonivex::vst3 {
namespace {

constexpr char kClassName[] = "SonivexVst3Panel";
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTimerMs = 10;

HINSTANCE thisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &m);
    return m;
}

Point pointerPoint(LPARAM lParam) {
    // Signed halves: a captured drag off the left or top edge is negative.
    return {static_cast<float>(static_cast<short>(LOWORD(lParam))), static_cast<float>(static_cast<short>(HIWORD(lParam)))};
}

// The about box from the panel's logo; no skin files beside a VST 3 module.
class Shell final : public PanelShell {
public:
    int scale = 1;
    void showAboutBox(WindowHandle owner) override { sonivex::showAboutBox(static_cast<HWND>(owner), scale); }
    int countSkinFiles() override { return 0; }
    const char* selectSkinFile(int) override { return nullptr; }
};

class Editor final : public ViewBase {
public:
    explicit Editor(Plugin& plugin) : plugin_(plugin), sink_(plugin, panel_), panel_(&sink_, &shell_) {
        plugin_.addRef();
    }

    tresult SONIVEX_VST3_API isPlatformTypeSupported(FIDString type) override {
        return type != nullptr && std::strcmp(type, kPlatformTypeHWND) == 0 ? kResultTrue : kResultFalse;
    }
    tresult SONIVEX_VST3_API attached(void* parent, FIDString type) override {
        if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue || window_ != nullptr)
            return kResultFalse;
        const HINSTANCE module = thisModule();
        WNDCLASSA c{};
        c.lpfnWndProc = &Editor::procedure;
        c.hInstance = module;
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.lpszClassName = kClassName;
        RegisterClassA(&c);  // fails harmlessly when another view registered it
        window_ = CreateWindowExA(0, kClassName, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                  kViewWidth * scale_, kViewHeight * scale_, static_cast<HWND>(parent), nullptr,
                                  module, this);
        if (window_ == nullptr) return kResultFalse;
        panel_.setScale(scale_);
        shell_.scale = scale_;
        try {
            panel_.build(new GdiSkinBitmap, window_);
        } catch (const std::bad_alloc&) {
            DestroyWindow(window_);
            window_ = nullptr;
            return kOutOfMemory;
        }
        sink_.forget();
        sink_.follow();
        panel_.draw();
        SetTimer(window_, kTimerId, kTimerMs, nullptr);
        return kResultOk;
    }
    tresult SONIVEX_VST3_API removed() override {
        if (window_ == nullptr) return kResultFalse;
        KillTimer(window_, kTimerId);
        sink_.endEdits();
        panel_.destroy();
        DestroyWindow(window_);
        window_ = nullptr;
        return kResultOk;
    }
    tresult SONIVEX_VST3_API setContentScaleFactor(ScaleFactor factor) override {
        const int scale = viewScaleFor(factor);
        if (scale == scale_) return kResultOk;
        scale_ = scale;
        shell_.scale = scale;
        if (window_ == nullptr) return kResultOk;
        panel_.setScale(scale);
        SetWindowPos(window_, nullptr, 0, 0, kViewWidth * scale, kViewHeight * scale,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        askForSize(kViewWidth * scale, kViewHeight * scale);
        panel_.draw();
        return kResultOk;
    }

private:
    ~Editor() override {
        removed();
        plugin_.release();
    }

    int shownScale() const override { return scale_; }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Editor*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // A C++ exception must never unwind into the system's dispatch.
        try {
            if (self != nullptr && self->handle(window, message, wParam, lParam)) return 0;
        } catch (...) {
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    bool handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            panel_.draw();
            EndPaint(window, &paint);
            return true;
        }
        case WM_LBUTTONDOWN:
            if (!panel_.press(pointerPoint(lParam))) return false;
            SetCapture(window);
            return true;
        case WM_MOUSEMOVE:
            if (!panel_.built()) return false;
            panel_.move(pointerPoint(lParam));
            return true;
        case WM_LBUTTONUP:
            if (!panel_.release(pointerPoint(lParam))) return false;
            ReleaseCapture();
            sink_.endEdits();
            return true;
        case WM_CAPTURECHANGED:
            if (panel_.captured()) {
                panel_.loseCapture();
                sink_.endEdits();
            }
            return false;
        case WM_TIMER:
            if (wParam != kTimerId) return false;
            panel_.tick();
            if (sink_.follow()) panel_.draw();
            plugin_.tellHost();
            return true;
        default:
            return false;
        }
    }

    Plugin& plugin_;
    Shell shell_;
    EditorSink sink_;
    Panel panel_;
    HWND window_ = nullptr;
    int scale_ = 1;
};

}  // namespace

IPlugView* makeEditor(Plugin& plugin) { return new (std::nothrow) Editor(plugin); }

}  // namespace sonivex::vst3
