// The "Sonivex" output in the user's PipeWire session: a filter node of our
// own (media class Audio/Sink) with two input and two output ports, the
// engine running in its processing callback, and its output linked to the
// device the session plays to. Everything but the processing callback runs
// on the loop given to start().
#pragma once

#include <pipewire/pipewire.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/sound_path.h"

struct pw_metadata;

namespace sonivex::desktop {

inline constexpr const char* kNodeName = "sonivex";
inline constexpr const char* kNodeDescription = "Sonivex";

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
    // What the node tells the graph about its delay.
    void publishLatency(int frames);
    int publishedLatency() const { return latency_; }
    void stop();

    // Called on the loop's thread when the device the output plays to
    // changes (its node name; empty while there is none).
    std::function<void(const std::string&)> onDeviceChanged;
    // Called when the connection to PipeWire is lost.
    std::function<void()> onDisconnected;

    const std::string& device() const { return device_; }
    uint32_t nodeId() const { return nodeId_; }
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
    void filterState(pw_filter_state state, const char* error);
    void process(spa_io_position* position);

private:
    bool roundTrip();
    void route();
    void dropLinks();
    const NodeInfo* findNode(const std::string& name) const;

    SoundPath& path_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_filter* filter_ = nullptr;
    pw_metadata* metadata_ = nullptr;
    spa_hook coreListener_{}, registryListener_{}, filterListener_{}, metadataListener_{};
    void* inPorts_[SoundPath::kChannels] = {};
    void* outPorts_[SoundPath::kChannels] = {};

    std::string pinned_;
    std::string defaultSink_;
    std::string device_;
    std::vector<NodeInfo> nodes_;
    std::vector<PortInfo> ports_;
    uint32_t linkedTo_ = SPA_ID_INVALID;
    std::vector<pw_proxy*> links_;
    uint32_t nodeId_ = SPA_ID_INVALID;
    int rate_ = 0;
    int latency_ = 0;
    int syncSeq_ = -1;
    bool synced_ = false;
    bool connected_ = false;
    bool filterFailed_ = false;
    std::string filterError_;
    bool filterReady_ = false;
};

}  // namespace sonivex::desktop
