#include "panel/panel.h"

#include "panel/panel_layout.h"

namespace sonivex {

Panel::Panel(ParameterSink* sink, PanelShell* shell) : controller_(*this, sink, shell) {}

Panel::~Panel() { destroy(); }

ContainerView* Panel::build(SkinBitmap* skin, WindowHandle window) {
    destroy();
    controller_.window = window;
    ContainerView* root = createPanelRoot();
    if (skin != nullptr) skin->create(window, kBuiltinSkinResource);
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
    captured_ = false;
}

bool Panel::press(const Point& p) {
    if (controls_.root == nullptr || !controls_.root->dispatchMouseDown(p)) return false;
    captured_ = true;
    return true;
}

void Panel::move(const Point& p) {
    if (controls_.root != nullptr) controls_.root->dispatchMouseMove(p);
}

bool Panel::release(const Point& p) {
    if (controls_.root == nullptr || !controls_.root->dispatchMouseUp(p)) return false;
    captured_ = false;
    return true;
}

void Panel::draw() {
    if (controls_.root != nullptr) controls_.root->draw();
}

}  // namespace sonivex
