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

// An amount of 0.5 gives a drive target of 0.8 * 0.5 + 0.2 = 0.6. The loops read only the drive
// target; the percentage serves design().
void BassStage::setAmount(float amount) {
    amountPercent_.store(100.0f * amount, std::memory_order_relaxed);
    driveTarget_.store(static_cast<float>((1.0 - kMinimumDrive) * amount + kMinimumDrive),
                       std::memory_order_relaxed);
}

void BassStage::designForRate() {
    const float rate = designRate_;
    hot_.outputFilter.design(rate, rate * kOutputCutoffShare);
    hot_.crossover.design(rate, kSplitHz);
    // The envelope moves once per finished block, not per frame. At 44100 Hz the exponential is
    // 0.903, so release_ is 0.097.
    release_ = 1.0 - std::exp(-kReleaseTimeConstants * kReleaseFrames / rate);
    releaseComplement_ = 1.0 - release_;
}

// The window, the block length and the drive target do not depend on the rate, so an amount set
// earlier survives. reset() has to follow the design, since it copies the crossover's new targets
// into its current coefficients.
void BassStage::redesign(float rate) {
    designRate_ = rate;
    designForRate();
    reset();
}

void BassStage::design() {
    designForRate();
    // As long as a block: a shaped sample is read back 512 frames after it was written, and the
    // high band has to wait equally long to line up with it.
    delayLeft_.allocate(kBlockFrames);
    delayRight_.allocate(kBlockFrames);
    for (int p = 0; p < kBlockFrames; ++p) {
        // A squared sine, 0 at p = 0 and 1 at p = 256. Two positions half a block apart give sin²
        // + cos² = 1, so the overlapping blocks add up to the plain signal when their gains are
        // equal.
        const double s = std::sin(kPi * p / kBlockFrames);
        window_[p] = static_cast<float>(s * s);
    }
    hot_.countdown = 0;
    // This is 0.562, which caps the block gain at 1 / 0.562 = 1.78.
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
    h.blocks.writeIndexA = -1;
    h.blocks.posA = 0;
    h.blocks.writeIndexB = kBlockFrames - 1;
    h.blocks.posB = kBlockFrames / 2;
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
    h.blocks.frame = 0;
    for (Completion& c : completions_) c = Completion{};
    nextCompletion_ = 0;
}

void BassStage::completeBlock(float* block, float heldPeak, double& envelope, std::int64_t frame, bool a) {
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
    completions_[nextCompletion_] = {frame, blockGain, a};
    if (++nextCompletion_ == kCompletions) nextCompletion_ = 0;
}

float BassStage::readoutGain(std::int64_t frame) const {
    // The latest completion of each block before the frame: the read comes
    // before the block's completion within a frame.
    const Completion* latest[2] = {nullptr, nullptr};
    for (int i = 1; i <= kCompletions && !(latest[0] && latest[1]); ++i) {
        const Completion& c = completions_[(nextCompletion_ - i + kCompletions) % kCompletions];
        if (c.frame < 0) break;
        if (c.frame >= frame) continue;
        const Completion*& slot = latest[c.a ? 0 : 1];
        if (!slot) slot = &c;
    }
    // A block that has not ended yet holds silence.
    double g = 0;
    for (const Completion* c : latest)
        if (c) g += static_cast<double>(window_[(frame - c->frame - 1) % kBlockFrames]) * c->gain;
    return static_cast<float>(g);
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

template <class L>
typename L::F BassStage::overlap(typename L::F low, float drive, const LookupTable& shaper, Blocks& b,
                                 typename L::F& peakA, typename L::F& peakB) {
    const typename L::F s = shaper.lookup(L::mulF(L::splatF(drive), low));
    float* const a = blockA_ + (b.writeIndexA + 1);
    float* const bb = blockB_ + (b.writeIndexB + 1);
    b.writeIndexA += L::kWidth;
    b.writeIndexB += L::kWidth;
    const typename L::F n = L::addF(L::load(a), L::load(bb));
    // Peaks are kept per channel; the block's peak is the largest of them.
    const typename L::F magnitude = L::absF(s);
    peakA = L::maxF(magnitude, peakA);
    L::store(a, L::mulF(L::splatF(window_[b.posA]), s));
    peakB = L::maxF(magnitude, peakB);
    L::store(bb, L::mulF(L::splatF(window_[b.posB]), s));
    return n;
}

template <class L>
void BassStage::advance(Blocks& b, typename L::F& peakA, typename L::F& peakB) {
    ++b.posA;
    ++b.posB;
    if (b.posA == kBlockFrames) {
        completeBlock(blockA_, L::widest(peakA), envelopeA_, b.frame, true);
        b.posA = 0;
        b.writeIndexA = -1;
        peakA = L::zeroF();
    } else if (b.posB == kBlockFrames) {
        completeBlock(blockB_, L::widest(peakB), envelopeB_, b.frame, false);
        b.posB = 0;
        b.writeIndexB = -1;
        peakB = L::zeroF();
    }
    ++b.frame;
}

// The mix enters the double-precision filter unrounded.
template <class L>
typename L::D BassStage::mix(float bassWeight, typename L::F n, float highWeight, typename L::F delayed) {
    return L::add(L::mul(L::splat(bassWeight), L::widen(n)), L::mul(L::splat(highWeight), L::widen(delayed)));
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
    using L = ScalarLanes;
    Hot h = hot_;
    DelayLine::Cursor delay[2] = {delayLeft_.cursor, delayRight_.cursor};
    const LookupTable shaper = shaper_;

    for (int frame = 0; frame < frames; ++frame) {
        float x[Channels];
        for (int c = 0; c < Channels; ++c) x[c] = buffer[c];

        if (kDriveGlide.due(h.countdown)) glideStep(h);

        float low[Channels], high[Channels], n[Channels];
        for (int c = 0; c < Channels; ++c) h.crossover.split(x[c], c, low[c], high[c]);
        for (int c = 0; c < Channels; ++c)
            n[c] = overlap<L>(low[c], h.driveCurrent, shaper, h.blocks, h.heldPeakA, h.heldPeakB);
        advance<L>(h.blocks, h.heldPeakA, h.heldPeakB);

        for (int c = 0; c < Channels; ++c) {
            const float delayed = delay[c].step(high[c]);
            buffer[c] = L::narrow(h.outputFilter.filter(mix<L>(h.bassWeight, n[c], h.highWeight, delayed), c));
        }
        buffer += Channels;
    }

    hot_ = h;
    delayLeft_.cursor = delay[0];
    delayRight_.cursor = delay[1];
}

}  // namespace sonivex
