// The panel window: its class, its creation, the bring-up that fills it, and
// its window procedure. Everything here runs on the thread that called Init.
#pragma once

#include <windows.h>

#include "panel/panel_shell.h"
#include "panel/settings_registry_win32.h"
#include "panel/skin_files_win32.h"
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

// The window with the panel's styles and a client area of 300 x 156 times
// the saved scale (loadPanelScale) at `position` (loadWindowPosition), or at
// the system's default position when that rectangle lies on no monitor;
// owned by `owner`; null when it cannot be created.
HWND createPanelWindow(HINSTANCE instance, HWND owner, const char* title, const WindowPosition& position);

// Builds the panel inside a new window. False means the root view could not
// be created; the window stays up without a panel.
bool bringUpPanel(HWND window);

// Posted to the panel window by a Quit on another thread than the window's:
// the window's thread then ends the instance (endInstanceOnWindowThread).
inline constexpr UINT kEndInstanceMessage = WM_APP + 0x133;
void endInstanceOnWindowThread(HWND window);

LRESULT CALLBACK panelWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What the controller asks of the window side: the about box and the skin
// files in the install folder, which this shell keeps.
class WindowPanelShell : public PanelShell {
public:
    SkinFolder folder;

    void showAboutBox(WindowHandle owner) override;
    void saveCurrentDirectory() override;
    void restoreCurrentDirectory() override;
    int countSkinFiles() override;
    const char* selectSkinFile(int n) override;
};

}  // namespace sonivex
