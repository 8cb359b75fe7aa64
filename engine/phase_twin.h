// A copy of the effect made from the dry signal, with any share of the
// effect's phase (t = 1 all of it, t = 0 next to none): what the bypass
// switch fades through, so that the effect and the dry signal meet in phase
// at every frequency. The sum of each crossover's two bands is an all-pass,
// and the bass stage adds a high-pass; the copy runs the same sections on
// the dry signal and unwinds them by moving their corners. It also carries
// what the effect does to the level: the bass stage's shaper and block
// gains on the low band, the stereo stage's volume and widening, so that
// the effect's own sound can come back at once while only the phase still
// has to turn.
#pragma once

#include "engine/biquad.h"
#include "engine/lookup_table.h"

namespace sonivex {

class Engine;

class PhaseTwin {
public:
    // The copy's high-pass at its full phase: the bass stage's own, so that
    // what the effect has beyond the copy holds next to no deep bass. The
    // lift goes through it from the start of the way, since the effect
    // lifts none of what it takes away.
    static constexpr double kCornerHz = Biquad::kCorner;
    // Where the corners go as the phase unwinds: the high-pass down to this,
    // the all-passes up to this share of the rate.
    static constexpr double kUnwoundCornerHz = 0.5;
    static constexpr double kUnwoundAllpassShare = 0.49;
    // The schedule over the phase share t, from the dry end: both all-pass
    // corners down to kHighHz over the first kTrebleShare, so that the
    // treble carries the effect's phase as soon as the effect's own treble
    // is back; the bass corner the rest of the way by kCornersShare; then
    // the low band moves from a low-phase shelf onto the crossover's own.
    // The high-pass corner moves over the whole way.
    static constexpr double kTrebleShare = 0.05, kCornersShare = 0.63;
    static constexpr double kHighHz = 3000.0;
    // The shelf's corner, as a share of the bass stage's split: at the
    // split itself it lifts about as much as the crossover's low band up to
    // there, and no more of the mid-range than it must.
    static constexpr double kShelfShare = 1.0;

    void prepare(int rate, int channels) {
        rate_ = rate;
        channels_ = channels;
    }

    // Takes the effect's current design from the engine's stages and starts
    // from silence at phase share t.
    void start(Engine& engine, double t);
    // The share of the effect's phase, 1 all of it.
    void setPhase(double t);
    // How much of the effect's level (lift, volume, widening) the copy
    // carries, 1 all of it.
    void setShare(double m) { share_ = m; }
    // One frame of the prepared channels. bassGain: the gain the bass
    // stage's normalisation gave the low band the effect plays in this
    // frame (BassStage::readoutGain).
    void step(const float* x, float* y, double bassGain);

private:
    // The prewarped corner of a first-order section's coefficient.
    static double warped(double k) { return (1 + k) / (1 - k); }
    static double coefficient(double logH);
    // One lane through the sections: channel 0 or 1, or 2 the widening's.
    double lane(double u, int c, double bassGain);

    int rate_ = 44100, channels_ = 2;
    double bassH_ = 0, exciterH_ = 0, topH_ = 0, highH_ = 0, kb_ = 1, ke_ = 1;
    double bassState_[3] = {}, exciterState_[3] = {}, liftExciterState_[3] = {}, s2_[3] = {}, s3_[3] = {}, shelfState_[3] = {};
    double k2_ = 0, k3_ = 0, weight_ = 1, shelfK_ = 0.01;
    // The bass stage's shaper and drive, and the shaper's slope at rest for
    // the widening's lane (a mid signal, which the stage never shapes).
    LookupTable shaper_;
    double drive_ = 1, slope_ = 1;
    Biquad highPass_, midHighPass_, liftHighPass_, liftMidHighPass_;
    double t_ = -1;
    // The stereo stage's volume and widening, copied at the start.
    static constexpr int kRing = 19200 + 2;
    double share_ = 1, gain_ = 1, amount_ = 0, b_ = 0, beta_ = 0, gamma_ = 0, scale_ = 2;
    int whole_ = 1, write_ = 0, ringLength_ = kRing;
    float frac_ = 0;
    double hx1_ = 0, hx2_ = 0, hy1_ = 0, hy2_ = 0;
    float ring_[kRing] = {};
};

}  // namespace sonivex
