#include "panel/about_box_win32.h"

#include <shellapi.h>

#ifndef SONIVEX_ABOUT_ADDRESS
#error "SONIVEX_ABOUT_ADDRESS names the maker's web address (a setting of the build)"
#endif

namespace sonivex {

const char kAboutAddress[] = SONIVEX_ABOUT_ADDRESS;

bool inAddressStrip(unsigned x, unsigned y) {
    return x >= kAddressStripLeft && x <= kAddressStripRight && y >= kAddressStripTop &&
           y <= kAddressStripBottom;
}

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM /*wParam*/, LPARAM lParam) {
    switch (message) {
    case WM_CLOSE:
        // The close box and the system menu's Close; the box has no buttons,
        // and Escape or Enter (IDCANCEL, IDOK) are left unhandled on purpose.
        EndDialog(dialog, 0);
        return TRUE;
    case WM_LBUTTONDOWN: {
        // The picture's static control lets the pointer through, so its
        // pixels are the dialog's client pixels.
        const unsigned x = LOWORD(lParam);
        const unsigned y = HIWORD(lParam);
        if (inAddressStrip(x, y))
            ShellExecuteA(GetDesktopWindow(), "open", kAboutAddress, nullptr, nullptr, SW_SHOWNORMAL);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void showAboutBox(HWND owner) {
    const auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
    DialogBoxParamA(module, MAKEINTRESOURCEA(kAboutDialogResource), owner, aboutDialogProc, 0);
}

}  // namespace sonivex
