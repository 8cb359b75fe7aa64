#include "engine/output_limiter.h"

#include <cmath>

namespace sonivex {

namespace {

// Gains in fixed point: the running sum of the window is exact, so a gain
// of 1 over the whole window is exactly 1 again after any reduction.
constexpr std::int64_t kOne = std::int64_t{1} << 40;

// Within a tenth of a decibel above the held gain counts as needing it.
constexpr double kHoldTolerance = 1.0116;

// Once the released gain is this close to 1, it closes the rest in a
// straight line instead of approaching for ever.
constexpr double kReleaseFloorPerSecond = 4.0e-5;

}  // namespace

OutputLimiter::OutputLimiter() = default;
OutputLimiter::~OutputLimiter() = default;

int OutputLimiter::delayFramesAt(int rate) {
    const int delay = static_cast<int>(std::lround(kLookaheadSeconds * rate));
    return delay < 1 ? 1 : delay > kMaxDelayFrames ? kMaxDelayFrames : delay;
}

void OutputLimiter::prepare(int rate, int channels, float ceiling) {
    channels_ = channels;
    const int delay = delayFramesAt(rate);
    length_ = delay + 1;
    ceiling_ = ceiling;
    ceilingD_ = ceiling;
    releaseWeight_ = 1.0 - std::exp(-1.0 / (kReleaseSeconds * rate));
    releaseFloor_ = kReleaseFloorPerSecond / rate;
    holdFrames_ = static_cast<int>(std::lround(kHoldSeconds * rate));
    audio_.reset(new float[static_cast<size_t>(delay) * channels]);
    candidate_.reset(new Candidate[length_]);
    released_.reset(new std::int64_t[length_]);
    reset();
}

void OutputLimiter::reset() {
    const int delay = length_ - 1;
    for (int i = 0; i < delay * channels_; ++i) audio_[i] = 0.0f;
    for (int i = 0; i < length_; ++i) released_[i] = kOne;
    front_ = count_ = 0;
    sum_ = full_ = kOne * length_;
    // Rounding may make the gain one step too high; the clamp below catches
    // the sample that would pass the ceiling by it.
    inverseFull_ = 1.0 / static_cast<double>(full_);
    gain_ = 1.0;
    hold_ = 0;
    frame_ = 0;
    cursor_ = 0;
    slot_ = 0;
}

template <int Fixed>
void OutputLimiter::step(const float* x, float* y) {
    // 1 or 2 channels known when compiled; 0: as many as prepared.
    const int Channels = Fixed > 0 ? Fixed : channels_;
    float peak = 0.0f;
    for (int c = 0; c < Channels; ++c) {
        const float m = std::fabs(x[c]);
        if (m > peak) peak = m;
    }
    const double want = peak > ceiling_ ? ceilingD_ / peak : 1.0;

    // The lowest gain any frame of the look-ahead window wants.
    const int n = length_;
    if (count_ > 0 && candidate_[front_].frame <= frame_ - n) {
        if (++front_ == n) front_ = 0;
        --count_;
    }
    while (count_ > 0) {
        int back = front_ + count_ - 1;
        if (back >= n) back -= n;
        if (candidate_[back].want < want) break;
        --count_;
    }
    int end = front_ + count_;
    if (end >= n) end -= n;
    candidate_[end] = {want, frame_};
    ++count_;
    const double lowest = candidate_[front_].want;

    // A frame in the window that needs about the gain where it is (the next
    // crest of a bass note, sampled a little lower) holds it there as much
    // as one that needs it lower.
    if (lowest <= gain_) {
        gain_ = lowest;
        hold_ = holdFrames_;
    } else if (lowest < 1.0 && lowest <= gain_ * kHoldTolerance) {
        hold_ = holdFrames_;
    } else if (hold_ > 0) {
        --hold_;
    } else if (gain_ < 1.0) {
        double g = gain_ + (1.0 - gain_) * releaseWeight_ + releaseFloor_;
        if (g > lowest) g = lowest;
        gain_ = g;
    }

    const std::int64_t q = gain_ >= 1.0 ? kOne : static_cast<std::int64_t>(gain_ * static_cast<double>(kOne));
    sum_ += q - released_[slot_];
    released_[slot_] = q;
    if (++slot_ == n) slot_ = 0;

    // The frame that leaves the delay now is the oldest of the window.
    float* held = audio_.get() + static_cast<size_t>(cursor_) * Channels;
    if (sum_ == full_) {
        for (int c = 0; c < Channels; ++c) {
            const float out = held[c];
            held[c] = x[c];
            y[c] = out;
        }
    } else {
        const double g = static_cast<double>(sum_) * inverseFull_;
        for (int c = 0; c < Channels; ++c) {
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
    if (channels_ == 2) {
        for (int f = 0; f < frames; ++f) {
            step<2>(in + static_cast<size_t>(f) * 2, out + static_cast<size_t>(f) * 2);
            lowered += sum_ != full_;
        }
    } else if (channels_ == 1) {
        for (int f = 0; f < frames; ++f) {
            step<1>(in + f, out + f);
            lowered += sum_ != full_;
        }
    } else {
        const size_t n = static_cast<size_t>(channels_);
        for (int f = 0; f < frames; ++f) {
            step<0>(in + f * n, out + f * n);
            lowered += sum_ != full_;
        }
    }
    return lowered;
}

}  // namespace sonivex
