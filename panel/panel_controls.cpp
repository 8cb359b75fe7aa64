/*
 * Defines an empty set of control references and a cleared flag.
 */
#include "panel/panel_controls.h"

namespace sonivex {

PanelControls panelControls;
std::atomic<bool> mouseCaptured{false};

}  // namespace sonivex
