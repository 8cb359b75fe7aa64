/*
 * Converts between a value and the centre of a thumb along the frame's longer axis; a square frame
 * counts as horizontal. The constructor fixes the track's limits, and position_ holds the centre
 * from which placeThumb() derives the rectangle. Pointer events go through track(), which sets
 * position and then value and broadcasts, while setValue() goes from value to position silently.
 * lastDrawn_ remembers the thumb's old rectangle so that refresh() can erase it.
 */
#include "gui/slider.h"

#include <cmath>

namespace sonivex {

// Intermediate arithmetic runs in double precision; every stored field is a
// float, as in the rest of the product.

Slider::Slider(std::int32_t tag, const ViewRect& frame, const ViewRect& source,
               ContainerView* parent, float value, float minimum, float maximum)
    : Control(tag, frame, source, parent, value, minimum, maximum) {
    rangeScale_ = static_cast<float>(1.0 / (static_cast<double>(maximum_) - minimum_));
    thumbHeight_ = static_cast<float>(static_cast<double>(source_.bottom) - source_.top + 1.0);
    thumbWidth_ = static_cast<float>(static_cast<double>(source_.right) - source_.left + 1.0);
    vertical_ = frame_.right - frame_.left < frame_.bottom - frame_.top;
    if (vertical_) {
        half_ = std::trunc(thumbHeight_ * 0.5f);
        travel_ = static_cast<std::int32_t>(height_ - 2.0 * half_);
        low_ = static_cast<std::int32_t>(top_ + static_cast<double>(half_));
        high_ = static_cast<std::int32_t>(static_cast<double>(frame_.bottom) - half_);
    } else {
        half_ = std::trunc(thumbWidth_ * 0.5f);
        travel_ = static_cast<std::int32_t>(width_ - 2.0 * half_);
        low_ = static_cast<std::int32_t>(left_ + static_cast<double>(half_));
        high_ = static_cast<std::int32_t>(static_cast<double>(frame_.right) - half_);
    }
    // With a height of 100 over edges 0 to 99 and half_ 5, travel_ is 90, low_ 5 and high_ 94: 89
    // steps lie between the limits, hence the minus one.
    stepScale_ = static_cast<float>(1.0 / (static_cast<double>(travel_) - 1.0));
    position_ = positionForValue();
    placeThumb();
    lastDrawn_ = thumb_;
}

// Vertical sliders count up from the bottom, so the minimum sits at high_. With travel_ 90, high_
// 94 and a range of 0 to 1, value 0.5 gives 94 - 45 = 49.
float Slider::positionForValue() const {
    const double offset =
        (static_cast<double>(value_) - minimum_) * static_cast<double>(travel_) * rangeScale_;
    return static_cast<float>(vertical_ ? high_ - offset : offset + low_);
}

void Slider::placeThumb() {
    const double start = std::trunc(static_cast<double>(position_) - half_ + 0.5);
    if (vertical_) {
        thumb_.left = frame_.left;
        thumb_.right = frame_.right;
        thumb_.top = static_cast<float>(start);
        // Edges are inclusive: a start of 44 and a height of 10 end at 53.
        thumb_.bottom = static_cast<float>(start + std::trunc(thumbHeight_) - 1.0);
    } else {
        thumb_.top = frame_.top;
        thumb_.bottom = frame_.bottom;
        thumb_.left = static_cast<float>(start);
        thumb_.right = static_cast<float>(start + std::trunc(thumbWidth_) - 1.0);
    }
}

bool Slider::track(const Point& p) {
    previousPosition_ = position_;
    // Saved before the move, because the listener's refresh() runs on the new thumb_ and needs the
    // old place.
    lastDrawn_ = thumb_;
    const float c = vertical_ ? p.y : p.x;
    float next;
    if (c < static_cast<float>(low_))
        next = static_cast<float>(low_);
    else if (c > static_cast<float>(high_))
        next = static_cast<float>(high_);
    else
        next = std::trunc(c);
    // setValue() can leave a fractional position, so a pointer within half a pixel changes and
    // reports nothing.
    if (std::fabs(static_cast<double>(next) - previousPosition_) <= 0.5) return true;
    position_ = next;
    placeThumb();
    const double range = static_cast<double>(maximum_) - minimum_;
    const double steps = vertical_ ? static_cast<double>(high_) - position_
                                   : static_cast<double>(position_) - low_;
    value_ = static_cast<float>(minimum_ + steps * range * stepScale_);
    broadcast(tag_, &value_);
    return true;
}

bool Slider::mouseDown(const Point& p) { return track(p); }
bool Slider::mouseDrag(const Point& p) { return track(p); }
bool Slider::mouseUp(const Point& p) { return track(p); }

void Slider::setValue(float v) {
    // The bounds are ordered first, so a range whose minimum exceeds its maximum still clamps.
    const float lower = minimum_ < maximum_ ? minimum_ : maximum_;
    const float upper = minimum_ < maximum_ ? maximum_ : minimum_;
    if (v < lower) v = lower;
    if (v > upper) v = upper;
    value_ = v;
    previousPosition_ = position_;
    position_ = positionForValue();
    if (position_ != previousPosition_) placeThumb();
}

void Slider::setMinimum(float v) {
    minimum_ = v;
    rangeScale_ = static_cast<float>(1.0 / (static_cast<double>(maximum_) - v));
}

void Slider::setMaximum(float v) {
    maximum_ = v;
    rangeScale_ = static_cast<float>(1.0 / (static_cast<double>(v) - minimum_));
}

void Slider::drawSelf() {
    blit(source_, thumb_);
    lastDrawn_ = thumb_;
}

void Slider::refresh() {
    // The background comes first, since the old and new rectangles may overlap.
    blit(lastDrawn_, lastDrawn_);
    blit(source_, thumb_);
    lastDrawn_ = thumb_;
}

}  // namespace sonivex
