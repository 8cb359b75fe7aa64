// The panel window: its class, its creation, the bring-up that fills it, and
// its window procedure. Everything here runs on the thread that called Init.
#pragma once

#include <windows.h>

#include "plugin/dsp_records.h"

namespace sonivex {

inline constexpr char kPanelClassName[] = "Sonivex";
inline constexpr UINT_PTR kPanelTimerId = 133;
inline constexpr UINT kPanelTimerPeriodMs = 10;
inline constexpr int kPanelClientWidth = 300;
inline constexpr int kPanelClientHeight = 156;

// False when the class cannot be registered, for instance because it already is.
bool registerPanelClass(HINSTANCE instance);
void unregisterPanelClass(HINSTANCE instance);

// Where the window opens, in screen pixels.
struct PanelPosition {
    int x;
    int y;
};
PanelPosition loadPanelPosition();

// The window with the panel's styles and a 300 x 156 client area, owned by
// `owner`; null when it cannot be created.
HWND createPanelWindow(HINSTANCE instance, HWND owner, const char* title, PanelPosition at);

// Builds the panel inside a new window. False means the panel could not be
// built; the window stays up without it.
bool bringUpPanel(HWND window);

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace sonivex
