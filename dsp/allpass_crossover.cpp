#include "dsp/allpass_crossover.h"

#include <cmath>

#include "dsp/constants.h"

namespace sonivex {

void AllpassCrossover::design(float rate, float frequency) {
    rate_ = rate;
    reciprocalRate_ = static_cast<float>(1.0 / rate);
    piOverRate_ = static_cast<float>(kPi / rate);
    // Prewarped for the bilinear transform; uses the stored single-precision
    // pi/R so every build designs the very same coefficients.
    const double h = std::tan(static_cast<double>(piOverRate_) * frequency);
    const double h2 = h * h;
    target.k1 = static_cast<float>((h - 1) / (h + 1));
    target.k2 = static_cast<float>((2 * h2 - 2) / (2 * (h2 + 1)));
    target.k3 = static_cast<float>((h2 - h + 1) / (h2 + h + 1));
}

void AllpassCrossover::reset() {
    current = target;
    state_[0] = State{};
    state_[1] = State{};
}

}  // namespace sonivex
