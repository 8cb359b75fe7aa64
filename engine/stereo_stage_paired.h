// The stereo stage's stereo loop as a kernel (see bass_stage_paired.h):
// the scaled channels in one register, the same operations in the same
// order as StereoStage::run(). The volume is read once, when the kernel is
// made: a setVolume takes effect with the next call.
#pragma once

#include "engine/glide.h"
#include "engine/pair.h"
#include "engine/sample_format.h"
#include "engine/stereo_stage.h"

#if SONIVEX_PAIRS
namespace sonivex {

template <int BytesPerSample>
class StereoStage::Paired {
public:
    static constexpr int kFrameBytes = 2 * BytesPerSample;

    Paired(StereoStage& stage, int sampleRate)
        : stage_(stage),
          h_(stage.hot_),
          gains_(pair::make(stage.gainLeft_.load(std::memory_order_relaxed),
                            stage.gainRight_.load(std::memory_order_relaxed))),
          amountTarget_(stage.amountTarget_.load(std::memory_order_relaxed)),
          amount_(stage.amount_.load(std::memory_order_relaxed)),
          ring_(stage.delayLine_),
          ringLength_(stage.delayLength_),
          counting_(stage.countClips_),
          clampFloats_(stage.clampFloats_),
          whole_(static_cast<int>(h_.delayCurrent)),
          frac_(h_.delayCurrent - static_cast<float>(whole_)) {
        stage.sampleRate_ = sampleRate;
    }

    // Scales, widens and encodes the frame at in into pcm.
    SONIVEX_STEP void step(const float* in, unsigned char* pcm) {
        using namespace pair;
        // The scaled channels stay in double precision until they are
        // stored: the mid in the ring, the outputs in the encoder.
        const D lr = mul(gains_, widen(load2(in)));
        const Glide& g = kStereoGlide;
        if (g.due(h_.countdown)) {
            h_.glideCoefficients(g, stage_.targetB_, stage_.targetBeta_, stage_.targetGamma_);
            amount_ = static_cast<float>(g.toward(amountTarget_, amount_));
        }
        const double mid = lane0(mul(splat(0.5), add(lr, _mm_unpackhi_pd(lr, lr))));
        const float d = h_.delayed(ring_, ringLength_, static_cast<float>(mid), stage_.delayTarget_, whole_, frac_);
        const float y = h_.highPass(d, static_cast<double>(stage_.outputScale_));

        // r - a y is r + (-(a y)), exactly.
        const double wide = static_cast<double>(amount_) * y;
        const F out = narrow(add(lr, make(wide, -wide)));
        if constexpr (BytesPerSample == 4) {
            if (!clampFloats_) {
                storeUnclampedPair(pcm, out);
            } else if (encodePair<4>(pcm, out) && counting_) {
                stage_.countClip();
            }
        } else if (encodePair<BytesPerSample>(pcm, out) && counting_) {
            stage_.countClip();
        }
        // holdStep() does nothing while the indicator is dark.
        if (counting_ && stage_.clip_.clipIndicatorLit.load(std::memory_order_relaxed)) stage_.holdStep();
    }

    void finish() {
        stage_.amount_.store(amount_, std::memory_order_relaxed);
        stage_.hot_ = h_;
    }

private:
    StereoStage& stage_;
    // A copy: the stores into the PCM are bytes the compiler cannot tell
    // from the state, which would otherwise be reloaded after each.
    Hot h_;
    const pair::D gains_;
    const float amountTarget_;
    float amount_;
    float* const ring_;
    const int ringLength_;
    const bool counting_;
    const bool clampFloats_;
    // The delay's whole and fractional part; fixed once it has settled.
    int whole_;
    float frac_;
};

}  // namespace sonivex
#endif
