// The scale an X11 desktop asks programs to draw at, for the panel's
// "Follow the screen" size: GDK_SCALE from the environment when it holds a
// whole number, otherwise the X resource Xft.dpi over 96 (192 is 2),
// rounded to the nearest of 1, 2 and 3 (panelScaleFromSettings); 1 when
// neither says anything. Any X11 front end (the LV2 UI, a desktop window)
// calls it with its own connection; null reads the environment alone.
#pragma once

struct _XDisplay;

namespace sonivex {

int screenPanelScale(_XDisplay* display);

}  // namespace sonivex
