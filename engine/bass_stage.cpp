#include "engine/bass_stage.h"
#include "engine/bass_stage_paired.h"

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

void BassStage::process(float* samples, int frames, int channels) { dispatch<true>(samples, frames, channels); }

void BassStage::processPortable(float* samples, int frames, int channels) {
    dispatch<false>(samples, frames, channels);
}

template <bool UsePairs>
void BassStage::dispatch(float* samples, int frames, int channels) {
    channels_ = channels;
    if (channels == 2) {
#if SONIVEX_PAIRS
        if constexpr (UsePairs) {
            runPaired(samples, frames);
            return;
        }
#endif
        run<2>(samples, frames);
    } else {
        run<1>(samples, frames);
    }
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
void BassStage::runPaired(float* samples, int frames) {
    Paired kernel(*this);
    for (int i = 0; i < frames; ++i) kernel.step(samples + 2 * i);
    kernel.finish();
}
#endif

template <int Channels>
void BassStage::run(float* buffer, int frames) {
    Hot h = hot_;
    DelayLine::Cursor delay[2] = {delayLeft_.cursor, delayRight_.cursor};
    const LookupTable shaper = shaper_;
    float* const blockA = blockA_;
    float* const blockB = blockB_;
    const float* const window = window_;

    for (int frame = 0; frame < frames; ++frame) {
        float x[Channels];
        for (int c = 0; c < Channels; ++c) x[c] = buffer[c];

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
