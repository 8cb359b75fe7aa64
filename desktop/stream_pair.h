// The "Sonivex" device as a pair of PipeWire streams, made as PipeWire's own
// loopback and filter-chain sinks make theirs. The sink stream (media class
// Audio/Sink) is what players and the session manager see as a device. The
// output stream plays what the engine makes; it autoconnects, so the session
// manager links it to a device as it links any player, and is passive, so
// that with nothing playing into the sink the device it feeds may suspend.
// The sink's processing triggers the output in the same cycle: the pair adds
// nothing to the engine's own delay. Everything but the processing runs on
// the loop of the core the pair was made on.
#pragma once

#include <pipewire/pipewire.h>
#include <spa/param/latency-utils.h>

#include <functional>
#include <string>

#include "desktop/sound_path.h"

namespace sonivex::desktop {

inline constexpr const char* kNodeName = "sonivex";
inline constexpr const char* kNodeDescription = "Sonivex";
inline constexpr const char* kOutputNodeName = "sonivex.output";

class StreamPair {
public:
    explicit StreamPair(SoundPath& path) : path_(path) {}
    ~StreamPair() { drop(); }
    StreamPair(const StreamPair&) = delete;
    StreamPair& operator=(const StreamPair&) = delete;

    struct Shape {
        int rate = 0;
        int latencyFrames = 0;
        // The device asked for by name: the output's target.object, which a
        // session manager links to while it is there. Empty: its choice.
        std::string target;
        // Without a session manager nobody gives the streams their ports:
        // the adapter gives them itself, in the form a session manager would.
        bool ownPorts = false;
    };
    // Connects both streams; false with `error` when PipeWire refused.
    // ready() tells when both have started.
    bool make(pw_core* core, const Shape& shape, std::string& error);
    void drop();
    bool made() const { return sink_ != nullptr; }
    bool ready() const { return sinkReady_ && outputReady_; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

    uint32_t sinkNode() const;
    uint32_t outputNode() const;
    // Called on the loop's thread when both streams have settled on a new
    // rate: the graph's, which they follow (PipeWire converts only where
    // the rate is outside what the engine is tuned for).
    std::function<void(int)> onRate;

    // The delay the pair adds to what the graph reports through it.
    void publishLatency(int frames);
    int publishedLatency() const { return latency_; }

    // For the C callbacks.
    void state(bool sink, pw_stream_state state, const char* error);
    void latencyChanged(bool sink, const spa_pod* param);
    void formatChanged(bool sink, const spa_pod* param);
    void sinkProcess();
    void outputProcess();

private:
    void passLatency(bool toSink);

    SoundPath& path_;
    pw_stream* sink_ = nullptr;
    pw_stream* output_ = nullptr;
    spa_hook sinkListener_{}, outputListener_{};
    // What the graph last reported on each side (downstream of the output,
    // upstream of the sink), passed to the other side with our delay added.
    spa_latency_info downstream_{}, upstream_{};
    int latency_ = 0;
    int rate_ = 0;
    int sinkRate_ = 0, outputRate_ = 0;
    bool sinkReady_ = false;
    bool outputReady_ = false;
    bool failed_ = false;
    std::string error_;
};

}  // namespace sonivex::desktop
