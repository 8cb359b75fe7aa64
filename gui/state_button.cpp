/*
 * Shows one image per state, or a resting and a pressed one, and moves to the next state when the
 * pointer is released inside. A press only advances imageIndex_; dragging out takes that step back
 * and dragging in repeats it, with pressed_ telling whether it is applied. state_ and value_
 * change only on release or in setValue(), which both recompute the image from the state.
 */
#include "gui/state_button.h"

namespace sonivex {

namespace {

// The state a value selects, kept inside the button's states so that no
// image outside its origins is ever shown. NaN counts as the first state.
float clampToStates(float v, int stateCount) {
    const float highest = static_cast<float>(stateCount - 1);
    // Written as a negation so that NaN, which fails every comparison, lands here too.
    if (!(v >= 0.0f)) return 0.0f;
    if (v > highest) return highest;
    return v;
}

int clampStateCount(const ButtonFace& face) {
    // A doubled face uses two images per state, so 16 origins hold at most 8 states.
    const int limit = face.doubled ? ButtonFace::kMaxImages / 2 : ButtonFace::kMaxImages;
    if (face.stateCount < 1) return 1;
    return face.stateCount > limit ? limit : face.stateCount;
}

}  // namespace

StateButton::StateButton(std::int32_t tag, const ViewRect& frame, const ViewRect& source,
                         ContainerView* parent, float value, float minimum, float maximum,
                         const ButtonFace& face)
    : Control(tag, frame, source, parent, value, minimum, maximum), face_(face) {
    face_.stateCount = clampStateCount(face);
    value_ = clampToStates(value, face_.stateCount);
    // A fraction is dropped here but kept in value_: with three states, 1.7 selects state 1.
    state_ = static_cast<int>(value_);
    imageCount_ = face_.doubled ? face_.stateCount * 2 : face_.stateCount;
    imageIndex_ = restingImage();
    showImage(imageIndex_);
    pressed_ = false;
}

void StateButton::showImage(int index) {
    // An index without an origin leaves the source on the previous image.
    if (index < 0 || index >= ButtonFace::kMaxImages) return;
    const ButtonFace::Origin& o = face_.origins[index];
    source_.top = o.y;
    source_.left = o.x;
    source_.bottom = o.y + static_cast<float>(height_) - 1.0f;
    source_.right = o.x + static_cast<float>(width_) - 1.0f;
}

void StateButton::showExtraImage() { showImage(face_.stateCount); }

bool StateButton::mouseDown(const Point&) {
    pressed_ = true;
    // In a doubled face, state 1 rests on image 2 and a press shows image 3.
    imageIndex_ = imageIndex_ + 1 >= imageCount_ ? 0 : imageIndex_ + 1;
    showImage(imageIndex_);
    drawSelf();
    return true;
}

bool StateButton::mouseDrag(const Point& p) {
    const bool inside = contains(p);
    if (pressed_ && !inside) {
        pressed_ = false;
        imageIndex_ = imageIndex_ - 1 < 0 ? imageCount_ - 1 : imageIndex_ - 1;
        showImage(imageIndex_);
        drawSelf();
    } else if (!pressed_ && inside) {
        pressed_ = true;
        imageIndex_ = imageIndex_ + 1 >= imageCount_ ? 0 : imageIndex_ + 1;
        showImage(imageIndex_);
        drawSelf();
    }
    return true;
}

bool StateButton::mouseUp(const Point& p) {
    if (contains(p)) {
        state_ = state_ + 1 >= face_.stateCount ? 0 : state_ + 1;
        value_ = static_cast<float>(state_);
        imageIndex_ = restingImage();
        showImage(imageIndex_);
        drawSelf();
        // Cleared before the broadcast, so a listener finds the button already settled in its new
        // state.
        pressed_ = false;
        broadcast(tag_, &value_);
    }
    return true;
}

void StateButton::setValue(float v) {
    value_ = clampToStates(v, face_.stateCount);
    state_ = static_cast<int>(value_);
    imageIndex_ = restingImage();
    showImage(imageIndex_);
    drawSelf();
}

void StateButton::drawSelf() { blit(source_, frame_); }

void StateButton::refresh() { blit(source_, frame_); }

}  // namespace sonivex
