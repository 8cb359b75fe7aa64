#include "gui/container_view.h"

#include <algorithm>

namespace sonivex {

ContainerView::ContainerView(std::int32_t tag, const ViewRect& frame, const ViewRect& source,
                             ContainerView* parent)
    : tag_(tag),
      frame_(frame),
      source_(source),
      left_(static_cast<std::int32_t>(frame.left)),
      top_(static_cast<std::int32_t>(frame.top)),
      width_(static_cast<std::int32_t>(frame.right - frame.left + 1.0f)),
      height_(static_cast<std::int32_t>(frame.bottom - frame.top + 1.0f)),
      parent_(parent) {
    if (parent_ != nullptr) parent_->addChild(this);
}

ContainerView::~ContainerView() {
    // Each child's own destructor broadcasts "Bded"; the list keeps insertion
    // order, so listeners hear the controls in the order they were made.
    for (View* child : children_) delete child;
    children_.clear();
    tracked_ = nullptr;
    skin_.reset();
}

void ContainerView::draw() {
    drawSelf();
    for (View* child : children_) child->draw();
}

void ContainerView::drawSelf() { blit(frame_, frame_); }

bool ContainerView::containsX(const Point& p) const {
    return frame_.left <= p.x && p.x <= frame_.right;
}

bool ContainerView::containsY(const Point& p) const {
    return frame_.top <= p.y && p.y <= frame_.bottom;
}

bool ContainerView::contains(const Point& p) const { return containsX(p) && containsY(p); }

void ContainerView::loadSkin(const char* path, std::int32_t reserved) {
    if (!SkinBitmap::acceptablePath(path)) return;
    if (skin_) skin_->loadFromFile(path, reserved);
    draw();
}

// A press goes to the first child under the pointer, which then receives
// every move and the release wherever the pointer goes. A press that misses
// every child leaves the tracked child as it was, which after a completed
// release is none.
bool ContainerView::dispatchMouseDown(const Point& p) {
    if (children_.empty()) return false;
    for (View* child : children_) {
        if (child->contains(p)) {
            tracked_ = child;
            break;
        }
    }
    return tracked_ != nullptr ? tracked_->mouseDown(p) : false;
}

bool ContainerView::dispatchMouseMove(const Point& p) {
    if (children_.empty() || tracked_ == nullptr) return false;
    return tracked_->mouseDrag(p);
}

bool ContainerView::dispatchMouseUp(const Point& p) {
    if (children_.empty() || tracked_ == nullptr) return false;
    View* child = tracked_;
    const bool taken = child->mouseUp(p);
    tracked_ = nullptr;
    return taken;
}

void ContainerView::addChild(View* child) {
    if (child == nullptr) return;
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
    children_.push_back(child);
}

void ContainerView::attachSkin(SkinBitmap* skin) { skin_.reset(skin); }

void ContainerView::blit(const ViewRect& source, const ViewRect& destination) {
    ContainerView* root = this;
    while (root->parent_ != nullptr) root = root->parent_;
    if (root->skin_) root->skin_->blit(source, destination);
}

}  // namespace sonivex
