// The panel inside the host's window, for the platform this module is
// built for (X11 on Linux, Win32 on Windows).
#pragma once

#include "vst3/vst3_abi.h"

namespace sonivex::vst3 {

class Plugin;

// A new view with one reference, or nullptr when none can be made.
IPlugView* makeEditor(Plugin& plugin);

}  // namespace sonivex::vst3
