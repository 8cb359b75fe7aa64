// The engine for hosts that switch and automate while audio runs: an LV2
// host instance, a desktop output. It owns one Engine on the 32-bit float
// path and adds what a player never asked for:
//
//  - a bypass that switches without a dip at any frequency: the engine
//    keeps running behind the dry signal, and the switch fades between the
//    effect and a copy of the dry signal that carries the effect's phase,
//    which then unwinds (see live_engine.cpp);
//  - stereo and volume moves that glide instead of stepping;
//  - an optional output limiter ("keep it clean") after the stereo stage.
//
// It is the list of its parts: the controls' ramps (control_ramp.h), the
// input's past (dry_delay.h), the engine, the limiter and its switch
// (limiter_switch.h), the bypass switch (bypass_switch.h).
//
// With the controls held still, the bypass off and the limiter off, the
// output is bit for bit Engine::process on the same float stream: a front
// end built on this class sounds exactly like the renderer and the DLL.
//
// Threads: prepare() and reset() from the host's setup thread while no
// process() runs; the setters and the read-only calls from any thread;
// process() from one audio thread.
#pragma once

#include <atomic>
#include <memory>

#include "engine/bypass_switch.h"
#include "engine/clip_indicator.h"
#include "engine/engine.h"
#include "engine/parameters.h"

namespace sonivex {

class LiveEngine {
public:
    // Mono or stereo; a host with more channels runs one instance per pair.
    static constexpr int kMaxLiveChannels = 2;
    // Channels carried beside the live ones without the effect (a surround
    // file's centre and rear channels in the renderer): the input delayed
    // by latencyFrames(), and through the limiter by the same gain as the
    // live channels, so that the mix between them stays as it was.
    static constexpr int kMaxCarriedChannels = 6;
    // Rates the filters are tuned for; prepare() refuses the rest.
    static constexpr int kLowestRate = kLowestMatchedRate;
    static constexpr int kHighestRate = kHighestMatchedRate;
    // How long a move of the stereo or the volume control takes to arrive.
    static constexpr double kRampSeconds = 0.015;

    LiveEngine();
    ~LiveEngine();
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    // Sizes everything for this rate and channel count and starts from
    // silence. False, and the instance stays unusable until a later
    // prepare() succeeds, for a rate outside kLowestRate..kHighestRate or a
    // channel count other than 1 or 2 (or more than kMaxCarriedChannels
    // carried). prepare() and reset() are the only calls that allocate.
    bool prepare(int sampleRate, int channels, int carried = 0);
    // Starts from silence again at the prepared rate, as after a pause or a
    // seek: the same as prepare() with the same arguments (not on the audio
    // thread: the engine's construction allocates). The first process()
    // after either takes the bypass and the controls as they are then,
    // without a fade or a ramp.
    void reset();

    int sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }

    // Any thread. index is a ParameterIndex, value in the table's range
    // (clamped to it; NaN is ignored). Bass and exciter glide inside the
    // engine; stereo and volume ramp linearly over kRampSeconds from wherever
    // they are to the newest value. Setting the value a control already has
    // changes nothing. Mono has no stereo: that control is kept but unused.
    void setParameter(int index, float value);
    // The newest value set (not where a ramp has got to).
    float parameter(int index) const;

    // Any thread. On: the output becomes the input delayed by
    // latencyFrames(), with a fade that keeps every frequency's level;
    // off: back to the effect, bit for bit what it would be had it never
    // been bypassed. The engine runs on behind the bypass either way.
    void setBypass(bool on);
    bool bypass() const { return bypass_.load(std::memory_order_relaxed); }
    // True while a bypass switch is still under way (audio thread's view).
    bool switching() const { return switching_.load(std::memory_order_relaxed); }
    // Frames a whole switch to the bypass takes at the prepared rate (0.62 s):
    // its first BypassSwitch::kFadeSeconds carry the audible change, the rest
    // unwinds the phase. The way back winds the phase up first, faster,
    // and fades to the effect at its end (0.32 s in all).
    int switchFrames() const;

    // Any thread. The output limiter: holds every sample at or below
    // kLimitCeilingDecibels (-0.3 dBFS) with look-ahead, and passes the
    // output bit for bit while it stays below that. Turning it on or off
    // adds or removes its look-ahead from the latency without a gap: the
    // output slides later or earlier by it over 30 ms and fades to or from
    // the limiter's over 10 ms (LimiterSwitch).
    void setLimit(bool on);
    bool limit() const { return limit_.load(std::memory_order_relaxed); }
    static constexpr double kLimitCeilingDecibels = -0.3;

    // Frames from input to output: the engine's kPipelineLatencyFrames,
    // plus the limiter's look-ahead while it is on (the audio thread's
    // view: from the start of a switch, the latency it ends on, 40 ms
    // later; before the first process() after prepare() or reset(), as the
    // limiter was set then).
    // The same whether bypassed or not.
    int latencyFrames() const { return latency_.load(std::memory_order_relaxed); }
    // The limiter's look-ahead at the prepared rate.
    int limiterLookaheadFrames() const { return lookahead_; }

    // Audio thread, real-time safe: no allocation, no lock, no system call.
    // Computes in the processor's default float mode whatever the calling
    // thread's (EngineFloatMode), so the bits do not depend on the host.
    // in[c] and out[c] for each prepared channel, the carried ones after
    // the live ones; out may be the same
    // buffers as in. Any frame count; with the controls held still the
    // output does not depend on how a stream is cut into calls. Before a
    // successful prepare() it does nothing.
    void process(const float* const* in, float* const* out, int frames);

    // The engine's clip state (lit by samples the engine clamps; the
    // limiter, when on, keeps them from being clamped).
    ClipIndicator& clipIndicator() { return engine_->clipIndicator(); }

    // For tests and diagnostics.
    Engine& engine() { return *engine_; }

private:
    struct Impl;
    // The newest control values to the engine and the ramps.
    void takeControls();
    // The first process() after prepare() or reset(): everything as it is set.
    void start(bool bypassed, bool limited);
    // At most one chunk of the engine, with the ramps held still.
    void processPiece(const float* const* in, float* const* out, int offset, int frames);
    void processCarried(const float* const* in, float* const* out, int offset, int frames);
    void tell(int index, float value);
    void limiterSwitched();

    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Impl> impl_;
    std::atomic<float> target_[kParameterCount];
    std::atomic<bool> bypass_{false};
    std::atomic<bool> limit_{false};
    std::atomic<bool> switching_{false};
    std::atomic<int> latency_{kPipelineLatencyFrames};
    int sampleRate_ = 0;
    int channels_ = 0;
    int carried_ = 0;
    int lookahead_ = 0;
};

}  // namespace sonivex
