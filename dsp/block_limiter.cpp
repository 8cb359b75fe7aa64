/*
 * Sets up the limiter's storage and turns each finished block's peak into one gain for the whole
 * block. configure comes first, then setCeiling, because configure puts the ceiling back to 1, and
 * reset has to run before the first step.
 */
#include "dsp/block_limiter.h"

#include <cmath>

#include "dsp/constants.h"

namespace sonivex {

void BlockLimiter::freeStorage() {
    delete[] window_;
    delete[] halfA_;
    delete[] halfB_;
    // Nulling keeps a later call, such as the destructor's after a failed allocation in configure,
    // from deleting twice.
    window_ = halfA_ = halfB_ = nullptr;
}

void BlockLimiter::configure(int windowLength, float rate) {
    length_ = windowLength;
    rate_ = rate;
    freeStorage();
    window_ = new float[windowLength];
    halfA_ = new float[windowLength];
    halfB_ = new float[windowLength];
    companion.allocate(windowLength);
    for (int i = 0; i < windowLength; ++i) {
        const double s = std::sin(kPi * i / windowLength);
        window_[i] = static_cast<float>(s * s);
    }
    ceiling_ = 1.0f;
    // n blocks make 100 ms; 2.2 makes that the 10-90 % time of a fall.
    const float blocks = static_cast<float>(rate * 0.1 / windowLength);
    // At 48000 Hz with 512-sample windows, blocks is 9.375 and the release weight about 0.21.
    release_ = static_cast<float>(1.0 - std::exp(-2.2 / blocks));
    releaseComplement_ = static_cast<float>(std::exp(-2.2 / blocks));
}

void BlockLimiter::setCeiling(float dB) {
    ceiling_ = static_cast<float>(std::pow(10.0, dB / 20.0));
    belowCeilingGain_ = 1.0f / ceiling_;
}

void BlockLimiter::reset() {
    indexA_ = 0;
    // Half a window of offset makes the two squared-sine windows add up to one.
    indexB_ = length_ / 2;
    peakA_ = peakB_ = 0;
    envelopeA_ = envelopeB_ = 0;
    gainA_ = gainB_ = 1.0f;
    for (int i = 0; i < length_; ++i) halfA_[i] = halfB_[i] = 0.0f;
    companion.clear();
}

void BlockLimiter::endBlock(float* half, float& peak, float& envelope, float& gain) {
    // Attack is immediate: the envelope is never below the block's own peak,
    // which is what keeps the output within the ceiling.
    if (peak > envelope)
        envelope = peak;
    else
        envelope = static_cast<float>(static_cast<double>(release_) * peak +
                                      static_cast<double>(releaseComplement_) * envelope);
    // Above the ceiling this reduces to 1 / envelope: an envelope of 2 gives 0.5, so that peak
    // leaves at 1.
    if (envelope > ceiling_)
        gain = static_cast<float>(static_cast<double>(belowCeilingGain_) * ceiling_ / envelope);
    else
        gain = belowCeilingGain_;
    for (int i = 0; i < length_; ++i) half[i] *= gain;
    peak = 0;
}

}  // namespace sonivex
