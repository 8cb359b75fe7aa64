/*
 * Adds saturation to the high band of a float buffer in place. The constructor builds a gain
 * table, designs the filters and limiters, then resets so that the running values start on their
 * targets. For each sample the loop splits off the high band, limits it, drives it through the
 * smoothed curve gain, takes the limiter's gain back out and adds the delayed low band. setAmount
 * only stores atomic targets, which the loop approaches in small steps.
 */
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
    // Entry i stands for the input (i - 1023.5) / 1024. The half step keeps the divisor off zero:
    // the middle entries, 1023 and 1024, divide by -0.5 and 0.5.
    for (int i = 0; i < kGainTableSize; ++i)
        gainTable_[i] = static_cast<float>(static_cast<double>(shaper[i]) * 1024 / (i - 1023.5));
    design();
    reset();
}

// Even at 0 some effect remains: v = 0 gives a drive of 0.84 and a level of about 0.358, v = 1
// gives 3.4 and about 0.167. More drive is paired with less output level.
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
    // The same drive line as in setAmount, written in terms of the stored amount: 0.016 * 200
    // equals 3.2. The initial 55 gives a drive of 1.08.
    driveTarget_.store(static_cast<float>(0.016 * amount + 0.2), std::memory_order_relaxed);
    outputGainTarget_.store(static_cast<float>(1 / (1 + 0.01 * amount)), std::memory_order_relaxed);
    lookup_.scale = 1023.5f;
    lookup_.maximumPosition = 2046.0f;
    lookup_.table = gainTable_;
    // At the ends of the table the input is almost ±1, so the gain there is practically the
    // curve's output level; the lower one is negated because its input is negative.
    upperLevel_ = gainTable_[kGainTableSize - 1];
    lowerLevel_ = -gainTable_[0];
    // One-pole smoothing at 800 Hz for the curve gain; at 48000 Hz each new value weighs about
    // 0.1.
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

void ExciterStage::process(unsigned char* /*pcm*/, int lengthBytes, int bitsPerSample,
                           int channels, int /*sampleRate*/, float* buffer) {
    bytesPerSample_ = bitsPerSample / 8;
    channels_ = channels;
    // The PCM itself is not read; its length and format only tell how many frames the buffer
    // holds.
    const int frameBytes = bytesPerSample_ * channels;
    if (channels == 2)
        run<2>(lengthBytes, frameBytes, buffer);
    else
        run<1>(lengthBytes, frameBytes, buffer);
}

// The hot state is copied into locals for the chunk: the buffer and the
// limiters' storage are floats too, and the compiler would otherwise reload
// every member after each store.
template <int Channels>
void ExciterStage::run(int lengthBytes, int frameBytes, float* buffer) {
    AllpassCrossover crossover = crossover_;
    BlockLimiter::Core limiter[2] = {limiter_[0].core, limiter_[1].core};
    DelayLine::Cursor delay[2] = {limiter_[0].companion.cursor, limiter_[1].companion.cursor};
    float curveGain[2] = {curveGain_[0], curveGain_[1]};
    float drive = drive_, outputGain = outputGain_;
    int countdown = glideCountdown_;
    const int reload = glideReload_;
    const double tw = glideTargetWeight_, cw = glideCurrentWeight_;
    const double glide = gainGlide_, glideComplement = gainGlideComplement_;
    const float upperLevel = upperLevel_, lowerLevel = lowerLevel_;
    const LookupTable lookup = lookup_;

    int remaining = lengthBytes;
    while (remaining > 0) {
        remaining -= frameBytes;
        // Testing before decrementing, with a reload of 44, gives one glide step every 45 frames.
        if (countdown-- <= 0) {
            drive = static_cast<float>(tw * driveTarget_.load(std::memory_order_relaxed) + cw * drive);
            outputGain = static_cast<float>(
                tw * outputGainTarget_.load(std::memory_order_relaxed) + cw * outputGain);
            AllpassCrossover::Coefficients& k = crossover.current;
            const AllpassCrossover::Coefficients& kt = crossover.target;
            k.k1 = static_cast<float>(tw * kt.k1 + cw * k.k1);
            k.k2 = static_cast<float>(tw * kt.k2 + cw * k.k2);
            k.k3 = static_cast<float>(tw * kt.k3 + cw * k.k3);
            countdown = reload;
        }
        for (int c = 0; c < Channels; ++c) {
            float low, high;
            crossover.split(buffer[c], c, low, high);
            // The limiter holds the high band back by one window, and its companion line delays
            // the low band equally, so both halves of a sample meet again in the sum.
            const float r = limiter[c].step(high);
            const float d = delay[c].step(low);
            const float w = drive * r;
            float g;
            // Past the table's range the gain falls as 1 / w, which pins the product w * g at the
            // end level: at w = 2 the gain is upperLevel / 2.
            if (w > 1.0f)
                g = upperLevel / w;
            else if (w < -1.0f)
                g = lowerLevel / w;
            else
                g = lookup.lookup(w);
            // Smoothing the gain rather than the signal lets the curve follow the band's level
            // without bending every single wave as sharply.
            curveGain[c] = static_cast<float>(glideComplement * curveGain[c] + glide * g);
            // Dividing by the limiter's gain restores the band's dynamics: where both blocks hold
            // 0.5, the value is doubled. It has to follow this sample's step, which moves the
            // window indices used here.
            const float y = limiter[c].undoGain(w * curveGain[c]);
            buffer[c] = static_cast<float>(static_cast<double>(outputGain) * y + d);
        }
        buffer += Channels;
    }

    crossover_ = crossover;
    // Both channels are written back even for mono, where channel 1 simply gets its untouched copy
    // again.
    for (int c = 0; c < 2; ++c) {
        limiter_[c].core = limiter[c];
        limiter_[c].companion.cursor = delay[c];
        curveGain_[c] = curveGain[c];
    }
    drive_ = drive;
    outputGain_ = outputGain;
    glideCountdown_ = countdown;
}

}  // namespace sonivex
