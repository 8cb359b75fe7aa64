// What the plug-in shell and the panel window use of the panel's controller.
//
// PanelController (panel/) takes this place once the panel is built into the
// DLL; it has these same members, so the swap is this header and the type of
// the `controller` slot. Until then there are no controls: nothing to judge
// for the preset indicator, nothing the timer has to apply.
#pragma once

#include <windows.h>

#include <atomic>

namespace sonivex {

struct PanelHost {
    // The panel window; set by Init, cleared when the window goes away.
    HWND window = nullptr;
    // Read by the audio path once per block; the panel's bypass button sets it.
    std::atomic<bool> bypass{false};

    // Audio thread, after every block, bypassed or not: where the preset
    // indicator's refresh is asked for. It must never draw or block.
    void afterBlock() {}
    // Window thread, on every tick of the panel timer: where what the audio
    // thread asked for is shown.
    void onTimer() {}
};

// The controller slot: empty while the plug-in is loaded and not started.
extern PanelHost* controller;

}  // namespace sonivex
