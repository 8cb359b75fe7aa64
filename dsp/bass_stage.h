// First stage: decodes the PCM, splits at 150 Hz, drives the low band through
// the shaper curve, normalises it block by block with 512 frames of
// look-ahead, and mixes it back over the equally delayed high band.
#pragma once

#include <atomic>

#include "dsp/allpass_crossover.h"
#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/lookup_table.h"
#include "dsp/shaper_table.h"

namespace sonivex {

class BassStage {
public:
    static constexpr int kBlockFrames = 512;

    BassStage();
    BassStage(const BassStage&) = delete;
    BassStage& operator=(const BassStage&) = delete;

    // amount in 0..1, the bass slider's value. Only the target moves; the
    // audio thread glides toward it.
    void setAmount(float amount);

    void process(const unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                 int sampleRate, float* buffer);

    // Read access for tests and diagnostics.
    const float* shaperTable() const { return shaperTable_; }
    const float* window() const { return window_; }
    const AllpassCrossover& crossover() const { return crossover_; }
    const Biquad& outputFilter() const { return outputFilter_; }
    const LookupTable& shaper() const { return shaper_; }
    float driveTarget() const { return driveTarget_.load(std::memory_order_relaxed); }
    float driveCurrent() const { return driveCurrent_; }
    double releaseCoefficient() const { return release_; }
    float envelopeFloor() const { return envelopeFloor_; }
    int blockPositionA() const { return blockPositionA_; }
    int blockPositionB() const { return blockPositionB_; }

private:
    void design();
    void reset();
    template <int Channels, int BytesPerSample>
    void run(const unsigned char* pcm, int lengthBytes, float* buffer);
    // Updates the envelope for a finished block and scales the block by the
    // resulting gain, which it returns.
    float completeBlock(float* block, float heldPeak, double& envelope) const;

    float shaperTable_[kShaperTableSize];
    AllpassCrossover crossover_;
    LookupTable shaper_;
    Biquad outputFilter_;
    DelayLine delayLeft_, delayRight_;
    std::atomic<float> amountPercent_{100.0f};
    std::atomic<float> driveTarget_{1.0f};
    float driveCurrent_ = 1.0f;
    float bassWeight_ = 1.0f, highWeight_ = 1.0f;
    float balanceTarget_ = 0.5f, balanceCurrent_ = 0.5f;
    int smoothingInterval_ = 44;
    int smoothingCountdown_ = 0;
    double targetWeight_ = 1.0 / 32, currentWeight_ = 31.0 / 32;
    float blockGainA_ = 0, blockGainB_ = 0;
    float window_[kBlockFrames];
    float blockA_[2 * kBlockFrames];
    float blockB_[2 * kBlockFrames];
    int writeIndexA_ = -1, writeIndexB_ = -1;
    int blockPositionA_ = 0, blockPositionB_ = 0;
    double release_ = 0, releaseComplement_ = 0;
    float heldPeakA_ = 0, heldPeakB_ = 0;
    double envelopeA_ = 0, envelopeB_ = 0;
    float envelopeFloor_ = 0;
    float designRate_ = 0;
    int bytesPerSample_ = 2;
    int channels_ = 2;
};

}  // namespace sonivex
