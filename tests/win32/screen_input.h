// What a user sees and does, under Wine: pixels read back from the screen
// (Xvfb at 24 bits shows the skin's colours exactly) and pointer and key
// input through SendInput, which Wine delivers like hardware input: hit
// testing, activation, capture and all.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sonivex::test {

// The screen's pixels in the rectangle, row by row, as 0x00RRGGBB.
std::vector<std::uint32_t> captureScreen(const RECT& area);
// The window's client area in screen coordinates.
RECT clientOnScreen(HWND window);
RECT frameOnScreen(HWND window);

// Writes pixels (0x00RRGGBB) as a 24-bit BMP, for pictures and failures.
bool writeBmp(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels);

// Pointer input at client coordinates of `window` (which may lie outside
// it): a move there, with the button change given in the same event, so
// that the press or release lands exactly where the move put the pointer.
// (SetCursorPos followed by a button event can race Wine's own pointer
// updates and put the button at an older position.)
void pointerTo(HWND window, int x, int y, DWORD buttons = 0);
void leftDown(HWND window, int x, int y);
void leftUp(HWND window, int x, int y);
void rightDown(HWND window, int x, int y);
void rightUp(HWND window, int x, int y);
// A key press and release, as virtual-key codes.
void keyDown(WORD key);
void keyUp(WORD key);

}  // namespace sonivex::test
