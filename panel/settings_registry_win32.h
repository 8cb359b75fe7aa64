// The panel's state between runs, in the current user's registry: the
// install folder (only read), the skin file, the four slider values, the
// preset and the window position. Win32 only; main thread only.
//
// Numbers are stored as REG_DWORD values that hold the four bytes of a
// 32-bit float (a slider at 0.5 is 0x3F000000, preset 2 is 2.0f).
#pragma once

#include <cstdint>

#include "panel/panel.h"
#include "panel/skin_files_win32.h"

namespace sonivex {

inline constexpr char kSettingsKey[] = "Software\\Kestrow Systems\\Sonivex\\Winamp\\1.1";
inline constexpr char kLastSettingsKey[] = "Software\\Kestrow Systems\\Sonivex\\Winamp\\1.1\\LastSettings";

// Where the panel window opens, in screen pixels.
struct WindowPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// Before the window exists: x and y from "WX" and "WY", or the system's
// default position when nothing has been saved. A value that cannot be read
// leaves its coordinate as it was.
void loadWindowPosition(WindowPosition& position);

// First step of the bring-up: installDir from "InstallDir" (or the default
// folder), skinPath from "LastBitmap" (or sonivex1.bmp in installDir).
void loadInstallSettings(SkinFolder& folder);

// Once the controls exist: preset 0, then the saved preset and slider values
// applied to the controls and, through the panel's sink, to the stages; the
// controller's dirty flag is set when settings were saved at all.
void loadControlSettings(Panel& panel);

// When the window goes: everything but "InstallDir", with the window's
// last left and top in `position`.
void saveSettings(const Panel& panel, const SkinFolder& folder, const WindowPosition& position);

// Whether the filters follow the stream's rate: REG_DWORD "MatchRate" (0 or
// 1) beside "LastBitmap". Off when absent or of another type or size.
bool loadMatchRate();
void saveMatchRate(bool on);

// How large the panel is drawn: REG_DWORD "PanelScale" beside "LastBitmap",
// 1, 2 or 3 (decodePanelScale); 1 when absent or anything else.
int loadPanelScale();
void savePanelScale(int scale);

}  // namespace sonivex
