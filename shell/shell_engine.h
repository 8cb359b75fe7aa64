// What a DAW plug-in instance runs: one LiveEngine behind the DAW parameter
// list, fed blocks that are cut at each parameter change so that every
// change lands on its own frame, and a guard for rates the engine cannot
// take (the host's audio then passes through untouched, with no latency).
//
// Threads: activate() and deactivate() on the host's main thread while no
// process() runs; reset() and process() on the audio thread (neither
// allocates, locks or calls the system, as long as the main thread calls
// refreshSpare() after each reset); setValue() and the read-only calls from
// any thread.
//
// A reset that allocates nothing: starting an engine from silence again
// builds its stages anew, so a second engine is kept ready, already reset,
// and a reset switches to it; refreshSpare() readies the one left behind.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "engine/live_engine.h"
#include "shell/parameters.h"
#include "shell/state.h"

namespace sonivex::shell {

// One parameter change at a frame of the block being processed.
struct ParameterEvent {
    int frame;
    std::uint32_t id;
    double value;
};

// A fixed number of events kept in frame order, for a host whose changes
// come in per-parameter queues (they are merged here); nothing allocates,
// and past its capacity an event is dropped, the latest value of each
// parameter winning at the block's end instead (ShellEngine applies it).
template <int Capacity>
class EventQueue {
public:
    void clear() {
        count_ = 0;
        for (bool& d : wasDropped_) d = false;
    }
    // Keeps equal frames in the order they were added; false when full.
    bool add(const ParameterEvent& e) {
        if (count_ == Capacity) {
            if (e.id < static_cast<std::uint32_t>(kIdCount)) {
                dropped_[e.id] = e.value;
                wasDropped_[e.id] = true;
            }
            return false;
        }
        int i = count_++;
        while (i > 0 && events_[i - 1].frame > e.frame) {
            events_[i] = events_[i - 1];
            --i;
        }
        events_[i] = e;
        return true;
    }
    int size() const { return count_; }
    bool get(int i, ParameterEvent& e) const {
        e = events_[i];
        return true;
    }

    // The latest value of parameter id that found the queue full.
    bool dropped(std::uint32_t id, double& value) const {
        if (!wasDropped_[id]) return false;
        value = dropped_[id];
        return true;
    }

private:
    ParameterEvent events_[Capacity];
    double dropped_[kIdCount] = {};
    bool wasDropped_[kIdCount] = {};
    int count_ = 0;
};

class ShellEngine {
public:
    // 1 or 2 channels: the mono and the stereo plug-in.
    explicit ShellEngine(int channels);

    int channels() const { return channels_; }

    // Whether the engine's filters can be tuned to this rate: a whole
    // number of hertz within LiveEngine's range.
    static bool engineTakes(double rate);

    // Main thread: sizes the engine for the rate (it allocates). At a rate
    // the engine cannot take it passes audio through instead; false only
    // when memory ran out.
    bool activate(double rate);
    void deactivate() { active_ = false; }
    bool active() const { return active_; }
    bool passthrough() const { return passthrough_; }
    double rate() const { return rate_; }

    // Audio thread: starts from silence again, as after a seek. Switches to
    // the spare engine when it is ready (true: then call refreshSpare() on
    // the main thread soon, e.g. through the host's main-thread callback);
    // without one it resets the engine in place, which allocates.
    bool reset();
    // Main thread: readies the spare engine after a reset used it; nothing
    // when it is ready already.
    void refreshSpare();
    bool spareReady() const { return spareReady_.load(std::memory_order_acquire); }

    // Any thread. Ids this variant lacks are ignored; values are clamped.
    void setValue(std::uint32_t id, double value);
    double value(std::uint32_t id) const;

    // The controls, bypass and limiter as a state (panel fields at their
    // defaults: the caller keeps those), and back.
    State state() const;
    void applyState(const State& state);

    // Frames from input to output now (0 when passing through); it changes
    // with the limiter, on the audio thread, as the output does.
    int latencyFrames() const;
    // The most latency the limiter can add to latencyFrames(), and how long
    // the output rings on after the input falls silent.
    int tailFrames() const;

    // Audio thread. in and out may be the same buffers.
    void process(const float* const* in, float* const* out, int frames);

    // Audio thread: the block cut at each event's frame, the event applied
    // before the frame it names. Events come in frame order (an earlier
    // frame than the last one applies at once; a frame past the block, at
    // its end). Events is anything with `int size()` and `bool get(int,
    // ParameterEvent&)` (false skips an entry that is no parameter change).
    template <typename Events>
    void process(const float* const* in, float* const* out, int frames, const Events& events) {
        int done = 0;
        const int n = events.size();
        for (int i = 0; i < n; ++i) {
            ParameterEvent e;
            if (!events.get(i, e)) continue;
            const int at = e.frame < done ? done : e.frame > frames ? frames : e.frame;
            if (at > done) {
                piece(in, out, done, at - done);
                done = at;
            }
            setValue(e.id, e.value);
        }
        if (frames > done) piece(in, out, done, frames - done);
        applyDropped(events);
    }

    // Any thread that owns the values (a host's flush with no audio): each
    // event's value, in order, as the block's cut would have applied it.
    template <typename Events>
    void applyEvents(const Events& events) {
        const int n = events.size();
        for (int i = 0; i < n; ++i) {
            ParameterEvent e;
            if (events.get(i, e)) setValue(e.id, e.value);
        }
        applyDropped(events);
    }

    // The engine playing now.
    LiveEngine& live() { return engines_[current_.load(std::memory_order_acquire)]; }
    const LiveEngine& live() const { return engines_[current_.load(std::memory_order_acquire)]; }
    // The engine's clip light, or nullptr until an activation at a rate the
    // engine takes has made the engine.
    ClipIndicator* clipIndicator() { return engineMade_ ? &live().clipIndicator() : nullptr; }

private:
    // An EventQueue's values that found it full, last.
    template <typename Events>
    void applyDropped(const Events& events) {
        if constexpr (requires(std::uint32_t id, double v) { events.dropped(id, v); }) {
            for (std::uint32_t id = 0; id < static_cast<std::uint32_t>(kIdCount); ++id) {
                double v;
                if (events.dropped(id, v)) setValue(id, v);
            }
        }
    }
    void piece(const float* const* in, float* const* out, int offset, int frames);

    // Both always hold the same controls; one plays, the other waits reset.
    LiveEngine engines_[2];
    std::atomic<int> current_{0};
    std::atomic<bool> spareReady_{false};
    int channels_;
    double rate_ = 0.0;
    bool active_ = false;
    bool passthrough_ = false;
    bool engineMade_ = false;
};

// True when every sample of every channel is zero (either sign), so that a
// host can be told a block is silent.
bool silent(const float* const* buffers, int channels, int frames);

}  // namespace sonivex::shell
