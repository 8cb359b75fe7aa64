// Look-ahead peak limiter for one channel. It delays by one window, derives a
// single gain per block from a smoothed peak envelope, and cross-fades the
// gains of two sets of blocks half a window apart, so no per-sample gain is
// ever computed and nothing overshoots the ceiling.
#pragma once

#include "engine/delay_line.h"
#include "engine/pair.h"

namespace sonivex {

class BlockLimiter {
public:
    // Everything the per-sample step touches, without ownership, so that an
    // owner can hold a copy in registers for a whole chunk.
    struct Core {
        int length = 0;
        const float* window = nullptr;
        float* halfA = nullptr;
        float* halfB = nullptr;
        int indexA = 0, indexB = 0;
        float peakA = 0, peakB = 0;
        float envelopeA = 0, envelopeB = 0;
        float release = 0, releaseComplement = 0;
        float ceiling = 1, belowCeilingGain = 1;
        float gainA = 1, gainB = 1;

        float step(float x) {
            const float out = halfA[indexA] + halfB[indexB];
            const float magnitude = x < 0 ? -x : x;
            if (magnitude > peakA) peakA = magnitude;
            halfA[indexA] = x * window[indexA];
            if (magnitude > peakB) peakB = magnitude;
            halfB[indexB] = x * window[indexB];
            ++indexA;
            ++indexB;
            if (indexA == length) {
                indexA = 0;
                closeBlock(halfA, peakA, envelopeA, gainA);
                peakA = 0;
            } else if (indexB == length) {
                indexB = 0;
                closeBlock(halfB, peakB, envelopeB, gainB);
                peakB = 0;
            }
            return out;
        }

        // One set's block is full: its envelope and gain follow from the
        // peak it held, and the gain goes onto the stored block.
        void closeBlock(float* half, float peak, float& envelope, float& gain) const {
            envelope = nextEnvelope(peak, envelope);
            gain = gainFor(envelope);
            scaleBlock(half, length, gain);
        }

        // Takes the current cross-faded gain back out of y. Double in and
        // out, so that an owner can keep its whole expression unrounded.
        double undoGain(double y) const {
            return y / crossfadedGain<ScalarLanes>(window, indexA, indexB, gainA, gainB);
        }
        // What undoGain() divides by, on lanes (engine/pair.h): limiters
        // that step together share their window and indices.
        template <class L>
        static SONIVEX_STEP typename L::D crossfadedGain(const float* window, int indexA, int indexB,
                                                         typename L::D gainA, typename L::D gainB) {
            return L::add(L::mul(L::splat(window[indexB]), gainB), L::mul(L::splat(window[indexA]), gainA));
        }

        // Attack is immediate: the envelope is never below the block's own
        // peak, which is what keeps the output within the ceiling.
        float nextEnvelope(float peak, float envelope) const {
            if (peak > envelope) return peak;
            return static_cast<float>(static_cast<double>(release) * peak +
                                      static_cast<double>(releaseComplement) * envelope);
        }

        float gainFor(float envelope) const {
            if (envelope > ceiling)
                return static_cast<float>(static_cast<double>(belowCeilingGain) * ceiling / envelope);
            return belowCeilingGain;
        }
    };

    // The gain goes onto the finished block once, not onto every sample read out.
    static void scaleBlock(float* half, int length, float gain);

    BlockLimiter() = default;
    BlockLimiter(const BlockLimiter&) = delete;
    BlockLimiter& operator=(const BlockLimiter&) = delete;
    ~BlockLimiter() { freeStorage(); }

    // Storage is not cleared; reset() must follow.
    void configure(int windowLength, float rate);
    // The release for another rate, on the storage configure took.
    void setRate(float rate);
    void setCeiling(float dB);
    void reset();

    float step(float x) { return core.step(x); }
    double undoGain(double y) const { return core.undoGain(y); }

    // Delays the owner's other signals by exactly the limiter's latency.
    DelayLine companion;
    Core core;

    int windowLength() const { return core.length; }
    float releaseWeight() const { return core.release; }
    float releaseComplement() const { return core.releaseComplement; }
    float ceiling() const { return core.ceiling; }
    float gainA() const { return core.gainA; }
    float gainB() const { return core.gainB; }
    int indexA() const { return core.indexA; }
    int indexB() const { return core.indexB; }
    const float* window() const { return core.window; }

private:
    void freeStorage();

    float rate_ = 0;
    float* window_ = nullptr;
};

}  // namespace sonivex
