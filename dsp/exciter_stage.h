// Second stage: splits at 2500 Hz, holds the high band under a look-ahead
// limiter, drives it into a smoothed saturating gain curve, restores its
// level and mixes it back over the equally delayed low band.
#pragma once

#include <atomic>

#include "dsp/allpass_crossover.h"
#include "dsp/block_limiter.h"
#include "dsp/lookup_table.h"

namespace sonivex {

class ExciterStage {
public:
    static constexpr int kGainTableSize = 2048;
    static constexpr int kWindowLength = 512;

    ExciterStage();
    ExciterStage(const ExciterStage&) = delete;
    ExciterStage& operator=(const ExciterStage&) = delete;

    // v in 0..1, the exciter slider's value.
    void setAmount(float v);

    void process(unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                 int sampleRate, float* buffer);

    // Read access for tests and diagnostics.
    const float* gainTable() const { return gainTable_; }
    const AllpassCrossover& crossover() const { return crossover_; }
    const BlockLimiter& limiter(int channel) const { return limiter_[channel]; }
    float amount() const { return amount_.load(std::memory_order_relaxed); }
    float driveTarget() const { return driveTarget_.load(std::memory_order_relaxed); }
    float outputGainTarget() const { return outputGainTarget_.load(std::memory_order_relaxed); }
    float drive() const { return drive_; }
    float outputGain() const { return outputGain_; }
    float upperLevel() const { return upperLevel_; }
    float lowerLevel() const { return lowerLevel_; }
    float gainGlide() const { return gainGlide_; }
    float curveGain(int channel) const { return curveGain_[channel]; }

private:
    void design();
    void reset();
    template <int Channels>
    void run(int lengthBytes, int frameBytes, float* buffer);

    std::atomic<float> amount_{55.0f};
    std::atomic<float> driveTarget_{0};
    std::atomic<float> outputGainTarget_{0};
    float drive_ = 0, outputGain_ = 0;
    AllpassCrossover crossover_;
    float gainTable_[kGainTableSize];
    LookupTable lookup_;
    float upperLevel_ = 0, lowerLevel_ = 0;
    float gainGlide_ = 0, gainGlideComplement_ = 0;
    float curveGain_[2] = {1.0f, 1.0f};
    BlockLimiter limiter_[2];
    int glideReload_ = 44;
    int glideCountdown_ = 0;
    double glideTargetWeight_ = 0.03125, glideCurrentWeight_ = 0.96875;
    float designRate_ = 0;
    int bytesPerSample_ = 2;
    int channels_ = 2;
};

}  // namespace sonivex
