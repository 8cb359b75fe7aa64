#include "gui/screen_scale_x11.h"

#include <cstdlib>

#include "gui/panel_scale.h"

#include <X11/Xlib.h>

namespace sonivex {

int screenPanelScale(_XDisplay* display) {
    char dpi[32] = {};
    // The resources as the server held them when the connection opened.
    const char* resources = display != nullptr ? XResourceManagerString(display) : nullptr;
    const bool haveDpi = xResourceValue(resources, "Xft.dpi", dpi, sizeof dpi);
    return panelScaleFromSettings(std::getenv("GDK_SCALE"), haveDpi ? dpi : nullptr);
}

}  // namespace sonivex
