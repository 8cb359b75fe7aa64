// The about box: dialog resource 123 showing the about picture (bitmap
// resource 101), whose highlighted strip with the maker's web address opens
// that address in the user's browser. Win32 only.
#pragma once

#include <windows.h>

#include "resources/resource_ids.h"

namespace sonivex {

inline constexpr int kAboutDialogResource = IDD_SONIVEX_ABOUT;
inline constexpr int kAboutPictureResource = IDB_SONIVEX_ABOUT;

// The address the strip opens; a setting of the build (SONIVEX_ABOUT_ADDRESS).
extern const char kAboutAddress[];

// The strip of the picture, in dialog client pixels, edges included.
inline constexpr int kAddressStripLeft = 0;
inline constexpr int kAddressStripRight = 176;
inline constexpr int kAddressStripTop = 134;
inline constexpr int kAddressStripBottom = 150;

bool inAddressStrip(unsigned x, unsigned y);

// Modal: returns once the box is closed. The dialog comes from the owner's
// module, the panel window's, which is the DLL. At a scale of 2 or 3 (the
// panel's) the box and its picture are that many times larger, each pixel
// a block, and the strip with them.
void showAboutBox(HWND owner, int scale = 1);

INT_PTR CALLBACK aboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace sonivex
