// What the output's processing callback runs: one engine on the 32-bit float
// path, the graph's two planar channels interleaved into blocks it owns, and
// a bypass that keeps the engine running behind a delayed dry signal, faded
// over 10 ms as the LV2 plug-in's is.
//
// Everything process() touches is a member: it allocates nothing, takes no
// lock and calls nothing of the system. The other threads only store into
// atomics (the engine's parameters, the bypass target).
#pragma once

#include <atomic>

#include "engine/engine.h"

namespace sonivex::desktop {

class SoundPath {
public:
    static constexpr int kChannels = 2;
    static constexpr int kPieceFrames = 1024;
    static constexpr int kLatencyFrames = kPipelineLatencyFrames;

    SoundPath();
    SoundPath(const SoundPath&) = delete;
    SoundPath& operator=(const SoundPath&) = delete;

    // Any thread.
    void setParameter(int index, float value) { engine_.setParameter(index, value); }
    void setBypass(bool on) { bypass_.store(on, std::memory_order_relaxed); }
    bool clipLit() { return engine_.clipIndicator().clipIndicatorLit.load(std::memory_order_relaxed); }

    // Audio thread. `in` channels may be null (nothing linked: silence);
    // `out` channels may be null (nothing to write to).
    void process(const float* const* in, float* const* out, int frames, int rate);

private:
    void processPiece(const float* const* in, float* const* out, int offset, int frames, int rate);

    Engine engine_;
    std::atomic<bool> bypass_{false};
    bool started_ = false;
    int fadeRate_ = 0;
    int fadeLength_ = 1;  // 0 is all dry, fadeLength_ all wet
    int fadePosition_ = 0;
    float wet_[kPieceFrames * kChannels] = {};
    float dry_[kPieceFrames * kChannels] = {};
    float delay_[kLatencyFrames * kChannels] = {};
    int delayCursor_ = 0;
};

}  // namespace sonivex::desktop
