#include "engine/exciter_stage.h"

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
    bytesPerSample_ = 2;
    channels_ = 2;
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

#if SONIVEX_PAIRS
namespace {

using Core = BlockLimiter::Core;

// Both limiters' blocks of one set (A or B, named by the members) are full:
// each closes its own on its lane's peak. Returns the new gains as a pair
// and starts the peaks over.
pair::D closeBlocks(Core& left, Core& right, float* Core::*half, float Core::*envelope, float Core::*gain,
                    pair::F& peak) {
    left.closeBlock(left.*half, pair::lane0(peak), left.*envelope, left.*gain);
    right.closeBlock(right.*half, pair::lane1(peak), right.*envelope, right.*gain);
    peak = _mm_setzero_ps();
    return pair::make(left.*gain, right.*gain);
}

}  // namespace

// The stereo loop, both channels per register, for limiters whose indices
// agree: the same operations in the same order as run(), lane by lane. Both
// limiters' windows hold the same values, so one serves both lanes.
void ExciterStage::runPaired(int lengthBytes, int frameBytes, float* buffer) {
    using namespace pair;
    // The state is used in place rather than copied: at small host blocks
    // the copies in and out cost more than the frames themselves. What a
    // frame changes lives in locals.
    Hot& h = hot_;
    BlockLimiter::Core& left = limiter_[0].core;
    BlockLimiter::Core& right = limiter_[1].core;
    int countdown = h.countdown;
    float drive = h.drive, outputGain = h.outputGain;
    float* const halfAL = left.halfA;
    float* const halfAR = right.halfA;
    float* const halfBL = left.halfB;
    float* const halfBR = right.halfB;
    DelayLine::Cursor delayL = limiter_[0].companion.cursor, delayR = limiter_[1].companion.cursor;
    const D glide = splat(gainGlide_), glideComplement = splat(gainGlideComplement_);
    const F upperLevel = splatF(upperLevel_), lowerLevel = splatF(lowerLevel_);
    const LookupTable lookup = lookup_;
    const float* const window = left.window;
    const int length = left.length;
    int indexA = left.indexA, indexB = left.indexB;
    AllpassCrossover::Pair split = h.crossover.loadPair();
    AllpassCrossover::PairCoefficients k = h.crossover.pairCoefficients();
    D curveGain = make(h.curveGain[0], h.curveGain[1]);
    D gainA = make(left.gainA, right.gainA), gainB = make(left.gainB, right.gainB);
    F peakA = makeF(left.peakA, right.peakA), peakB = makeF(left.peakB, right.peakB);
    const F one = splatF(1.0f), minusOne = splatF(-1.0f);

    int remaining = lengthBytes;
    while (remaining > 0) {
        remaining -= frameBytes;
        if (kDriveGlide.due(countdown)) {
            const bool settled = h.settled;
            glideStep(h);
            drive = h.drive;
            outputGain = h.outputGain;
            if (!settled) k = h.crossover.pairCoefficients();
        }
        D low, high;
        AllpassCrossover::split(widen(load2(buffer)), k, split, low, high);
        const F x = narrow(high);

        // Both limiters' step().
        const F r = _mm_add_ps(gather2(halfAL + indexA, halfAR + indexA),
                               gather2(halfBL + indexB, halfBR + indexB));
        // x < 0 ? -x : x differs from the absolute value only for -0 and a
        // NaN, which no comparison below can tell from it.
        const F magnitude = _mm_and_ps(x, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
        peakA = _mm_max_ps(magnitude, peakA);
        scatter2(halfAL + indexA, halfAR + indexA, _mm_mul_ps(x, splatF(window[indexA])));
        peakB = _mm_max_ps(magnitude, peakB);
        scatter2(halfBL + indexB, halfBR + indexB, _mm_mul_ps(x, splatF(window[indexB])));
        ++indexA;
        ++indexB;
        if (indexA == length) {
            indexA = 0;
            gainA = closeBlocks(left, right, &Core::halfA, &Core::envelopeA, &Core::gainA, peakA);
        } else if (indexB == length) {
            indexB = 0;
            gainB = closeBlocks(left, right, &Core::halfB, &Core::envelopeB, &Core::gainB, peakB);
        }

        const F lf = narrow(low);
        const D d = widen(makeF(delayL.step(lane0(lf)), delayR.step(lane1(lf))));
        const F w = _mm_mul_ps(splatF(drive), r);
        const F above = _mm_cmpgt_ps(w, one), below = _mm_cmplt_ps(w, minusOne);
        // One division serves both ends of the curve: each lane divides the
        // level of its own end, exactly as the scalar branch would.
        const F g = select(_mm_or_ps(above, below), _mm_div_ps(select(above, upperLevel, lowerLevel), w),
                           lookup.lookup(w));
        curveGain = rounded(add(mul(glideComplement, curveGain), mul(glide, widen(g))));
        const D undo = add(mul(splat(window[indexB]), gainB), mul(splat(window[indexA]), gainA));
        const D y = div(mul(widen(w), curveGain), undo);
        store2(buffer, narrow(add(mul(splat(outputGain), y), d)));
        buffer += 2;
    }

    h.curveGain[0] = static_cast<float>(lane0(curveGain));
    h.curveGain[1] = static_cast<float>(lane1(curveGain));
    h.crossover.storePair(split);
    h.countdown = countdown;
    left.indexA = right.indexA = indexA;
    left.indexB = right.indexB = indexB;
    left.peakA = lane0(peakA);
    right.peakA = lane1(peakA);
    left.peakB = lane0(peakB);
    right.peakB = lane1(peakB);
    limiter_[0].companion.cursor = delayL;
    limiter_[1].companion.cursor = delayR;
}
#endif

void ExciterStage::process(unsigned char* /*pcm*/, int lengthBytes, int bitsPerSample,
                           int channels, int /*sampleRate*/, float* buffer) {
    bytesPerSample_ = bitsPerSample / 8;
    channels_ = channels;
    const int frameBytes = bytesPerSample_ * channels;
#if SONIVEX_PAIRS
    // The two limiters step together unless mono chunks came between.
    const BlockLimiter::Core& l = limiter_[0].core;
    const BlockLimiter::Core& r = limiter_[1].core;
    if (channels == 2 && l.indexA == r.indexA && l.indexB == r.indexB) {
        runPaired(lengthBytes, frameBytes, buffer);
        return;
    }
#endif
    if (channels == 2)
        run<2>(lengthBytes, frameBytes, buffer);
    else
        run<1>(lengthBytes, frameBytes, buffer);
}

void ExciterStage::processPortable(unsigned char* /*pcm*/, int lengthBytes, int bitsPerSample,
                                   int channels, int /*sampleRate*/, float* buffer) {
    bytesPerSample_ = bitsPerSample / 8;
    channels_ = channels;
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
    Hot h = hot_;
    BlockLimiter::Core limiter[2] = {limiter_[0].core, limiter_[1].core};
    DelayLine::Cursor delay[2] = {limiter_[0].companion.cursor, limiter_[1].companion.cursor};
    const double glide = gainGlide_, glideComplement = gainGlideComplement_;
    const float upperLevel = upperLevel_, lowerLevel = lowerLevel_;
    const LookupTable lookup = lookup_;

    int remaining = lengthBytes;
    while (remaining > 0) {
        remaining -= frameBytes;
        if (kDriveGlide.due(h.countdown)) glideStep(h);
        for (int c = 0; c < Channels; ++c) {
            float low, high;
            h.crossover.split(buffer[c], c, low, high);
            const float r = limiter[c].step(high);
            const float d = delay[c].step(low);
            // The curve's input and gain are single precision; from the
            // shaped value on, the band stays in double until the mix.
            const float w = h.drive * r;
            float g;
            if (w > 1.0f)
                g = upperLevel / w;
            else if (w < -1.0f)
                g = lowerLevel / w;
            else
                g = lookup.lookup(w);
            h.curveGain[c] = static_cast<float>(glideComplement * h.curveGain[c] + glide * g);
            const double y = limiter[c].undoGain(static_cast<double>(w) * h.curveGain[c]);
            buffer[c] = static_cast<float>(static_cast<double>(h.outputGain) * y + d);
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
