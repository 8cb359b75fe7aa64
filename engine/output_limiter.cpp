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

// The waveform between samples, as a four-times oversampling meter of
// ITU-R BS.1770 reconstructs it: its 48-tap interpolator as four phases of
// 12 taps, each applied to the last 12 samples.
constexpr double kPhases[4][OutputLimiter::kTaps] = {
    {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
     0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500},
    {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
     0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375},
    {-0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
     0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875},
    {-0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
     0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750},
};

// The same, tap by tap with the four phases side by side, in float: one
// four-wide multiply and add a tap (every coefficient is a float exactly).
struct TapMajor {
    alignas(16) float h[OutputLimiter::kTaps][4];
    constexpr TapMajor() : h() {
        for (int i = 0; i < OutputLimiter::kTaps; ++i)
            for (int p = 0; p < 4; ++p) h[i][p] = static_cast<float>(kPhases[p][i]);
    }
};
constexpr TapMajor kTapMajor;

}  // namespace

OutputLimiter::OutputLimiter() = default;
OutputLimiter::~OutputLimiter() = default;

int OutputLimiter::delayFramesAt(int rate) {
    const int delay = static_cast<int>(std::lround(kLookaheadSeconds * rate));
    return delay < kMinDelayFrames ? kMinDelayFrames : delay > kMaxDelayFrames ? kMaxDelayFrames : delay;
}

void OutputLimiter::prepare(int rate, int channels, float ceiling) {
    channels_ = channels;
    delay_ = delayFramesAt(rate);
    // A peak between two samples is known kTaps / 2 frames after the first
    // of them, and the interpolator reaches kTaps / 2 - 1 frames before it:
    // the gain comes down over a ramp that much shorter than the delay, so
    // that all the samples it is made of have the lower gain, and the
    // lowest gain is looked for over the whole delay.
    ramp_ = delay_ - (kTaps - 2);
    window_ = delay_ + 1;
    ceiling_ = ceiling;
    ceilingD_ = ceiling;
    releaseWeight_ = 1.0 - std::exp(-1.0 / (kReleaseSeconds * rate));
    releaseFloor_ = kReleaseFloorPerSecond / rate;
    holdFrames_ = static_cast<int>(std::lround(kHoldSeconds * rate));
    audio_.reset(new float[static_cast<size_t>(delay_) * channels]);
    history_.reset(new float[static_cast<size_t>(2 * kTaps) * channels]);
    candidate_.reset(new Candidate[window_]);
    released_.reset(new std::int64_t[ramp_]);
    reset();
}

void OutputLimiter::reset() {
    for (int i = 0; i < delay_ * channels_; ++i) audio_[i] = 0.0f;
    for (int i = 0; i < 2 * kTaps * channels_; ++i) history_[i] = 0.0f;
    for (int i = 0; i < ramp_; ++i) released_[i] = kOne;
    front_ = count_ = 0;
    sum_ = full_ = kOne * ramp_;
    // Rounding may make the gain one step too high; the clamp below catches
    // the sample that would pass the ceiling by it.
    inverseFull_ = 1.0 / static_cast<double>(full_);
    gain_ = 1.0;
    hold_ = 0;
    frame_ = 0;
    cursor_ = 0;
    slot_ = 0;
    newest_ = 0;
}

template <int Fixed>
void OutputLimiter::step(const float* x, float* y) {
    // 1 or 2 channels known when compiled; 0: as many as prepared.
    const int Channels = Fixed > 0 ? Fixed : channels_;
    // The last kTaps frames, each channel's in order from the newest,
    // written twice so that they read as one run from any start.
    if (--newest_ < 0) newest_ = kTaps - 1;
    float peak = 0.0f;
    for (int c = 0; c < Channels; ++c) {
        float* h = history_.get() + static_cast<size_t>(c) * 2 * kTaps;
        h[newest_] = h[newest_ + kTaps] = x[c];
        const float* run = h + newest_;
        // The two samples around the middle, and the four points the
        // oversampling meter puts between and on them.
        float m = std::fabs(run[kTaps / 2 - 1]);
        const float other = std::fabs(run[kTaps / 2]);
        if (other > m) m = other;
        float y[4] = {};
        for (int i = 0; i < kTaps; ++i)
            for (int p = 0; p < 4; ++p) y[p] += kTapMajor.h[i][p] * run[i];
        for (float v : y) {
            v = std::fabs(v);
            if (v > m) m = v;
        }
        if (m > peak) peak = m;
    }
    const double want = peak > ceiling_ ? ceilingD_ / peak : 1.0;

    // The lowest gain any frame of the look-ahead window wants.
    const int n = window_;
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
    if (++slot_ == ramp_) slot_ = 0;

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
    if (++cursor_ == delay_) cursor_ = 0;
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
