// The "Sonivex" output in the user's PipeWire session, made as PipeWire's
// own loopback and filter-chain modules make theirs: a pair of streams.
// The sink stream (media class Audio/Sink) is what players and the session
// manager see as a device: it offers a format, so WirePlumber takes it in
// and gives it its ports. The output stream plays
// what the engine makes to the device the session plays to; the sink's
// processing triggers it in the same cycle, so the pair adds nothing to the
// engine's own delay. Everything but the two processing callbacks runs on
// the loop given to connect().
#pragma once

#include <pipewire/pipewire.h>
#include <spa/param/latency-utils.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/sound_path.h"

struct pw_metadata;

namespace sonivex::desktop {

inline constexpr const char* kNodeName = "sonivex";
inline constexpr const char* kNodeDescription = "Sonivex";
inline constexpr const char* kOutputNodeName = "sonivex.output";

class AudioOutput {
public:
    enum class StartResult { started, noPipeWire, failed };

    explicit AudioOutput(SoundPath& path) : path_(path) {}
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Connects and learns the session's rate.
    StartResult connect(pw_loop* loop, std::string& error);
    // Makes the node and waits until the graph has it. On failure `error`
    // says why and nothing is left in the session.
    StartResult makeNode(const std::string& pinnedDevice, int latencyFrames, std::string& error);
    // The delay the pair adds to what the graph reports through it.
    void publishLatency(int frames);
    int publishedLatency() const { return latency_; }
    void stop();
    // Main loop: when a session manager has come since the streams were
    // made, makes them again for it. False, with `error`, when they could
    // not be made again.
    bool remakeIfAsked(std::string& error);
    bool remakeAsked() const { return remake_; }

    // Called on the loop's thread when the device the output plays to
    // changes (its node name; empty while there is none).
    std::function<void(const std::string&)> onDeviceChanged;
    // Called when the connection to PipeWire is lost.
    std::function<void()> onDisconnected;

    const std::string& device() const { return device_; }
    uint32_t nodeId() const { return nodeId_; }
    uint32_t outputNodeId() const { return outputId_; }
    int sessionRate() const { return rate_; }

    // Registry bookkeeping, public for the C callbacks.
    struct NodeInfo {
        uint32_t id;
        std::string name;
        std::string mediaClass;
        int priority;
    };
    struct PortInfo {
        uint32_t id;
        uint32_t node;
        bool input;
        bool monitor;
        std::string channel;
    };
    void globalAdded(uint32_t id, const char* type, const spa_dict* props);
    void globalRemoved(uint32_t id);
    void defaultSinkIs(const char* json);
    void coreInfo(const pw_core_info* info);
    void coreDone(uint32_t id, int seq);
    void coreError(uint32_t id, int res, const char* message);
    void streamState(bool sink, pw_stream_state state, const char* error);
    void latencyChanged(bool sink, const spa_pod* param);
    void sinkProcess();
    void outputProcess();

private:
    bool roundTrip();
    void route();
    void dropLinks();
    void passLatency(bool toSink);
    void dropStreams();
    void dropMetadata();
    const NodeInfo* findNode(const std::string& name) const;

    SoundPath& path_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_stream* sink_ = nullptr;
    pw_stream* output_ = nullptr;
    pw_metadata* metadata_ = nullptr;
    spa_hook coreListener_{}, registryListener_{}, sinkListener_{}, outputListener_{}, metadataListener_{};
    // What the graph last reported on each side (downstream of the output,
    // upstream of the sink), passed to the other side with our delay added.
    spa_latency_info downstream_{}, upstream_{};

    std::string pinned_;
    std::string defaultSink_;
    std::string device_;
    std::vector<NodeInfo> nodes_;
    std::vector<PortInfo> ports_;
    uint32_t linkedTo_ = SPA_ID_INVALID;
    std::vector<pw_proxy*> links_;
    uint32_t nodeId_ = SPA_ID_INVALID;
    uint32_t outputId_ = SPA_ID_INVALID;
    int rate_ = 0;
    int latency_ = 0;
    int syncSeq_ = -1;
    bool synced_ = false;
    bool connected_ = false;
    std::vector<uint32_t> sessionManagers_;
    bool remake_ = false;
    uint32_t metadataId_ = SPA_ID_INVALID;
    bool streamFailed_ = false;
    std::string streamError_;
    bool sinkReady_ = false;
    bool outputReady_ = false;
};

}  // namespace sonivex::desktop
