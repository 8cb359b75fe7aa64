#include "panel/panel.h"

#include <cmath>

#include "panel/panel_layout.h"

namespace sonivex {

Panel::Panel(ParameterSink* sink, PanelShell* shell) : controller_(*this, sink, shell) {}

Panel::~Panel() { destroy(); }

ContainerView* Panel::build(SkinBitmap* skin, WindowHandle window) {
    destroy();
    controller_.windowOpened(window);
    ContainerView* root = createPanelRoot();
    if (skin != nullptr) {
        skin->requireSize(kSkinSize);
        skin->create(window, kBuiltinSkinResource);
        skin->setScale(scale_);
    }
    skin_ = skin;
    layoutPanel(root, &controller_, controls_);
    root->attachSkin(skin);
    controls_.root = root;
    return root;
}

void Panel::destroy() {
    // The controls say goodbye to the controller as they go, and it must
    // not reach for them then.
    ContainerView* root = controls_.root;
    controls_ = PanelControls{};
    controls_.root = root;
    delete root;
    controls_.root = nullptr;
    skin_ = nullptr;
    captured_ = false;
}

void Panel::setScale(int scale) {
    scale_ = panelScaleFrom(scale);
    if (skin_ != nullptr) skin_->setScale(scale_);
}

Point Panel::panelPoint(const Point& windowPoint) const {
    if (scale_ == 1) return windowPoint;
    // Rounded down, so that a block's every pixel (and, off the left or top
    // edge of a captured drag, the blocks beyond) maps to one panel pixel.
    const float n = static_cast<float>(scale_);
    return {std::floor(windowPoint.x / n), std::floor(windowPoint.y / n)};
}

bool Panel::press(const Point& p) {
    if (controls_.root == nullptr || !controls_.root->dispatchMouseDown(panelPoint(p))) return false;
    captured_ = true;
    return true;
}

void Panel::move(const Point& p) {
    if (controls_.root != nullptr) controls_.root->dispatchMouseMove(panelPoint(p));
}

bool Panel::release(const Point& p) {
    if (controls_.root == nullptr || !controls_.root->dispatchMouseUp(panelPoint(p))) return false;
    captured_ = false;
    return true;
}

void Panel::draw() {
    if (controls_.root != nullptr) controls_.root->draw();
}

}  // namespace sonivex
