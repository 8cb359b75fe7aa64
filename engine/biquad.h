// Second-order recursive filter kept entirely in double precision; designed
// here as the bass stage's 40 Hz high-pass.
#pragma once

namespace sonivex {

class Biquad {
public:
    struct Coefficients {
        double a1 = 0, a2 = 0, b0 = 0, b1 = 0, b2 = 0;
    };

    // The corner is kCorner, or the cutoff setting where that is lower.
    static constexpr double kCorner = 40.0;

    void design(float rate, float cutoffSetting);
    void reset();

    double filter(double x, int channel) {
        State& s = state_[channel];
        const double y = current.b0 * x + current.b1 * s.x1 + current.b2 * s.x2 -
                         current.a1 * s.y1 - current.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }

    Coefficients target;
    // The owner may glide these toward target between samples.
    Coefficients current;

private:
    struct State {
        double y1 = 0, y2 = 0, x1 = 0, x2 = 0;
    };
    State state_[2];
};

}  // namespace sonivex
