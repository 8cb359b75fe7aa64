#include "panel/about_box_win32.h"

#include <shellapi.h>

#include "gui/panel_scale.h"
#include "panel/screen_fit_win32.h"

#ifndef SONIVEX_ABOUT_ADDRESS
#error "SONIVEX_ABOUT_ADDRESS names the maker's web address (a setting of the build)"
#endif

namespace sonivex {

const char kAboutAddress[] = SONIVEX_ABOUT_ADDRESS;

bool inAddressStrip(unsigned x, unsigned y) {
    return x >= kAddressStripLeft && x <= kAddressStripRight && y >= kAddressStripTop &&
           y <= kAddressStripBottom;
}

namespace {

// What an enlarged box draws: the picture, which the dialog's own picture
// control would show at its size only.
struct EnlargedPicture {
    int scale = 1;
    HBITMAP picture = nullptr;
    int width = 0, height = 0;
};

EnlargedPicture* enlargedPictureOf(HWND dialog) {
    return reinterpret_cast<EnlargedPicture*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// The box's outer size for the picture at `scale`, from its own styles.
SIZE boxSize(HWND dialog, const EnlargedPicture& enlarged, int scale) {
    RECT frame{0, 0, enlarged.width * scale, enlarged.height * scale};
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(dialog, GWL_EXSTYLE)));
    return {frame.right - frame.left, frame.bottom - frame.top};
}

// The largest scale up to the panel's at which the whole box, its close box
// included, fits the work area of the panel's monitor.
int fittingScale(HWND dialog, const EnlargedPicture& enlarged, const RECT& workArea) {
    for (int scale = enlarged.scale; scale > 1; --scale)
        if (fitsIn(boxSize(dialog, enlarged, scale), workArea)) return scale;
    return 1;
}

// The client area made scale times the picture, the top-left corner kept
// unless the larger box would run off the work area; the picture control
// gives way to the box's own painting.
void enlarge(HWND dialog, EnlargedPicture& enlarged, const RECT& workArea) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(&enlarged));
    if (const HWND control = GetWindow(dialog, GW_CHILD)) ShowWindow(control, SW_HIDE);
    const SIZE size = boxSize(dialog, enlarged, enlarged.scale);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    frame.right = frame.left + size.cx;
    frame.bottom = frame.top + size.cy;
    const POINT at = movedInside(frame, workArea);
    SetWindowPos(dialog, nullptr, at.x, at.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void paintEnlarged(HWND dialog, const EnlargedPicture& enlarged) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(dialog, &paint);
    const HDC source = CreateCompatibleDC(dc);
    if (source != nullptr) {
        const HGDIOBJ old = SelectObject(source, enlarged.picture);
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchBlt(dc, 0, 0, enlarged.width * enlarged.scale, enlarged.height * enlarged.scale, source, 0, 0,
                   enlarged.width, enlarged.height, SRCCOPY);
        SelectObject(source, old);
        DeleteDC(source);
    }
    EndPaint(dialog, &paint);
}

}  // namespace

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* enlarged = reinterpret_cast<EnlargedPicture*>(lParam);
        if (enlarged != nullptr) {
            RECT frame{};
            GetWindowRect(GetWindow(dialog, GW_OWNER) != nullptr ? GetWindow(dialog, GW_OWNER) : dialog, &frame);
            const RECT workArea = workAreaFor(frame);
            enlarged->scale = fittingScale(dialog, *enlarged, workArea);
            // At 1x the dialog's own picture control shows the picture.
            if (enlarged->scale > 1) enlarge(dialog, *enlarged, workArea);
        }
        return FALSE;  // as at 1x: the focus is left where the system puts it
    }
    case WM_PAINT: {
        const EnlargedPicture* enlarged = enlargedPictureOf(dialog);
        if (enlarged == nullptr) return FALSE;
        paintEnlarged(dialog, *enlarged);
        return TRUE;
    }
    case WM_CLOSE:
        // The close box and the system menu's Close.
        EndDialog(dialog, 0);
        return TRUE;
    case WM_COMMAND:
        // Escape and Enter (IDCANCEL and IDOK from the dialog's keyboard
        // handling) close it as well, as every message box does: a box that
        // fills a small screen must not leave the user with Alt+F4 alone.
        if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_LBUTTONDOWN: {
        // The picture's static control lets the pointer through, so its
        // pixels are the dialog's client pixels.
        const EnlargedPicture* enlarged = enlargedPictureOf(dialog);
        const unsigned n = enlarged != nullptr ? static_cast<unsigned>(enlarged->scale) : 1u;
        const unsigned x = LOWORD(lParam) / n;
        const unsigned y = HIWORD(lParam) / n;
        if (inAddressStrip(x, y))
            ShellExecuteA(GetDesktopWindow(), "open", kAboutAddress, nullptr, nullptr, SW_SHOWNORMAL);
        return TRUE;
    }
    default:
        return FALSE;
    }
}

void showAboutBox(HWND owner, int scale) {
    const auto module = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(owner, GWLP_HINSTANCE));
    EnlargedPicture enlarged;
    enlarged.scale = panelScaleFrom(scale);
    if (enlarged.scale > 1) {
        enlarged.picture = static_cast<HBITMAP>(
            LoadImageA(module, MAKEINTRESOURCEA(kAboutPictureResource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
        BITMAP facts{};
        if (enlarged.picture != nullptr && GetObjectA(enlarged.picture, sizeof facts, &facts) == sizeof facts) {
            enlarged.width = facts.bmWidth;
            enlarged.height = facts.bmHeight < 0 ? -facts.bmHeight : facts.bmHeight;
        }
    }
    // Without its picture the box opens at its own size, as at 1x.
    const bool enlarging = enlarged.scale > 1 && enlarged.width > 0 && enlarged.height > 0;
    DialogBoxParamA(module, MAKEINTRESOURCEA(kAboutDialogResource), owner, aboutDialogProc,
                    enlarging ? reinterpret_cast<LPARAM>(&enlarged) : 0);
    if (enlarged.picture != nullptr) DeleteObject(enlarged.picture);
}

}  // namespace sonivex
