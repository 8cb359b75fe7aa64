#include "desktop/sound_path.h"

#include <cmath>

namespace sonivex::desktop {
namespace {

// Short enough to feel immediate, long enough not to click.
constexpr double kCrossfadeSeconds = 0.010;

}  // namespace

SoundPath::SoundPath() {
    // The session's rate is the rate the filters are meant for.
    engine_.setMatchRate(true);
}

void SoundPath::process(const float* const* in, float* const* out, int frames, int rate) {
    if (rate != fadeRate_) {
        fadeRate_ = rate;
        fadeLength_ = static_cast<int>(std::lround(rate * kCrossfadeSeconds));
        if (fadeLength_ < 1) fadeLength_ = 1;
        if (fadePosition_ > fadeLength_) fadePosition_ = fadeLength_;
    }
    const int target = bypass_.load(std::memory_order_relaxed) ? 0 : fadeLength_;
    // The state the output starts in is not a switch: no fade from the other side.
    if (!started_) fadePosition_ = target;
    started_ = true;
    for (int done = 0; done < frames;) {
        const int n = frames - done < kPieceFrames ? frames - done : kPieceFrames;
        processPiece(in, out, done, n, rate);
        done += n;
    }
}

void SoundPath::processPiece(const float* const* in, float* const* out, int offset, int frames, int rate) {
    const int target = bypass_.load(std::memory_order_relaxed) ? 0 : fadeLength_;
    for (int f = 0; f < frames; ++f) {
        float* line = delay_ + delayCursor_ * kChannels;
        for (int c = 0; c < kChannels; ++c) {
            const float x = in[c] != nullptr ? in[c][offset + f] : 0.0f;
            wet_[f * kChannels + c] = x;
            dry_[f * kChannels + c] = line[c];
            line[c] = x;
        }
        if (++delayCursor_ == kLatencyFrames) delayCursor_ = 0;
    }
    // The graph may hand the same memory as input and output: all of the
    // input is read above before anything is written below.
    engine_.process(reinterpret_cast<unsigned char*>(wet_), frames, 32, kChannels, rate);

    for (int f = 0; f < frames; ++f) {
        if (fadePosition_ < target) ++fadePosition_;
        else if (fadePosition_ > target) --fadePosition_;
        // The ends copy rather than mix, so that either signal comes out bit
        // for bit.
        for (int c = 0; c < kChannels; ++c) {
            if (out[c] == nullptr) continue;
            const float w = wet_[f * kChannels + c], d = dry_[f * kChannels + c];
            float y;
            if (fadePosition_ == fadeLength_) y = w;
            else if (fadePosition_ == 0) y = d;
            else {
                const float g = static_cast<float>(fadePosition_) / static_cast<float>(fadeLength_);
                y = d + g * (w - d);
            }
            out[c][offset + f] = y;
        }
    }
}

}  // namespace sonivex::desktop
