// The controller slot that the plug-in shell and the panel window share.
// Main thread only: Init fills it, Quit empties it, the window procedure
// reads it. The audio thread has its own view of the slots (module_win32.cpp).
#pragma once

#include "panel/panel_controller.h"

namespace sonivex {

// Empty while the plug-in is loaded and not started.
extern PanelController* controller;

}  // namespace sonivex
