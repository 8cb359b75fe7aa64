// The panel's right-click menu as the tests drive it: what it lists, and a
// script that picks an item (or dismisses the menu) from inside the menu's
// own modal loop.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sonivex::test {

inline constexpr char kMatchRateText[] = "Tune filters to the sample rate";

inline constexpr char kDoubleSizeText[] = "Double size";
inline constexpr char kTripleSizeText[] = "Triple size";

// The skin files' names as the menu lists them, then the separator, the
// rate option, another separator and the two sizes.
inline std::vector<std::string> menuOf(std::vector<std::string> skins) {
    if (!skins.empty()) skins.emplace_back();
    skins.emplace_back(kMatchRateText);
    skins.emplace_back();
    skins.emplace_back(kDoubleSizeText);
    skins.emplace_back(kTripleSizeText);
    return skins;
}

// Drives the pop-up menu that the panel opens, from inside the menu's own
// modal loop: the items are read when the panel is told the menu is about to
// show (WM_INITMENUPOPUP), and whenever the loop waits (WM_ENTERIDLE) the
// next key goes to it, Down until the wanted item is highlighted, then
// Enter; or Escape to dismiss it.
class MenuScript {
public:
    // `choose`: the item to pick, from 1; 0 dismisses the menu.
    MenuScript(HWND panel, int choose) : panel_(panel), choose_(choose) {
        active_ = this;
        hook_ = SetWindowsHookExA(WH_CALLWNDPROC, &MenuScript::hook, nullptr, GetCurrentThreadId());
    }
    ~MenuScript() {
        UnhookWindowsHookEx(hook_);
        active_ = nullptr;
    }
    MenuScript(const MenuScript&) = delete;
    MenuScript& operator=(const MenuScript&) = delete;

    bool hooked() const { return hook_ != nullptr; }
    bool opened = false;
    std::vector<std::string> names;
    std::vector<UINT> ids;
    std::vector<bool> checked;
    RECT shownAt{};
    bool gaveUp = false;

private:
    static LRESULT CALLBACK hook(int code, WPARAM wParam, LPARAM lParam) {
        MenuScript* self = active_;
        if (code == HC_ACTION && self != nullptr) {
            const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (sent->hwnd == self->panel_) {
                if (sent->message == WM_INITMENUPOPUP) self->seen(reinterpret_cast<HMENU>(sent->wParam));
                if (sent->message == WM_ENTERIDLE && sent->wParam == MSGF_MENU) self->step();
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void seen(HMENU menu) {
        opened = true;
        menu_ = menu;
        const int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            char text[300] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
            names.emplace_back(text);
            ids.push_back(GetMenuItemID(menu, i));
            checked.push_back((GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_CHECKED) != 0);
        }
    }

    void step() {
        const HWND shown = FindWindowA("#32768", nullptr);
        if (shown != nullptr && IsWindowVisible(shown)) GetWindowRect(shown, &shownAt);
        WPARAM key = VK_ESCAPE;
        if (choose_ > 0 && ++keys_ <= static_cast<int>(names.size()) + 2) {
            const bool onIt = GetMenuState(menu_, static_cast<UINT>(choose_ - 1), MF_BYPOSITION) & MF_HILITE;
            key = onIt ? VK_RETURN : VK_DOWN;
        } else if (choose_ > 0) {
            gaveUp = true;
        }
        PostMessageA(panel_, WM_KEYDOWN, key, 1);
    }

    static inline MenuScript* active_ = nullptr;
    HWND panel_;
    int choose_;
    HHOOK hook_ = nullptr;
    HMENU menu_ = nullptr;
    int keys_ = 0;
};


}  // namespace sonivex::test
