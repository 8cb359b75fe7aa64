// The panel inside a CLAP host's window on Windows: the DLL's panel code
// (panel/ and gui/'s GDI backend, the built-in skin and the about box from
// this file's resources) in a child window of the host's, its own 10 ms
// timer moving the controls to the host's values; a press, drag and release
// reach the host as one gesture.
#include <windows.h>

#include <cstdint>
#include <new>

#include "clap/panel_view.h"
#include "gui/panel_scale.h"
#include "gui/skin_bitmap_gdi.h"
#include "gui/slider.h"
#include "gui/state_button.h"
#include "panel/about_box_win32.h"
#include "panel/panel.h"
#include "shell/parameters.h"

namespace sonivex::clap {
namespace {

constexpr char kClassName[] = "SonivexClapPanel";
constexpr UINT_PTR kTimer = 1;
constexpr int kWidth = 300, kHeight = 156;
// The built-in skin's resource.
constexpr int kBuiltInSkin = 102;

HINSTANCE thisModule() {
    HMODULE m = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&thisModule), &m);
    return m;
}

Point pointOf(LPARAM lParam) {
    // Signed halves: a captured drag off the left or top edge arrives negative.
    return {static_cast<float>(static_cast<short>(LOWORD(lParam))), static_cast<float>(static_cast<short>(HIWORD(lParam)))};
}

class Win32PanelView final : public PanelView, private ParameterSink, private PanelShell {
public:
    explicit Win32PanelView(PanelPeer& peer) : peer_(peer) {}
    ~Win32PanelView() override {
        if (window_ != nullptr) DestroyWindow(window_);
    }

    bool setScale(double scale) override {
        hostScale_ = panelScaleFromFactor(scale);
        if (window_ != nullptr) applyScale();
        return true;
    }

    void size(std::uint32_t& width, std::uint32_t& height) const override {
        const int s = scale();
        width = static_cast<std::uint32_t>(kWidth * s);
        height = static_cast<std::uint32_t>(kHeight * s);
    }

    bool setParent(const clap_window_t& parent) override {
        if (window_ != nullptr || parent.win32 == nullptr || !registerClass()) return false;
        std::uint32_t w, h;
        size(w, h);
        window_ = CreateWindowExA(0, kClassName, "Sonivex", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                                  static_cast<int>(w), static_cast<int>(h), static_cast<HWND>(parent.win32), nullptr,
                                  thisModule(), this);
        if (window_ == nullptr) return false;
        panel_.setScale(scale());
        ContainerView* root = nullptr;
        try {
            root = panel_.build(new GdiSkinBitmap, window_);
        } catch (const std::bad_alloc&) {
            DestroyWindow(window_);
            window_ = nullptr;
            return false;
        }
        std::optional<float> values[kParameterCount];
        for (int i = 0; i < kParameterCount; ++i)
            values[i] = static_cast<float>(peer_.parameterValue(shell::kDawParameters[i].id));
        quiet_ = true;
        panel_.controller().loadSettings(0.0f, values);
        if (peer_.channels() == 1) panel_.controls().sliders[kParameterStereo]->setEnabled(false);
        showBypass();
        panel_.controller().matchPreset();
        if (peer_.skinPath()[0] != '\0') root->loadSkin(peer_.skinPath(), 0);
        root->draw();
        quiet_ = false;
        SetTimer(window_, kTimer, 10, nullptr);
        return true;
    }

    bool show() override { return window_ != nullptr && (ShowWindow(window_, SW_SHOW), true); }
    bool hide() override { return window_ != nullptr && (ShowWindow(window_, SW_HIDE), true); }

    void reloadSkin() override {
        if (window_ == nullptr) return;
        if (peer_.skinPath()[0] != '\0') panel_.root()->loadSkin(peer_.skinPath(), 0);
        applyScale();
    }

private:
    int scale() const {
        const int chosen = peer_.panelSize();
        if (chosen > 0) return chosen;
        return hostScale_ > 0 ? hostScale_ : 1;
    }

    void applyScale() {
        if (panel_.scale() == scale()) return;
        panel_.setScale(scale());
        std::uint32_t w, h;
        size(w, h);
        SetWindowPos(window_, nullptr, 0, 0, static_cast<int>(w), static_cast<int>(h),
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
        const clap_host_t* host = peer_.host();
        const auto* gui = static_cast<const clap_host_gui_t*>(host->get_extension(host, CLAP_EXT_GUI));
        if (gui != nullptr) gui->request_resize(host, w, h);
        InvalidateRect(window_, nullptr, FALSE);
    }

    static bool registerClass() {
        WNDCLASSA c{};
        if (GetClassInfoA(thisModule(), kClassName, &c)) return true;
        c.lpfnWndProc = windowProc;
        c.hInstance = thisModule();
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        c.lpszClassName = kClassName;
        return RegisterClassA(&c) != 0;
    }

    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<Win32PanelView*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // No C++ exception may unwind into the system's message dispatch.
        try {
            if (self != nullptr && self->handle(window, message, wParam, lParam)) return 0;
        } catch (...) {
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }

    bool handle(HWND window, UINT message, WPARAM, LPARAM lParam) {
        switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            panel_.draw();
            EndPaint(window, &paint);
            return true;
        }
        case WM_LBUTTONDOWN:
            // What the press itself changes opens the gesture the drag goes on with.
            pressed_ = true;
            if (!panel_.press(pointOf(lParam))) {
                pressed_ = false;
                endEdits();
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
            if (taken) ReleaseCapture();
            pressed_ = false;
            endEdits();
            return taken;
        }
        case WM_CAPTURECHANGED:
            if (pressed_) {
                panel_.loseCapture();
                pressed_ = false;
                endEdits();
            }
            return false;
        case WM_TIMER:
            followHost();
            panel_.tick();
            return true;
        case WM_DESTROY:
            KillTimer(window, kTimer);
            panel_.destroy();
            window_ = nullptr;
            return false;
        default:
            return false;
        }
    }

    // Host automation onto the controls; the thumb in the user's hand stays.
    void followHost() {
        if (!panel_.built()) return;
        bool moved = false;
        for (int i = 0; i < kParameterCount; ++i) {
            Slider* slider = panel_.controls().slider(i);
            if (slider == nullptr || (panel_.captured() && panel_.root()->trackedChild() == slider)) continue;
            const float v = kParameters[i].clamp(static_cast<float>(peer_.parameterValue(shell::kDawParameters[i].id)));
            if (slider->value() == v) continue;
            slider->setValue(v);
            slider->refresh();
            moved = true;
        }
        if (moved) panel_.controller().matchPreset();
        showBypass();
    }

    void showBypass() {
        StateButton* b = panel_.controls().bypassButton;
        const float v = peer_.parameterValue(shell::kIdBypass) >= 0.5 ? 1.0f : 0.0f;
        if (b != nullptr && b->value() != v) {
            b->setValue(v);
            b->refresh();
        }
    }

    void endEdits() {
        for (std::uint32_t id = 0; id < shell::kIdCount; ++id)
            if (open_[id]) {
                peer_.endEdit(id);
                open_[id] = false;
            }
    }

    // ParameterSink: the controls' changes become the host's edits; those
    // made while the button is held are one gesture, ended on the release.
    void edit(std::uint32_t id, double v) {
        if (quiet_) return;
        if (!open_[id]) {
            peer_.beginEdit(id);
            open_[id] = true;
        }
        peer_.performEdit(id, v);
        if (!pressed_) endEdits();
    }
    void setParameter(int index, float v) override { edit(shell::kDawParameters[index].id, v); }
    void setBypass(bool bypassed) override { edit(shell::kIdBypass, bypassed ? 1.0 : 0.0); }
    void clearClipLight() override {
        if (ClipIndicator* c = peer_.clipIndicator()) c->clear();
    }
    bool takeClipLight(bool& lit) override {
        ClipIndicator* c = peer_.clipIndicator();
        return c != nullptr && c->take(lit);
    }

    // PanelShell: the about box; skins come from the saved state only.
    void showAboutBox(WindowHandle owner) override { sonivex::showAboutBox(static_cast<HWND>(owner), panel_.scale()); }
    int countSkinFiles() override { return 0; }
    const char* selectSkinFile(int) override { return nullptr; }

    PanelPeer& peer_;
    Panel panel_{this, this};
    HWND window_ = nullptr;
    int hostScale_ = 0;
    bool pressed_ = false;
    bool quiet_ = false;
    bool open_[shell::kIdCount] = {};
};

}  // namespace

const char* panelApi() { return CLAP_WINDOW_API_WIN32; }

std::unique_ptr<PanelView> makePanelView(PanelPeer& peer) { return std::make_unique<Win32PanelView>(peer); }

}  // namespace sonivex::clap
