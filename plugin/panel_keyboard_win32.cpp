#include "plugin/panel_keyboard_win32.h"

#include <algorithm>
#include <cmath>

#include "gui/skin_bitmap_gdi.h"
#include "plugin/panel_host_win32.h"

namespace sonivex {

namespace {

// The one panel per loaded DLL has one focus.
struct KeyboardFocus {
    int index = 0;
    bool shown = false;
    // Keys whose press the panel took: their release is the panel's too.
    bool taken[256] = {};
};
KeyboardFocus focus;

// Down the left column from the logo, then the sliders left to right and
// the volume reset beside the last.
constexpr int kFocusCount = 10;
constexpr int kFirstSlider = 5;

Control* focusable(const PanelControls& c, int index) {
    Control* const order[kFocusCount] = {c.logoButton, c.aboutButton,  c.bypassButton, c.clipButton,
                                         c.presetButton, c.sliders[0], c.sliders[1],   c.sliders[2],
                                         c.sliders[3],   c.volumeResetButton};
    return index >= 0 && index < kFocusCount ? order[index] : nullptr;
}

// A window pixel of the panel pixel (x, y): the first of its block.
Point windowPoint(const Panel& panel, float x, float y) {
    const auto n = static_cast<float>(panel.scale());
    return {x * n, y * n};
}

// What a click in the middle of the button does.
void pressButton(Panel& panel, const Control& button) {
    const ViewRect& f = button.frame();
    const Point p = windowPoint(panel, std::floor((f.left + f.right) / 2.0f), std::floor((f.top + f.bottom) / 2.0f));
    if (panel.press(p)) panel.release(p);
}

// A press and release where the thumb is to go: the slider takes exactly
// the value a drag to there gives. Up and Page Up raise the value, Home
// gives the lowest and End the highest.
void moveSlider(Panel& panel, const Slider& slider, WPARAM key) {
    const bool vertical = slider.vertical();
    const float at = std::round(slider.position());
    const float page = static_cast<float>(std::max(1, slider.travel() / 10));
    const float raise = vertical ? -1.0f : 1.0f;  // a vertical slider's top is its highest value
    const auto low = static_cast<float>(slider.low()), high = static_cast<float>(slider.high());
    float to = at;
    switch (key) {
    case VK_UP: to = at + raise; break;
    case VK_DOWN: to = at - raise; break;
    case VK_PRIOR: to = at + raise * page; break;
    case VK_NEXT: to = at - raise * page; break;
    case VK_HOME: to = vertical ? high : low; break;
    case VK_END: to = vertical ? low : high; break;
    default: return;
    }
    to = std::clamp(to, low, high);
    const ViewRect& f = slider.frame();
    const float across = std::floor(vertical ? (f.left + f.right) / 2.0f : (f.top + f.bottom) / 2.0f);
    const Point p = vertical ? windowPoint(panel, across, to) : windowPoint(panel, to, across);
    if (panel.press(p)) panel.release(p);
}

bool panelsKey(WPARAM key) {
    switch (key) {
    case VK_TAB:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_SPACE:
    case VK_RETURN:
    case VK_ESCAPE: return true;
    default: return false;
    }
}

}  // namespace

void resetKeyboardFocus() { focus = KeyboardFocus{}; }

bool panelKey(HWND window, UINT message, WPARAM key, LPARAM flags) {
    if (key >= 256) return false;
    if (message == WM_KEYUP) {
        const bool taken = focus.taken[key];
        focus.taken[key] = false;
        return taken;
    }
    Panel* const panel = pluginSlot.panel;
    if (message != WM_KEYDOWN || panel == nullptr || !panel->built() || !panelsKey(key)) return false;
    // Before the first Tab every key is the player's.
    if (!focus.shown && key != VK_TAB) return false;
    focus.taken[key] = true;
    // While a drag holds the pointer, the keys wait for it.
    if (panel->captured()) return true;

    const PanelControls& controls = panel->controls();
    const bool repeated = (static_cast<DWORD>(flags) & (1u << 30)) != 0;
    switch (key) {
    case VK_TAB: {
        const bool back = GetKeyState(VK_SHIFT) < 0;
        if (!focus.shown) {
            focus.shown = true;
            focus.index = back ? kFocusCount - 1 : 0;
        } else {
            focus.index = (focus.index + (back ? kFocusCount - 1 : 1)) % kFocusCount;
        }
        break;
    }
    case VK_ESCAPE: focus.shown = false; break;
    case VK_SPACE:
    case VK_RETURN:
        // A held key presses once.
        if (focus.index < kFirstSlider || focus.index >= kFirstSlider + kParameterCount) {
            if (const Control* button = focusable(controls, focus.index); button != nullptr && !repeated)
                pressButton(*panel, *button);
        }
        break;
    default:
        if (focus.index >= kFirstSlider && focus.index < kFirstSlider + kParameterCount) {
            if (const Slider* slider = controls.sliders[focus.index - kFirstSlider]) moveSlider(*panel, *slider, key);
        }
        break;
    }
    // The press may have closed the window (or ended the instance).
    if (!IsWindow(window) || pluginSlot.panel != panel || !panel->built()) return true;
    panel->draw();
    drawKeyboardFocus();
    return true;
}

void drawKeyboardFocus() {
    const Panel* const panel = pluginSlot.panel;
    if (!focus.shown || panel == nullptr || !panel->built()) return;
    const Control* const control = focusable(panel->controls(), focus.index);
    // Through the device context the skin draws with, so that the mark and
    // the panel's pictures reach the window in the order they are drawn.
    const auto* skin = dynamic_cast<const GdiSkinBitmap*>(panel->root()->skin());
    if (control == nullptr || skin == nullptr || skin->windowDc() == nullptr) return;
    const ViewRect& f = control->frame();
    const int n = panel->scale();
    // Just outside the control, where its own drawing never reaches.
    const RECT mark{static_cast<LONG>(f.left) * n - 2, static_cast<LONG>(f.top) * n - 2,
                    (static_cast<LONG>(f.right) + 1) * n + 2, (static_cast<LONG>(f.bottom) + 1) * n + 2};
    DrawFocusRect(static_cast<HDC>(skin->windowDc()), &mark);
}

bool hideKeyboardFocus() {
    const bool was = focus.shown;
    focus.shown = false;
    return was;
}

}  // namespace sonivex
