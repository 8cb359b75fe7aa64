#include "dsp/exciter_stage.h"

#include <cmath>

#include "dsp/constants.h"
#include "dsp/shaper_table.h"

namespace sonivex {

ExciterStage::ExciterStage() {
    amount_.store(55.0f, std::memory_order_relaxed);
    designRate_ = kDesignRate;
    bytesPerSample_ = 2;
    channels_ = 2;
    // The gain curve is the shaper curve divided by its input, so that the
    // smoothed gain can be applied to the band instead of mapping it value by
    // value.
    float shaper[kShaperTableSize];
    fillShaperTable(shaper);
    for (int i = 0; i < kGainTableSize; ++i)
        gainTable_[i] = static_cast<float>(static_cast<double>(shaper[i]) * 1024 / (i - 1023.5));
    design();
    reset();
}

void ExciterStage::setAmount(float v) {
    const double a = 0.8 * v + 0.2;
    const float amount = static_cast<float>(200 * a);
    amount_.store(amount, std::memory_order_relaxed);
    driveTarget_.store(static_cast<float>(3.2 * a + 0.2), std::memory_order_relaxed);
    // -6 dB, so that the band's level stays near the dry signal's across the range.
    outputGainTarget_.store(static_cast<float>(0.5011872 / (1 + 0.01 * amount)),
                            std::memory_order_relaxed);
}

void ExciterStage::design() {
    const float rate = designRate_;
    crossover_.design(rate, 2500.0f);
    for (BlockLimiter& limiter : limiter_) {
        limiter.configure(kWindowLength, rate);
        limiter.setCeiling(0.0f);
    }
    glideReload_ = 44;
    glideCountdown_ = 0;
    glideTargetWeight_ = 0.03125;
    glideCurrentWeight_ = 0.96875;
    // Until the first setAmount the level is restored without the -6 dB.
    const float amount = amount_.load(std::memory_order_relaxed);
    driveTarget_.store(static_cast<float>(0.016 * amount + 0.2), std::memory_order_relaxed);
    outputGainTarget_.store(static_cast<float>(1 / (1 + 0.01 * amount)), std::memory_order_relaxed);
    lookup_.scale = 1023.5f;
    lookup_.maximumPosition = 2046.0f;
    lookup_.table = gainTable_;
    upperLevel_ = gainTable_[kGainTableSize - 1];
    lowerLevel_ = -gainTable_[0];
    double b = 1.0 - std::exp(-2 * kPi * 800 / rate);
    if (b < 0) b = 0;
    if (b > 1) b = 1;
    gainGlide_ = static_cast<float>(b);
    gainGlideComplement_ = static_cast<float>(1.0 - b);
}

void ExciterStage::reset() {
    crossover_.reset();
    for (BlockLimiter& limiter : limiter_) limiter.reset();
    curveGain_[0] = curveGain_[1] = 1.0f;
    drive_ = driveTarget_.load(std::memory_order_relaxed);
    outputGain_ = outputGainTarget_.load(std::memory_order_relaxed);
    glideCountdown_ = 0;
}

void ExciterStage::glideStep() {
    const double tw = glideTargetWeight_, cw = glideCurrentWeight_;
    drive_ = static_cast<float>(tw * driveTarget_.load(std::memory_order_relaxed) + cw * drive_);
    outputGain_ = static_cast<float>(tw * outputGainTarget_.load(std::memory_order_relaxed) +
                                     cw * outputGain_);
    AllpassCrossover::Coefficients& k = crossover_.current;
    const AllpassCrossover::Coefficients& kt = crossover_.target;
    k.k1 = static_cast<float>(tw * kt.k1 + cw * k.k1);
    k.k2 = static_cast<float>(tw * kt.k2 + cw * k.k2);
    k.k3 = static_cast<float>(tw * kt.k3 + cw * k.k3);
}

void ExciterStage::process(unsigned char* /*pcm*/, int lengthBytes, int bitsPerSample,
                           int channels, int /*sampleRate*/, float* buffer) {
    bytesPerSample_ = bitsPerSample / 8;
    channels_ = channels;
    const int frameBytes = bytesPerSample_ * channels;
    const double glide = gainGlide_, glideComplement = gainGlideComplement_;

    int remaining = lengthBytes;
    while (remaining > 0) {
        remaining -= frameBytes;
        if (glideCountdown_-- <= 0) {
            glideStep();
            glideCountdown_ = glideReload_;
        }
        for (int c = 0; c < channels; ++c) {
            float low, high;
            crossover_.split(buffer[c], c, low, high);
            BlockLimiter& limiter = limiter_[c];
            const float r = limiter.step(high);
            const float d = limiter.companion.step(low);
            const float w = drive_ * r;
            float g;
            if (w > 1.0f)
                g = upperLevel_ / w;
            else if (w < -1.0f)
                g = lowerLevel_ / w;
            else
                g = lookup_.lookup(w);
            curveGain_[c] = static_cast<float>(glideComplement * curveGain_[c] + glide * g);
            const float y = limiter.undoGain(w * curveGain_[c]);
            buffer[c] = static_cast<float>(static_cast<double>(outputGain_) * y + d);
        }
        buffer += channels;
    }
}

}  // namespace sonivex
