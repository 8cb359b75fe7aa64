#include "engine/bypass_switch.h"

#include <algorithm>
#include <cmath>

#include "engine/constants.h"
#include "engine/engine.h"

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

// The chain back, step by step: the copy's shares (bass corner, exciter
// corner, low band's weight, high-pass corner) and the fade into it. The
// corners move one crossover at a time, since two passing the same
// frequencies together turn it twice as far in one step; the weight and the
// high-pass turn the bass, so they move over the slower last steps.
struct ChainStep {
    double bass, exciter, weight, highPass, seconds;
};
constexpr ChainStep kChain[BypassSwitch::kChainLength] = {
    {0.20, 0.00, 0.00, 0.00, 0.0003}, {0.40, 0.00, 0.00, 0.00, 0.0003}, {0.55, 0.00, 0.00, 0.00, 0.0003},
    {0.55, 0.35, 0.00, 0.00, 0.0003}, {0.55, 0.70, 0.00, 0.00, 0.0003}, {0.55, 1.00, 0.00, 0.00, 0.0003},
    {0.70, 1.00, 0.15, 0.30, 0.0028}, {0.85, 1.00, 0.45, 0.65, 0.0030}, {1.00, 1.00, 1.00, 1.00, 0.0033}};

// The slower steps turn the bass and mid-range by up to a right angle and
// more: there the compromise gains keep the level, three quarters of the
// way (in decibels) to spare the bass a swell as fast as the step.
constexpr double kSlowBend = 0.75;

void mixPair(float* out, const float* from, const float* to, double g, int channels, double bend) {
    const double scale = bend == 0.0 ? 1.0 : bend == 1.0 ? compromise(g) : std::pow(compromise(g), bend);
    const double a = (1 - g) * scale, b = g * scale;
    for (int c = 0; c < channels; ++c) out[c] = static_cast<float>(a * from[c] + b * to[c]);
}

}  // namespace

void BypassSwitch::prepare(int rate, int channels) {
    channels_ = channels;
    fadeLength_ = static_cast<int>(std::lround(kFadeSeconds * rate));
    unwindLength_ = static_cast<int>(std::lround(kUnwindSeconds * rate));
    pathLength_ = 2 * fadeLength_ + unwindLength_;
    warmFrames_ = static_cast<int>(std::lround(kWarmSeconds * rate));
    twin_.prepare(rate, channels);
    int end = 0;
    for (int i = 0; i < kChainLength; ++i) {
        chain_[i].prepare(rate, channels);
        end += std::max(1, static_cast<int>(std::lround(kChain[i].seconds * rate)));
        chainEnd_[i] = end;
    }
    chainEnd_[kChainLength] = end + static_cast<int>(std::lround(kLastFadeSeconds * rate));
    // Butterworth: the two sections' quality factors.
    split_[0].design(rate, kSplitHz, 0.5412);
    split_[1].design(rate, kSplitHz, 1.3066);
    start(false);
}

void BypassSwitch::Section::design(int rate, double hz, double q) {
    const double w0 = 2 * kPi * hz / rate, c = std::cos(w0), alpha = std::sin(w0) / (2 * q), a0 = 1 + alpha;
    b0 = b2 = (1 + c) / 2 / a0;
    b1 = -(1 + c) / a0;
    a1 = -2 * c / a0;
    a2 = (1 - alpha) / a0;
}

double BypassSwitch::Section::filter(double x, int ch) {
    const double y = b0 * x + b1 * x1[ch] + b2 * x2[ch] - a1 * y1[ch] - a2 * y2[ch];
    x2[ch] = x1[ch];
    x1[ch] = x;
    y2[ch] = y1[ch];
    y1[ch] = y;
    return y;
}

void BypassSwitch::Section::clear() {
    for (int c = 0; c < 2; ++c) x1[c] = x2[c] = y1[c] = y2[c] = 0;
}

void BypassSwitch::designChain(Engine& engine, bool clear) {
    if (clear) {
        split_[0].clear();
        split_[1].clear();
    }
    chainDrive_ = engine.bass().driveTarget();
    for (int i = 0; i < kChainLength; ++i) {
        chain_[i].take(engine);
        if (clear) chain_[i].clear();
        chain_[i].setShares(kChain[i].bass, kChain[i].exciter, kChain[i].weight, kChain[i].highPass);
    }
}

void BypassSwitch::runChain(const float* dry) {
    float high[2], below[2];
    for (int c = 0; c < channels_; ++c) {
        const double h = split_[1].filter(split_[0].filter(dry[c], c), c);
        high[c] = static_cast<float>(h);
        below[c] = static_cast<float>(dry[c] - h);
    }
    for (int i = 0; i < kChainLength; ++i) {
        chain_[i].step(i < kFastLength ? high : dry, chainOut_[i]);
        if (i < kFastLength)
            for (int c = 0; c < channels_; ++c) chainOut_[i][c] += below[c];
    }
}

void BypassSwitch::start(bool bypassed) {
    target_ = position_ = bypassed ? pathLength_ : 0;
    twinRunning_ = false;
    chainRunning_ = returning_ = false;
    chainPosition_ = 0;
}

void BypassSwitch::follow(bool bypassed, Engine& engine, const DryDelay& dry, int delay) {
    target_ = bypassed ? pathLength_ : 0;
    // The chain runs from the start of a switch to the dry signal, over the
    // dry signal from then on (from the stream's start when it starts
    // bypassed, the filters' own start), and follows the bass amount.
    if (!chainRunning_ && (position_ != 0 || target_ != 0)) {
        designChain(engine, true);
        chainRunning_ = true;
    } else if (chainRunning_ && !returning_ && engine.bass().driveTarget() != chainDrive_) {
        designChain(engine, false);
    }
    if (!returning_ && !bypassed && position_ == pathLength_) {
        returning_ = true;
        chainPosition_ = 0;
    }
    if (returning_ || twinRunning_ || position_ == target_) return;
    // Run over the dry signal's past, up to the frame the next one follows.
    twin_.start(engine, position_ == 0 ? 1.0 : 0.0);
    float sink[2];
    for (int back = delay + warmFrames_; back > delay; --back) twin_.step(dry.frameBack(back), sink);
    twinRunning_ = true;
}

void BypassSwitch::process(float* out, const float* wet, const float* dry, int frames) {
    const int ch = channels_;
    for (int f = 0; f < frames; ++f) {
        if (chainRunning_) runChain(dry + f * ch);
        if (returning_) {
            mixChain(out + f * ch, wet + f * ch, dry + f * ch);
            continue;
        }
        advance();
        mix(out + f * ch, wet + f * ch, dry + f * ch);
        if (position_ == 0 || position_ == pathLength_) twinRunning_ = false;
        if (position_ == 0 && target_ == 0) chainRunning_ = false;
    }
}

void BypassSwitch::mixChain(float* out, const float* wet, const float* dry) {
    const int ch = channels_, end = chainEnd_[kChainLength];
    // Along the chain toward the effect, or back toward the dry signal if
    // the bypass came on again on the way.
    chainPosition_ += target_ == 0 ? 1 : -1;
    if (chainPosition_ <= 0 || chainPosition_ >= end) {
        returning_ = false;
        const bool effect = chainPosition_ >= end;
        position_ = effect ? 0 : pathLength_;
        if (effect) chainRunning_ = false;
        const float* side = effect ? wet : dry;
        for (int c = 0; c < ch; ++c) out[c] = side[c];
        return;
    }
    int s = 0;
    while (chainPosition_ > chainEnd_[s]) ++s;
    const int begin = s == 0 ? 0 : chainEnd_[s - 1];
    const double g = 0.5 - 0.5 * std::cos(kPi * (chainPosition_ - begin) / (chainEnd_[s] - begin));
    // The fast steps' copies are alike in the bass, where a swell of the
    // compromise gains over a fraction of a millisecond would itself spread
    // a bass note: they fade straight, a right angle apart at most.
    const double bend = s < kFastLength ? 0.0 : s < kChainLength ? kSlowBend : 1.0;
    mixPair(out, s == 0 ? dry : chainOut_[s - 1], s == kChainLength ? wet : chainOut_[s], g, ch, bend);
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
