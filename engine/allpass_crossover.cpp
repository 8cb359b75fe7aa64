#include "engine/allpass_crossover.h"

#include <cmath>

#include "engine/constants.h"

namespace sonivex {

void AllpassCrossover::design(float rate, float frequency) {
    // Prewarped for the bilinear transform; pi/R is rounded to single
    // precision first so that every build designs the very same coefficients.
    const float piOverRate = static_cast<float>(kPi / rate);
    const double h = std::tan(static_cast<double>(piOverRate) * frequency);
    const double h2 = h * h;
    target.k1 = static_cast<float>((h - 1) / (h + 1));
    target.k2 = static_cast<float>((2 * h2 - 2) / (2 * (h2 + 1)));
    target.k3 = static_cast<float>((h2 - h + 1) / (h2 + h + 1));
}

void AllpassCrossover::reset() {
    current = target;
    state_ = State{};
}

}  // namespace sonivex
