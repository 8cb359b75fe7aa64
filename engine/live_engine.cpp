#include "engine/live_engine.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace sonivex {

namespace {

// The host's stream is cut into pieces of at most this many frames.
constexpr int kPieceFrames = 1024;

float clampToRange(int index, float v) {
    const Parameter& p = kParameters[index];
    return v < p.minimum ? p.minimum : v > p.maximum ? p.maximum : v;
}

}  // namespace

struct LiveEngine::Impl {
    // What the engine was last told, so that an unchanged control costs
    // nothing and a fresh engine gets every value once before its first block.
    float applied[kParameterCount] = {};
    bool fresh = true;

    // 0 is all dry, fadeLength all wet.
    int fadeLength = 1;
    int fadePosition = 0;

    float wet[kPieceFrames * 2] = {};
    float dry[kPieceFrames * 2] = {};
    // The input as it was kPipelineLatencyFrames ago, lined up with the
    // engine's output.
    float delay[kPipelineLatencyFrames * 2] = {};
    int delayCursor = 0;
};

LiveEngine::LiveEngine() {
    for (int i = 0; i < kParameterCount; ++i) target_[i].store(kParameters[i].defaultValue, std::memory_order_relaxed);
}

LiveEngine::~LiveEngine() = default;

bool LiveEngine::prepare(int sampleRate, int channels) {
    sampleRate_ = 0;
    channels_ = 0;
    if (sampleRate < kLowestRate || sampleRate > kHighestRate || channels < 1 || channels > kMaxLiveChannels)
        return false;
    if (!engine_) engine_.reset(new (std::nothrow) Engine);
    if (!impl_) impl_.reset(new (std::nothrow) Impl);
    if (!engine_ || !impl_) return false;
    sampleRate_ = sampleRate;
    channels_ = channels;
    lookahead_ = 0;
    reset();
    return true;
}

void LiveEngine::reset() {
    if (!engine_ || !impl_ || sampleRate_ == 0) return;
    engine_->~Engine();
    new (engine_.get()) Engine();
    // A host's rate is the rate the filters are meant for; the 44100 Hz
    // design stays only for the player.
    engine_->setMatchRate(true);
    // One channel has no image to widen; the engine keeps the value the
    // table starts every front end with.
    if (channels_ == 1) engine_->setParameter(kParameterStereo, kParameters[kParameterStereo].defaultValue);
    Impl& s = *impl_;
    s = Impl{};
    s.fadeLength = static_cast<int>(std::lround(sampleRate_ * kBypassFadeSeconds));
    s.fadePosition = bypass() ? 0 : s.fadeLength;
    switching_.store(false, std::memory_order_relaxed);
    latency_.store(kPipelineLatencyFrames, std::memory_order_relaxed);
}

void LiveEngine::setParameter(int index, float value) {
    if (index < 0 || index >= kParameterCount || value != value) return;
    target_[index].store(clampToRange(index, value), std::memory_order_relaxed);
}

float LiveEngine::parameter(int index) const {
    return index >= 0 && index < kParameterCount ? target_[index].load(std::memory_order_relaxed) : 0.0f;
}

void LiveEngine::setBypass(bool on) { bypass_.store(on, std::memory_order_relaxed); }

void LiveEngine::setLimit(bool on) { limit_.store(on, std::memory_order_relaxed); }

void LiveEngine::process(const float* const* in, float* const* out, int frames) {
    if (sampleRate_ == 0) {
        return;
    }
    Impl& s = *impl_;
    for (int i = 0; i < kParameterCount; ++i) {
        if (channels_ == 1 && i == kParameterStereo) continue;
        const float v = target_[i].load(std::memory_order_relaxed);
        if (s.fresh || v != s.applied[i]) {
            engine_->setParameter(i, v);
            s.applied[i] = v;
        }
    }
    const int target = bypass() ? 0 : s.fadeLength;
    // The state a stream starts in is not a switch: no fade in from the other side.
    if (s.fresh) s.fadePosition = target;
    s.fresh = false;
    for (int done = 0; done < frames;) {
        const int n = frames - done < kPieceFrames ? frames - done : kPieceFrames;
        processPiece(in, out, done, n);
        done += n;
    }
    switching_.store(s.fadePosition != target, std::memory_order_relaxed);
}

void LiveEngine::processPiece(const float* const* in, float* const* out, int offset, int frames) {
    Impl& s = *impl_;
    const int ch = channels_;
    const int target = bypass() ? 0 : s.fadeLength;
    for (int f = 0; f < frames; ++f) {
        float* line = s.delay + s.delayCursor * ch;
        for (int c = 0; c < ch; ++c) {
            const float x = in[c][offset + f];
            s.wet[f * ch + c] = x;
            s.dry[f * ch + c] = line[c];
            line[c] = x;
        }
        if (++s.delayCursor == kPipelineLatencyFrames) s.delayCursor = 0;
    }
    // Read completely before anything is written: the host may hand the
    // same buffer as input and output.
    engine_->process(reinterpret_cast<unsigned char*>(s.wet), frames, 32, ch, sampleRate_);

    for (int f = 0; f < frames; ++f) {
        if (s.fadePosition < target) ++s.fadePosition;
        else if (s.fadePosition > target) --s.fadePosition;
        // The ends copy rather than mix, so that either signal comes out
        // bit for bit (a mix would turn -0.0 into +0.0, among others).
        if (s.fadePosition == s.fadeLength) {
            for (int c = 0; c < ch; ++c) out[c][offset + f] = s.wet[f * ch + c];
        } else if (s.fadePosition == 0) {
            for (int c = 0; c < ch; ++c) out[c][offset + f] = s.dry[f * ch + c];
        } else {
            const float g = static_cast<float>(s.fadePosition) / static_cast<float>(s.fadeLength);
            for (int c = 0; c < ch; ++c) {
                const float w = s.wet[f * ch + c], d = s.dry[f * ch + c];
                out[c][offset + f] = d + g * (w - d);
            }
        }
    }
}

}  // namespace sonivex
