// How a setting moves from where it is to where it was set: in steps, each
// a fixed share of the way, so that no slider move or redesign clicks.
#pragma once

namespace sonivex {

struct Glide {
    // The countdown starts again from here after each step.
    int reload;
    double targetWeight, currentWeight;

    // Counts one frame off; true on the frames a step falls on.
    bool due(int& countdown) const {
        if (countdown <= 0) {
            countdown = reload;
            return true;
        }
        --countdown;
        return false;
    }

    double toward(double target, double current) const { return targetWeight * target + currentWeight * current; }
};

// A step every 45 frames (about 1 ms at 44.1 kHz) is fine enough that the
// steps themselves are never heard and costs next to nothing beside the
// per-frame filtering. The bass and exciter drive move 1/32 of the way per
// step, a time constant of about 33 ms: a slider dragged across its range
// bends the curves smoothly instead of jumping between them. The stereo
// stage's width and high-pass move a tenth per step (about 10 ms), quick
// enough that its filter is in place within the first tens of milliseconds
// after a redesign; those weights are the float 0.1 and 0.9, in double.
inline constexpr Glide kDriveGlide{44, 1.0 / 32, 31.0 / 32};
inline constexpr Glide kStereoGlide{44, static_cast<double>(0.1f), static_cast<double>(0.9f)};

}  // namespace sonivex
