/*
 * Applies the output volume, widens stereo by adding a delayed, high-passed copy of the mid signal
 * to the left and subtracting it from the right, and encodes the result as PCM. A design sets
 * target coefficients and the delay, restart() copies them into the running state, and each block
 * works on a local copy of that state which it writes back at the end. Volume, amount and the clip
 * lamp's state are relaxed atomics, each usable alone with no ordering between them. Clips counted
 * while encoding light the lamp, and a frame count darkens it again.
 */
#include "engine/stereo_stage.h"
#include "engine/stereo_stage_paired.h"

#include <cmath>

#include "engine/constants.h"
#include "engine/glide.h"
#include "engine/pair.h"
#include "engine/sample_format.h"

namespace sonivex {

namespace {

// The high-pass corner is kept at 10 Hz or above, whatever the rate (a share
// of the rate would lift the 13 Hz corner itself above 57 kHz), and below
// this share of the rate, 20.3 kHz at 44100 Hz, clear of the Nyquist limit.
constexpr double kLowestCornerHz = 10.0;
constexpr double kHighestCornerShare = 0.46031;

}  // namespace

StereoStage::StereoStage() {
    sampleRate_ = 44100;
    designRate_ = 44100;
    designHighPass(kHighPassHz);
    // Ring and delay are sized from the design rate, here and on a redesign only.
    delayLength_ = static_cast<int>(designRate_ * kRingSeconds);
    delayTarget_ = static_cast<float>(designRate_ * kRingSeconds * kDelayShareOfRing);
    restart();
}

// The targets and the ring length must be set before restart(), which copies the former and clears
// only as much of the ring as the latter says. Volume, amount and clip state carry over.
void StereoStage::redesign(float rate) {
    designRate_ = static_cast<int>(rate);
    if (designRate_ > kHighestDesignRate) designRate_ = kHighestDesignRate;
    designHighPass(kHighPassHz);
    delayLength_ = static_cast<int>(designRate_ * kRingSeconds);
    if (delayLength_ > kDelayCapacity) delayLength_ = kDelayCapacity;
    delayTarget_ = static_cast<float>(designRate_ * kRingSeconds * kDelayShareOfRing);
    restart();
}

// Starts from silence with the coefficients and delay already on their targets, so nothing glides
// in from the defaults of Hot. It must not run during a block, whose final write to hot_ would
// undo it.
void StereoStage::restart() {
    Hot& h = hot_;
    h = Hot{};
    h.delayCurrent = delayTarget_;
    for (int i = 0; i < delayLength_; ++i) delayLine_[i] = 0.0f;
    h.currentB = targetB_;
    h.currentBeta = targetBeta_;
    h.currentGamma = targetGamma_;
    h.a0 = h.a2 = targetB_;
    h.a1 = -2 * targetB_;
    h.gamma = targetGamma_;
    h.minusBeta = -targetBeta_;
}

// Sets only the targets; the running coefficients follow by gliding or through restart(). A corner
// at a quarter of the rate gives s = 0.707, beta = 0.086, gamma near 0 and b = 0.146. The taps b,
// -2b, b sum to zero, so a constant mid adds no width.
void StereoStage::designHighPass(float frequency) {
    const double fs = designRate_;
    double f = frequency;
    if (f < kLowestCornerHz) f = kLowestCornerHz;
    if (f > fs * kHighestCornerShare) f = fs * kHighestCornerShare;
    const float w = static_cast<float>(2 * kPi * f / fs);
    const double s = std::sin(w) / std::sqrt(2.0);
    const double beta = 0.5 * (1 - s) / (1 + s);
    const double gamma = (0.5 + beta) * std::cos(w);
    const double b = (0.5 + beta + gamma) * 0.25;
    targetB_ = static_cast<float>(b);
    targetBeta_ = static_cast<float>(beta);
    targetGamma_ = static_cast<float>(gamma);
}

// Writes the current amount as well as the target, so the next block starts at the new value. If a
// block under way then stores its own amount over it, the target survives and later blocks glide
// to it.
void StereoStage::setAmount(float value) {
    amountTarget_.store(value, std::memory_order_relaxed);
    amount_.store(value, std::memory_order_relaxed);
}

// Twice the value, so 0.5 is unity and 1.0 doubles the signal.
void StereoStage::setVolume(float value) {
    gainLeft_.store(2 * value, std::memory_order_relaxed);
    gainRight_.store(2 * value, std::memory_order_relaxed);
}

// Leaves clip_.request as it was, so the reset itself posts no indicator change.
void StereoStage::resetClipState() {
    clip_.clipIndicatorLit.store(false, std::memory_order_relaxed);
    clipCount_.store(0, std::memory_order_relaxed);
    holdCount_.store(0, std::memory_order_relaxed);
}

void StereoStage::countClip() {
    const int count = clipCount_.load(std::memory_order_relaxed) + 1;
    clipCount_.store(count, std::memory_order_relaxed);
    // The lamp needs more clips than the threshold: with a threshold of 3, the fourth lights it.
    if (count <= clipThreshold_) return;
    if (!clip_.clipIndicatorLit.load(std::memory_order_relaxed)) {
        clip_.clipIndicatorLit.store(true, std::memory_order_relaxed);
        clip_.request.store(kIndicatorLit, std::memory_order_relaxed);
    }
    // Also reached when the lamp is already lit: another full run of clips restarts the hold time
    // without posting a second request.
    clipCount_.store(0, std::memory_order_relaxed);
    holdCount_.store(0, std::memory_order_relaxed);
}

void StereoStage::holdStep() {
    if (!clip_.clipIndicatorLit.load(std::memory_order_relaxed)) return;
    const int hold = holdCount_.load(std::memory_order_relaxed) + 1;
    // With holdFrames_ at 2, the third frame counted since the last restart turns the lamp dark.
    if (hold > holdFrames_) {
        holdCount_.store(0, std::memory_order_relaxed);
        clip_.clipIndicatorLit.store(false, std::memory_order_relaxed);
        clip_.request.store(kIndicatorDark, std::memory_order_relaxed);
    } else {
        holdCount_.store(hold, std::memory_order_relaxed);
    }
}

void StereoStage::process(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                            int sampleRate, float* buffer) {
    dispatch<true>(pcm, lengthBytes, bitsPerSample, channels, sampleRate, buffer);
}

void StereoStage::processPortable(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                                    int sampleRate, float* buffer) {
    dispatch<false>(pcm, lengthBytes, bitsPerSample, channels, sampleRate, buffer);
}

template <bool UsePairs>
void StereoStage::dispatch(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                             int sampleRate, const float* buffer) {
    // Storing the rate does not retune the filter or the delay; redesign() does that.
    sampleRate_ = sampleRate;
    withLayout(bitsPerSample / 8, channels, [&]<int Channels, int BytesPerSample>() {
#if SONIVEX_PAIRS
        if constexpr (UsePairs && Channels == 2) {
            constexpr int frameBytes = 2 * BytesPerSample;
            StereoStage::Paired<BytesPerSample> kernel(*this, sampleRate);
            // As many steps as the scalar loop takes, a partial frame included.
            const int frames = lengthBytes > 0 ? (lengthBytes + frameBytes - 1) / frameBytes : 0;
            for (int i = 0; i < frames; ++i) kernel.step(buffer + 2 * i, pcm + i * frameBytes);
            kernel.finish();
            return;
        }
#endif
        run<Channels, BytesPerSample>(pcm, lengthBytes, buffer);
    });
}

template <int Channels, int BytesPerSample>
void StereoStage::run(unsigned char* pcm, int lengthBytes, const float* buffer) {
    constexpr int frameBytes = BytesPerSample * Channels;
    Hot h = hot_;
    const float amountTarget = amountTarget_.load(std::memory_order_relaxed);
    float amount = amount_.load(std::memory_order_relaxed);
    const float targetB = targetB_, targetBeta = targetBeta_, targetGamma = targetGamma_;
    const float delayTarget = delayTarget_;
    const double outputScale = outputScale_;
    float* const ring = delayLine_;
    const int ringLength = delayLength_;
    const Glide& g = kStereoGlide;
    const bool counting = countClips_;
    const bool clamp = clampFloats_;
    // The delay's whole and fractional part; fixed once it has settled.
    int whole = static_cast<int>(h.delayCurrent);
    float frac = h.delayCurrent - static_cast<float>(whole);

    int remaining = lengthBytes;
    // A partial last frame still takes a full step: 10 bytes of 16-bit stereo leave 6, 2, then -2,
    // three passes.
    while (remaining > 0) {
        remaining -= frameBytes;
        if (Channels == 1) {
            // Mono has no sides to widen, so the filter, ring and glides stay untouched.
            const float v = static_cast<float>(
                static_cast<double>(gainLeft_.load(std::memory_order_relaxed)) * buffer[0]);
            if (encode<BytesPerSample>(pcm, v, clamp) && counting) countClip();
        } else {
            // The scaled channels stay in double precision until they are
            // stored: the mid in the ring, the outputs in the encoder.
            const double l = static_cast<double>(gainLeft_.load(std::memory_order_relaxed)) * buffer[0];
            const double r = static_cast<double>(gainRight_.load(std::memory_order_relaxed)) * buffer[1];

            if (g.due(h.countdown)) {
                h.glideCoefficients(g, targetB, targetBeta, targetGamma);
                amount = static_cast<float>(g.toward(amountTarget, amount));
            }
            // The mid is taken after the gains, so the widening scales with the volume.
            const float d = h.delayed(ring, ringLength, static_cast<float>(0.5 * (l + r)), delayTarget, whole, frac);
            const float y = h.highPass(d, outputScale);

            // Opposite signs keep the sum of the channels, before rounding and clamping: l = 0.5,
            // r = 0.3, amount 0.5 and y = 0.2 give 0.6 and 0.2, still 0.8 together.
            const float left = static_cast<float>(l + static_cast<double>(amount) * y);
            const float right = static_cast<float>(r - static_cast<double>(amount) * y);
            // Only the left channel's overflow counts towards the lamp, the same rule encodePair()
            // follows.
            if (encode<BytesPerSample>(pcm, left, clamp) && counting) countClip();
            encode<BytesPerSample>(pcm + BytesPerSample, right, clamp);
        }
        pcm += frameBytes;
        buffer += Channels;
        // Runs once per frame, after the clip count, so the frame that lights the lamp is the
        // first one of its hold.
        if (counting) holdStep();
    }

    amount_.store(amount, std::memory_order_relaxed);
    hot_ = h;
}

}  // namespace sonivex
