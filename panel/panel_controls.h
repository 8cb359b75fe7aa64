// References to one panel's root view and its ten controls, owned by that
// panel's root (the Panel object holds this). All are empty while the
// panel is not built.
#pragma once

#include "engine/parameters.h"
#include "gui/container_view.h"
#include "gui/slider.h"
#include "gui/state_button.h"

namespace sonivex {

struct PanelControls {
    ContainerView* root = nullptr;
    // In the parameter table's order.
    Slider* sliders[kParameterCount] = {};
    StateButton* aboutButton = nullptr;
    StateButton* bypassButton = nullptr;
    StateButton* clipButton = nullptr;
    StateButton* presetButton = nullptr;
    StateButton* logoButton = nullptr;
    StateButton* volumeResetButton = nullptr;

    // The slider of parameter `index`, or nullptr.
    Slider* slider(int index) const { return index >= 0 && index < kParameterCount ? sliders[index] : nullptr; }
    bool allSliders() const {
        for (const Slider* s : sliders)
            if (s == nullptr) return false;
        return true;
    }
};

}  // namespace sonivex
