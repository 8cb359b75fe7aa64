/*
 * Builds the view tree from the tables in the header: a root, then the sliders, then the buttons,
 * each created with the root as parent. The caller's PanelControls receives a pointer to each
 * control, and the listener is attached in a separate pass.
 */
#include "panel/panel_layout.h"

#include <iterator>

#include "gui/slider.h"

namespace sonivex {

namespace {

// layoutPanel writes through the result without testing it, so each tag in kButtonPlacements needs
// a case here.
StateButton** buttonSlot(PanelControls& controls, std::int32_t tag) {
    switch (tag) {
    case kTagAboutButton: return &controls.aboutButton;
    case kTagBypassButton: return &controls.bypassButton;
    case kTagClipButton: return &controls.clipButton;
    case kTagPresetButton: return &controls.presetButton;
    case kTagLogoButton: return &controls.logoButton;
    case kTagVolumeResetButton: return &controls.volumeResetButton;
    default: return nullptr;
    }
}

}  // namespace

ContainerView* createPanelRoot() { return new ContainerView(kTagRoot, kPanelRect, kPanelRect, nullptr); }

void layoutPanel(ContainerView* root, Listener* listener, PanelControls& controls) {
    for (int i = 0; i < kParameterCount; ++i) {
        const Parameter& p = kParameters[i];
        controls.sliders[i] =
            new Slider(p.controlTag, kSliderFrames[i], kThumbSource, root, kSliderStartValue, p.minimum, p.maximum);
    }
    // Listeners join once the whole slider array is filled, so no slider can report to the
    // controller while a later one is still missing.
    for (Slider* slider : controls.sliders) slider->addListener(listener);

    StateButton* buttons[std::size(kButtonPlacements)];
    for (std::size_t i = 0; i < std::size(kButtonPlacements); ++i) {
        const ButtonPlacement& place = kButtonPlacements[i];
        buttons[i] = new StateButton(place.tag, place.frame, place.frame, root, 0.0f, 0.0f,
                                     place.maximum, place.face);
        *buttonSlot(controls, place.tag) = buttons[i];
    }
    for (StateButton* button : buttons) button->addListener(listener);
}

}  // namespace sonivex
