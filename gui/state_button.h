// A button that steps through a fixed number of states, one skin image each,
// on every click inside it.
#pragma once

#include "gui/control.h"

namespace sonivex {

struct ButtonFace {
    static constexpr int kMaxImages = 16;
    struct Origin {
        float x = 0.0f;
        float y = 0.0f;
    };

    int stateCount = 1;
    // Every state has a normal (even) and a pressed (odd) image.
    bool doubled = false;
    // Top-left corners of the images in the skin, in order.
    Origin origins[kMaxImages] = {};
};

class StateButton : public Control {
public:
    StateButton(std::int32_t tag, const ViewRect& frame, const ViewRect& source,
                ContainerView* parent, float value, float minimum, float maximum,
                const ButtonFace& face);

    bool mouseDown(const Point& p) override;
    bool mouseDrag(const Point& p) override;
    bool mouseUp(const Point& p) override;
    void drawSelf() override;
    // Shows and draws the state's image; nothing is broadcast. A value outside
    // 0 to stateCount - 1 is clamped into that range.
    void setValue(float v) override;
    void refresh() override;

    // Points the source at the image after the last state's without drawing;
    // the caller draws with drawSelf().
    void showExtraImage();

    const ButtonFace& face() const { return face_; }
    int state() const { return state_; }
    int imageCount() const { return imageCount_; }
    int imageIndex() const { return imageIndex_; }
    bool pressed() const { return pressed_; }

private:
    void showImage(int index);
    int restingImage() const { return face_.doubled ? state_ * 2 : state_; }

    ButtonFace face_;
    int state_ = 0;
    int imageCount_ = 1;
    int imageIndex_ = 0;
    bool pressed_ = false;
};

}  // namespace sonivex
