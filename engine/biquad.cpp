#include "engine/biquad.h"

#include <cmath>

#include "engine/constants.h"

namespace sonivex {

namespace {
// sinh of this gives a quality factor of about 0.6513.
constexpr double kBandwidthTerm = 0.7072135785007072;
}  // namespace

void Biquad::design(float rate, float cutoffSetting) {
    // 2 pi / R is rounded to single precision first, like every stored
    // design value, so that every build designs the same coefficients.
    const float twoPiOverRate = static_cast<float>(2 * kPi / rate);
    const double f = cutoffSetting < kCorner ? cutoffSetting : kCorner;
    const double w0 = f * static_cast<double>(twoPiOverRate);
    const double cosW0 = std::cos(w0);
    const double alpha = std::sin(w0) * std::sinh(kBandwidthTerm);
    const double d = 1.0 / (1.0 + alpha);
    target.b0 = (1 + cosW0) * d / 2;
    target.b2 = target.b0;
    target.b1 = -(1 + cosW0) * d;
    target.a1 = -2 * cosW0 * d;
    target.a2 = (1 - alpha) * d;
}

void Biquad::reset() {
    current = target;
    state_ = State{};
}

}  // namespace sonivex
