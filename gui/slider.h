// A thumb dragged along a track. Value to position spreads the range over
// `travel` pixels; position to value spreads it over travel - 1 steps, so
// dragging reaches exactly the minimum at one end and the maximum at the
// other.
#pragma once

#include "gui/control.h"

namespace sonivex {

class Slider : public Control {
public:
    // The source region is the thumb's image.
    Slider(std::int32_t tag, const ViewRect& frame, const ViewRect& source, ContainerView* parent,
           float value, float minimum, float maximum);

    // Pressing, dragging and releasing all move the thumb's centre to the
    // pointer and report the new value; the slider does not draw while it
    // tracks, its listener calls refresh().
    bool mouseDown(const Point& p) override;
    bool mouseDrag(const Point& p) override;
    bool mouseUp(const Point& p) override;
    void drawSelf() override;
    // Clamps into the range and moves the thumb; draws and reports nothing.
    void setValue(float v) override;
    void setMaximum(float v) override;
    void setMinimum(float v) override;
    // Restores the background at the thumb's old place, then draws the thumb.
    void refresh() override;
    // A disabled slider takes no pointer: a press on it goes to no control.
    // It still draws, and setValue still moves its thumb.
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }
    bool contains(const Point& p) const override { return enabled_ && Control::contains(p); }

    const ViewRect& thumb() const { return thumb_; }
    const ViewRect& lastDrawn() const { return lastDrawn_; }
    bool vertical() const { return vertical_; }
    float position() const { return position_; }
    float half() const { return half_; }
    std::int32_t low() const { return low_; }
    std::int32_t high() const { return high_; }
    std::int32_t travel() const { return travel_; }
    float rangeScale() const { return rangeScale_; }
    float stepScale() const { return stepScale_; }

private:
    bool track(const Point& p);
    void placeThumb();
    float positionForValue() const;

    ViewRect thumb_;
    ViewRect lastDrawn_;
    bool vertical_;
    float thumbWidth_;
    float thumbHeight_;
    float position_ = 0.0f;
    float previousPosition_ = 0.0f;
    float half_;
    std::int32_t low_;
    std::int32_t high_;
    std::int32_t travel_;
    float rangeScale_;
    float stepScale_;
    bool enabled_ = true;
};

}  // namespace sonivex
