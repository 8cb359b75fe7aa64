/*
 * Decodes a PCM chunk, shapes and evens out its low band and writes the remixed result as
 * interleaved floats. The constructor fills the shaper table, designs the coefficients and then
 * resets, in that order, because reset copies the designed targets into the running values. In the
 * per-frame loop the shaped low band goes into two overlapping sets of windowed blocks, and
 * completeBlock scales each finished block before it is read out one block later. setAmount
 * reaches that loop through atomics alone, and the loop glides toward the stored drive.
 */
#include "dsp/bass_stage.h"

#include <cmath>

#include "dsp/constants.h"
#include "plugin/sample_format.h"

namespace sonivex {

namespace {
// Drive left at amount 0, so the shaper still receives a fifth of the low band: amounts 0, 0.5 and
// 1 give drives of 0.2, 0.6 and 1.0.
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
    driveTarget_.store(static_cast<float>((1.0 - kMinimumDrive) * amount + kMinimumDrive),
                       std::memory_order_relaxed);
}

void BassStage::design() {
    const float rate = designRate_;
    outputFilter_.design(rate, rate / 2);
    crossover_.design(rate, 150.0f);
    delayLeft_.allocate(kBlockFrames);
    delayRight_.allocate(kBlockFrames);
    // Squared-sine window: two copies half a block apart add up to one, so the cross-fade adds no
    // ripple of its own. Frame 128 weighs 0.5, and so does its partner, frame 384.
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
    // The 2048 is 512 / 0.25, the block length over the fall time. At 48000 Hz a new peak weighs 1
    // - exp(-0.0939), about 0.09.
    releaseComplement_ = 1.0 - release_;
    // -5 dB, about 0.562. Quieter blocks are treated as if they peaked here, which caps the boost
    // at about 1.78.
    envelopeFloor_ = static_cast<float>(std::pow(10.0, -0.25));
    driveTarget_.store(static_cast<float>(amountPercent_.load(std::memory_order_relaxed) * 0.01 *
                                              (1.0 - kMinimumDrive) +
                                          kMinimumDrive),
                       std::memory_order_relaxed);
    shaper_.scale = 1023.5f;
    shaper_.maximumPosition = 2046.0f;
    shaper_.table = shaperTable_;
    // At 0.5 both band weights come out as min(1, 1) = 1; moving off the middle lowers one band
    // and leaves the other at full.
    balanceTarget_ = 0.5f;
}

void BassStage::reset() {
    heldPeakA_ = heldPeakB_ = 0;
    envelopeA_ = envelopeB_ = 0;
    // B runs half a block behind A so that their windows cross-fade.
    writeIndexA_ = -1;
    blockPositionA_ = 0;
    // The last stereo sample before frame 256 (256 * 2 - 1). The loop increments an index before
    // using it, which is also why A starts at -1.
    writeIndexB_ = 511;
    blockPositionB_ = 256;
    // The loop reads a slot before overwriting it, so these zeros are what plays until real blocks
    // have been filled.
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

// A louder block raises the envelope at once and a quieter one lets it sink gradually, so the gain
// drops immediately but recovers over several blocks. Above the floor the gain is 1 / envelope:
// 0.8 gives 1.25, which brings a 0.8 peak to 1.0. At or below the floor the gain is fixed, so
// silence never leads to a division by zero.
float BassStage::completeBlock(float* block, float heldPeak, double& envelope) const {
    if (heldPeak > envelope)
        envelope = heldPeak;
    else
        envelope = release_ * heldPeak + releaseComplement_ * envelope;
    const float inverseFloor = 1.0f / envelopeFloor_;
    float blockGain;
    if (!(envelopeFloor_ < envelope))
        blockGain = inverseFloor;
    else
        blockGain = static_cast<float>(static_cast<double>(inverseFloor) * envelopeFloor_ / envelope);
    // The gain goes onto the stored block once, instead of onto every sample
    // as it is read out.
    const int count = kBlockFrames * channels_;
    for (int i = 0; i < count; ++i) block[i] *= blockGain;
    return blockGain;
}

void BassStage::process(const unsigned char* pcm, int lengthBytes, int bitsPerSample,
                        int channels, int /*sampleRate: coefficients stay as designed*/,
                        float* buffer) {
    // Both members are set before the loop starts because completeBlock uses channels_ to know how
    // many samples a block holds.
    bytesPerSample_ = bitsPerSample / 8;
    channels_ = channels;
    withLayout(bytesPerSample_, channels, [&]<int Channels, int BytesPerSample>() {
        run<Channels, BytesPerSample>(pcm, lengthBytes, buffer);
    });
}

// The hot state is copied into locals for the chunk: the buffer and the block
// buffers are floats too, and the compiler would otherwise reload every member
// after each store.
template <int Channels, int BytesPerSample>
void BassStage::run(const unsigned char* pcm, int lengthBytes, float* buffer) {
    constexpr int frameBytes = BytesPerSample * Channels;
    AllpassCrossover crossover = crossover_;
    Biquad outputFilter = outputFilter_;
    DelayLine::Cursor delay[2] = {delayLeft_.cursor, delayRight_.cursor};
    const LookupTable shaper = shaper_;
    float* const blockA = blockA_;
    float* const blockB = blockB_;
    const float* const window = window_;
    float driveCurrent = driveCurrent_, balanceCurrent = balanceCurrent_;
    float bassWeight = bassWeight_, highWeight = highWeight_;
    int countdown = smoothingCountdown_;
    const int interval = smoothingInterval_;
    const double tw = targetWeight_, cw = currentWeight_;
    const float balanceTarget = balanceTarget_;
    int wiA = writeIndexA_, wiB = writeIndexB_;
    int posA = blockPositionA_, posB = blockPositionB_;
    float peakA = heldPeakA_, peakB = heldPeakB_;

    int remaining = lengthBytes;
    // lengthBytes must be a whole number of frames, since any remainder would be read as a full
    // frame. 4096 bytes of 16-bit stereo make 1024 frames and 2048 output floats.
    while (remaining > 0) {
        remaining -= frameBytes;
        float x[Channels];
        for (int c = 0; c < Channels; ++c) x[c] = decodeSample(pcm + c * BytesPerSample, BytesPerSample);
        pcm += frameBytes;

        // A glide step comes every 45 frames: one that reloads the countdown with 44, then 44 that
        // count it down. Each step covers 1/32 of the distance, so a drive of 1.0 heading for 0.2
        // first moves to 0.975.
        if (countdown <= 0) {
            // Only the drive has a target that ever moves; the rest glide
            // toward values they already hold.
            driveCurrent = static_cast<float>(tw * driveTarget_.load(std::memory_order_relaxed) +
                                              cw * driveCurrent);
            balanceCurrent = static_cast<float>(tw * balanceTarget + cw * balanceCurrent);
            AllpassCrossover::Coefficients& k = crossover.current;
            const AllpassCrossover::Coefficients& kt = crossover.target;
            k.k1 = static_cast<float>(tw * kt.k1 + cw * k.k1);
            k.k2 = static_cast<float>(tw * kt.k2 + cw * k.k2);
            k.k3 = static_cast<float>(tw * kt.k3 + cw * k.k3);
            Biquad::Coefficients& b = outputFilter.current;
            const Biquad::Coefficients& bt = outputFilter.target;
            b.b0 = tw * bt.b0 + cw * b.b0;
            b.b1 = tw * bt.b1 + cw * b.b1;
            b.b2 = tw * bt.b2 + cw * b.b2;
            b.a1 = tw * bt.a1 + cw * b.a1;
            b.a2 = tw * bt.a2 + cw * b.a2;
            bassWeight = std::fmin(2.0f * balanceCurrent, 1.0f);
            highWeight = std::fmin(2.0f - 2.0f * balanceCurrent, 1.0f);
            countdown = interval;
        } else {
            --countdown;
        }

        float low[Channels], high[Channels], n[Channels];
        for (int c = 0; c < Channels; ++c) crossover.split(x[c], c, low[c], high[c]);
        for (int c = 0; c < Channels; ++c) {
            const float s = shaper.lookup(driveCurrent * low[c]);
            ++wiA;
            ++wiB;
            // The slots still hold samples from a block ago, already windowed and scaled, so they
            // must be taken before the new ones replace them.
            n[c] = blockA[wiA] + blockB[wiB];
            // Measured before windowing and across the channels together, so one gain serves left
            // and right and their balance is kept.
            const float magnitude = std::fabs(s);
            if (magnitude > peakA) peakA = magnitude;
            blockA[wiA] = window[posA] * s;
            if (magnitude > peakB) peakB = magnitude;
            blockB[wiB] = window[posB] * s;
        }
        ++posA;
        ++posB;
        // The positions stay 256 frames apart, so A and B never finish in the same frame and one
        // branch is enough.
        if (posA == kBlockFrames) {
            blockGainA_ = completeBlock(blockA, peakA, envelopeA_);
            posA = 0;
            wiA = -1;
            peakA = 0;
        } else if (posB == kBlockFrames) {
            blockGainB_ = completeBlock(blockB, peakB, envelopeB_);
            posB = 0;
            wiB = -1;
            peakB = 0;
        }

        for (int c = 0; c < Channels; ++c) {
            // The high band waits 512 frames, just as long as the low band spends in its blocks,
            // so the two line up when mixed.
            const float delayed = delay[c].step(high[c]);
            const float mix = static_cast<float>(static_cast<double>(bassWeight) * n[c] +
                                                 static_cast<double>(highWeight) * delayed);
            buffer[c] = static_cast<float>(outputFilter.filter(mix, c));
        }
        buffer += Channels;
    }

    // Putting the advanced state back lets the next chunk resume in mid-block and mid-glide, so
    // chunks need not be multiples of 512 frames. The envelopes are absent because completeBlock
    // updates those members directly.
    crossover_ = crossover;
    outputFilter_ = outputFilter;
    delayLeft_.cursor = delay[0];
    delayRight_.cursor = delay[1];
    driveCurrent_ = driveCurrent;
    balanceCurrent_ = balanceCurrent;
    bassWeight_ = bassWeight;
    highWeight_ = highWeight;
    smoothingCountdown_ = countdown;
    writeIndexA_ = wiA;
    writeIndexB_ = wiB;
    blockPositionA_ = posA;
    blockPositionB_ = posB;
    heldPeakA_ = peakA;
    heldPeakB_ = peakB;
}

}  // namespace sonivex
