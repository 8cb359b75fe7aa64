#include "dsp/bass_stage.h"

#include <cmath>

#include "dsp/constants.h"
#include "plugin/sample_format.h"

namespace sonivex {

namespace {
constexpr float kMinimumDrive = 0.2f;
}

BassStage::BassStage() {
    fillShaperTable(shaperTable_);
    amountPercent_.store(100.0f, std::memory_order_relaxed);
    designRate_ = kDesignRate;
    bytesPerSample_ = 2;
    channels_ = 2;
    design();
    reset();
}

void BassStage::setAmount(float amount) {
    amountPercent_.store(100.0f * amount, std::memory_order_relaxed);
    driveTarget_.store((1.0f - kMinimumDrive) * amount + kMinimumDrive, std::memory_order_relaxed);
}

void BassStage::design() {
    const float rate = designRate_;
    outputFilter_.design(rate, rate / 2);
    crossover_.design(rate, 150.0f);
    delayLeft_.allocate(kBlockFrames);
    delayRight_.allocate(kBlockFrames);
    for (int p = 0; p < kBlockFrames; ++p) {
        const double s = std::sin(kPi * p / kBlockFrames);
        window_[p] = static_cast<float>(s * s);
    }
    targetWeight_ = 1.0 / 32;
    currentWeight_ = 31.0 / 32;
    smoothingInterval_ = 44;
    smoothingCountdown_ = 0;
    // One envelope update per 512-frame block: covers the middle 80 % of a
    // fall in 250 ms whatever the rate.
    release_ = 1.0 - std::exp(-2.2 * 2048 / rate);
    releaseComplement_ = 1.0 - release_;
    envelopeFloor_ = static_cast<float>(std::pow(10.0, -0.25));
    driveTarget_.store(static_cast<float>(amountPercent_.load(std::memory_order_relaxed) * 0.01 *
                                              (1.0 - kMinimumDrive) +
                                          kMinimumDrive),
                       std::memory_order_relaxed);
    shaper_.scale = 1023.5f;
    shaper_.maximumPosition = 2046.0f;
    shaper_.table = shaperTable_;
    balanceTarget_ = 0.5f;
}

void BassStage::reset() {
    heldPeakA_ = heldPeakB_ = 0;
    envelopeA_ = envelopeB_ = 0;
    // B runs half a block behind A so that their windows cross-fade.
    writeIndexA_ = -1;
    blockPositionA_ = 0;
    writeIndexB_ = 511;
    blockPositionB_ = 256;
    for (float& v : blockA_) v = 0.0f;
    for (float& v : blockB_) v = 0.0f;
    delayLeft_.clear();
    delayRight_.clear();
    outputFilter_.reset();
    crossover_.reset();
    driveCurrent_ = driveTarget_.load(std::memory_order_relaxed);
    balanceCurrent_ = balanceTarget_;
    bassWeight_ = std::fmin(2.0f * balanceCurrent_, 1.0f);
    highWeight_ = std::fmin(2.0f - 2.0f * balanceCurrent_, 1.0f);
    smoothingCountdown_ = 0;
}

void BassStage::smoothingStep() {
    const double tw = targetWeight_, cw = currentWeight_;
    driveCurrent_ = static_cast<float>(tw * driveTarget_.load(std::memory_order_relaxed) +
                                       cw * driveCurrent_);
    balanceCurrent_ = static_cast<float>(tw * balanceTarget_ + cw * balanceCurrent_);
    AllpassCrossover::Coefficients& k = crossover_.current;
    const AllpassCrossover::Coefficients& kt = crossover_.target;
    k.k1 = static_cast<float>(tw * kt.k1 + cw * k.k1);
    k.k2 = static_cast<float>(tw * kt.k2 + cw * k.k2);
    k.k3 = static_cast<float>(tw * kt.k3 + cw * k.k3);
    Biquad::Coefficients& c = outputFilter_.current;
    const Biquad::Coefficients& ct = outputFilter_.target;
    c.b0 = tw * ct.b0 + cw * c.b0;
    c.b1 = tw * ct.b1 + cw * c.b1;
    c.b2 = tw * ct.b2 + cw * c.b2;
    c.a1 = tw * ct.a1 + cw * c.a1;
    c.a2 = tw * ct.a2 + cw * c.a2;
    bassWeight_ = std::fmin(2.0f * balanceCurrent_, 1.0f);
    highWeight_ = std::fmin(2.0f - 2.0f * balanceCurrent_, 1.0f);
}

void BassStage::completeBlock(float* block, int& writeIndex, int& blockPosition, float& heldPeak,
                              double& envelope, float& blockGain) const {
    if (heldPeak > envelope)
        envelope = heldPeak;
    else
        envelope = release_ * heldPeak + releaseComplement_ * envelope;
    const float inverseFloor = 1.0f / envelopeFloor_;
    if (!(envelopeFloor_ < envelope))
        blockGain = inverseFloor;
    else
        blockGain = static_cast<float>(static_cast<double>(inverseFloor) * envelopeFloor_ / envelope);
    // The gain goes onto the stored block once, instead of onto every sample
    // as it is read out.
    const int count = kBlockFrames * channels_;
    for (int i = 0; i < count; ++i) block[i] *= blockGain;
    blockPosition = 0;
    writeIndex = -1;
    heldPeak = 0;
}

void BassStage::process(const unsigned char* pcm, int lengthBytes, int bitsPerSample,
                        int channels, int /*sampleRate: coefficients stay as designed*/,
                        float* buffer) {
    bytesPerSample_ = bitsPerSample / 8;
    channels_ = channels;
    const int bytesPerSample = bytesPerSample_;
    const int frameBytes = bytesPerSample * channels;
    const bool stereo = channels == 2;

    // The normaliser's state lives in locals for the chunk and goes back at the end.
    int wiA = writeIndexA_, wiB = writeIndexB_;
    int posA = blockPositionA_, posB = blockPositionB_;
    float peakA = heldPeakA_, peakB = heldPeakB_;

    int remaining = lengthBytes;
    while (remaining > 0) {
        remaining -= frameBytes;
        float x[2];
        x[0] = decodeSample(pcm, bytesPerSample);
        if (stereo) x[1] = decodeSample(pcm + bytesPerSample, bytesPerSample);
        pcm += frameBytes;

        if (smoothingCountdown_ <= 0) {
            smoothingStep();
            smoothingCountdown_ = smoothingInterval_;
        } else {
            --smoothingCountdown_;
        }

        float low[2], high[2], n[2];
        for (int c = 0; c < channels; ++c) crossover_.split(x[c], c, low[c], high[c]);
        for (int c = 0; c < channels; ++c) {
            const float s = shaper_.lookup(driveCurrent_ * low[c]);
            ++wiA;
            ++wiB;
            n[c] = blockA_[wiA] + blockB_[wiB];
            const float magnitude = std::fabs(s);
            if (magnitude > peakA) peakA = magnitude;
            blockA_[wiA] = window_[posA] * s;
            if (magnitude > peakB) peakB = magnitude;
            blockB_[wiB] = window_[posB] * s;
        }
        ++posA;
        ++posB;
        if (posA == kBlockFrames)
            completeBlock(blockA_, wiA, posA, peakA, envelopeA_, blockGainA_);
        else if (posB == kBlockFrames)
            completeBlock(blockB_, wiB, posB, peakB, envelopeB_, blockGainB_);

        const float delayedLeft = delayLeft_.step(high[0]);
        const float mixLeft = static_cast<float>(static_cast<double>(bassWeight_) * n[0] +
                                                 static_cast<double>(highWeight_) * delayedLeft);
        *buffer++ = static_cast<float>(outputFilter_.filter(mixLeft, 0));
        if (stereo) {
            const float delayedRight = delayRight_.step(high[1]);
            const float mixRight = static_cast<float>(static_cast<double>(bassWeight_) * n[1] +
                                                      static_cast<double>(highWeight_) * delayedRight);
            *buffer++ = static_cast<float>(outputFilter_.filter(mixRight, 1));
        }
    }

    writeIndexA_ = wiA;
    writeIndexB_ = wiB;
    blockPositionA_ = posA;
    blockPositionB_ = posB;
    heldPeakA_ = peakA;
    heldPeakB_ = peakB;
}

}  // namespace sonivex
