// Last stage: output volume, stereo widening with a delayed, high-passed copy
// of the mid signal added to the left and taken from the right, conversion
// back to PCM with clamping, and the clip count behind the panel's indicator.
#pragma once

#include <atomic>

#include "engine/clip_indicator.h"
#include "engine/glide.h"
#include "engine/pair.h"
#include "engine/sample_format.h"

namespace sonivex {

class StereoStage {
public:
    // The ring holds 0.1 s at the highest rate the filters are ever designed for.
    static constexpr int kHighestDesignRate = 192000;
    static constexpr int kDelayCapacity = kHighestDesignRate / 10;
    // The widening copy's high-pass corner.
    static constexpr float kHighPassHz = 13.0f;
    // The ring holds this much of the mid signal; the copy is read this
    // share of it late (9.9 ms).
    static constexpr double kRingSeconds = 0.1;
    static constexpr double kDelayShareOfRing = 0.099;
    // The indicator lights on the clip after this many counted ones, and
    // clears this many frames after the last lighting.
    static constexpr int kClipThreshold = 4;
    static constexpr int kClipHoldFrames = 4000;

    StereoStage();
    StereoStage(const StereoStage&) = delete;
    StereoStage& operator=(const StereoStage&) = delete;

    void process(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                 int sampleRate, float* buffer);
    // process() on the loops every build has, the scalar ones, also where
    // process() would take the stereo loop with both channels in one
    // register: the two must agree bit for bit, and a build without SSE2
    // has only these.
    void processPortable(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                         int sampleRate, float* buffer);

    // value in 0..1 from the stereo slider; takes effect at once.
    void setAmount(float value);
    // value in 0..1 from the volume slider; 0.5 is unity gain.
    void setVolume(float value);
    void resetClipState();

    // Designs the high-pass and the delay for rate and restarts the signal
    // state; rate is at most kHighestDesignRate. Allocates nothing.
    void redesign(float rate);
    int designRate() const { return designRate_; }

    // With counting off, the stage leaves the clip state alone and its owner
    // counts each frame itself with countFrame, as its own encoder sees it.
    void setClipCounting(bool on) { countClips_ = on; }
    void countFrame(bool clipped) {
        if (clipped) countClip();
        holdStep();
    }

    // On (as made), 32-bit float output is clamped to full scale like every
    // other format. Off, it leaves as computed, however loud (a NaN still
    // as silence), and nothing counts as a clip: for an owner that holds the
    // output down itself and needs to see by how much it went over.
    void setFloatClamp(bool on) { clampFloats_ = on; }

    ClipIndicator& clipIndicator() { return clip_; }
    const ClipIndicator& clipIndicator() const { return clip_; }

    // Read access for tests and diagnostics.
    float gainLeft() const { return gainLeft_.load(std::memory_order_relaxed); }
    float gainRight() const { return gainRight_.load(std::memory_order_relaxed); }
    float amount() const { return amount_.load(std::memory_order_relaxed); }
    float amountTarget() const { return amountTarget_.load(std::memory_order_relaxed); }
    int clipCount() const { return clipCount_.load(std::memory_order_relaxed); }
    int holdCount() const { return holdCount_.load(std::memory_order_relaxed); }
    int delayLength() const { return delayLength_; }
    float delayCurrent() const { return hot_.delayCurrent; }
    float delayTarget() const { return delayTarget_; }
    float targetB() const { return targetB_; }
    float targetBeta() const { return targetBeta_; }
    float targetGamma() const { return targetGamma_; }
    float outputScale() const { return outputScale_; }
    int sampleRate() const { return sampleRate_; }

#if SONIVEX_PAIRS
    // The stereo loop's state for a run of frames (stereo_stage_paired.h).
    template <int BytesPerSample>
    class Paired;
#endif

private:
    // Everything a stereo frame changes. A chunk works on a local copy,
    // written back at its end: a setAmount during the call keeps its target
    // and the glide closes the gap, and the copy spares reloads after every
    // byte stored into the PCM.
    struct Hot {
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        float a0 = 0, a1 = 0, a2 = 0;
        float gamma = 0, minusBeta = 0;
        float currentB = 0, currentBeta = 0, currentGamma = 0;
        float delayCurrent = 0;
        int writePos = 0;
        int countdown = 0;
        // The high-pass coefficients, and the delay, have reached values
        // their glides no longer move; the targets only change with a
        // redesign, which starts from a fresh Hot.
        bool coefficientsSettled = false;
        bool delaySettled = false;

        // The parts of a stereo frame the scalar loop and the paired kernel
        // share, in the one order both keep: the high-pass coefficients'
        // glide step; the mid into the ring, the delay's glide and the mid
        // read `delayCurrent` frames back (`whole` and `frac`, the delay's
        // parts, follow the glide); the high-pass on that, scaled.
        SONIVEX_STEP void glideCoefficients(const Glide& g, float targetB, float targetBeta, float targetGamma);
        SONIVEX_STEP float delayed(float* ring, int ringLength, float mid, float target, int& whole, float& frac);
        SONIVEX_STEP float highPass(float d, double outputScale);
    };

    void designHighPass(float frequency);
    void restart();
    // Each frame the delay moves this share of the glide weight toward its
    // target, twice.
    static constexpr double kDelayGlideShare = 0.005;

    template <bool UsePairs>
    void dispatch(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels, int sampleRate,
                  const float* buffer);
    template <int Channels, int BytesPerSample>
    void run(unsigned char* pcm, int lengthBytes, const float* buffer);
    // encodeSample(), or with the float clamp off storeUnclamped(); true
    // for a clip.
    template <int BytesPerSample>
    static SONIVEX_STEP bool encode(unsigned char* p, float v, bool clampFloats) {
        if constexpr (BytesPerSample == 4) {
            if (!clampFloats) {
                storeUnclamped(p, v);
                return false;
            }
        }
        return encodeSample(p, BytesPerSample, v);
    }
    void countClip();
    void holdStep();

    std::atomic<float> gainLeft_{1.0f}, gainRight_{1.0f};
    std::atomic<int> clipCount_{0};
    int clipThreshold_ = kClipThreshold;
    std::atomic<int> holdCount_{0};
    int holdFrames_ = kClipHoldFrames;
    std::atomic<float> amountTarget_{0.9f};
    float outputScale_ = 2.0f;
    float delayLine_[kDelayCapacity];
    int delayLength_ = 0;
    float delayTarget_ = 0;
    float targetB_ = 0, targetBeta_ = 0, targetGamma_ = 0;
    std::atomic<float> amount_{0.9f};
    int sampleRate_ = 44100;
    int designRate_ = 44100;
    bool countClips_ = true;
    bool clampFloats_ = true;
    ClipIndicator clip_;
    Hot hot_;
};

SONIVEX_STEP void StereoStage::Hot::glideCoefficients(const Glide& g, float targetB, float targetBeta,
                                                       float targetGamma) {
    if (coefficientsSettled) return;
    const float b = currentB, beta = currentBeta, gamma0 = currentGamma;
    currentB = static_cast<float>(g.toward(targetB, currentB));
    currentBeta = static_cast<float>(g.toward(targetBeta, currentBeta));
    currentGamma = static_cast<float>(g.toward(targetGamma, currentGamma));
    a0 = a2 = currentB;
    a1 = -2 * currentB;
    gamma = currentGamma;
    minusBeta = -currentBeta;
    coefficientsSettled = b == currentB && beta == currentBeta && gamma0 == currentGamma;
}

SONIVEX_STEP float StereoStage::Hot::delayed(float* ring, int ringLength, float mid, float target, int& whole,
                                              float& frac) {
    ring[writePos] = mid;
    if (!delaySettled) {
        const double k = kDelayGlideShare * kStereoGlide.targetWeight, keep = 1 - k;
        const float before = delayCurrent;
        delayCurrent = static_cast<float>(keep * (keep * delayCurrent + k * target) + k * target);
        if (delayCurrent < 1.0f) delayCurrent = 1.0f;
        whole = static_cast<int>(delayCurrent);
        frac = delayCurrent - static_cast<float>(whole);
        delaySettled = before == delayCurrent;
    }
    int p = writePos - whole;
    while (p < 0) p += ringLength;
    const double prev = p == 0 ? ring[ringLength - 1] : ring[p - 1];
    const double at = ring[p];
    const float d = static_cast<float>(at + frac * (prev - at));
    if (++writePos == ringLength) writePos = 0;
    return d;
}

SONIVEX_STEP float StereoStage::Hot::highPass(float d, double outputScale) {
    const float y = static_cast<float>(
        outputScale * (static_cast<double>(a0) * d + static_cast<double>(a1) * x1 + static_cast<double>(a2) * x2 +
                       static_cast<double>(gamma) * y1 + static_cast<double>(minusBeta) * y2));
    x2 = x1;
    x1 = d;
    y2 = y1;
    y1 = y;
    return y;
}

}  // namespace sonivex
