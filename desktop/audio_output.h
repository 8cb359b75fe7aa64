// The "Sonivex" output in the user's PipeWire session: the connection, the
// stream pair (stream_pair.h) and where its sound goes. Under a session
// manager the output stream is routed as any player is: the manager links
// it, mixers move it, and the program only tells it, as a mixer would, the
// device the listener last chose for it (the default they picked before
// Sonivex, or where they moved it). Without one (a bare daemon) the program
// links the output itself (bare_links.h). Everything runs on the loop given
// to connect(), but the pair's processing.
#pragma once

#include <pipewire/pipewire.h>

#include <functional>
#include <string>
#include <vector>

#include "desktop/bare_links.h"
#include "desktop/sound_path.h"
#include "desktop/stream_pair.h"

struct pw_metadata;

namespace sonivex::desktop {

class AudioOutput {
public:
    enum class StartResult { started, noPipeWire, failed };

    explicit AudioOutput(SoundPath& path) : pair_(path) {
        pair_.onRate = [this](int rate) {
            if (onRate) onRate(rate);
        };
    }
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Connects and learns the session's rate.
    StartResult connect(pw_loop* loop, std::string& error);
    // Makes the node and waits until the graph has it. On failure `error`
    // says why and nothing is left in the session.
    StartResult makeNode(const std::string& pinnedDevice, int latencyFrames, std::string& error);
    void publishLatency(int frames) { pair_.publishLatency(frames); }
    int publishedLatency() const { return pair_.publishedLatency(); }
    void stop();
    // Main loop: when a session manager has come since the streams were
    // made, makes them again for it. False, with `error`, when they could
    // not be made again.
    bool remakeIfAsked(std::string& error);
    bool remakeAsked() const { return remake_; }

    // Called on the loop's thread when the device the output plays to
    // changes (its node name; empty while there is none).
    std::function<void(const std::string&)> onDeviceChanged;
    // Called on the loop's thread when the graph's rate has changed and the
    // streams run at the new one.
    std::function<void(int)> onRate;
    // Called when the connection to PipeWire is lost.
    std::function<void()> onDisconnected;
    // Called when a session manager's coming asks for the streams again.
    std::function<void()> onRemakeAsked;

    const std::string& device() const { return device_; }
    uint32_t nodeId() const { return nodeId_; }
    int sessionRate() const { return rate_; }
    bool sessionManaged() const { return !sessionManagers_.empty(); }
    // The names of the session's devices (Audio/Sink nodes), ours aside.
    std::vector<std::string> deviceNames() const;
    bool hasNode(const std::string& name) const;

    // For the C callbacks.
    void globalAdded(uint32_t id, const char* type, const spa_dict* props);
    void globalRemoved(uint32_t id);
    void defaultSinkIs(const char* json);
    void targetIs(uint32_t subject, bool bySerial, const char* value);
    void coreInfo(const pw_core_info* info);
    void coreDone(uint32_t id, int seq);
    void coreError(uint32_t id, int res, const char* message);

private:
    bool roundTrip();
    void route();
    void aim();
    void dropStreams();
    void dropMetadata();

    StreamPair pair_;
    BareLinks bare_;
    Graph graph_;
    pw_loop* loop_ = nullptr;
    pw_context* context_ = nullptr;
    pw_core* core_ = nullptr;
    pw_registry* registry_ = nullptr;
    pw_metadata* metadata_ = nullptr;
    spa_hook coreListener_{}, registryListener_{}, metadataListener_{};

    std::string pinned_;
    std::string defaultSink_;
    // The device the listener last chose for Sonivex's sound (a default
    // other than Sonivex, or a mixer's move).
    std::string chosen_;
    // The device id the output's target names now, and our writes of it
    // that have not come back yet.
    std::string aimedId_;
    std::vector<std::string> echoes_;
    std::string device_;
    uint32_t nodeId_ = SPA_ID_INVALID;
    uint32_t outputId_ = SPA_ID_INVALID;
    int rate_ = 0;
    int syncSeq_ = -1;
    bool synced_ = false;
    bool connected_ = false;
    std::vector<uint32_t> sessionManagers_;
    bool remake_ = false;
    uint32_t metadataId_ = SPA_ID_INVALID;
    std::string coreError_;
};

}  // namespace sonivex::desktop
