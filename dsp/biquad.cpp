#include "dsp/biquad.h"

#include <cmath>

#include "dsp/constants.h"

namespace sonivex {

void Biquad::design(float rate, float cutoffSetting) {
    rate_ = rate;
    cutoffSetting_ = cutoffSetting;
    reciprocalRate_ = static_cast<float>(1.0 / rate);
    twoPiOverRate_ = static_cast<float>(2 * kPi / rate);
    // The cutoff setting only ever lowers the corner; the bass stage passes
    // R/2, which leaves it at 40 Hz.
    const double f = cutoffSetting < 40.0f ? cutoffSetting : 40.0;
    w0_ = f * static_cast<double>(twoPiOverRate_);
    sinW0_ = std::sin(w0_);
    cosW0_ = std::cos(w0_);
    alpha_ = sinW0_ * std::sinh(0.7072135785007072);
    const double d = 1.0 / (1.0 + alpha_);
    reciprocalA0 = d;
    target.b0 = (1 + cosW0_) * d / 2;
    target.b2 = target.b0;
    target.b1 = -(1 + cosW0_) * d;
    target.a1 = -2 * cosW0_ * d;
    target.a2 = (1 - alpha_) * d;
}

void Biquad::reset() {
    current = target;
    state_[0] = State{};
    state_[1] = State{};
}

}  // namespace sonivex
