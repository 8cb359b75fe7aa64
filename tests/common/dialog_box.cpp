/*
 * Reads a dialog box through its child windows: readDialogBox lends its result to collectChild via
 * EnumChildWindows, which fills it in before returning.
 */
#include "tests/common/dialog_box.h"

namespace sonivex::testing {

std::wstring wideClassOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

std::wstring wideTextOf(HWND window) {
    wchar_t text[2048] = {};
    // On a timeout or a hung owner the zeroed buffer stays empty, and so does the result.
    SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 5000, nullptr);
    return text;
}

std::string ansiOf(const std::wstring& text) {
    if (text.empty()) return {};
    // The first call only measures; with an explicit length, no terminator is counted or written.
    const int n = WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool isDialogBox(HWND window) {
    return wideClassOf(window) == L"#32770";
}

namespace {

BOOL CALLBACK collectChild(HWND child, LPARAM param) {
    auto* contents = reinterpret_cast<DialogBoxContents*>(param);
    const std::wstring kind = wideClassOf(child);
    // Static texts count even when hidden, buttons only when visible; empty statics are skipped so
    // they add no blank line.
    if (_wcsicmp(kind.c_str(), L"Static") == 0) {
        const std::wstring text = wideTextOf(child);
        if (!text.empty()) contents->text += (contents->text.empty() ? L"" : L"\n") + text;
    } else if (_wcsicmp(kind.c_str(), L"Button") == 0 && IsWindowVisible(child)) {
        contents->buttons.push_back(GetDlgCtrlID(child));
    }
    // TRUE keeps the enumeration going to the next child.
    return TRUE;
}

}  // namespace

DialogBoxContents readDialogBox(HWND box) {
    DialogBoxContents contents;
    EnumChildWindows(box, collectChild, reinterpret_cast<LPARAM>(&contents));
    return contents;
}

}  // namespace sonivex::testing
