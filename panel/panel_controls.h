// The process-wide references to the live panel: its root view and its ten
// controls. All are empty while no panel window exists. They belong to the
// panel window's thread; the audio thread never reads them.
#pragma once

#include <atomic>

#include "gui/container_view.h"
#include "gui/slider.h"
#include "gui/state_button.h"
#include "engine/parameters.h"

namespace sonivex {

struct PanelControls {
    ContainerView* root = nullptr;
    Slider* bassSlider = nullptr;
    Slider* exciterSlider = nullptr;
    Slider* surroundSlider = nullptr;
    Slider* volumeSlider = nullptr;
    StateButton* aboutButton = nullptr;
    StateButton* bypassButton = nullptr;
    StateButton* clipButton = nullptr;
    StateButton* presetButton = nullptr;
    StateButton* logoButton = nullptr;
    StateButton* volumeResetButton = nullptr;

    // The slider that shows parameter `index` of the parameter table.
    Slider* slider(int index) const {
        switch (index) {
        case kParameterBass: return bassSlider;
        case kParameterExciter: return exciterSlider;
        case kParameterStereo: return surroundSlider;
        default: return volumeSlider;
        }
    }
};

extern PanelControls panelControls;

// True while a control holds the pointer: the window procedure sets it when
// the root accepts a press and clears it when the root accepts the release.
extern std::atomic<bool> mouseCaptured;

}  // namespace sonivex
