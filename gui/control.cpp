/*
 * Stores the starting value and range exactly as given, unclamped, and leaves placement and
 * parenting to ContainerView.
 */
#include "gui/control.h"

namespace sonivex {

Control::Control(std::int32_t tag, const ViewRect& frame, const ViewRect& source,
                 ContainerView* parent, float value, float minimum, float maximum)
    : ContainerView(tag, frame, source, parent), value_(value), minimum_(minimum), maximum_(maximum) {}

}  // namespace sonivex
