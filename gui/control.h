// A view with a float value in a range, reported to the listeners with the
// control's tag when the user changes it. Changes from code report nothing.
#pragma once

#include "gui/container_view.h"

namespace sonivex {

class Control : public ContainerView {
public:
    Control(std::int32_t tag, const ViewRect& frame, const ViewRect& source, ContainerView* parent,
            float value, float minimum, float maximum);

    virtual float value() const { return value_; }
    virtual float maximum() const { return maximum_; }
    virtual float minimum() const { return minimum_; }
    virtual void setValue(float v) { value_ = v; }
    virtual void setMaximum(float v) { maximum_ = v; }
    virtual void setMinimum(float v) { minimum_ = v; }
    // Redraw after the value was set from code.
    virtual void refresh() = 0;

protected:
    float value_;
    float minimum_;
    float maximum_;
};

}  // namespace sonivex
