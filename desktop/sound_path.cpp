#include "desktop/sound_path.h"

#include <cstring>
#include <new>

namespace sonivex::desktop {

SoundPath::SoundPath() {
    for (int i = 0; i < kParameterCount; ++i) values_[i] = kParameters[i].defaultValue;
}

// The streams are gone by now: nothing runs on the audio side.
SoundPath::~SoundPath() {
    delete retired_.exchange(nullptr);
    delete pending_.exchange(nullptr);
    delete running_;
}

bool SoundPath::collect() {
    delete retired_.exchange(nullptr, std::memory_order_acquire);
    return pending_.load(std::memory_order_relaxed) != nullptr || retired_.load(std::memory_order_relaxed) != nullptr;
}

bool SoundPath::prepare(int rate) {
    collect();
    auto e = std::unique_ptr<LiveEngine>(new (std::nothrow) LiveEngine);
    if (e == nullptr) return false;
    // The limiter before prepare(): the latency the engine reports until
    // its first cycle is the one it was prepared with, and the node
    // publishes that from the start.
    e->setLimit(limit_);
    if (!e->prepare(rate, kChannels)) return false;
    for (int i = 0; i < kParameterCount; ++i) e->setParameter(i, values_[i]);
    e->setBypass(bypass_);
    engine_ = e.release();
    // One the audio thread never took up was never run: it goes at once.
    delete pending_.exchange(engine_, std::memory_order_acq_rel);
    rate_ = rate;
    return true;
}

void SoundPath::setParameter(int index, float value) {
    // The index is not checked; it must lie below kParameterCount.
    values_[index] = value;
    if (engine_) engine_->setParameter(index, value);
}

void SoundPath::setBypass(bool on) {
    bypass_ = on;
    if (engine_) engine_->setBypass(on);
}

void SoundPath::setLimit(bool on) {
    limit_ = on;
    if (engine_) engine_->setLimit(on);
}

bool SoundPath::clipLit() {
    return engine_ && engine_->clipIndicator().clipIndicatorLit.load(std::memory_order_relaxed);
}

void SoundPath::resetClipState() {
    if (engine_) engine_->engine().resetClipState();
}

int SoundPath::settledLatencyFrames() const {
    return kPipelineLatencyFrames + (engine_ && limit_ ? engine_->limiterLookaheadFrames() : 0);
}

int SoundPath::latencyFrames() const { return engine_ ? engine_->latencyFrames() : kPipelineLatencyFrames; }

void SoundPath::process(const float* const* in, float* const* out, int frames) {
    // A new engine is taken up once the main thread has freed the last one
    // let go of: the audio thread never frees.
    if (pending_.load(std::memory_order_relaxed) != nullptr &&
        retired_.load(std::memory_order_acquire) == nullptr) {
        LiveEngine* next = pending_.exchange(nullptr, std::memory_order_acq_rel);
        if (next != nullptr) {
            retired_.store(running_, std::memory_order_release);
            running_ = next;
        }
    }
    LiveEngine* const e = running_;
    for (int done = 0; done < frames;) {
        const int n = frames - done < kBlockFrames ? frames - done : kBlockFrames;
        const float* pieceIn[kChannels];
        float* pieceOut[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            pieceIn[c] = in[c] != nullptr ? in[c] + done : silence_;
            pieceOut[c] = out[c] != nullptr ? out[c] + done : discard_[c];
        }
        if (e != nullptr) {
            e->process(pieceIn, pieceOut, n);
        } else {
            for (int c = 0; c < kChannels; ++c) std::memset(pieceOut[c], 0, sizeof(float) * static_cast<size_t>(n));
        }
        done += n;
    }
}

}  // namespace sonivex::desktop
