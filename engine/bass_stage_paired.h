// The bass stage's stereo loop, both channels in one register each, as a
// kernel: its state lives in locals from construction to finish(), and a
// caller steps it one frame at a time. The same operations in the same
// order as BassStage::run(), lane by lane.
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
          writeIndexA_(h_.writeIndexA),
          writeIndexB_(h_.writeIndexB),
          posA_(h_.posA),
          posB_(h_.posB),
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
        const F s = shaper_.lookup(_mm_mul_ps(splatF(drive_), narrow(low)));
        float* const a = stage_.blockA_ + (writeIndexA_ + 1);
        float* const bb = stage_.blockB_ + (writeIndexB_ + 1);
        writeIndexA_ += 2;
        writeIndexB_ += 2;
        const F n = _mm_add_ps(load2(a), load2(bb));
        // The peaks are kept per lane; the largest of both is the scalar
        // loop's one peak of the block.
        const F magnitude = _mm_and_ps(s, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
        peakA_ = _mm_max_ps(magnitude, peakA_);
        store2(a, _mm_mul_ps(splatF(stage_.window_[posA_]), s));
        peakB_ = _mm_max_ps(magnitude, peakB_);
        store2(bb, _mm_mul_ps(splatF(stage_.window_[posB_]), s));
        ++posA_;
        ++posB_;
        if (posA_ == kBlockFrames) {
            stage_.completeBlock(stage_.blockA_, widest(peakA_), stage_.envelopeA_);
            posA_ = 0;
            writeIndexA_ = -1;
            peakA_ = _mm_setzero_ps();
        } else if (posB_ == kBlockFrames) {
            stage_.completeBlock(stage_.blockB_, widest(peakB_), stage_.envelopeB_);
            posB_ = 0;
            writeIndexB_ = -1;
            peakB_ = _mm_setzero_ps();
        }

        const F hf = narrow(high);
        const F delayed = makeF(delayL_.step(lane0(hf)), delayR_.step(lane1(hf)));
        const D mix = add(mul(splat(bassWeight_), widen(n)), mul(splat(highWeight_), widen(delayed)));
        store2(frame, narrow(Biquad::filter(mix, b_, filter_)));
    }

    void finish() {
        h_.heldPeakA = widest(peakA_);
        h_.heldPeakB = widest(peakB_);
        h_.crossover.storePair(split_);
        h_.outputFilter.storePair(filter_);
        h_.countdown = countdown_;
        h_.writeIndexA = writeIndexA_;
        h_.writeIndexB = writeIndexB_;
        h_.posA = posA_;
        h_.posB = posB_;
        stage_.delayLeft_.cursor = delayL_;
        stage_.delayRight_.cursor = delayR_;
    }

private:
    static float widest(pair::F peak) {
        const float l = pair::lane0(peak), r = pair::lane1(peak);
        return r > l ? r : l;
    }

    BassStage& stage_;
    // The state is used in place rather than copied: at small host blocks
    // the copies in and out cost more than the frames themselves. What a
    // frame changes lives here.
    Hot& h_;
    int countdown_, writeIndexA_, writeIndexB_, posA_, posB_;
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
