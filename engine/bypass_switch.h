// The live engine's bypass: switches between the effect and the dry signal
// without a dip at any frequency. From the effect to the dry signal (and
// back along the same way): a fade from the effect to a copy of the dry
// signal that carries the effect's phase (PhaseTwin), so that the two meet
// in phase at every frequency; then the copy's phase is unwound to next to
// none over kUnwindSeconds, too slowly to hear; then a fade to the dry
// signal itself. The widening is left to the first fade: its delayed copy
// can only lift or lower a frequency, never turn it by more than a right
// angle, and a fade between two signals less than a right angle apart keeps
// each frequency within 3 dB of the lower one.
//
// At either end the switch copies its side bit for bit.
#pragma once

#include "engine/dry_delay.h"
#include "engine/phase_twin.h"

namespace sonivex {

class Engine;

class BypassSwitch {
public:
    // The fades between the effect and the phase copy, and between the copy
    // and the dry signal.
    static constexpr double kFadeSeconds = 0.010;
    static constexpr double kUnwindSeconds = 0.600;
    // Back to the effect the phase winds up at this many times the speed,
    // since the effect is only heard once it has (0.3 s); faster, the
    // frequencies a corner passes are bent enough to show in their levels.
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
    bool switching() const { return position_ != target_; }
    // Resting on the effect: the output is the effect, the dry signal unread.
    bool onEffect() const { return position_ == 0 && target_ == 0; }
    // At the dry end of the way, where a switch to the bypass has ended.
    bool atDry() const { return position_ == pathLength_; }

    // Interleaved frames: the effect, the dry signal as late as the effect,
    // and what to play.
    void process(float* out, const float* wet, const float* dry, int frames);

private:
    void advance();
    void mix(float* out, const float* wet, const float* dry);

    int channels_ = 2;
    // 0 is the effect; fadeLength_ and the unwinding after it lead to
    // pathLength_, the dry signal.
    int fadeLength_ = 1, unwindLength_ = 1, pathLength_ = 2;
    int position_ = 0, target_ = 0;
    PhaseTwin twin_;
    int warmFrames_ = 0;
};

}  // namespace sonivex
