#include "desktop/audio_output.h"

#include <pipewire/extensions/metadata.h>
#include <spa/param/latency-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/json.h>

#include <cstdlib>
#include <cstring>


namespace sonivex::desktop {
namespace {

const char* text(const spa_dict* props, const char* key) {
    const char* v = props != nullptr ? spa_dict_lookup(props, key) : nullptr;
    return v != nullptr ? v : "";
}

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
    if (subject != PW_ID_CORE) return 0;
    // A missing key clears every property: no default then.
    if (key == nullptr || std::strcmp(key, "default.audio.sink") == 0)
        static_cast<AudioOutput*>(data)->defaultSinkIs(key == nullptr ? nullptr : value);
    return 0;
}
const pw_metadata_events kMetadataEvents = {PW_VERSION_METADATA_EVENTS, onMetadataProperty};

void onFilterState(void* data, pw_filter_state, pw_filter_state state, const char* error) {
    static_cast<AudioOutput*>(data)->filterState(state, error);
}
void onProcess(void* data, spa_io_position* position) { static_cast<AudioOutput*>(data)->process(position); }
pw_filter_events makeFilterEvents() {
    pw_filter_events e{};
    e.version = PW_VERSION_FILTER_EVENTS;
    e.state_changed = onFilterState;
    e.process = onProcess;
    return e;
}
const pw_filter_events kFilterEvents = makeFilterEvents();

constexpr const char* kChannelNames[SoundPath::kChannels] = {"FL", "FR"};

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
    if (id == PW_ID_CORE) filterError_ = message != nullptr ? message : "error";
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
    if (!roundTrip()) {
        error = "PipeWire does not answer";
        stop();
        return StartResult::noPipeWire;
    }
    return StartResult::started;
}

AudioOutput::StartResult AudioOutput::makeNode(const std::string& pinnedDevice, int latencyFrames, std::string& error) {
    pinned_ = pinnedDevice;

    pw_properties* props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_ROLE, "DSP",
        PW_KEY_MEDIA_CLASS, "Audio/Sink", PW_KEY_NODE_NAME, kNodeName, PW_KEY_NODE_DESCRIPTION,
        kNodeDescription, PW_KEY_MEDIA_NAME, kNodeDescription, PW_KEY_NODE_VIRTUAL, "true",
        PW_KEY_APP_NAME, "Sonivex", nullptr);
    filter_ = pw_filter_new(core_, kNodeName, props);
    if (filter_ == nullptr) {
        error = "PipeWire would not make the output";
        stop();
        return StartResult::failed;
    }
    pw_filter_add_listener(filter_, &filterListener_, &kFilterEvents, this);
    for (int c = 0; c < SoundPath::kChannels; ++c) {
        const std::string in = std::string("playback_") + kChannelNames[c];
        const std::string out = std::string("output_") + kChannelNames[c];
        inPorts_[c] = pw_filter_add_port(
            filter_, PW_DIRECTION_INPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
            pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, in.c_str(),
                              PW_KEY_AUDIO_CHANNEL, kChannelNames[c], nullptr),
            nullptr, 0);
        outPorts_[c] = pw_filter_add_port(
            filter_, PW_DIRECTION_OUTPUT, PW_FILTER_PORT_FLAG_MAP_BUFFERS, 0,
            pw_properties_new(PW_KEY_FORMAT_DSP, "32 bit float mono audio", PW_KEY_PORT_NAME, out.c_str(),
                              PW_KEY_AUDIO_CHANNEL, kChannelNames[c], nullptr),
            nullptr, 0);
        if (inPorts_[c] == nullptr || outPorts_[c] == nullptr) {
            error = "PipeWire would not give the output its ports";
            stop();
            return StartResult::failed;
        }
    }
    // The graph adds what a node reports to the latency of the ports behind
    // it; players use the sum to keep pictures in step with the sound.
    uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_process_latency_info latency{};
    latency.rate = latencyFrames;
    latency_ = latencyFrames;
    const spa_pod* params[1] = {spa_process_latency_build(&b, SPA_PARAM_ProcessLatency, &latency)};
    if (pw_filter_connect(filter_, PW_FILTER_FLAG_RT_PROCESS, params, 1) < 0) {
        error = "PipeWire would not start the output";
        stop();
        return StartResult::failed;
    }
    for (int i = 0; i < 100000 && !filterReady_ && !filterFailed_ && connected_; ++i)
        pw_loop_iterate(loop_, 100);
    if (!filterReady_) {
        error = "the output did not start" + (filterError_.empty() ? std::string() : ": " + filterError_);
        stop();
        return StartResult::failed;
    }
    nodeId_ = pw_filter_get_node_id(filter_);
    roundTrip();
    route();
    return StartResult::started;
}

void AudioOutput::publishLatency(int frames) {
    if (filter_ == nullptr || frames == latency_) return;
    uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    spa_process_latency_info latency{};
    latency.rate = frames;
    const spa_pod* params[1] = {spa_process_latency_build(&b, SPA_PARAM_ProcessLatency, &latency)};
    if (pw_filter_update_params(filter_, nullptr, params, 1) >= 0) latency_ = frames;
}

void AudioOutput::filterState(pw_filter_state state, const char* error) {
    if (state == PW_FILTER_STATE_ERROR) {
        filterFailed_ = true;
        filterError_ = error != nullptr ? error : "error";
    }
    if (state == PW_FILTER_STATE_PAUSED || state == PW_FILTER_STATE_STREAMING) filterReady_ = true;
}

void AudioOutput::process(spa_io_position* position) {
    const uint32_t frames = position->clock.duration;
    const int rate = static_cast<int>(position->clock.rate.denom);
    const float* in[SoundPath::kChannels];
    float* out[SoundPath::kChannels];
    for (int c = 0; c < SoundPath::kChannels; ++c) {
        in[c] = static_cast<const float*>(pw_filter_get_dsp_buffer(inPorts_[c], frames));
        out[c] = static_cast<float*>(pw_filter_get_dsp_buffer(outPorts_[c], frames));
    }
    path_.process(in, out, static_cast<int>(frames), rate);
}

void AudioOutput::globalAdded(uint32_t id, const char* type, const spa_dict* props) {
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        const char* priority = text(props, PW_KEY_PRIORITY_SESSION);
        nodes_.push_back({id, text(props, PW_KEY_NODE_NAME), text(props, PW_KEY_MEDIA_CLASS),
                          *priority != '\0' ? std::atoi(priority) : 0});
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        ports_.push_back({id, static_cast<uint32_t>(std::atoi(text(props, PW_KEY_NODE_ID))),
                          std::strcmp(text(props, PW_KEY_PORT_DIRECTION), "in") == 0,
                          std::strcmp(text(props, PW_KEY_PORT_MONITOR), "true") == 0,
                          text(props, PW_KEY_AUDIO_CHANNEL)});
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0 && metadata_ == nullptr &&
               std::strcmp(text(props, PW_KEY_METADATA_NAME), "default") == 0) {
        metadata_ = static_cast<pw_metadata*>(
            pw_registry_bind(registry_, id, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        if (metadata_ != nullptr) pw_metadata_add_listener(metadata_, &metadataListener_, &kMetadataEvents, this);
        return;
    } else {
        return;
    }
    if (nodeId_ != SPA_ID_INVALID) route();
}

void AudioOutput::globalRemoved(uint32_t id) {
    bool changed = false;
    for (std::size_t i = 0; i < nodes_.size(); ++i)
        if (nodes_[i].id == id) {
            nodes_.erase(nodes_.begin() + static_cast<long>(i));
            changed = true;
            break;
        }
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (ports_[i].id == id) {
            ports_.erase(ports_.begin() + static_cast<long>(i));
            changed = true;
            break;
        }
    if (id == linkedTo_) dropLinks();
    if (changed && nodeId_ != SPA_ID_INVALID) route();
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
    if (nodeId_ != SPA_ID_INVALID) route();
}

const AudioOutput::NodeInfo* AudioOutput::findNode(const std::string& name) const {
    for (const NodeInfo& n : nodes_)
        if (n.name == name && n.id != nodeId_) return &n;
    return nullptr;
}

void AudioOutput::dropLinks() {
    for (pw_proxy* link : links_) pw_proxy_destroy(link);
    links_.clear();
    linkedTo_ = SPA_ID_INVALID;
}

// Where the output plays: the device asked for on the command line; else the
// session's default device, unless that is this output itself (the usual
// case once the listener picks "Sonivex"), when it is the device the session
// ranks first among the others.
void AudioOutput::route() {
    const NodeInfo* target = nullptr;
    if (!pinned_.empty()) {
        target = findNode(pinned_);
    } else {
        if (!defaultSink_.empty() && defaultSink_ != kNodeName) target = findNode(defaultSink_);
        if (target == nullptr)
            for (const NodeInfo& n : nodes_)
                if (n.id != nodeId_ && n.mediaClass == "Audio/Sink" && (target == nullptr || n.priority > target->priority))
                    target = &n;
    }
    const std::string device = target != nullptr ? target->name : std::string();
    uint32_t targetId = target != nullptr ? target->id : SPA_ID_INVALID;

    // The target's inputs for our two channels; a mono device takes both.
    uint32_t to[SoundPath::kChannels] = {SPA_ID_INVALID, SPA_ID_INVALID};
    uint32_t from[SoundPath::kChannels] = {SPA_ID_INVALID, SPA_ID_INVALID};
    uint32_t mono = SPA_ID_INVALID;
    for (const PortInfo& p : ports_) {
        if (p.node == targetId && p.input && !p.monitor) {
            if (p.channel == "MONO") mono = p.id;
            for (int c = 0; c < SoundPath::kChannels; ++c)
                if (p.channel == kChannelNames[c]) to[c] = p.id;
        }
        if (p.node == nodeId_ && !p.input)
            for (int c = 0; c < SoundPath::kChannels; ++c)
                if (p.channel == kChannelNames[c]) from[c] = p.id;
    }
    if (to[0] == SPA_ID_INVALID && to[1] == SPA_ID_INVALID) to[0] = to[1] = mono;
    const bool complete = to[0] != SPA_ID_INVALID && to[1] != SPA_ID_INVALID && from[0] != SPA_ID_INVALID &&
                          from[1] != SPA_ID_INVALID;

    if (targetId != linkedTo_ || (!complete && !links_.empty())) dropLinks();
    if (complete && links_.empty()) {
        for (int c = 0; c < SoundPath::kChannels; ++c) {
            pw_properties* props = pw_properties_new(nullptr, nullptr);
            pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", nodeId_);
            pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", from[c]);
            pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", targetId);
            pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", to[c]);
            auto* link = static_cast<pw_proxy*>(pw_core_create_object(
                core_, "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
            pw_properties_free(props);
            if (link != nullptr) links_.push_back(link);
        }
        linkedTo_ = targetId;
    }
    if (device != device_) {
        device_ = device;
        if (onDeviceChanged) onDeviceChanged(device_);
    }
}

void AudioOutput::stop() {
    if (filter_ != nullptr) {
        dropLinks();
        spa_hook_remove(&filterListener_);
        pw_filter_destroy(filter_);
        filter_ = nullptr;
    }
    if (metadata_ != nullptr) {
        spa_hook_remove(&metadataListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
        metadata_ = nullptr;
    }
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
    connected_ = false;
    nodeId_ = SPA_ID_INVALID;
}

}  // namespace sonivex::desktop
