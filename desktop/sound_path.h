// What the output's processing callback runs: a LiveEngine (the sound, the
// bypass fade, the ramps, the limiter) prepared for the session's rate, fed
// from the sink stream's two planar channels. The streams keep that rate
// whatever the graph runs at (PipeWire converts at their edge), so the engine
// is made once, before the output exists. Nothing on the audio side
// allocates, locks or calls the system.
#pragma once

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

    // Main thread, before the output exists: false for a rate the engine
    // cannot run at.
    bool prepare(int rate);
    int rate() const { return rate_; }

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

    std::unique_ptr<LiveEngine> engine_;
    float values_[kParameterCount];
    bool bypass_ = false;
    bool limit_ = false;
    int rate_ = 0;
    // Stand-ins for ports that have no buffer in a cycle.
    float silence_[kBlockFrames] = {};
    float discard_[kChannels][kBlockFrames] = {};
};

}  // namespace sonivex::desktop
