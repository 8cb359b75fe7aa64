// The bass stage's stereo loop, both channels in one register each, as a
// kernel: its state lives in locals from construction to finish(), and a
// caller steps it one frame at a time. Its frame is BassStage::run()'s, on
// PairLanes: the steps between the crossover and the output filter are
// the stage's own, shared with that loop.
#pragma once

#include "engine/bass_stage.h"
#include "engine/glide.h"
#include "engine/sample_format.h"

#if SONIVEX_PAIRS
namespace sonivex {

class BassStage::Paired {
public:
    explicit Paired(BassStage& stage)
        : stage_(stage),
          h_(stage.hot_),
          countdown_(h_.countdown),
          blocks_(h_.blocks),
          drive_(h_.driveCurrent),
          bassWeight_(h_.bassWeight),
          highWeight_(h_.highWeight),
          delayL_(stage.delayLeft_.cursor),
          delayR_(stage.delayRight_.cursor),
          shaper_(stage.shaper_),
          split_(h_.crossover.loadPair()),
          filter_(h_.outputFilter.loadPair()),
          k_(h_.crossover.pairCoefficients()),
          b_(h_.outputFilter.pairCoefficients()),
          peakA_(pair::splatF(h_.heldPeakA)),
          peakB_(pair::splatF(h_.heldPeakB)) {
        stage.channels_ = 2;
    }

    // One frame, in place.
    SONIVEX_STEP void step(float* frame) {
        using namespace pair;
        const D x = widen(load2(frame));

        if (kDriveGlide.due(countdown_)) {
            const bool settled = h_.settled;
            stage_.glideStep(h_);
            drive_ = h_.driveCurrent;
            if (!settled) {
                k_ = h_.crossover.pairCoefficients();
                b_ = h_.outputFilter.pairCoefficients();
                bassWeight_ = h_.bassWeight;
                highWeight_ = h_.highWeight;
            }
        }

        D low, high;
        AllpassCrossover::split(x, k_, split_, low, high);
        const F n = stage_.overlap<PairLanes>(narrow(low), drive_, shaper_, blocks_, peakA_, peakB_);
        stage_.advance<PairLanes>(blocks_, peakA_, peakB_);

        const F hf = narrow(high);
        const F delayed = makeF(delayL_.step(lane0(hf)), delayR_.step(lane1(hf)));
        store2(frame, narrow(Biquad::filter(mix<PairLanes>(bassWeight_, n, highWeight_, delayed), b_, filter_)));
    }

    void finish() {
        h_.heldPeakA = PairLanes::widest(peakA_);
        h_.heldPeakB = PairLanes::widest(peakB_);
        h_.crossover.storePair(split_);
        h_.outputFilter.storePair(filter_);
        h_.countdown = countdown_;
        h_.blocks = blocks_;
        stage_.delayLeft_.cursor = delayL_;
        stage_.delayRight_.cursor = delayR_;
    }

private:
    BassStage& stage_;
    // The state is used in place rather than copied: at small host blocks
    // the copies in and out cost more than the frames themselves. What a
    // frame changes lives here.
    Hot& h_;
    int countdown_;
    Blocks blocks_;
    float drive_, bassWeight_, highWeight_;
    DelayLine::Cursor delayL_, delayR_;
    const LookupTable shaper_;
    AllpassCrossover::Pair split_;
    Biquad::Pair filter_;
    AllpassCrossover::PairCoefficients k_;
    Biquad::PairCoefficients b_;
    pair::F peakA_, peakB_;
};

}  // namespace sonivex
#endif
