#include "engine/bass_stage.h"

#include <cmath>

#include "engine/constants.h"
#include "engine/glide.h"
#include "engine/sample_format.h"

namespace sonivex {

namespace {

// The high-pass gets half the rate as its cutoff setting, which leaves it at
// its own 40 Hz corner.
constexpr float kOutputCutoffShare = 0.5f;
// Steps of the envelope's release per block: 2.2 time constants over 2048
// frames make a 10-90 % fall take 250 ms at any rate.
constexpr double kReleaseTimeConstants = 2.2;
constexpr double kReleaseFrames = 2048;
// Bands whose envelope stays below -5 dB are raised by the same fixed gain.
constexpr double kEnvelopeFloorDecibels = -5.0;
// The shaper's table has one point more than the lookup ever reads.
constexpr int kShaperPoints = kShaperTableSize - 1;

}  // namespace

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

void BassStage::designForRate() {
    const float rate = designRate_;
    hot_.outputFilter.design(rate, rate * kOutputCutoffShare);
    hot_.crossover.design(rate, kSplitHz);
    release_ = 1.0 - std::exp(-kReleaseTimeConstants * kReleaseFrames / rate);
    releaseComplement_ = 1.0 - release_;
}

void BassStage::redesign(float rate) {
    designRate_ = rate;
    designForRate();
    reset();
}

void BassStage::design() {
    designForRate();
    delayLeft_.allocate(kBlockFrames);
    delayRight_.allocate(kBlockFrames);
    for (int p = 0; p < kBlockFrames; ++p) {
        const double s = std::sin(kPi * p / kBlockFrames);
        window_[p] = static_cast<float>(s * s);
    }
    hot_.countdown = 0;
    envelopeFloor_ = static_cast<float>(std::pow(10.0, kEnvelopeFloorDecibels / 20));
    driveTarget_.store(static_cast<float>(amountPercent_.load(std::memory_order_relaxed) * 0.01 *
                                              (1.0 - kMinimumDrive) +
                                          kMinimumDrive),
                       std::memory_order_relaxed);
    shaper_.scale = LookupTable::scaleFor(kShaperPoints);
    shaper_.maximumPosition = LookupTable::maximumPositionFor(kShaperPoints);
    shaper_.table = shaperTable_;
    balanceTarget_ = 0.5f;
}

void BassStage::reset() {
    Hot& h = hot_;
    h.heldPeakA = h.heldPeakB = 0;
    envelopeA_ = envelopeB_ = 0;
    // B runs half a block behind A so that their windows cross-fade.
    h.writeIndexA = -1;
    h.posA = 0;
    h.writeIndexB = kBlockFrames - 1;
    h.posB = kBlockFrames / 2;
    for (float& v : blockA_) v = 0.0f;
    for (float& v : blockB_) v = 0.0f;
    delayLeft_.clear();
    delayRight_.clear();
    h.outputFilter.reset();
    h.crossover.reset();
    h.driveCurrent = driveTarget_.load(std::memory_order_relaxed);
    h.balanceCurrent = balanceTarget_;
    h.bassWeight = std::fmin(2.0f * h.balanceCurrent, 1.0f);
    h.highWeight = std::fmin(2.0f - 2.0f * h.balanceCurrent, 1.0f);
    h.countdown = 0;
    h.settled = false;
}

void BassStage::completeBlock(float* block, float heldPeak, double& envelope) const {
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
}

void BassStage::process(const unsigned char* pcm, int lengthBytes, int bitsPerSample,
                        int channels, int /*sampleRate: coefficients stay as designed*/,
                        float* buffer) {
    dispatch<true>(pcm, lengthBytes, bitsPerSample, channels, buffer);
}

void BassStage::processPortable(const unsigned char* pcm, int lengthBytes, int bitsPerSample,
                                int channels, int /*sampleRate*/, float* buffer) {
    dispatch<false>(pcm, lengthBytes, bitsPerSample, channels, buffer);
}

template <bool Paired>
void BassStage::dispatch(const unsigned char* pcm, int lengthBytes, int bitsPerSample, int channels,
                         float* buffer) {
    bytesPerSample_ = bitsPerSample / 8;
    channels_ = channels;
    withLayout(bytesPerSample_, channels, [&]<int Channels, int BytesPerSample>() {
#if SONIVEX_PAIRS
        if constexpr (Paired && Channels == 2) {
            runPaired<BytesPerSample>(pcm, lengthBytes, buffer);
            return;
        }
#endif
        run<Channels, BytesPerSample>(pcm, lengthBytes, buffer);
    });
}

void BassStage::glideStep(Hot& h) const {
    const Glide& g = kDriveGlide;
    // Only the drive has a target that ever moves; the rest glide toward
    // values they already hold, and once a step leaves them as they were,
    // every later one would too.
    h.driveCurrent = static_cast<float>(g.toward(driveTarget_.load(std::memory_order_relaxed), h.driveCurrent));
    if (h.settled) return;
    const float balance = h.balanceCurrent;
    h.balanceCurrent = static_cast<float>(g.toward(balanceTarget_, h.balanceCurrent));
    const bool crossoverStill = h.crossover.glide(g);
    const bool filterStill = h.outputFilter.glide(g);
    h.bassWeight = std::fmin(2.0f * h.balanceCurrent, 1.0f);
    h.highWeight = std::fmin(2.0f - 2.0f * h.balanceCurrent, 1.0f);
    h.settled = balance == h.balanceCurrent && crossoverStill && filterStill;
}

#if SONIVEX_PAIRS
// The stereo loop with both channels in one register each: the same
// operations in the same order as run(), lane by lane.
template <int BytesPerSample>
void BassStage::runPaired(const unsigned char* pcm, int lengthBytes, float* buffer) {
    using namespace pair;
    constexpr int frameBytes = BytesPerSample * 2;
    // The state is used in place rather than copied: at small host blocks
    // the copies in and out cost more than the frames themselves. What a
    // frame changes lives in locals.
    Hot& h = hot_;
    int countdown = h.countdown;
    int writeIndexA = h.writeIndexA, writeIndexB = h.writeIndexB, posA = h.posA, posB = h.posB;
    float drive = h.driveCurrent, bassWeight = h.bassWeight, highWeight = h.highWeight;
    DelayLine::Cursor delayL = delayLeft_.cursor, delayR = delayRight_.cursor;
    const LookupTable shaper = shaper_;
    float* const blockA = blockA_;
    float* const blockB = blockB_;
    const float* const window = window_;
    AllpassCrossover::Pair split = h.crossover.loadPair();
    Biquad::Pair filter = h.outputFilter.loadPair();
    AllpassCrossover::PairCoefficients k = h.crossover.pairCoefficients();
    Biquad::PairCoefficients b = h.outputFilter.pairCoefficients();
    const F magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    F peakA = splatF(h.heldPeakA), peakB = splatF(h.heldPeakB);
    const auto widest = [](F peak) {
        const float l = lane0(peak), r = lane1(peak);
        return r > l ? r : l;
    };

    int remaining = lengthBytes;
    while (remaining > 0) {
        remaining -= frameBytes;
        const D x = widen(decodePair<BytesPerSample>(pcm));
        pcm += frameBytes;

        if (kDriveGlide.due(countdown)) {
            const bool settled = h.settled;
            glideStep(h);
            drive = h.driveCurrent;
            if (!settled) {
                k = h.crossover.pairCoefficients();
                b = h.outputFilter.pairCoefficients();
                bassWeight = h.bassWeight;
                highWeight = h.highWeight;
            }
        }

        D low, high;
        AllpassCrossover::split(x, k, split, low, high);
        const F s = shaper.lookup(_mm_mul_ps(splatF(drive), narrow(low)));
        float* const a = blockA + writeIndexA + 1;
        float* const bb = blockB + writeIndexB + 1;
        writeIndexA += 2;
        writeIndexB += 2;
        const F n = _mm_add_ps(load2(a), load2(bb));
        // The peaks are kept per lane; the largest of both is the scalar
        // loop's one peak of the block.
        const F magnitude = _mm_and_ps(s, magnitudeMask);
        peakA = _mm_max_ps(magnitude, peakA);
        store2(a, _mm_mul_ps(splatF(window[posA]), s));
        peakB = _mm_max_ps(magnitude, peakB);
        store2(bb, _mm_mul_ps(splatF(window[posB]), s));
        ++posA;
        ++posB;
        if (posA == kBlockFrames) {
            completeBlock(blockA, widest(peakA), envelopeA_);
            posA = 0;
            writeIndexA = -1;
            peakA = _mm_setzero_ps();
        } else if (posB == kBlockFrames) {
            completeBlock(blockB, widest(peakB), envelopeB_);
            posB = 0;
            writeIndexB = -1;
            peakB = _mm_setzero_ps();
        }

        const F hf = narrow(high);
        const F delayed = makeF(delayL.step(lane0(hf)), delayR.step(lane1(hf)));
        const D mix = add(mul(splat(bassWeight), widen(n)), mul(splat(highWeight), widen(delayed)));
        store2(buffer, narrow(Biquad::filter(mix, b, filter)));
        buffer += 2;
    }

    h.heldPeakA = widest(peakA);
    h.heldPeakB = widest(peakB);
    h.crossover.storePair(split);
    h.outputFilter.storePair(filter);
    h.countdown = countdown;
    h.writeIndexA = writeIndexA;
    h.writeIndexB = writeIndexB;
    h.posA = posA;
    h.posB = posB;
    delayLeft_.cursor = delayL;
    delayRight_.cursor = delayR;
}
#endif

template <int Channels, int BytesPerSample>
void BassStage::run(const unsigned char* pcm, int lengthBytes, float* buffer) {
    constexpr int frameBytes = BytesPerSample * Channels;
    Hot h = hot_;
    DelayLine::Cursor delay[2] = {delayLeft_.cursor, delayRight_.cursor};
    const LookupTable shaper = shaper_;
    float* const blockA = blockA_;
    float* const blockB = blockB_;
    const float* const window = window_;

    int remaining = lengthBytes;
    while (remaining > 0) {
        remaining -= frameBytes;
        float x[Channels];
        for (int c = 0; c < Channels; ++c) x[c] = decodeSample(pcm + c * BytesPerSample, BytesPerSample);
        pcm += frameBytes;

        if (kDriveGlide.due(h.countdown)) glideStep(h);

        float low[Channels], high[Channels], n[Channels];
        for (int c = 0; c < Channels; ++c) h.crossover.split(x[c], c, low[c], high[c]);
        for (int c = 0; c < Channels; ++c) {
            const float s = shaper.lookup(h.driveCurrent * low[c]);
            ++h.writeIndexA;
            ++h.writeIndexB;
            n[c] = blockA[h.writeIndexA] + blockB[h.writeIndexB];
            const float magnitude = std::fabs(s);
            if (magnitude > h.heldPeakA) h.heldPeakA = magnitude;
            blockA[h.writeIndexA] = window[h.posA] * s;
            if (magnitude > h.heldPeakB) h.heldPeakB = magnitude;
            blockB[h.writeIndexB] = window[h.posB] * s;
        }
        ++h.posA;
        ++h.posB;
        if (h.posA == kBlockFrames) {
            completeBlock(blockA, h.heldPeakA, envelopeA_);
            h.posA = 0;
            h.writeIndexA = -1;
            h.heldPeakA = 0;
        } else if (h.posB == kBlockFrames) {
            completeBlock(blockB, h.heldPeakB, envelopeB_);
            h.posB = 0;
            h.writeIndexB = -1;
            h.heldPeakB = 0;
        }

        for (int c = 0; c < Channels; ++c) {
            const float delayed = delay[c].step(high[c]);
            // The mix enters the double-precision filter unrounded.
            const double mix = static_cast<double>(h.bassWeight) * n[c] + static_cast<double>(h.highWeight) * delayed;
            buffer[c] = static_cast<float>(h.outputFilter.filter(mix, c));
        }
        buffer += Channels;
    }

    hot_ = h;
    delayLeft_.cursor = delay[0];
    delayRight_.cursor = delay[1];
}

}  // namespace sonivex
