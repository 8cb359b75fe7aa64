#include "engine/limiter_switch.h"

#include <cmath>

#include "engine/constants.h"
#include "engine/dry_delay.h"
#include "engine/engine.h"

namespace sonivex {

namespace {

// The engine's clamp, which the limiter's audio goes without.
float clamped(float v) { return v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v; }

}  // namespace

void LimiterSwitch::prepare(int rate, int channels, float ceiling) {
    channels_ = channels;
    limiter_.prepare(rate, channels, ceiling);
    lookahead_ = limiter_.delayFrames();
    slideLength_ = static_cast<int>(std::lround(kSlideSeconds * rate));
    fadeLength_ = static_cast<int>(std::lround(kFadeSeconds * rate));
    pathLength_ = slideLength_ + fadeLength_;
    // The look-ahead, the four points a read between frames takes, and a piece.
    pastFrames_ = lookahead_ + 4 + kChunkFrames;
    past_.reset(new float[static_cast<size_t>(pastFrames_) * channels]);
    limited_.reset(new float[static_cast<size_t>(kChunkFrames) * channels]);
    start(false);
}

void LimiterSwitch::start(bool on) {
    position_ = target_ = on ? pathLength_ : 0;
    running_ = on;
    limiter_.reset();
    for (int i = 0; i < pastFrames_ * channels_; ++i) past_[i] = 0.0f;
    pastWrite_ = 0;
}

bool LimiterSwitch::follow(bool on) {
    target_ = on ? pathLength_ : 0;
    const bool run = on || position_ > 0;
    if (run == running_) return false;
    running_ = run;
    // Going in from out: from silence, filled by the time the slide ends.
    if (run) limiter_.reset();
    return true;
}

double LimiterSwitch::delayAt(int p) const {
    if (p >= slideLength_) return lookahead_;
    if (p <= 0) return 0;
    return 0.5 * lookahead_ * (1 - std::cos(kPi * p / slideLength_));
}

void LimiterSwitch::process(const float* in, float* out, float* delays, int frames) {
    const int ch = channels_;
    if (running_) limiter_.process(in, limited_.get(), frames);
    for (int f = 0; f < frames; ++f) {
        float* slot = past_.get() + static_cast<size_t>(pastWrite_) * ch;
        for (int c = 0; c < ch; ++c) slot[c] = in[f * ch + c];
        if (++pastWrite_ == pastFrames_) pastWrite_ = 0;
        if (position_ < target_) ++position_;
        else if (position_ > target_) --position_;

        const int p = position_;
        float* o = out + f * ch;
        if (p == 0) {
            // Out: the audio as it came, bit for bit, clamped as the engine
            // clamps if the limiter still had it unclamped.
            for (int c = 0; c < ch; ++c) o[c] = running_ ? clamped(in[f * ch + c]) : in[f * ch + c];
            delays[f] = 0;
        } else if (p == pathLength_) {
            for (int c = 0; c < ch; ++c) o[c] = limited_[f * ch + c];
            delays[f] = static_cast<float>(lookahead_);
        } else {
            const double d = delayAt(p);
            const int whole = static_cast<int>(d);
            const float t = static_cast<float>(d - whole);
            // The frame `back` frames before this one (0: this one).
            auto at = [&](int back) {
                int i = pastWrite_ - 1 - back;
                while (i < 0) i += pastFrames_;
                return past_.get() + static_cast<size_t>(i) * ch;
            };
            const float* x0 = at(whole - 1 < 0 ? 0 : whole - 1);
            const float* x1 = at(whole);
            const float* x2 = at(whole + 1);
            const float* x3 = at(whole + 2);
            const float g = p > slideLength_ ? static_cast<float>(p - slideLength_) / fadeLength_ : 0.0f;
            for (int c = 0; c < ch; ++c) {
                // Between x1 (t = 0) and the frame before it, x2 (t = 1).
                const float v = clamped(t > 0.0f ? between(x0[c], x1[c], x2[c], x3[c], t) : x1[c]);
                o[c] = g > 0.0f ? v + g * (limited_[f * ch + c] - v) : v;
            }
            delays[f] = static_cast<float>(d);
        }
    }
}

}  // namespace sonivex
