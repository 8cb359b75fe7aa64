// Last stage: output volume, stereo widening with a delayed, high-passed copy
// of the mid signal added to the left and taken from the right, conversion
// back to PCM with clamping, and the clip count behind the panel's indicator.
#pragma once

#include <atomic>

namespace sonivex {

class SurroundStage {
public:
    static constexpr int kDelayCapacity = 5000;

    SurroundStage();
    SurroundStage(const SurroundStage&) = delete;
    SurroundStage& operator=(const SurroundStage&) = delete;

    void process(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                 int sampleRate, float* buffer);

    // value in 0..1 from the surround slider; takes effect at once.
    void setAmount(float value);
    // value in 0..1 from the volume slider; 0.5 is unity gain.
    void setVolume(float value);
    void resetClipState();

    // Read access for tests and diagnostics.
    float gainLeft() const { return gainLeft_.load(std::memory_order_relaxed); }
    float gainRight() const { return gainRight_.load(std::memory_order_relaxed); }
    float amount() const { return amount_.load(std::memory_order_relaxed); }
    float amountTarget() const { return amountTarget_.load(std::memory_order_relaxed); }
    int clipCount() const { return clipCount_.load(std::memory_order_relaxed); }
    int holdCount() const { return holdCount_.load(std::memory_order_relaxed); }
    int delayLength() const { return delayLength_; }
    float delayCurrent() const { return delayCurrent_; }
    float delayTarget() const { return delayTarget_; }
    float targetB() const { return targetB_; }
    float targetBeta() const { return targetBeta_; }
    float targetGamma() const { return targetGamma_; }
    int sampleRate() const { return sampleRate_; }

private:
    void designHighPass(float frequency);
    template <int Channels, int BytesPerSample>
    void run(unsigned char* pcm, int lengthBytes, const float* buffer);
    void countClip();
    void holdStep();

    std::atomic<float> gainLeft_{1.0f}, gainRight_{1.0f};
    std::atomic<int> clipCount_{0};
    int clipThreshold_ = 4;
    std::atomic<int> holdCount_{0};
    int holdFrames_ = 4000;
    std::atomic<float> amountTarget_{0.9f};
    float x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
    float a0_ = 0, a1_ = 0, a2_ = 0;
    float outputScale_ = 2.0f;
    float gamma_ = 0, minusBeta_ = 0;
    float delayLine_[kDelayCapacity];
    int delayLength_ = 0;
    float delayCurrent_ = 0, delayTarget_ = 0;
    float targetB_ = 0, targetBeta_ = 0, targetGamma_ = 0;
    float currentB_ = 0, currentBeta_ = 0, currentGamma_ = 0;
    std::atomic<float> amount_{0.9f};
    int writePos_ = 0;
    float glideNew_ = 0.1f, glideOld_ = 0.9f;
    int glidePeriod_ = 44;
    int glideCountdown_ = 0;
    int sampleRate_ = 44100;
    int bytesPerSample_ = 2;
    int channels_ = 2;
};

}  // namespace sonivex
