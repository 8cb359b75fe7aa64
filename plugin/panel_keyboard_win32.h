// The panel from the keyboard: Tab and Shift+Tab move a focus mark through
// the buttons and sliders, the arrows, Page Up/Down, Home and End move the
// focused slider as a drag to that place would, Space and Enter press the
// focused button, Escape puts the mark away. Until Tab is pressed the panel
// takes no key (the player's own keys keep working), and a mouse press puts
// the mark away again, so a mouse user sees the panel exactly as before.
// Window thread only.
#pragma once

#include <windows.h>

namespace sonivex {

// A fresh panel: no mark shown, the focus at the first control.
void resetKeyboardFocus();

// WM_KEYDOWN or WM_KEYUP: true when the key was the panel's; the others
// go on to the player.
bool panelKey(HWND window, UINT message, WPARAM key, LPARAM flags);

// After the whole panel was drawn: the mark on top, while it is shown.
void drawKeyboardFocus();

// A mouse press: the mark goes; true when it was shown (the caller draws
// the panel again, which takes it off the screen).
bool hideKeyboardFocus();

}  // namespace sonivex
