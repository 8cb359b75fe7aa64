/*
 * Allocates, tunes and restarts the limiter that Core steps sample by sample. configure() must
 * come first, since setRate() and reset() work from the length it stores.
 */
#include "engine/block_limiter.h"

#include <cmath>

#include "engine/constants.h"

namespace sonivex {

void BlockLimiter::freeStorage() {
    delete[] window_;
    delete[] core.halfA;
    delete[] core.halfB;
    // Nulling keeps a second call, such as the destructor's, harmless.
    window_ = core.halfA = core.halfB = nullptr;
    core.window = nullptr;
}

void BlockLimiter::configure(int windowLength, float rate) {
    core.length = windowLength;
    rate_ = rate;
    freeStorage();
    window_ = new float[windowLength];
    core.window = window_;
    core.halfA = new float[windowLength];
    core.halfB = new float[windowLength];
    companion.allocate(windowLength);
    for (int i = 0; i < windowLength; ++i) {
        // Squared sine: at an even length, points half a window apart sum to 1, so equal gains
        // cross-fade without ripple.
        const double s = std::sin(kPi * i / windowLength);
        window_[i] = static_cast<float>(s * s);
    }
    core.ceiling = 1.0f;
    setRate(rate);
}

void BlockLimiter::setRate(float rate) {
    rate_ = rate;
    const int windowLength = core.length;
    // n blocks make 100 ms; 2.2 makes that the 10-90 % time of a fall.
    const float blocks = static_cast<float>(rate * 0.1 / windowLength);
    // At 44100 Hz and 441 frames, 10 blocks give weights of about 0.197 and 0.803.
    core.release = static_cast<float>(1.0 - std::exp(-2.2 / blocks));
    core.releaseComplement = static_cast<float>(std::exp(-2.2 / blocks));
}

void BlockLimiter::setCeiling(float dB) {
    core.ceiling = static_cast<float>(std::pow(10.0, dB / 20.0));
    // At -6 dB this is about 1.995, lifting a peak at the ceiling to 1.
    core.belowCeilingGain = 1.0f / core.ceiling;
}

void BlockLimiter::reset() {
    core.indexA = 0;
    // Half a window apart, so the two sets' blocks close alternately.
    core.indexB = core.length / 2;
    core.peakA = core.peakB = 0;
    core.envelopeA = core.envelopeB = 0;
    core.gainA = core.gainB = 1.0f;
    for (int i = 0; i < core.length; ++i) core.halfA[i] = core.halfB[i] = 0.0f;
    companion.clear();
}

void BlockLimiter::scaleBlock(float* half, int length, float gain) {
    for (int i = 0; i < length; ++i) half[i] *= gain;
}

}  // namespace sonivex
