#include "desktop/stream_pair.h"

#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>
#include <unistd.h>

#include <utility>

namespace sonivex::desktop {
namespace {

void onSinkState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    static_cast<StreamPair*>(data)->state(true, state, error);
}
void onOutputState(void* data, pw_stream_state, pw_stream_state state, const char* error) {
    static_cast<StreamPair*>(data)->state(false, state, error);
}
void onSinkParam(void* data, uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Latency) static_cast<StreamPair*>(data)->latencyChanged(true, param);
    if (id == SPA_PARAM_Format) static_cast<StreamPair*>(data)->formatChanged(true, param);
}
void onOutputParam(void* data, uint32_t id, const spa_pod* param) {
    if (id == SPA_PARAM_Latency) static_cast<StreamPair*>(data)->latencyChanged(false, param);
    if (id == SPA_PARAM_Format) static_cast<StreamPair*>(data)->formatChanged(false, param);
}
void onSinkProcess(void* data) { static_cast<StreamPair*>(data)->sinkProcess(); }
void onOutputProcess(void* data) { static_cast<StreamPair*>(data)->outputProcess(); }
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

// Planar 32-bit float, FL FR: what the engine takes and gives, so that
// nothing between the ports and the engine changes a bit. The rate is left
// to the graph within what the engine is tuned for, the session's preferred:
// when the graph's rate changes, PipeWire gives both streams the new one
// (their Format param), as it does its own filters.
const spa_pod* buildFormat(spa_pod_builder* b, uint32_t id, int rate) {
    const uint32_t positions[SoundPath::kChannels] = {SPA_AUDIO_CHANNEL_FL, SPA_AUDIO_CHANNEL_FR};
    return static_cast<const spa_pod*>(spa_pod_builder_add_object(
        b, SPA_TYPE_OBJECT_Format, id, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_audio),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_AUDIO_format,
        SPA_POD_Id(SPA_AUDIO_FORMAT_F32P), SPA_FORMAT_AUDIO_rate,
        SPA_POD_CHOICE_RANGE_Int(rate, LiveEngine::kLowestRate, LiveEngine::kHighestRate), SPA_FORMAT_AUDIO_channels,
        SPA_POD_Int(SoundPath::kChannels), SPA_FORMAT_AUDIO_position,
        SPA_POD_Array(sizeof(uint32_t), SPA_TYPE_Id, SoundPath::kChannels, positions)));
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

bool StreamPair::make(pw_core* core, const Shape& shape, std::string& error) {
    drop();
    latency_ = shape.latencyFrames;
    rate_ = shape.rate;
    downstream_ = spa_latency_info{};
    downstream_.direction = SPA_DIRECTION_INPUT;
    upstream_ = spa_latency_info{};
    upstream_.direction = SPA_DIRECTION_OUTPUT;

    // One group: the graph runs both streams under the same driver, and a
    // session manager never links the output back into its own sink.
    const char* sinkPorts = shape.ownPorts ? "{ mode = dsp monitor = true position = preserve }" : nullptr;
    const char* outputPorts = shape.ownPorts ? "{ mode = dsp position = preserve }" : nullptr;
    const std::string group = "sonivex-" + std::to_string(static_cast<long>(getpid()));
    pw_properties* sinkProps = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Filter", PW_KEY_MEDIA_ROLE, "DSP",
        PW_KEY_MEDIA_CLASS, "Audio/Sink", PW_KEY_NODE_NAME, kNodeName, PW_KEY_NODE_DESCRIPTION, kNodeDescription,
        PW_KEY_MEDIA_NAME, kNodeDescription, PW_KEY_NODE_VIRTUAL, "true", PW_KEY_NODE_GROUP, group.c_str(),
        PW_KEY_NODE_LINK_GROUP, group.c_str(), PW_KEY_APP_NAME, "Sonivex", SPA_KEY_AUDIO_POSITION, "[ FL FR ]",
        "adapter.auto-port-config", sinkPorts, nullptr);
    // Passive: its link to the device does not keep the device running; only
    // a player sending to the sink does.
    pw_properties* outputProps = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Playback", PW_KEY_MEDIA_ROLE, "DSP",
        PW_KEY_MEDIA_CLASS, "Stream/Output/Audio", PW_KEY_NODE_NAME, kOutputNodeName, PW_KEY_NODE_DESCRIPTION,
        "Sonivex output", PW_KEY_MEDIA_NAME, "Sonivex output", PW_KEY_NODE_VIRTUAL, "true", PW_KEY_NODE_GROUP,
        group.c_str(), PW_KEY_NODE_LINK_GROUP, group.c_str(), PW_KEY_NODE_PASSIVE, "true", PW_KEY_APP_NAME,
        "Sonivex", SPA_KEY_AUDIO_POSITION, "[ FL FR ]", "adapter.auto-port-config", outputPorts, nullptr);
    if (outputProps != nullptr && !shape.target.empty())
        pw_properties_set(outputProps, PW_KEY_TARGET_OBJECT, shape.target.c_str());
    sink_ = pw_stream_new(core, kNodeName, sinkProps);
    output_ = pw_stream_new(core, kOutputNodeName, outputProps);
    if (sink_ == nullptr || output_ == nullptr) {
        error = "PipeWire would not make the output";
        drop();
        return false;
    }
    pw_stream_add_listener(sink_, &sinkListener_, &kSinkEvents, this);
    pw_stream_add_listener(output_, &outputListener_, &kOutputEvents, this);

    // The output first, so that it is there when the sink triggers it.
    uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* outputParams[1] = {buildFormat(&b, SPA_PARAM_EnumFormat, rate_)};
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
    int res = pw_stream_connect(
        output_, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(flags | PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_TRIGGER), outputParams, 1);
    // Players take the sink's reported latency as the time to the speaker:
    // until the device reports its own, ours alone.
    spa_pod_builder_init(&b, buffer, sizeof buffer);
    const spa_pod* sinkParams[2] = {buildFormat(&b, SPA_PARAM_EnumFormat, rate_),
                                    buildLatency(&b, downstream_, latency_)};
    if (res >= 0) res = pw_stream_connect(sink_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, sinkParams, 2);
    if (res < 0) {
        error = "PipeWire would not start the output";
        drop();
        return false;
    }
    return true;
}

uint32_t StreamPair::sinkNode() const { return sink_ != nullptr ? pw_stream_get_node_id(sink_) : SPA_ID_INVALID; }
uint32_t StreamPair::outputNode() const {
    return output_ != nullptr ? pw_stream_get_node_id(output_) : SPA_ID_INVALID;
}

void StreamPair::publishLatency(int frames) {
    if (sink_ == nullptr || frames == latency_) return;
    latency_ = frames;
    passLatency(true);
    passLatency(false);
}

// The graph reports, on each stream's ports, the latency on its far side:
// the device's on the output, the players' on the sink. Each goes through
// to the other stream with the engine's delay added, as a filter's ports
// would carry it.
void StreamPair::latencyChanged(bool sink, const spa_pod* param) {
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

void StreamPair::passLatency(bool toSink) {
    pw_stream* to = toSink ? sink_ : output_;
    if (to == nullptr) return;
    uint8_t buffer[512];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1] = {buildLatency(&b, toSink ? downstream_ : upstream_, latency_)};
    pw_stream_update_params(to, params, 1);
}

void StreamPair::formatChanged(bool sink, const spa_pod* param) {
    spa_audio_info_raw info{};
    uint32_t type = 0, subtype = 0;
    if (param == nullptr || spa_format_parse(param, &type, &subtype) < 0 || type != SPA_MEDIA_TYPE_audio ||
        subtype != SPA_MEDIA_SUBTYPE_raw || spa_format_audio_raw_parse(param, &info) < 0)
        return;
    (sink ? sinkRate_ : outputRate_) = static_cast<int>(info.rate);
    if (sinkRate_ != outputRate_ || sinkRate_ == rate_ || sinkRate_ == 0) return;
    rate_ = sinkRate_;
    if (onRate) onRate(rate_);
}

void StreamPair::state(bool sink, pw_stream_state state, const char* error) {
    if (state == PW_STREAM_STATE_ERROR) {
        failed_ = true;
        error_ = error != nullptr ? error : "error";
    }
    if (state == PW_STREAM_STATE_PAUSED || state == PW_STREAM_STATE_STREAMING) (sink ? sinkReady_ : outputReady_) = true;
}

// On the graph's thread, each cycle the sink has sound: the output runs now,
// in this cycle, rather than in the next.
void StreamPair::sinkProcess() { pw_stream_trigger_process(output_); }

void StreamPair::outputProcess() {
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

void StreamPair::drop() {
    for (auto [stream, listener] : {std::pair{&sink_, &sinkListener_}, std::pair{&output_, &outputListener_}})
        if (*stream != nullptr) {
            spa_hook_remove(listener);
            pw_stream_destroy(*stream);
            *stream = nullptr;
        }
    sinkReady_ = outputReady_ = false;
    sinkRate_ = outputRate_ = 0;
    failed_ = false;
    error_.clear();
}

}  // namespace sonivex::desktop
