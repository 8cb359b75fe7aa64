#include "engine/output_limiter.h"

#include <cmath>

namespace sonivex {

namespace {

// Gains in fixed point: the running sum of the window is exact, so a gain
// of 1 over the whole window is exactly 1 again after any reduction.
constexpr std::int64_t kOne = std::int64_t{1} << 40;

// Once the released gain is this close to 1, it closes the rest in a
// straight line instead of approaching for ever.
constexpr double kReleaseFloorPerSecond = 4.0e-5;

}  // namespace

OutputLimiter::OutputLimiter() = default;
OutputLimiter::~OutputLimiter() = default;

void OutputLimiter::prepare(int rate, int channels, float ceiling) {
    channels_ = channels;
    int delay = static_cast<int>(std::lround(kLookaheadSeconds * rate));
    if (delay < 1) delay = 1;
    if (delay > kMaxDelayFrames) delay = kMaxDelayFrames;
    length_ = delay + 1;
    ceiling_ = ceiling;
    ceilingD_ = ceiling;
    releaseWeight_ = 1.0 - std::exp(-1.0 / (kReleaseSeconds * rate));
    releaseFloor_ = kReleaseFloorPerSecond / rate;
    holdFrames_ = static_cast<int>(std::lround(kHoldSeconds * rate));
    audio_.reset(new float[static_cast<size_t>(delay) * channels]);
    wanted_.reset(new double[length_]);
    candidate_.reset(new std::int64_t[length_]);
    released_.reset(new std::int64_t[length_]);
    reset();
}

void OutputLimiter::reset() {
    const int delay = length_ - 1;
    for (int i = 0; i < delay * channels_; ++i) audio_[i] = 0.0f;
    for (int i = 0; i < length_; ++i) {
        wanted_[i] = 1.0;
        released_[i] = kOne;
    }
    front_ = count_ = 0;
    sum_ = kOne * length_;
    gain_ = 1.0;
    hold_ = 0;
    frame_ = 0;
    cursor_ = 0;
}

void OutputLimiter::step(const float* x, float* y) {
    float peak = 0.0f;
    for (int c = 0; c < channels_; ++c) {
        const float m = std::fabs(x[c]);
        if (m > peak) peak = m;
    }
    const double want = peak > ceiling_ ? ceilingD_ / peak : 1.0;

    // The lowest gain any frame of the look-ahead window wants.
    const int slot = static_cast<int>(frame_ % length_);
    if (count_ > 0 && candidate_[front_] <= frame_ - length_) {
        front_ = (front_ + 1) % length_;
        --count_;
    }
    while (count_ > 0) {
        const int back = (front_ + count_ - 1) % length_;
        if (wanted_[candidate_[back] % length_] < want) break;
        --count_;
    }
    candidate_[(front_ + count_) % length_] = frame_;
    ++count_;
    wanted_[slot] = want;
    const double lowest = wanted_[candidate_[front_] % length_];

    if (lowest < gain_) {
        gain_ = lowest;
        hold_ = holdFrames_;
    } else if (hold_ > 0) {
        --hold_;
    } else if (gain_ < 1.0) {
        double g = gain_ + (1.0 - gain_) * releaseWeight_ + releaseFloor_;
        if (g > lowest) g = lowest;
        gain_ = g;
    }

    const std::int64_t q = gain_ >= 1.0 ? kOne : static_cast<std::int64_t>(gain_ * static_cast<double>(kOne));
    sum_ += q - released_[slot];
    released_[slot] = q;

    // The frame that leaves the delay now is the oldest of the window.
    float* held = audio_.get() + static_cast<size_t>(cursor_) * channels_;
    const std::int64_t full = kOne * length_;
    if (sum_ == full) {
        for (int c = 0; c < channels_; ++c) {
            const float out = held[c];
            held[c] = x[c];
            y[c] = out;
        }
    } else {
        const double g = static_cast<double>(sum_) / static_cast<double>(full);
        for (int c = 0; c < channels_; ++c) {
            float out = static_cast<float>(held[c] * g);
            // Rounding may leave a sample one step above the ceiling.
            if (out > ceiling_) out = ceiling_;
            if (out < -ceiling_) out = -ceiling_;
            held[c] = x[c];
            y[c] = out;
        }
    }
    if (++cursor_ == length_ - 1) cursor_ = 0;
    ++frame_;
}

int OutputLimiter::process(const float* in, float* out, int frames) {
    int lowered = 0;
    const std::int64_t full = kOne * length_;
    for (int f = 0; f < frames; ++f) {
        step(in + static_cast<size_t>(f) * channels_, out + static_cast<size_t>(f) * channels_);
        if (sum_ != full) ++lowered;
    }
    return lowered;
}

}  // namespace sonivex
