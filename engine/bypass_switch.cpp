#include "engine/bypass_switch.h"

#include <cmath>

#include "engine/constants.h"

namespace sonivex {

namespace {

// The fade between the effect and the phase copy: in phase they add like a
// straight fade; what one has and the other lacks (the bass stage's
// harmonics, the widening) adds by power. The gains, g the copy's share,
// split the difference, so that neither falls by more than 1.5 dB nor
// rises by more: the straight fade's gains over the fourth root of their
// power sum.
double compromise(double g) {
    return 1.0 / std::sqrt(std::sqrt((1 - g) * (1 - g) + g * g));
}

}  // namespace

void BypassSwitch::prepare(int rate, int channels) {
    channels_ = channels;
    fadeLength_ = static_cast<int>(std::lround(kFadeSeconds * rate));
    unwindLength_ = static_cast<int>(std::lround(kUnwindSeconds * rate));
    pathLength_ = 2 * fadeLength_ + unwindLength_;
    warmFrames_ = static_cast<int>(std::lround(kWarmSeconds * rate));
    twin_.prepare(rate, channels);
    start(false);
}

void BypassSwitch::start(bool bypassed) {
    target_ = position_ = bypassed ? pathLength_ : 0;
}

void BypassSwitch::follow(bool bypassed, Engine& engine, const DryDelay& dry, int delay) {
    target_ = bypassed ? pathLength_ : 0;
    // Under way (between the ends), the phase copy is running already.
    if (position_ != 0 && position_ != pathLength_) return;
    if (position_ == target_) return;
    // Run over the dry signal's past, up to the frame the next one follows.
    twin_.start(engine, position_ == 0 ? 1.0 : 0.0);
    float sink[2];
    for (int back = delay + warmFrames_; back > delay; --back) twin_.step(dry.frameBack(back), sink);
}

void BypassSwitch::process(float* out, const float* wet, const float* dry, int frames) {
    const int ch = channels_;
    for (int f = 0; f < frames; ++f) {
        advance();
        mix(out + f * ch, wet + f * ch, dry + f * ch);
    }
}

void BypassSwitch::advance() {
    if (position_ < target_) {
        ++position_;
    } else if (position_ > target_) {
        const bool winding = position_ > fadeLength_ && position_ <= fadeLength_ + unwindLength_;
        position_ -= winding ? kWindSpeed : 1;
        if (winding && position_ < fadeLength_) position_ = fadeLength_;
    }
}

void BypassSwitch::mix(float* out, const float* wet, const float* dry) {
    const int ch = channels_, p = position_, fade = fadeLength_, unwound = fade + unwindLength_;
    // The ends copy rather than mix, so that either signal comes out bit for
    // bit (a mix would turn -0.0 into +0.0, among others).
    if (p == 0 || p == pathLength_) {
        const float* side = p == 0 ? wet : dry;
        for (int c = 0; c < ch; ++c) out[c] = side[c];
        return;
    }
    // The phase moves along a raised cosine: no corner in its speed.
    double t = 1.0;
    if (p >= unwound) {
        t = 0.0;
    } else if (p > fade) {
        t = 0.5 * (1.0 + std::cos(kPi * (p - fade) / unwindLength_));
    }
    float twin[2];
    twin_.setPhase(t);
    twin_.step(dry, twin);
    if (p <= fade) {
        // Along a raised cosine: a straight fade's corners at its ends would
        // spread a bass note's energy up the spectrum as a click.
        const double g = 0.5 - 0.5 * std::cos(kPi * p / fade);
        const double scale = compromise(g);
        const double a = (1 - g) * scale, b = g * scale;
        for (int c = 0; c < ch; ++c) out[c] = static_cast<float>(a * wet[c] + b * twin[c]);
    } else if (p < unwound) {
        for (int c = 0; c < ch; ++c) out[c] = twin[c];
    } else {
        const float g = static_cast<float>(0.5 - 0.5 * std::cos(kPi * (p - unwound) / fade));
        for (int c = 0; c < ch; ++c) out[c] = twin[c] + g * (dry[c] - twin[c]);
    }
}

}  // namespace sonivex
