#include "engine/exciter_stage.h"
#include "engine/exciter_stage_paired.h"

#include <cmath>

#include "engine/constants.h"
#include "engine/glide.h"
#include "engine/shaper_table.h"

namespace sonivex {

namespace {

// The band's level after the curve, -6 dB, so that it stays near the dry
// signal's across the slider's range.
constexpr double kShapedBandLevel = 0.5011872;
// The curve's gain follows the band through a one-pole low-pass at this corner.
constexpr double kCurveGainCornerHz = 800;
// Slider value v maps to a = kAmountSlope v + kAmountFloor, amount = 200 a
// and drive = kDriveSlope a + kDriveFloor; at construction the drive comes
// from the amount on the same line.
constexpr double kAmountSlope = 0.8, kAmountFloor = 0.2, kAmountScale = 200;
constexpr double kDriveSlope = 3.2, kDriveFloor = 0.2;
constexpr double kDrivePerAmount = kDriveSlope / kAmountScale;  // 0.016

}  // namespace

ExciterStage::ExciterStage() {
    amount_.store(kInitialAmount, std::memory_order_relaxed);
    designRate_ = kDesignRate;
    // The gain curve is the shaper curve divided by its input, so that the
    // smoothed gain can be applied to the band instead of mapping it value by
    // value. The input is measured on a grid of 1/1024 around the centre.
    float shaper[kShaperTableSize];
    fillShaperTable(shaper);
    constexpr double centre = (kGainTableSize - 1) / 2.0;
    for (int i = 0; i < kGainTableSize; ++i)
        gainTable_[i] = static_cast<float>(static_cast<double>(shaper[i]) * (kGainTableSize / 2) / (i - centre));
    design();
    reset();
}

void ExciterStage::setAmount(float v) {
    const double a = kAmountSlope * v + kAmountFloor;
    const float amount = static_cast<float>(kAmountScale * a);
    amount_.store(amount, std::memory_order_relaxed);
    driveTarget_.store(static_cast<float>(kDriveSlope * a + kDriveFloor), std::memory_order_relaxed);
    outputGainTarget_.store(static_cast<float>(kShapedBandLevel / (1 + 0.01 * amount)),
                            std::memory_order_relaxed);
}

void ExciterStage::designForRate() {
    const float rate = designRate_;
    hot_.crossover.design(rate, kSplitHz);
    for (BlockLimiter& limiter : limiter_) limiter.setRate(rate);
    double b = 1.0 - std::exp(-2 * kPi * kCurveGainCornerHz / rate);
    if (b < 0) b = 0;
    if (b > 1) b = 1;
    gainGlide_ = static_cast<float>(b);
    gainGlideComplement_ = static_cast<float>(1.0 - b);
}

void ExciterStage::redesign(float rate) {
    designRate_ = rate;
    designForRate();
    reset();
}

void ExciterStage::design() {
    for (BlockLimiter& limiter : limiter_) {
        limiter.configure(kWindowLength, designRate_);
        limiter.setCeiling(0.0f);
    }
    designForRate();
    hot_.countdown = 0;
    // Until the first setAmount the level is restored without the -6 dB.
    const float amount = amount_.load(std::memory_order_relaxed);
    driveTarget_.store(static_cast<float>(kDrivePerAmount * amount + kDriveFloor), std::memory_order_relaxed);
    outputGainTarget_.store(static_cast<float>(1 / (1 + 0.01 * amount)), std::memory_order_relaxed);
    lookup_.scale = LookupTable::scaleFor(kGainTableSize);
    lookup_.maximumPosition = LookupTable::maximumPositionFor(kGainTableSize);
    lookup_.table = gainTable_;
    upperLevel_ = gainTable_[kGainTableSize - 1];
    lowerLevel_ = -gainTable_[0];
}

void ExciterStage::reset() {
    hot_.crossover.reset();
    for (BlockLimiter& limiter : limiter_) limiter.reset();
    hot_.curveGain[0] = hot_.curveGain[1] = 1.0f;
    hot_.drive = driveTarget_.load(std::memory_order_relaxed);
    hot_.outputGain = outputGainTarget_.load(std::memory_order_relaxed);
    hot_.countdown = 0;
    hot_.settled = false;
}

void ExciterStage::glideStep(Hot& h) const {
    const Glide& g = kDriveGlide;
    h.drive = static_cast<float>(g.toward(driveTarget_.load(std::memory_order_relaxed), h.drive));
    h.outputGain = static_cast<float>(g.toward(outputGainTarget_.load(std::memory_order_relaxed), h.outputGain));
    if (h.settled) return;
    h.settled = h.crossover.glide(g);
}

template <class L, class Undo>
typename L::F ExciterStage::excite(const Curve<L>& k, typename L::F r, typename L::D d, typename L::D& curveGain,
                                   Undo undo, float drive, float outputGain) {
    // The curve's input and gain are single precision; from the shaped
    // value on, the band stays in double until the mix.
    const typename L::F w = L::mulF(L::splatF(drive), r);
    const auto above = L::greater(w, L::splatF(1.0f));
    const auto outside = L::orMask(above, L::less(w, L::splatF(-1.0f)));
    typename L::F g = k.lookup.lookup(w);
    // Past either end the gain is that end's level over w: one division
    // serves both ends, and the divider is the scarcest unit the loop uses.
    if (L::any(outside)) g = L::select(outside, L::divF(L::select(above, k.upperLevel, k.lowerLevel), w), g);
    curveGain = L::rounded(L::add(L::mul(k.glideComplement, curveGain), L::mul(k.glide, L::widen(g))));
    const typename L::D y = L::div(L::mul(L::widen(w), curveGain), undo());
    return L::narrow(L::add(L::mul(L::splat(outputGain), y), d));
}

#if SONIVEX_PAIRS
void ExciterStage::runPaired(int frames, float* buffer) {
    Paired kernel(*this);
    for (int i = 0; i < frames; ++i) kernel.step(buffer + 2 * i);
    kernel.finish();
}
#endif

void ExciterStage::process(float* samples, int frames, int channels) {
#if SONIVEX_PAIRS
    if (channels == 2 && Paired::fits(*this)) {
        runPaired(frames, samples);
        return;
    }
#endif
    processPortable(samples, frames, channels);
}

void ExciterStage::processPortable(float* samples, int frames, int channels) {
    if (channels == 2)
        run<2>(frames, samples);
    else
        run<1>(frames, samples);
}

// The hot state is copied into locals for the chunk: the buffer and the
// limiters' storage are floats too, and the compiler would otherwise reload
// every member after each store.
template <int Channels>
void ExciterStage::run(int frames, float* buffer) {
    using L = ScalarLanes;
    Hot h = hot_;
    BlockLimiter::Core limiter[2] = {limiter_[0].core, limiter_[1].core};
    DelayLine::Cursor delay[2] = {limiter_[0].companion.cursor, limiter_[1].companion.cursor};
    const Curve<L> curve = this->curve<L>();

    for (int frame = 0; frame < frames; ++frame) {
        if (kDriveGlide.due(h.countdown)) glideStep(h);
        for (int c = 0; c < Channels; ++c) {
            float low, high;
            h.crossover.split(buffer[c], c, low, high);
            const float r = limiter[c].step(high);
            const float d = delay[c].step(low);
            const BlockLimiter::Core& l = limiter[c];
            const auto undo = [&l] {
                return BlockLimiter::Core::crossfadedGain<L>(l.window, l.indexA, l.indexB, l.gainA, l.gainB);
            };
            double curveGain = h.curveGain[c];
            buffer[c] = excite<L>(curve, r, d, curveGain, undo, h.drive, h.outputGain);
            h.curveGain[c] = static_cast<float>(curveGain);
        }
        buffer += Channels;
    }

    hot_ = h;
    for (int c = 0; c < 2; ++c) {
        limiter_[c].core = limiter[c];
        limiter_[c].companion.cursor = delay[c];
    }
}

}  // namespace sonivex
