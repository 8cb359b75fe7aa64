#include "desktop/sound_path.h"

#include <cstring>
#include <new>

namespace sonivex::desktop {

SoundPath::SoundPath() {
    for (int i = 0; i < kParameterCount; ++i) values_[i] = kParameters[i].defaultValue;
}

SoundPath::~SoundPath() {
    delete active_.load();
    delete pending_.load();
    delete retired_.load();
}

LiveEngine* SoundPath::makeEngine(int rate) {
    auto* e = new (std::nothrow) LiveEngine;
    if (e == nullptr) return nullptr;
    // The limiter before prepare(): the latency the engine reports until
    // its first cycle is the one it was prepared with, and the node
    // publishes that from the start.
    e->setLimit(limit_);
    if (!e->prepare(rate, kChannels)) {
        delete e;
        return nullptr;
    }
    for (int i = 0; i < kParameterCount; ++i) e->setParameter(i, values_[i]);
    e->setBypass(bypass_);
    return e;
}

bool SoundPath::prepare(int rate) {
    LiveEngine* e = makeEngine(rate);
    if (e == nullptr) return false;
    delete active_.exchange(e);
    return true;
}

void SoundPath::setParameter(int index, float value) {
    values_[index] = value;
    // The main thread alone makes and frees engines: both pointers stay
    // valid here whatever the audio thread swaps meanwhile. The pending one
    // first: once it has been swapped in, the active one is it.
    for (LiveEngine* e : {pending_.load(), active_.load()})
        if (e != nullptr) e->setParameter(index, value);
}

void SoundPath::setBypass(bool on) {
    bypass_ = on;
    for (LiveEngine* e : {pending_.load(), active_.load()})
        if (e != nullptr) e->setBypass(on);
}

void SoundPath::setLimit(bool on) {
    limit_ = on;
    for (LiveEngine* e : {pending_.load(), active_.load()})
        if (e != nullptr) e->setLimit(on);
}

bool SoundPath::clipLit() {
    LiveEngine* e = active_.load();
    return e != nullptr && e->clipIndicator().clipIndicatorLit.load(std::memory_order_relaxed);
}

void SoundPath::clearClipLight() {
    if (LiveEngine* e = active_.load()) e->clipIndicator().clipIndicatorLit.store(false, std::memory_order_relaxed);
}

void SoundPath::resetClipState() {
    if (LiveEngine* e = active_.load()) e->engine().resetClipState();
}

// The stage's flag is the truth; the request only says that it changed.
bool SoundPath::takeClipLight(bool& lit) {
    LiveEngine* e = active_.load();
    if (e == nullptr) return false;
    ClipIndicator& clip = e->clipIndicator();
    if (clip.request.exchange(kIndicatorNoRequest, std::memory_order_relaxed) == kIndicatorNoRequest) return false;
    lit = clip.clipIndicatorLit.load(std::memory_order_relaxed);
    return true;
}

int SoundPath::latencyFrames() const {
    LiveEngine* e = active_.load();
    return e != nullptr ? e->latencyFrames() : kPipelineLatencyFrames;
}

void SoundPath::followRate() {
    delete retired_.exchange(nullptr);
    const int rate = graphRate_.load(std::memory_order_relaxed);
    LiveEngine* e = active_.load();
    if (rate == 0 || pending_.load() != nullptr || (e != nullptr && e->sampleRate() == rate)) return;
    if (rate < LiveEngine::kLowestRate || rate > LiveEngine::kHighestRate) return;
    pending_.store(makeEngine(rate));
}

void SoundPath::process(const float* const* in, float* const* out, int frames, int rate) {
    graphRate_.store(rate, std::memory_order_relaxed);
    if (LiveEngine* next = pending_.load(std::memory_order_acquire); next != nullptr &&
                                                                     retired_.load(std::memory_order_relaxed) == nullptr) {
        retired_.store(active_.exchange(next, std::memory_order_acq_rel), std::memory_order_release);
        pending_.store(nullptr, std::memory_order_release);
    }
    LiveEngine* e = active_.load(std::memory_order_acquire);
    const bool running = e != nullptr && e->sampleRate() == rate;
    for (int done = 0; done < frames;) {
        const int n = frames - done < kBlockFrames ? frames - done : kBlockFrames;
        const float* pieceIn[kChannels];
        float* pieceOut[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            pieceIn[c] = in[c] != nullptr ? in[c] + done : silence_;
            pieceOut[c] = out[c] != nullptr ? out[c] + done : discard_[c];
        }
        if (running) {
            e->process(pieceIn, pieceOut, n);
        } else {
            for (int c = 0; c < kChannels; ++c) std::memset(pieceOut[c], 0, sizeof(float) * static_cast<size_t>(n));
        }
        done += n;
    }
}

}  // namespace sonivex::desktop
