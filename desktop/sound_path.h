// What the output's processing callback runs: a LiveEngine (the sound, the
// bypass fade, the ramps, the limiter) prepared for the graph's rate, fed
// from the node's two planar ports.
//
// The graph may change its rate while the output runs (another program asks
// for its own). The engine cannot be prepared on the audio thread, so the
// main loop prepares a replacement for the new rate and hands it over
// through an atomic pointer; until it arrives the output is silent. Nothing
// on the audio side allocates, locks or calls the system.
#pragma once

#include <atomic>

#include "engine/live_engine.h"
#include "engine/parameters.h"

namespace sonivex::desktop {

class SoundPath {
public:
    static constexpr int kChannels = 2;

    SoundPath();
    ~SoundPath();
    SoundPath(const SoundPath&) = delete;
    SoundPath& operator=(const SoundPath&) = delete;

    // Main thread, before the output exists: false for a rate the engine
    // cannot run at.
    bool prepare(int rate);

    // Main thread.
    void setParameter(int index, float value);
    void setBypass(bool on);
    void setLimit(bool on);
    bool clipLit();
    // The panel's clip light (as the panel's engine sink has it).
    void clearClipLight();
    void resetClipState();
    bool takeClipLight(bool& lit);
    int latencyFrames() const;
    // Main thread, from its timer: when the graph runs at a rate the engine
    // is not prepared for, prepares one that is and hands it over; frees
    // the engine the audio thread gave back.
    void followRate();

    // Audio thread. `in` channels may be null (nothing linked: silence),
    // `out` channels null (nothing to write to).
    void process(const float* const* in, float* const* out, int frames, int rate);

private:
    static constexpr int kBlockFrames = 2048;
    LiveEngine* makeEngine(int rate);

    std::atomic<LiveEngine*> active_{nullptr};
    std::atomic<LiveEngine*> pending_{nullptr};
    std::atomic<LiveEngine*> retired_{nullptr};
    std::atomic<int> graphRate_{0};
    float values_[kParameterCount];
    bool bypass_ = false;
    bool limit_ = false;
    // Stand-ins for ports that have no buffer in a cycle.
    float silence_[kBlockFrames] = {};
    float discard_[kChannels][kBlockFrames] = {};
};

}  // namespace sonivex::desktop
