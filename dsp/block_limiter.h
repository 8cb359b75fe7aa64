// Look-ahead peak limiter for one channel. It delays by one window, derives a
// single gain per block from a smoothed peak envelope, and cross-fades the
// gains of two sets of blocks half a window apart, so no per-sample gain is
// ever computed and nothing overshoots the ceiling.
#pragma once

#include "dsp/delay_line.h"

namespace sonivex {

class BlockLimiter {
public:
    BlockLimiter() = default;
    BlockLimiter(const BlockLimiter&) = delete;
    BlockLimiter& operator=(const BlockLimiter&) = delete;
    ~BlockLimiter() { freeStorage(); }

    // Storage is not cleared; reset() must follow.
    void configure(int windowLength, float rate);
    void setCeiling(float dB);
    void reset();

    float step(float x) {
        const float out = halfA_[indexA_] + halfB_[indexB_];
        const float magnitude = x < 0 ? -x : x;
        if (magnitude > peakA_) peakA_ = magnitude;
        halfA_[indexA_] = x * window_[indexA_];
        if (magnitude > peakB_) peakB_ = magnitude;
        halfB_[indexB_] = x * window_[indexB_];
        ++indexA_;
        ++indexB_;
        if (indexA_ == length_) {
            indexA_ = 0;
            endBlock(halfA_, peakA_, envelopeA_, gainA_);
        } else if (indexB_ == length_) {
            indexB_ = 0;
            endBlock(halfB_, peakB_, envelopeB_, gainB_);
        }
        return out;
    }

    // Takes the limiter's current cross-faded gain back out of y.
    float undoGain(float y) const {
        return static_cast<float>(
            y / (static_cast<double>(window_[indexB_]) * gainB_ +
                 static_cast<double>(window_[indexA_]) * gainA_));
    }

    // Delays the owner's other signals by exactly the limiter's latency.
    DelayLine companion;

    int windowLength() const { return length_; }
    float releaseWeight() const { return release_; }
    float releaseComplement() const { return releaseComplement_; }
    float ceiling() const { return ceiling_; }
    float gainA() const { return gainA_; }
    float gainB() const { return gainB_; }
    int indexA() const { return indexA_; }
    int indexB() const { return indexB_; }
    const float* window() const { return window_; }

private:
    void freeStorage();
    void endBlock(float* half, float& peak, float& envelope, float& gain);

    int length_ = 0;
    float rate_ = 0;
    float* window_ = nullptr;
    float* halfA_ = nullptr;
    float* halfB_ = nullptr;
    int indexA_ = 0, indexB_ = 0;
    float peakA_ = 0, peakB_ = 0;
    float envelopeA_ = 0, envelopeB_ = 0;
    float release_ = 0, releaseComplement_ = 0;
    float ceiling_ = 1, belowCeilingGain_ = 1;
    float gainA_ = 1, gainB_ = 1;
};

}  // namespace sonivex
