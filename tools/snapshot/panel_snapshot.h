// Renders the control panel to pixels through the real views, controls and
// controller on the portable skin backend, as the DLL would show it.
#pragma once

#include <optional>
#include <string>

#include "engine/parameters.h"
#include "gui/bmp_decode.h"

namespace sonivex {

struct SnapshotSettings {
    std::string skinPath;
    int preset = 0;                  // 0 to 4
    // Slider values in the parameter table's order, each within its
    // parameter's range; the preset's when absent.
    std::optional<float> sliders[kParameterCount];
    bool bypass = false;
    bool clipLit = false;
    int scale = 1;                   // 1 to 3: the panel drawn at that size
};

// False, with a message in `error`, when the skin cannot be loaded or a
// setting is out of range. `out` is the window at the chosen scale.
bool renderPanelSnapshot(const SnapshotSettings& settings, RgbImage& out, std::string& error);

}  // namespace sonivex
