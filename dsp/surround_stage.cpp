/*
 * Turns float frames into PCM and, in stereo, adds a filtered, delayed mid signal with opposite
 * signs to the two sides. The constructor designs the filter and the delay, and process() selects
 * the run() instantiation for the channel count and sample width. run() works on copies of the
 * state and stores them back, so a call continues where the previous one ended, and two calls must
 * not overlap. setAmount() and setVolume() reach it through relaxed atomics, while countClip() and
 * holdStep() drive the clip indicator from inside the same loop.
 */
#include "dsp/surround_stage.h"

#include <cmath>

#include "dsp/clip_indicator.h"
#include "dsp/constants.h"
#include "plugin/sample_format.h"

namespace sonivex {

SurroundStage::SurroundStage() {
    sampleRate_ = 44100;
    designHighPass(13.0f);
    // Ring and delay are sized from the rate once, here, and never again.
    delayLength_ = static_cast<int>(sampleRate_ * 0.1);
    // At 44100 Hz the ring has 4410 entries, within kDelayCapacity, and the target is 4410 * 0.099
    // = 436.59 frames, about 9.9 ms. The delay has to stay below the ring length, or a read would
    // meet newer samples.
    delayTarget_ = static_cast<float>(sampleRate_ * 0.1 * 0.099);
    delayCurrent_ = delayTarget_;
    for (int i = 0; i < delayLength_; ++i) delayLine_[i] = 0.0f;
    // Current values start at their targets, so the first glide steps have nothing to sweep.
    currentB_ = targetB_;
    currentBeta_ = targetBeta_;
    currentGamma_ = targetGamma_;
    a0_ = a2_ = targetB_;
    a1_ = -2 * targetB_;
    gamma_ = targetGamma_;
    minusBeta_ = -targetBeta_;
}

// Designs a second-order Butterworth high-pass with every coefficient at half size; run() makes up
// for it by multiplying with outputScale_, which is 2. For 13 Hz at 44100 Hz, beta is 0.49869,
// gamma 0.99869 and b 0.49935. Only the targets are written here.
void SurroundStage::designHighPass(float frequency) {
    const double fs = sampleRate_;
    double f = frequency;
    // Keeps the corner clear of zero and of half the rate. At 44100 Hz the limits are about 10 Hz
    // and 20300 Hz.
    if (f < fs * 0.00022675) f = fs * 0.00022675;
    if (f > fs * 0.46031) f = fs * 0.46031;
    const float w = static_cast<float>(2 * kPi * f / fs);
    const double s = std::sin(w) / std::sqrt(2.0);
    const double beta = 0.5 * (1 - s) / (1 + s);
    const double gamma = (0.5 + beta) * std::cos(w);
    const double b = (0.5 + beta + gamma) * 0.25;
    targetB_ = static_cast<float>(b);
    targetBeta_ = static_cast<float>(beta);
    targetGamma_ = static_cast<float>(gamma);
}

// Storing the current value along with the target leaves the glide no gap to close.
void SurroundStage::setAmount(float value) {
    amountTarget_.store(value, std::memory_order_relaxed);
    amount_.store(value, std::memory_order_relaxed);
}

void SurroundStage::setVolume(float value) {
    // Maps 0.25 to a gain of 0.5. run() loads the gains for each frame, so a change is heard
    // within a running call, without a glide.
    gainLeft_.store(2 * value, std::memory_order_relaxed);
    gainRight_.store(2 * value, std::memory_order_relaxed);
}

void SurroundStage::resetClipState() {
    clipIndicatorLit.store(false, std::memory_order_relaxed);
    clipCount_.store(0, std::memory_order_relaxed);
    holdCount_.store(0, std::memory_order_relaxed);
}

// With a threshold of 4, the fifth clip lights the indicator. The clips need not be adjacent,
// since quiet frames do not lower the count. While it is lit, another five clips restart the hold
// time. Load and store are separate steps, so the count relies on a single counting thread.
void SurroundStage::countClip() {
    const int count = clipCount_.load(std::memory_order_relaxed) + 1;
    clipCount_.store(count, std::memory_order_relaxed);
    if (count <= clipThreshold_) return;
    if (!clipIndicatorLit.load(std::memory_order_relaxed)) {
        clipIndicatorLit.store(true, std::memory_order_relaxed);
        clipIndicatorRequest.store(kIndicatorLit, std::memory_order_relaxed);
    }
    clipCount_.store(0, std::memory_order_relaxed);
    holdCount_.store(0, std::memory_order_relaxed);
}

// Runs once per frame after any clip was counted. With holdFrames_ at 4000, the 4001st step
// without a restart turns the indicator off, about 91 ms at 44100 Hz.
void SurroundStage::holdStep() {
    if (!clipIndicatorLit.load(std::memory_order_relaxed)) return;
    const int hold = holdCount_.load(std::memory_order_relaxed) + 1;
    if (hold > holdFrames_) {
        holdCount_.store(0, std::memory_order_relaxed);
        clipIndicatorLit.store(false, std::memory_order_relaxed);
        clipIndicatorRequest.store(kIndicatorDark, std::memory_order_relaxed);
    } else {
        holdCount_.store(hold, std::memory_order_relaxed);
    }
}

void SurroundStage::process(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                            int sampleRate, float* buffer) {
    bytesPerSample_ = bitsPerSample / 8;
    channels_ = channels;
    sampleRate_ = sampleRate;
    withLayout(bytesPerSample_, channels, [&]<int Channels, int BytesPerSample>() {
        run<Channels, BytesPerSample>(pcm, lengthBytes, buffer);
    });
}

// A trailing partial frame is processed as a whole one: 10 bytes of 16-bit stereo make 3 frames,
// so pcm and buffer need room for it.
template <int Channels, int BytesPerSample>
void SurroundStage::run(unsigned char* pcm, int lengthBytes, const float* buffer) {
    constexpr int frameBytes = BytesPerSample * Channels;
    // Working copies for the whole call, written back at the end: a setAmount
    // during the call keeps its target and the glide closes the gap. Keeping
    // them local also spares reloads after every byte store into the PCM.
    const float amountTarget = amountTarget_.load(std::memory_order_relaxed);
    float amount = amount_.load(std::memory_order_relaxed);
    float currentB = currentB_, currentBeta = currentBeta_, currentGamma = currentGamma_;
    const float targetB = targetB_, targetBeta = targetBeta_, targetGamma = targetGamma_;
    float a0 = a0_, a1 = a1_, a2 = a2_, gamma = gamma_, minusBeta = minusBeta_;
    float x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    float delayCurrent = delayCurrent_;
    const float delayTarget = delayTarget_;
    const double outputScale = outputScale_;
    float* const ring = delayLine_;
    const int ringLength = delayLength_;
    int writePos = writePos_;
    int countdown = glideCountdown_;
    const int period = glidePeriod_;
    const double glideNew = glideNew_, glideOld = glideOld_;
    // With glideNew_ at 0.1 this is 0.0005, the share of the remaining gap that one smoothing step
    // of the delay closes.
    const double k = 0.005 * glideNew_;
    const double keep = 1 - k;

    int remaining = lengthBytes;
    while (remaining > 0) {
        remaining -= frameBytes;
        if (Channels == 1) {
            // Mono has no sides to widen, so only the left gain applies and the filter, ring and
            // glide stay untouched.
            const float v = static_cast<float>(
                static_cast<double>(gainLeft_.load(std::memory_order_relaxed)) * buffer[0]);
            if (encodeSample(pcm, BytesPerSample, v)) countClip();
        } else {
            const float l = static_cast<float>(
                static_cast<double>(gainLeft_.load(std::memory_order_relaxed)) * buffer[0]);
            const float r = static_cast<float>(
                static_cast<double>(gainRight_.load(std::memory_order_relaxed)) * buffer[1]);

            // Reloading 44 and counting down to 0 puts 45 frames between steps. Each step leaves
            // 0.9 of the gap.
            if (countdown <= 0) {
                currentB = static_cast<float>(glideNew * targetB + glideOld * currentB);
                currentBeta = static_cast<float>(glideNew * targetBeta + glideOld * currentBeta);
                currentGamma = static_cast<float>(glideNew * targetGamma + glideOld * currentGamma);
                amount = static_cast<float>(glideNew * amountTarget + glideOld * amount);
                // Deriving all three from the one glided value keeps their sum at zero, so a
                // constant input is still blocked halfway through a glide.
                a0 = a2 = currentB;
                a1 = -2 * currentB;
                gamma = currentGamma;
                minusBeta = -currentBeta;
                countdown = period;
            } else {
                --countdown;
            }

            const float mid = static_cast<float>(0.5 * (static_cast<double>(l) + r));
            ring[writePos] = mid;

            // Two smoothing steps in one expression. Once the delay equals its target, it stays
            // there.
            delayCurrent = static_cast<float>(keep * (keep * delayCurrent + k * delayTarget) +
                                              k * delayTarget);
            // At one frame or more, both interpolation points are samples already in the ring.
            if (delayCurrent < 1.0f) delayCurrent = 1.0f;
            const int whole = static_cast<int>(delayCurrent);
            const float frac = delayCurrent - static_cast<float>(whole);
            int p = writePos - whole;
            while (p < 0) p += ringLength;
            // The neighbour is one frame older, and entry 0 wraps to the end. A delay of 436.59
            // weights the entry 436 frames back by 0.41 and the one 437 back by 0.59.
            const float prev = p == 0 ? ring[ringLength - 1] : ring[p - 1];
            const float at = ring[p];
            const float d = static_cast<float>(at + static_cast<double>(frac) * (prev - at));
            // Advances only after the read, because the delay is counted from the slot just
            // written.
            if (++writePos == ringLength) writePos = 0;

            const float y = static_cast<float>(
                outputScale * (static_cast<double>(a0) * d + static_cast<double>(a1) * x1 +
                               static_cast<double>(a2) * x2 + static_cast<double>(gamma) * y1 +
                               static_cast<double>(minusBeta) * y2));
            // Older values move first, or x2 and y2 would receive this frame's values.
            x2 = x1;
            x1 = d;
            y2 = y1;
            y1 = y;

            // Opposite signs cancel in the sum, so left plus right stays l + r until the samples
            // are clamped.
            const float left = static_cast<float>(l + static_cast<double>(amount) * y);
            const float right = static_cast<float>(r - static_cast<double>(amount) * y);
            if (encodeSample(pcm, BytesPerSample, left)) countClip();
            encodeSample(pcm + BytesPerSample, BytesPerSample, right);
        }
        pcm += frameBytes;
        buffer += Channels;
        holdStep();
    }

    amount_.store(amount, std::memory_order_relaxed);
    currentB_ = currentB;
    currentBeta_ = currentBeta;
    currentGamma_ = currentGamma;
    a0_ = a0;
    a1_ = a1;
    a2_ = a2;
    gamma_ = gamma;
    minusBeta_ = minusBeta;
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
    delayCurrent_ = delayCurrent;
    writePos_ = writePos;
    glideCountdown_ = countdown;
}

}  // namespace sonivex
