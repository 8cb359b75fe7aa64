#include "desktop/audio_output.h"

#include <pipewire/extensions/metadata.h>
#include <spa/param/audio/format-utils.h>
#include <spa/param/latency-utils.h>
#include <spa/pod/builder.h>
#include <spa/utils/json.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <utility>
#include <vector>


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

void onSinkState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    static_cast<AudioOutput*>(data)->streamState(true, state, error);
}
void onOutputState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    static_cast<AudioOutput*>(data)->streamState(false, state, error);
}
void onSinkParam(void* data, uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Latency) static_cast<AudioOutput*>(data)->latencyChanged(true, param);
}
void onOutputParam(void* data, uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Latency) static_cast<AudioOutput*>(data)->latencyChanged(false, param);
}
void onSinkProcess(void* data) { static_cast<AudioOutput*>(data)->sinkProcess(); }
void onOutputProcess(void* data) { static_cast<AudioOutput*>(data)->outputProcess(); }
pw_stream_events makeStreamEvents(bool sink) {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = sink ? onSinkState : onOutputState;
    e.param_changed = sink ? onSinkParam : onOutputParam;
    e.process = sink ? onSinkProcess : onOutputProcess;
    return e;
}
const pw_stream_events kSinkEvents = makeStreamEvents(true);
const pw_stream_events kOutputEvents = makeStreamEvents(false);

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
    if (id == PW_ID_CORE) streamError_ = message != nullptr ? message : "error";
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

namespace {

// Planar 32-bit float at the session's rate, FL FR: what the engine takes
// and gives, so that at that rate nothing between the ports and the engine
// changes a bit.
const spa_pod* buildFormat(spa_pod_builder* b, uint32_t id, int rate) {
    spa_audio_info_raw info{};
    info.format = SPA_AUDIO_FORMAT_F32P;
    info.rate = static_cast<uint32_t>(rate);
    info.channels = SoundPath::kChannels;
    info.position[0] = SPA_AUDIO_CHANNEL_FL;
    info.position[1] = SPA_AUDIO_CHANNEL_FR;
    return spa_format_audio_raw_build(b, id, &info);
}

const spa_pod* buildLatency(spa_pod_builder* b, const spa_latency_info& reported, int frames) {
    spa_latency_info latency = reported;
    latency.min_rate += static_cast<uint32_t>(frames);
    latency.max_rate += static_cast<uint32_t>(frames);
    return spa_latency_build(b, SPA_PARAM_Latency, &latency);
}

// One channel's samples in a buffer the graph gave, or null.
template <typename T>
T* channelData(pw_buffer* buffer, int channel, uint32_t& frames) {
    if (buffer == nullptr || channel >= static_cast<int>(buffer->buffer->n_datas)) return nullptr;
    spa_data& d = buffer->buffer->datas[channel];
    if (d.data == nullptr || d.chunk == nullptr) return nullptr;
    const uint32_t offset = d.chunk->offset < d.maxsize ? d.chunk->offset : d.maxsize;
    const uint32_t size = d.chunk->size < d.maxsize - offset ? d.chunk->size : d.maxsize - offset;
    frames = size / sizeof(float);
    return reinterpret_cast<T*>(static_cast<uint8_t*>(d.data) + offset);
}

}  // namespace

AudioOutput::StartResult AudioOutput::makeNode(const std::string& pinnedDevice, int latencyFrames, std::string& error) {
    pinned_ = pinnedDevice;
    latency_ = latencyFrames;
    downstream_ = spa_latency_info{};
    downstream_.direction = SPA_DIRECTION_INPUT;
    upstream_ = spa_latency_info{};
    upstream_.direction = SPA_DIRECTION_OUTPUT;

    // One group: the graph runs both streams under the same driver, and a
    // session manager never links the output back into its own sink.
    // A session manager gives every stream its ports, and fails to give them
    // to a stream that already has ports and is linked and running (as ours
    // would soon be); so only where none runs does the adapter give them
    // itself, in the form WirePlumber would: one a channel, and monitor
    // ports on the sink as every sink has. Until then there is nothing to
    // link: route() links the output once its ports appear.
    const bool sessionManager = !sessionManagers_.empty();
    const char* sinkPorts = sessionManager ? nullptr : "{ mode = dsp monitor = true position = preserve }";
    const char* outputPorts = sessionManager ? nullptr : "{ mode = dsp position = preserve }";
    const std::string group = "sonivex-" + std::to_string(static_cast<long>(getpid()));
    pw_properties* sinkProps = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_ROLE, "DSP",
        PW_KEY_MEDIA_CLASS, "Audio/Sink", PW_KEY_NODE_NAME, kNodeName, PW_KEY_NODE_DESCRIPTION, kNodeDescription,
        PW_KEY_MEDIA_NAME, kNodeDescription, PW_KEY_NODE_VIRTUAL, "true", PW_KEY_NODE_GROUP, group.c_str(),
        PW_KEY_NODE_LINK_GROUP, group.c_str(), PW_KEY_APP_NAME, "Sonivex", SPA_KEY_AUDIO_POSITION, "[ FL FR ]",
        "adapter.auto-port-config", sinkPorts, nullptr);
    pw_properties* outputProps = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "DSP",
        PW_KEY_MEDIA_CLASS, "Stream/Output/Audio", PW_KEY_NODE_NAME, kOutputNodeName, PW_KEY_NODE_DESCRIPTION,
        "Sonivex output", PW_KEY_MEDIA_NAME, "Sonivex output", PW_KEY_NODE_VIRTUAL, "true", PW_KEY_NODE_GROUP,
        group.c_str(), PW_KEY_NODE_LINK_GROUP, group.c_str(), PW_KEY_APP_NAME, "Sonivex", SPA_KEY_AUDIO_POSITION,
        "[ FL FR ]", "adapter.auto-port-config", outputPorts, nullptr);
    sink_ = pw_stream_new(core_, kNodeName, sinkProps);
    output_ = pw_stream_new(core_, kOutputNodeName, outputProps);
    if (sink_ == nullptr || output_ == nullptr) {
        error = "PipeWire would not make the output";
        stop();
        return StartResult::failed;
    }
    pw_stream_add_listener(sink_, &sinkListener_, &kSinkEvents, this);
    pw_stream_add_listener(output_, &outputListener_, &kOutputEvents, this);

    // The output first, so that it is there when the sink triggers it. Not
    // autoconnected: this program links it (route()), and a session manager
    // leaves it alone.
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* outputParams[1] = {buildFormat(&b, SPA_PARAM_EnumFormat, rate_)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    int res = pw_stream_connect(output_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
                                static_cast<pw_stream_flags>(flags | PW_STREAM_FLAG_TRIGGER), outputParams, 1);
    // Players take the sink's reported latency as the time to the speaker:
    // until the device reports its own, ours alone.
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    const spa_pod* sinkParams[2] = {buildFormat(&b, SPA_PARAM_EnumFormat, rate_), buildLatency(&b, downstream_, latencyFrames)};
    if (res >= 0) res = pw_stream_connect(sink_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, sinkParams, 2);
    if (res < 0) {
        error = "PipeWire would not start the output";
        stop();
        return StartResult::failed;
    }
    for (int i = 0; i < 100000 && !(sinkReady_ && outputReady_) && !streamFailed_ && connected_; ++i)
        pw_loop_iterate(loop_, 100);
    if (!(sinkReady_ && outputReady_)) {
        error = "the output did not start" + (streamError_.empty() ? std::string() : ": " + streamError_);
        stop();
        return StartResult::failed;
    }
    nodeId_ = pw_stream_get_node_id(sink_);
    outputId_ = pw_stream_get_node_id(output_);
    roundTrip();
    route();
    return StartResult::started;
}

void AudioOutput::publishLatency(int frames) {
    if (sink_ == nullptr || frames == latency_) return;
    latency_ = frames;
    passLatency(true);
    passLatency(false);
}

// The graph reports, on each stream's ports, the latency on its far side:
// the device's on the output, the players' on the sink. Each goes through
// to the other stream with the engine's delay added, as a filter's ports
// would carry it.
void AudioOutput::latencyChanged(bool sink, const spa_pod* param) {
    spa_latency_info info{};
    if (param == nullptr || spa_latency_parse(param, &info) < 0) return;
    if (sink && info.direction == SPA_DIRECTION_OUTPUT) {
        upstream_ = info;
        passLatency(false);
    } else if (!sink && info.direction == SPA_DIRECTION_INPUT) {
        downstream_ = info;
        passLatency(true);
    }
}

void AudioOutput::passLatency(bool toSink) {
    pw_stream* to = toSink ? sink_ : output_;
    if (to == nullptr) return;
    uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1] = {buildLatency(&b, toSink ? downstream_ : upstream_, latency_)};
    pw_stream_update_params(to, params, 1);
}

void AudioOutput::streamState(bool sink, pw_stream_state state, const char* error) {
    if (state == PW_STREAM_STATE_ERROR) {
        streamFailed_ = true;
        streamError_ = error != nullptr ? error : "error";
    }
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) (sink ? sinkReady_ : outputReady_) = true;
}

// On the graph's thread, each cycle the sink has sound: the output runs now,
// in this cycle, rather than in the next.
void AudioOutput::sinkProcess() { pw_stream_trigger_process(output_); }

void AudioOutput::outputProcess() {
    pw_buffer* in = pw_stream_dequeue_buffer(sink_);
    pw_buffer* out = pw_stream_dequeue_buffer(output_);
    uint32_t frames = UINT32_MAX;
    const float* src[SoundPath::kChannels];
    float* dst[SoundPath::kChannels];
    for (int c = 0; c < SoundPath::kChannels; ++c) {
        uint32_t n = 0;
        src[c] = channelData<const float>(in, c, n);
        if (src[c] != nullptr && n < frames) frames = n;
    }
    if (frames == UINT32_MAX) frames = 0;
    for (int c = 0; c < SoundPath::kChannels; ++c) {
        dst[c] = out != nullptr && c < static_cast<int>(out->buffer->n_datas)
                     ? static_cast<float*>(out->buffer->datas[c].data)
                     : nullptr;
        if (dst[c] != nullptr && frames > out->buffer->datas[c].maxsize / sizeof(float))
            frames = out->buffer->datas[c].maxsize / sizeof(float);
    }
    if (frames > 0) path_.process(src, dst, static_cast<int>(frames));
    if (out != nullptr) {
        for (uint32_t c = 0; c < out->buffer->n_datas; ++c) {
            spa_chunk* chunk = out->buffer->datas[c].chunk;
            chunk->offset = 0;
            chunk->stride = sizeof(float);
            chunk->size = c < SoundPath::kChannels && dst[c] != nullptr ? frames * sizeof(float) : 0;
        }
        pw_stream_queue_buffer(output_, out);
    }
    if (in != nullptr) pw_stream_queue_buffer(sink_, in);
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
        if (sessionManagers_.empty() && sink_ != nullptr) remake_ = true;
        sessionManagers_.push_back(id);
        return;
    }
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
        metadataId_ = id;
        if (metadata_ != nullptr) pw_metadata_add_listener(metadata_, &metadataListener_, &kMetadataEvents, this);
        return;
    } else {
        return;
    }
    if (nodeId_ != SPA_ID_INVALID) route();
}

void AudioOutput::globalRemoved(uint32_t id) {
    std::erase(sessionManagers_, id);
    // A session manager's "default" goes with it; its next one is bound
    // when it comes.
    if (id == metadataId_) dropMetadata();
    const std::size_t removed = std::erase_if(nodes_, [id](const NodeInfo& n) { return n.id == id; }) +
                                std::erase_if(ports_, [id](const PortInfo& p) { return p.id == id; });
    if (id == linkedTo_) dropLinks();
    if (removed > 0 && nodeId_ != SPA_ID_INVALID) route();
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
        if (n.name == name && n.id != nodeId_ && n.id != outputId_) return &n;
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
                if (n.id != nodeId_ && n.id != outputId_ && n.mediaClass == "Audio/Sink" &&
                    (target == nullptr || n.priority > target->priority))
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
        if (p.node == outputId_ && !p.input)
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
            pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", outputId_);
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

void AudioOutput::dropMetadata() {
    if (metadata_ != nullptr) {
        spa_hook_remove(&metadataListener_);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata_));
        metadata_ = nullptr;
    }
    metadataId_ = SPA_ID_INVALID;
}

void AudioOutput::dropStreams() {
    dropLinks();
    for (auto [stream, listener] : {std::pair{&sink_, &sinkListener_}, std::pair{&output_, &outputListener_}})
        if (*stream != nullptr) {
            spa_hook_remove(listener);
            pw_stream_destroy(*stream);
            *stream = nullptr;
        }
    nodeId_ = outputId_ = SPA_ID_INVALID;
    sinkReady_ = outputReady_ = false;
    streamFailed_ = false;
    streamError_.clear();
}

bool AudioOutput::remakeIfAsked(std::string& error) {
    if (!remake_ || !connected_) return true;
    remake_ = false;
    dropStreams();
    roundTrip();
    const std::string pinned = pinned_;
    return makeNode(pinned, latency_, error) == StartResult::started;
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
    connected_ = false;
}

}  // namespace sonivex::desktop
