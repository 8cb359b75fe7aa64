#include "panel/panel_layout.h"

#include <iterator>

#include "gui/slider.h"
#include "panel/panel_controls.h"

namespace sonivex {

namespace {

Slider** sliderSlot(std::int32_t tag) {
    switch (tag) {
    case kTagBassSlider: return &panelControls.bassSlider;
    case kTagExciterSlider: return &panelControls.exciterSlider;
    case kTagSurroundSlider: return &panelControls.surroundSlider;
    case kTagVolumeSlider: return &panelControls.volumeSlider;
    default: return nullptr;
    }
}

StateButton** buttonSlot(std::int32_t tag) {
    switch (tag) {
    case kTagAboutButton: return &panelControls.aboutButton;
    case kTagBypassButton: return &panelControls.bypassButton;
    case kTagClipButton: return &panelControls.clipButton;
    case kTagPresetButton: return &panelControls.presetButton;
    case kTagLogoButton: return &panelControls.logoButton;
    case kTagVolumeResetButton: return &panelControls.volumeResetButton;
    default: return nullptr;
    }
}

}  // namespace

ContainerView* createPanelRoot() { return new ContainerView(kTagRoot, kPanelRect, kPanelRect, nullptr); }

void layoutPanel(ContainerView* root, Listener* listener) {
    Slider* sliders[std::size(kSliderPlacements)];
    for (std::size_t i = 0; i < std::size(kSliderPlacements); ++i) {
        const SliderPlacement& place = kSliderPlacements[i];
        sliders[i] = new Slider(place.tag, place.frame, kThumbSource, root, 0.5f, 0.0f, 1.0f);
        *sliderSlot(place.tag) = sliders[i];
    }
    for (Slider* slider : sliders) slider->addListener(listener);

    StateButton* buttons[std::size(kButtonPlacements)];
    for (std::size_t i = 0; i < std::size(kButtonPlacements); ++i) {
        const ButtonPlacement& place = kButtonPlacements[i];
        buttons[i] = new StateButton(place.tag, place.frame, place.frame, root, 0.0f, 0.0f,
                                     place.maximum, place.face);
        *buttonSlot(place.tag) = buttons[i];
    }
    for (StateButton* button : buttons) button->addListener(listener);
}

ContainerView* buildPanel(SkinBitmap* skin, WindowHandle window, Listener* listener) {
    ContainerView* root = createPanelRoot();
    if (skin != nullptr) {
        skin->requireSize(kSkinSize);
        skin->create(window, kBuiltinSkinResource);
    }
    layoutPanel(root, listener);
    root->attachSkin(skin);
    panelControls.root = root;
    return root;
}

void destroyPanel() {
    ContainerView* root = panelControls.root;
    panelControls = PanelControls{};
    panelControls.root = root;
    delete root;
    panelControls.root = nullptr;
}

}  // namespace sonivex
