// The plug-in's running instance. The player's interface has room for one
// instance per loaded DLL, so this is the one process-wide slot that holds
// it: Init fills it, Quit empties it, the window procedure reads it. Main
// thread only; the audio thread has its own view of the engine
// (module_win32.cpp).
#pragma once

#include <windows.h>

#include "engine/engine.h"
#include "panel/engine_sink.h"
#include "panel/panel.h"
#include "plugin/panel_window_win32.h"

namespace sonivex {

struct PluginSlot {
    Engine* engine = nullptr;
    // The panel's door to the engine: attached from Init to Quit.
    EngineSink sink;
    WindowPanelShell shell;
    Panel* panel = nullptr;
    // The panel window while it is open, and where it opens and was last.
    HWND window = nullptr;
    WindowPosition position;
};

extern PluginSlot pluginSlot;

}  // namespace sonivex
