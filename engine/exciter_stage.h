// Second stage: splits at 2500 Hz, holds the high band under a look-ahead
// limiter, drives it into a smoothed saturating gain curve, restores its
// level and mixes it back over the equally delayed low band.
#pragma once

#include <atomic>

#include "engine/allpass_crossover.h"
#include "engine/block_limiter.h"
#include "engine/lookup_table.h"
#include "engine/pair.h"

namespace sonivex {

class ExciterStage {
public:
    static constexpr int kGainTableSize = 2048;
    static constexpr int kWindowLength = 512;
    static constexpr float kSplitHz = 2500.0f;
    // The amount at construction, before any setAmount.
    static constexpr float kInitialAmount = 55.0f;

    ExciterStage();
    ExciterStage(const ExciterStage&) = delete;
    ExciterStage& operator=(const ExciterStage&) = delete;

    // v in 0..1, the exciter slider's value.
    void setAmount(float v);

    // frames frames of channels (1 or 2) interleaved samples, in place.
    void process(float* samples, int frames, int channels);
    // process() on the loops every build has, the scalar ones, also where
    // process() would take the stereo loop with both channels in one
    // register: the two must agree bit for bit, and a build without SSE2
    // has only these.
    void processPortable(float* samples, int frames, int channels);

    // Designs every rate-dependent coefficient for rate and restarts the
    // signal state. Allocates nothing, so the audio thread may call it.
    void redesign(float rate);
    float designRate() const { return designRate_; }

    // Read access for tests and diagnostics.
    const float* gainTable() const { return gainTable_; }
    const AllpassCrossover& crossover() const { return hot_.crossover; }
    const BlockLimiter& limiter(int channel) const { return limiter_[channel]; }
    float amount() const { return amount_.load(std::memory_order_relaxed); }
    float driveTarget() const { return driveTarget_.load(std::memory_order_relaxed); }
    float outputGainTarget() const { return outputGainTarget_.load(std::memory_order_relaxed); }
    float drive() const { return hot_.drive; }
    float outputGain() const { return hot_.outputGain; }
    float upperLevel() const { return upperLevel_; }
    float lowerLevel() const { return lowerLevel_; }
    float gainGlide() const { return gainGlide_; }
    float curveGain(int channel) const { return hot_.curveGain[channel]; }

#if SONIVEX_PAIRS
    // The stereo loop's state for a run of frames (exciter_stage_paired.h).
    class Paired;
#endif

private:
    // Everything a frame changes, besides the limiters' own state. A chunk
    // works on a local copy, written back at its end.
    struct Hot {
        AllpassCrossover crossover;
        float curveGain[2] = {1.0f, 1.0f};
        float drive = 0, outputGain = 0;
        int countdown = 0;
        // The crossover's coefficients no longer move (see BassStage).
        bool settled = false;
    };

    // The curve's constants on lanes, made once per chunk.
    template <class L>
    struct Curve {
        LookupTable lookup;
        typename L::F upperLevel, lowerLevel;
        typename L::D glide, glideComplement;
    };

    void design();
    void designForRate();
    void reset();
    template <int Channels>
    void run(int frames, float* buffer);
    void runPaired(int frames, float* buffer);
    void glideStep(Hot& h) const;
    // The part of a frame the scalar loop and the paired kernel share,
    // written once over lanes (engine/pair.h): the limited band r through
    // the gain curve, whose smoothed gain curveGain moves on, its level
    // restored by the limiters' cross-faded gain, undo(), and mixed over the
    // delayed low band d.
    template <class L, class Undo>
    static SONIVEX_STEP typename L::F excite(const Curve<L>& k, typename L::F r, typename L::D d,
                                             typename L::D& curveGain, Undo undo, float drive, float outputGain);
    // The curve's constants, for a loop to hold as locals: the buffer and
    // the limiters' storage are floats too, and the compiler would
    // otherwise reload the members after each store.
    template <class L>
    Curve<L> curve() const {
        return {lookup_, L::splatF(upperLevel_), L::splatF(lowerLevel_), L::splat(gainGlide_),
                L::splat(gainGlideComplement_)};
    }

    std::atomic<float> amount_{kInitialAmount};
    std::atomic<float> driveTarget_{0};
    std::atomic<float> outputGainTarget_{0};
    float gainTable_[kGainTableSize];
    LookupTable lookup_;
    float upperLevel_ = 0, lowerLevel_ = 0;
    float gainGlide_ = 0, gainGlideComplement_ = 0;
    BlockLimiter limiter_[2];
    float designRate_ = 0;
    Hot hot_;
};

}  // namespace sonivex
