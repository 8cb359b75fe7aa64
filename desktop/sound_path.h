// What the output's processing callback runs: a LiveEngine (the sound, the
// bypass fade, the ramps, the limiter) prepared for the graph's rate, fed
// from the sink stream's two planar channels. When the graph changes rate
// the streams follow it and a new engine is made for the new rate on the
// main thread, with the same settings; the audio thread takes it up at its
// next cycle through an atomic pointer and hands the old one back to be
// freed on the main thread. Nothing on the audio side allocates, locks or
// calls the system.
#pragma once

#include <atomic>
#include <memory>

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

    // Main thread: an engine for this rate with the settings as they are,
    // which the audio thread takes up at its next cycle. False for a rate
    // the engine cannot run at (the engine there is kept).
    bool prepare(int rate);
    int rate() const { return rate_; }
    // Main thread: frees the engine the audio thread has let go of. True
    // while a handover is still under way.
    bool collect();

    // Main thread.
    void setParameter(int index, float value);
    void setBypass(bool on);
    void setLimit(bool on);
    bool clipLit();
    // The panel's clip light: the engine's, null before there is one.
    ClipIndicator* clipIndicator() { return engine_ ? &engine_->clipIndicator() : nullptr; }
    void resetClipState();
    int latencyFrames() const;
    // What latencyFrames() will be once the limiter's switch has been taken
    // up (at once while the output plays; idle, at the next sound).
    int settledLatencyFrames() const;

    // Audio thread. `in` channels may be null (nothing linked: silence),
    // `out` channels null (nothing to write to).
    void process(const float* const* in, float* const* out, int frames);

private:
    static constexpr int kBlockFrames = 2048;

    // The newest engine, the one the main thread talks to: the audio
    // thread's, or waiting in pending_ to become it.
    LiveEngine* engine_ = nullptr;
    std::atomic<LiveEngine*> pending_{nullptr};
    std::atomic<LiveEngine*> retired_{nullptr};
    // Audio thread's own.
    LiveEngine* running_ = nullptr;
    float values_[kParameterCount];
    bool bypass_ = false;
    bool limit_ = false;
    int rate_ = 0;
    // Stand-ins for ports that have no buffer in a cycle.
    float silence_[kBlockFrames] = {};
    float discard_[kChannels][kBlockFrames] = {};
};

}  // namespace sonivex::desktop
