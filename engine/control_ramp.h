// A control that moves linearly over a fixed number of frames from wherever
// it is to its newest value, instead of stepping (the stereo and the volume
// of the live engine: both are plain gains, and a step in a gain clicks).
#pragma once

namespace sonivex {

class ControlRamp {
public:
    // How many frames a move takes (at least 1).
    void prepare(int lengthFrames) { length_ = lengthFrames > 0 ? lengthFrames : 1; }

    // Stands at v at once, no move under way.
    void jump(float v) {
        value_ = from_ = to_ = v;
        position_ = length_;
    }
    // Heads for v from where it is now; the value it already heads for
    // changes nothing.
    void moveTo(float v) {
        if (v == to_) return;
        from_ = value_;
        to_ = v;
        position_ = 0;
    }
    bool moving() const { return position_ < length_; }

    // Goes `frames` frames further along a move under way and returns where
    // that is; the last step lands on the target exactly.
    float advance(int frames) {
        position_ += frames;
        if (position_ >= length_) {
            position_ = length_;
            value_ = to_;
        } else {
            value_ = static_cast<float>(from_ + static_cast<double>(to_ - from_) * position_ / length_);
        }
        return value_;
    }
    float value() const { return value_; }

private:
    float value_ = 0, from_ = 0, to_ = 0;
    int position_ = 1;  // frames into the move; == length_: arrived
    int length_ = 1;
};

}  // namespace sonivex
