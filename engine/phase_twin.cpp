#include "engine/phase_twin.h"

#include <cmath>

#include "engine/constants.h"
#include "engine/engine.h"

namespace sonivex {

void PhaseTwin::start(Engine& engine, double t) {
    // The all-pass corners move on the prewarped frequency scale, in equal
    // ratios: every frequency turns while a corner passes it, none in a rush.
    const AllpassCrossover::Coefficients& bass = engine.bass().crossover().target;
    bassH_ = std::log(warped(bass.k1));
    k2_ = bass.k2;
    k3_ = bass.k3;
    // The bass stage lifts its low band by about its drive over the drive at
    // amount 0 (for bass that is not loud enough to be held down); weighting
    // the copy's low band alike turns the copy's phase around the split
    // toward the effect's.
    lift_ = engine.bass().driveTarget() / BassStage::kMinimumDrive;
    exciterH_ = std::log(warped(engine.exciter().crossover().target.k1));
    topH_ = std::log(std::tan(kPi * kUnwoundAllpassShare));
    kbHome_ = section(bassH_, 1.0);
    keHome_ = section(exciterH_, 1.0);
    for (int c = 0; c < 2; ++c) bassState_[c] = exciterState_[c] = s2_[c] = s3_[c] = 0;
    t_ = -1;
    setPhase(t);
    highPass_.reset();
}

void PhaseTwin::setPhase(double t) {
    if (t == t_) return;
    t_ = t;
    // The low band's weight goes back to 1 in the first part of the way,
    // with the corners where the effect has them; only then do the
    // corners move. Low band and high band weighted g and 1 are (g + 1)
    // times the first-order section plus (g - 1) times the second-order
    // one, and the two only split the bands while their corners match:
    // moved apart under a weight, they lifted the mid-range by up to half
    // as much again on the way.
    // Each along a raised cosine, so that neither starts or stops with a
    // jolt where the other takes over.
    const double corners = t >= kWeightShare ? 1.0 : 0.5 - 0.5 * std::cos(kPi * t / kWeightShare);
    const double weight =
        t <= kWeightShare ? 0.0 : 0.5 - 0.5 * std::cos(kPi * (t - kWeightShare) / (1 - kWeightShare));
    // Home, the corners are the effect's own: no need to place them again.
    kb_ = corners == 1.0 ? kbHome_ : section(bassH_, corners);
    ke_ = corners == 1.0 ? keHome_ : section(exciterH_, corners);
    const double g = 1 + weight * (lift_ - 1);
    wholeWeight_ = 0.5 * (g + 1);
    secondWeight_ = 0.5 * (g - 1);
    const double corner = kUnwoundCornerHz * std::pow(kCornerHz / kUnwoundCornerHz, t);
    highPass_.design(static_cast<float>(rate_), static_cast<float>(corner));
    highPass_.current = highPass_.target;
}

void PhaseTwin::step(const float* x, float* y) {
    for (int c = 0; c < channels_; ++c) {
        const double u = x[c];
        const double a = u - kb_ * bassState_[c];
        const double first = bassState_[c] + kb_ * a;
        bassState_[c] = a;
        // The crossover's second-order section, at its own design.
        const double b = u - k3_ * s3_[c];
        const double second = s3_[c] + k3_ * b;
        const double d = b - k2_ * s2_[c];
        s3_[c] = s2_[c] + k2_ * d;
        s2_[c] = d;
        const double p = wholeWeight_ * first + secondWeight_ * second;
        const double e = p - ke_ * exciterState_[c];
        const double q = exciterState_[c] + ke_ * e;
        exciterState_[c] = e;
        y[c] = static_cast<float>(highPass_.filter(q, c));
    }
}

// The coefficient of a first-order section whose prewarped corner is t of
// the way from the top of the scale to exp(logH).
double PhaseTwin::section(double logH, double t) const {
    const double h = std::exp(t * logH + (1 - t) * topH_);
    return (h - 1) / (h + 1);
}

}  // namespace sonivex
