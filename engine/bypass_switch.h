// The live engine's bypass: switches between the effect and the dry signal
// without a dip at any frequency. The way runs through a copy of the effect
// made from the dry signal (PhaseTwin), whose phase can be wound from none
// to the effect's: a copy at next to no phase meets the dry signal in phase
// at every frequency, a copy at the full phase meets the effect.
//
// Back to the effect, three things start at once: a fade from the dry
// signal to the copy, which carries the effect's level (the bass stage's
// shaping and gains, the volume, the widening) but hardly any of its phase;
// a fade in of what the effect has beyond the copy at its full phase (the
// exciter's and the shaper's harmonics, mostly), taken as the effect less a
// second copy held at the full phase; and the winding of the first copy's
// phase, over kUnwindSeconds / kWindSpeed, at the end of which it hands
// over to the second. So the effect's sound is back within a fade, and only
// its phase takes longer. To the dry signal the same way backwards, one
// part after another: what the effect has beyond the copy goes first, then
// the phase unwinds, then the copy fades into the dry signal.
//
// At either end the switch copies its side bit for bit.
#pragma once

#include "engine/dry_delay.h"
#include "engine/phase_twin.h"

namespace sonivex {

class BassStage;
class Engine;

class BypassSwitch {
public:
    // The fades: of what the effect has beyond the copy, and between the
    // copy and the dry signal.
    static constexpr double kFadeSeconds = 0.010;
    static constexpr double kUnwindSeconds = 0.600;
    // Back to the effect the phase winds up at this many times the speed;
    // faster, the frequencies a corner passes are bent enough to show in
    // their levels.
    static constexpr int kWindSpeed = 2;
    // The phase copy starts from silence this long before the dry signal it
    // is mixed with, run over the dry signal's past, so that its filters
    // have settled when the fade begins.
    static constexpr double kWarmSeconds = 0.060;

    void prepare(int rate, int channels);
    // Frames of the dry signal's past a switch's start reads.
    int warmFrames() const { return warmFrames_; }
    // Frames a whole switch to the bypass takes.
    int switchFrames() const { return pathLength_; }

    // The state a stream starts in, which is no switch: the effect, or the
    // dry signal.
    void start(bool bypassed);
    // Heads for the dry signal (true) or the effect. A switch that starts
    // here takes the effect's design from the engine and runs the phase copy
    // over the dry signal's past: dry holds the input, and the frames it
    // gives next are `delay` frames late.
    void follow(bool bypassed, Engine& engine, const DryDelay& dry, int delay);
    // True while a switch is under way.
    bool switching() const;
    // Resting on the effect: the output is the effect, the dry signal unread.
    bool onEffect() const { return !bypassed_ && !switching(); }
    // At the dry end of the way, where a switch to the bypass has ended.
    bool atDry() const { return bypassed_ && !switching(); }

    // Interleaved frames: the effect, the dry signal as late as the effect,
    // and what to play. bass: the stage that has just made these frames of
    // the effect; delays: each frame's delay beyond the pipeline's (the
    // limiter's look-ahead).
    void process(float* out, const float* wet, const float* dry, int frames, const BassStage& bass,
                 const float* delays);

private:
    void advance();
    void mix(float* out, const float* wet, const float* dry, double bassGain);

    int channels_ = 2;
    int fadeLength_ = 1, unwindLength_ = 1, pathLength_ = 2;
    bool bypassed_ = false;
    // Where the switch stands on each of its three parts, counted in frames
    // from the dry end: what the effect has beyond the copy (0 to
    // fadeLength_), the phase (0 to unwindLength_), the copy against the
    // dry signal (0 to fadeLength_).
    int residue_ = 0, phase_ = 0, copyShare_ = 0;
    bool twinRunning_ = false;
    // The winding copy, and the one held at the full phase.
    PhaseTwin twin_, full_;
    int warmFrames_ = 0;
};

}  // namespace sonivex
