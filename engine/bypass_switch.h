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
// Back from the dry signal to the effect the same way would take a third of
// a second (the phase winds up slowly, or the levels bend): instead a chain
// of fixed copies, each a step further along the phase and each kept
// running on the dry signal while bypassed, is faded through, one after
// the other, quickly. Neighbours in the chain are less than a right angle
// apart at every frequency, so no fade between them dips; fixed filters
// have nothing that moves, so nothing buzzes. The steps that turn the bass
// take longer, since a tone's phase can only turn so fast before its
// samples step further than its own.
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
    // Turned back to the effect before the dry signal is reached, the phase
    // winds up at this many times the speed, since the effect is only heard
    // once it has (at most 0.3 s); faster, the
    // frequencies a corner passes are bent enough to show in their levels.
    static constexpr int kWindSpeed = 2;
    // The phase copy starts from silence this long before the dry signal it
    // is mixed with, run over the dry signal's past, so that its filters
    // have settled when the fade begins.
    static constexpr double kWarmSeconds = 0.060;

    // The copies of the chain back to the effect, each with its own share of
    // the effect's phase (the last one all of it) and its fade
    // (bypass_switch.cpp).
    static constexpr int kChainLength = 9;
    // The first copies only turn the mid and high frequencies, quickly; the
    // little they turn the bass (each all-pass delays it a touch) would
    // spread a bass note over the highs when faded that fast. They take
    // their turn on what lies above kSplitHz, the dry signal's part below it
    // passing as it is, and the bass meets their little turn in the slower
    // steps after them.
    static constexpr int kFastLength = 6;
    static constexpr double kSplitHz = 150.0;
    // The last fade, from the whole-phase copy to the effect: as long as the
    // one into it on the way to the dry signal, since what the effect adds
    // to the bass (its drive's harmonics) must not come in faster.
    static constexpr double kLastFadeSeconds = 0.010;

    void prepare(int rate, int channels);
    // Frames from the start of a switch back from the dry signal until the
    // output is the effect's.
    int returnFrames() const { return chainEnd_[kChainLength]; }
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

    // Interleaved frames: the effect, the dry signal as late as the effect,
    // and what to play.
    void process(float* out, const float* wet, const float* dry, int frames);

private:
    void advance();
    void mix(float* out, const float* wet, const float* dry);
    void mixChain(float* out, const float* wet, const float* dry);
    void runChain(const float* dry);
    void designChain(Engine& engine, bool clear);

    int channels_ = 2;
    // 0 is the effect; fadeLength_ and the unwinding after it lead to
    // pathLength_, the dry signal.
    int fadeLength_ = 1, unwindLength_ = 1, pathLength_ = 2;
    int position_ = 0, target_ = 0;
    bool twinRunning_ = false;
    PhaseTwin twin_;
    // The chain back: whether it runs (from the start of a switch to the
    // dry signal on, so that it has settled when the way back starts),
    // whether the output follows it, and where along it (0 the dry signal).
    bool chainRunning_ = false, returning_ = false;
    int chainPosition_ = 0;
    float chainDrive_ = 0;
    PhaseTwin chain_[kChainLength];
    float chainOut_[kChainLength][2] = {};
    // A fourth-order high-pass: the dry signal above kSplitHz.
    struct Section {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
        void design(int rate, double hz, double q);
        double filter(double x, int c);
        void clear();
    };
    Section split_[2];
    // Where each step's fade ends, in frames from the dry signal.
    int chainEnd_[kChainLength + 1] = {};
    int warmFrames_ = 0;
};

}  // namespace sonivex
