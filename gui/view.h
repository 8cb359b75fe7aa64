// What a container sees of its children: drawing, the pointer events and the
// hit tests. Every default answers "not mine".
#pragma once

#include "gui/broadcaster.h"
#include "gui/geometry.h"

namespace sonivex {

class View : public Broadcaster {
public:
    ~View() override = default;

    virtual void draw() = 0;
    virtual bool mouseDown(const Point&) { return false; }
    virtual bool mouseDrag(const Point&) { return false; }
    virtual bool mouseUp(const Point&) { return false; }
    virtual bool contains(const Point&) const { return false; }
    virtual bool containsX(const Point&) const { return false; }
    virtual bool containsY(const Point&) const { return false; }
};

}  // namespace sonivex
