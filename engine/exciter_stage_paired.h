// The exciter's stereo loop as a kernel (see bass_stage_paired.h): both
// channels per register, for limiters whose indices agree, the same
// operations in the same order as ExciterStage::run(), lane by lane: from
// the limited band on, the stage's own steps, shared with that loop. Both
// limiters' windows hold the same values, so one serves both lanes.
#pragma once

#include "engine/exciter_stage.h"
#include "engine/glide.h"
#include "engine/pair.h"

#if SONIVEX_PAIRS
namespace sonivex {

class ExciterStage::Paired {
public:
    using Core = BlockLimiter::Core;

    explicit Paired(ExciterStage& stage)
        : stage_(stage),
          h_(stage.hot_),
          left_(stage.limiter_[0].core),
          right_(stage.limiter_[1].core),
          countdown_(h_.countdown),
          drive_(h_.drive),
          outputGain_(h_.outputGain),
          halfAL_(left_.halfA),
          halfAR_(right_.halfA),
          halfBL_(left_.halfB),
          halfBR_(right_.halfB),
          delayL_(stage.limiter_[0].companion.cursor),
          delayR_(stage.limiter_[1].companion.cursor),
          curve_(stage.curve<PairLanes>()),
          window_(left_.window),
          length_(left_.length),
          indexA_(left_.indexA),
          indexB_(left_.indexB),
          split_(h_.crossover.loadPair()),
          k_(h_.crossover.pairCoefficients()),
          curveGain_(pair::make(h_.curveGain[0], h_.curveGain[1])),
          gainA_(pair::make(left_.gainA, right_.gainA)),
          gainB_(pair::make(left_.gainB, right_.gainB)),
          peakA_(pair::makeF(left_.peakA, right_.peakA)),
          peakB_(pair::makeF(left_.peakB, right_.peakB)) {}

    // Whether the stage's two limiters step together, as this kernel needs:
    // they do unless mono chunks came between.
    static bool fits(const ExciterStage& stage) {
        const Core& l = stage.limiter_[0].core;
        const Core& r = stage.limiter_[1].core;
        return l.indexA == r.indexA && l.indexB == r.indexB;
    }

    // One frame, in place.
    SONIVEX_STEP void step(float* buffer) {
        using namespace pair;
        if (kDriveGlide.due(countdown_)) {
            const bool settled = h_.settled;
            stage_.glideStep(h_);
            drive_ = h_.drive;
            outputGain_ = h_.outputGain;
            if (!settled) k_ = h_.crossover.pairCoefficients();
        }
        D low, high;
        AllpassCrossover::split(widen(load2(buffer)), k_, split_, low, high);
        const F x = narrow(high);

        // Both limiters' step().
        const F r = _mm_add_ps(gather2(halfAL_ + indexA_, halfAR_ + indexA_),
                               gather2(halfBL_ + indexB_, halfBR_ + indexB_));
        // x < 0 ? -x : x differs from the absolute value only for -0 and a
        // NaN, which no comparison below can tell from it.
        const F magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
        peakA_ = _mm_max_ps(magnitude, peakA_);
        scatter2(halfAL_ + indexA_, halfAR_ + indexA_, _mm_mul_ps(x, splatF(window_[indexA_])));
        peakB_ = _mm_max_ps(magnitude, peakB_);
        scatter2(halfBL_ + indexB_, halfBR_ + indexB_, _mm_mul_ps(x, splatF(window_[indexB_])));
        ++indexA_;
        ++indexB_;
        if (indexA_ == length_) {
            indexA_ = 0;
            gainA_ = closeBlocks(&Core::halfA, &Core::envelopeA, &Core::gainA, peakA_);
        } else if (indexB_ == length_) {
            indexB_ = 0;
            gainB_ = closeBlocks(&Core::halfB, &Core::envelopeB, &Core::gainB, peakB_);
        }

        const F lf = narrow(low);
        const D d = widen(makeF(delayL_.step(lane0(lf)), delayR_.step(lane1(lf))));
        const auto undo = [this] {
            return Core::crossfadedGain<PairLanes>(window_, indexA_, indexB_, gainA_, gainB_);
        };
        store2(buffer, excite<PairLanes>(curve_, r, d, curveGain_, undo, drive_, outputGain_));
    }

    void finish() {
        using namespace pair;
        h_.curveGain[0] = static_cast<float>(lane0(curveGain_));
        h_.curveGain[1] = static_cast<float>(lane1(curveGain_));
        h_.crossover.storePair(split_);
        h_.countdown = countdown_;
        left_.indexA = right_.indexA = indexA_;
        left_.indexB = right_.indexB = indexB_;
        left_.peakA = lane0(peakA_);
        right_.peakA = lane1(peakA_);
        left_.peakB = lane0(peakB_);
        right_.peakB = lane1(peakB_);
        stage_.limiter_[0].companion.cursor = delayL_;
        stage_.limiter_[1].companion.cursor = delayR_;
    }

private:
    // Both limiters' blocks of one set (A or B, named by the members) are
    // full: each closes its own on its lane's peak. Returns the new gains as
    // a pair and starts the peaks over.
    pair::D closeBlocks(float* Core::*half, float Core::*envelope, float Core::*gain, pair::F& peak) {
        left_.closeBlock(left_.*half, pair::lane0(peak), left_.*envelope, left_.*gain);
        right_.closeBlock(right_.*half, pair::lane1(peak), right_.*envelope, right_.*gain);
        peak = _mm_setzero_ps();
        return pair::make(left_.*gain, right_.*gain);
    }

    ExciterStage& stage_;
    // Used in place, as in the bass stage's kernel.
    Hot& h_;
    Core& left_;
    Core& right_;
    int countdown_;
    float drive_, outputGain_;
    float* const halfAL_;
    float* const halfAR_;
    float* const halfBL_;
    float* const halfBR_;
    DelayLine::Cursor delayL_, delayR_;
    const Curve<PairLanes> curve_;
    const float* const window_;
    const int length_;
    int indexA_, indexB_;
    AllpassCrossover::Pair split_;
    AllpassCrossover::PairCoefficients k_;
    pair::D curveGain_, gainA_, gainB_;
    pair::F peakA_, peakB_;
};

}  // namespace sonivex
#endif
