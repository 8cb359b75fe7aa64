#include "desktop/audio_output.h"

#include <pipewire/extensions/metadata.h>
#include <spa/utils/json.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>

namespace sonivex::desktop {
namespace {


void onCoreInfo(void* data, const pw_core_info* info) { static_cast<AudioOutput*>(data)->coreInfo(info); }
void onCoreDone(void* data, uint32_t id, int seq) { static_cast<AudioOutput*>(data)->coreDone(id, seq); }
void onCoreError(void* data, uint32_t id, int seq, int res, const char* message) {
    (void)seq;
    static_cast<AudioOutput*>(data)->coreError(id, res, message);
}
const pw_core_events kCoreEvents = {
    PW_VERSION_CORE_EVENTS, onCoreInfo, onCoreDone, nullptr, onCoreError, nullptr, nullptr, nullptr, nullptr,
};

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props) {
    static_cast<AudioOutput*>(data)->globalAdded(id, type, props);
}
void onGlobalRemove(void* data, uint32_t id) { static_cast<AudioOutput*>(data)->globalRemoved(id); }
const pw_registry_events kRegistryEvents = {PW_VERSION_REGISTRY_EVENTS, onGlobal, onGlobalRemove};

int onMetadataProperty(void* data, uint32_t subject, const char* key, const char*, const char* value) {
    auto* output = static_cast<AudioOutput*>(data);
    if (subject == PW_ID_CORE) {
        // A missing key clears every property: no default then.
        if (key == nullptr || std::strcmp(key, "default.audio.sink") == 0)
            output->defaultSinkIs(key == nullptr ? nullptr : value);
    } else if (key != nullptr && (std::strcmp(key, "target.node") == 0 || std::strcmp(key, "target.object") == 0)) {
        output->targetIs(subject, std::strcmp(key, "target.object") == 0, value);
    }
    return 0;
}
const pw_metadata_events kMetadataEvents = {PW_VERSION_METADATA_EVENTS, onMetadataProperty};

}  // namespace

AudioOutput::~AudioOutput() { stop(); }

void AudioOutput::coreInfo(const pw_core_info* info) {
    if (info == nullptr || info->props == nullptr) return;
    const char* rate = spa_dict_lookup(info->props, "default.clock.rate");
    if (rate != nullptr) rate_ = std::atoi(rate);
}

void AudioOutput::coreDone(uint32_t id, int seq) {
    if (id == PW_ID_CORE && seq == syncSeq_) synced_ = true;
}

void AudioOutput::coreError(uint32_t id, int res, const char* message) {
    // EPIPE on the core: the daemon went away.
    if (id == PW_ID_CORE && res == -EPIPE) {
        connected_ = false;
        if (onDisconnected) onDisconnected();
        return;
    }
    if (id == PW_ID_CORE) coreError_ = message != nullptr ? message : "error";
}

bool AudioOutput::roundTrip() {
    synced_ = false;
    syncSeq_ = pw_core_sync(core_, PW_ID_CORE, 0);
    for (int i = 0; i < 100000 && !synced_ && connected_; ++i) pw_loop_iterate(loop_, 100);
    return synced_;
}

AudioOutput::StartResult AudioOutput::connect(pw_loop* loop, std::string& error) {
    loop_ = loop;
    context_ = pw_context_new(loop_, nullptr, 0);
    if (context_ == nullptr) {
        error = "cannot set up PipeWire";
        return StartResult::noPipeWire;
    }
    core_ = pw_context_connect(context_, nullptr, 0);
    if (core_ == nullptr) {
        error = "cannot reach PipeWire: is it running in this session?";
        stop();
        return StartResult::noPipeWire;
    }
    connected_ = true;
    pw_core_add_listener(core_, &coreListener_, &kCoreEvents, this);
    registry_ = pw_core_get_registry(core_, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(registry_, &registryListener_, &kRegistryEvents, this);
    // Twice: the second brings what the objects bound in the first say
    // (the default device).
    if (!roundTrip() || !roundTrip()) {
        error = "PipeWire does not answer";
        stop();
        return StartResult::noPipeWire;
    }
    return StartResult::started;
}

AudioOutput::StartResult AudioOutput::makeNode(const std::string& pinnedDevice, int latencyFrames, std::string& error) {
    pinned_ = pinnedDevice;
    // A session manager gives every stream its ports, and fails to give them
    // to a stream that already has ports and is linked and running (as ours
    // would soon be); so only where none runs does the adapter give them
    // itself. The device asked for is the session manager's to find.
    StreamPair::Shape shape;
    shape.rate = rate_;
    shape.latencyFrames = latencyFrames;
    shape.ownPorts = !sessionManaged();
    if (sessionManaged()) shape.target = pinned_;
    coreError_.clear();
    if (!pair_.make(core_, shape, error)) {
        stop();
        return StartResult::failed;
    }
    for (int i = 0; i < 100000 && !pair_.ready() && !pair_.failed() && connected_; ++i) pw_loop_iterate(loop_, 100);
    if (!pair_.ready()) {
        const std::string& why = pair_.failed() ? pair_.error() : coreError_;
        error = "the output did not start" + (why.empty() ? std::string() : ": " + why);
        stop();
        return StartResult::failed;
    }
    nodeId_ = pair_.sinkNode();
    outputId_ = pair_.outputNode();
    aimedId_.clear();
    roundTrip();
    aim();
    route();
    return StartResult::started;
}

std::vector<std::string> AudioOutput::deviceNames() const {
    std::vector<std::string> names;
    for (const Graph::Node& n : graph_.nodes)
        if (n.mediaClass == "Audio/Sink" && n.id != nodeId_ && n.name != kNodeName) names.push_back(n.name);
    return names;
}

bool AudioOutput::hasNode(const std::string& name) const {
    return graph_.named(name, nodeId_, outputId_) != nullptr;
}

void AudioOutput::globalAdded(uint32_t id, const char* type, const spa_dict* props) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        const char* name = text(props, PW_KEY_APP_NAME);
        if (std::strcmp(name, "WirePlumber") != 0 && std::strcmp(name, "pipewire-media-session") != 0) return;
        // One that arrives after our streams (restarted, or started after
        // us) configures every stream anew, and one whose ports already have
        // the form it asks for (as its predecessor gave them) it leaves
        // waiting for a change that never comes, never a device. Streams
        // made again, without ports, are new to it.
        if (sessionManagers_.empty() && pair_.made()) {
            remake_ = true;
            if (onRemakeAsked) onRemakeAsked();
        }
        sessionManagers_.push_back(id);
        return;
    }
    if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        if (metadata_ != nullptr || std::strcmp(text(props, PW_KEY_METADATA_NAME), "default") != 0) return;
        metadata_ = static_cast<pw_metadata*>(
            pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        metadataId_ = id;
        if (metadata_ != nullptr) pw_metadata_add_listener(metadata_, &metadataListener_, &kMetadataEvents, this);
        return;
    }
    if (graph_.add(id, type, props) && nodeId_ != SPA_ID_INVALID) {
        // A device the listener chose may only now be there to aim at.
        if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) aim();
        route();
    }
}

void AudioOutput::globalRemoved(uint32_t id) {
    std::erase(sessionManagers_, id);
    // A session manager's "default" goes with it; its next one is bound
    // when it comes.
    if (id == metadataId_) dropMetadata();
    if (graph_.remove(id) && nodeId_ != SPA_ID_INVALID) route();
}

void AudioOutput::defaultSinkIs(const char* json) {
    std::string name;
    if (json != nullptr) {
        spa_json it[2];
        spa_json_init(&it[0], json, std::strlen(json));
        char key[64], value[512];
        if (spa_json_enter_object(&it[0], &it[1]) > 0) {
            while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
                if (std::strcmp(key, "name") == 0) {
                    if (spa_json_get_string(&it[1], value, sizeof value) > 0) name = value;
                    break;
                }
                const char* skipped;
                if (spa_json_next(&it[1], &skipped) <= 0) break;
            }
        }
    }
    defaultSink_ = name;
    // A default other than Sonivex is the listener's choice of device; Sonivex
    // made the default leaves its sound where it was.
    if (!name.empty() && name != kNodeName) {
        chosen_ = name;
        aim();
    }
    if (nodeId_ != SPA_ID_INVALID) route();
}

// A move by a mixer (pactl move-sink-input, pavucontrol, wpctl) writes the
// output's target as this program does: one that is not ours is the
// listener's choice, kept when the output is made again.
void AudioOutput::targetIs(uint32_t subject, bool bySerial, const char* value) {
    if (subject != outputId_ || outputId_ == SPA_ID_INVALID || value == nullptr) return;
    // Our own writes coming back, in the order they went (several may be
    // on their way when defaults change quickly).
    if (!bySerial) {
        const auto ours = std::find(echoes_.begin(), echoes_.end(), value);
        if (ours != echoes_.end()) {
            echoes_.erase(echoes_.begin(), ours + 1);
            return;
        }
    }
    for (const Graph::Node& n : graph_.nodes)
        if ((bySerial ? n.serial : std::to_string(n.id)) == value) {
            chosen_ = n.name;
            aimedId_ = std::to_string(n.id);
        }
}

// Tells the session manager, through the output's target in its "default"
// metadata, the device the listener chose. The key is "target.node", the one
// the session manager's own restore and pipewire-pulse's moves write, and
// the weaker of the two it reads: whatever a mixer writes later wins. A
// device named on the command line is the stream's own target instead.
void AudioOutput::aim() {
    if (!sessionManaged() || metadata_ == nullptr || outputId_ == SPA_ID_INVALID || !pinned_.empty() ||
        chosen_.empty())
        return;
    const Graph::Node* device = graph_.named(chosen_, nodeId_, outputId_);
    if (device == nullptr || std::to_string(device->id) == aimedId_) return;
    aimedId_ = std::to_string(device->id);
    if (echoes_.size() < 16) echoes_.push_back(aimedId_);
    pw_metadata_set_property(metadata_, outputId_, "target.node", "Spa:Id", aimedId_.c_str());
}

// Where the output plays: under a session manager, wherever it linked it;
// else where this program links it.
void AudioOutput::route() {
    std::string device = sessionManaged()
                             ? graph_.linkedFrom(outputId_)
                             : bare_.route(core_, graph_, nodeId_, outputId_, pinned_, defaultSink_);
    if (device != device_) {
        device_ = device;
        if (onDeviceChanged) onDeviceChanged(device_);
    }
}

void AudioOutput::dropMetadata() {
    if (metadata_ != nullptr) {
        spa_hook_remove(&metadataListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
        metadata_ = nullptr;
    }
    metadataId_ = SPA_ID_INVALID;
    aimedId_.clear();
    echoes_.clear();
}

void AudioOutput::dropStreams() {
    bare_.drop();
    pair_.drop();
    nodeId_ = outputId_ = SPA_ID_INVALID;
    aimedId_.clear();
    echoes_.clear();
}

bool AudioOutput::remakeIfAsked(std::string& error) {
    if (!remake_ || !connected_) return true;
    remake_ = false;
    dropStreams();
    roundTrip();
    const std::string pinned = pinned_;
    return makeNode(pinned, pair_.publishedLatency(), error) == StartResult::started;
}

void AudioOutput::stop() {
    dropStreams();
    dropMetadata();
    if (registry_ != nullptr) {
        spa_hook_remove(&registryListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry_));
        registry_ = nullptr;
    }
    if (core_ != nullptr) {
        // The node and its links go with the connection; a last round trip
        // makes sure the daemon has heard before the program leaves.
        if (connected_) roundTrip();
        spa_hook_remove(&coreListener_);
        pw_core_disconnect(core_);
        core_ = nullptr;
    }
    if (context_ != nullptr) {
        pw_context_destroy(context_);
        context_ = nullptr;
    }
    graph_ = Graph();
    sessionManagers_.clear();
    remake_ = false;
    connected_ = false;
}

}  // namespace sonivex::desktop
