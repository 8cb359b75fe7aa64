// A copy of the dry signal with the phase the effect gives it, or any share
// of that phase (t = 1 all of it, t = 0 next to none): what the bypass
// switch fades the effect into, so that the two meet in phase at every
// frequency. The sum of each crossover's two bands is an all-pass, and the
// bass stage adds a high-pass; the copy runs the same sections on the dry
// signal, and unwinds them by moving their corners.
#pragma once

#include "engine/biquad.h"

namespace sonivex {

class Engine;

class PhaseTwin {
public:
    // The copy's high-pass: half the bass stage's corner, so that it turns
    // the deep bass most of the way toward the effect's phase without taking
    // it down (the effect has it lifted).
    static constexpr double kCornerHz = 20.0;
    // Where the corners go as the phase unwinds: the high-pass down to this,
    // the all-passes up to this share of the rate.
    static constexpr double kUnwoundCornerHz = 0.5;
    static constexpr double kUnwoundAllpassShare = 0.49;
    // The share of the phase (from its effect end) over which the low band's
    // weight unwinds, before the corners move over the rest.
    static constexpr double kWeightShare = 0.7;

    void prepare(int rate, int channels) {
        rate_ = rate;
        channels_ = channels;
    }

    // Takes the effect's current design from the engine's stages and starts
    // from silence at phase share t.
    void start(Engine& engine, double t);
    // The share of the effect's phase, 1 all of it.
    void setPhase(double t);
    // One frame of the prepared channels.
    void step(const float* x, float* y);

private:
    // The prewarped corner of a first-order section's coefficient.
    static double warped(double k) { return (1 + k) / (1 - k); }
    double section(double logH, double t) const;

    int rate_ = 44100, channels_ = 2;
    double bassH_ = 0, exciterH_ = 0, topH_ = 0, kb_ = 1, ke_ = 1, kbHome_ = 1, keHome_ = 1;
    double bassState_[2] = {}, exciterState_[2] = {}, s2_[2] = {}, s3_[2] = {};
    double k2_ = 0, k3_ = 0, lift_ = 1, wholeWeight_ = 1, secondWeight_ = 0;
    Biquad highPass_;
    double t_ = -1;
};

}  // namespace sonivex
