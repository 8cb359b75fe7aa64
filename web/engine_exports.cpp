// The engine's face to the page's audio worklet: one LiveEngine behind a
// handful of C functions, and the planar buffers the worklet copies each
// 128-frame quantum into and out of. The module owns no JavaScript glue, so
// the worklet instantiates it directly in its own scope.
#include <cstdint>

#include "engine/live_engine.h"

namespace {

constexpr int kMaxQuantum = 4096;

sonivex::LiveEngine* live = nullptr;
float buffers[sonivex::LiveEngine::kMaxLiveChannels][kMaxQuantum];

}  // namespace

extern "C" {

// Sizes the engine for the context's rate (filters tuned to it); false
// for a rate or a channel count the engine does not take.
__attribute__((export_name("sonivex_prepare"))) int sonivex_prepare(int rate, int channels) {
    if (live == nullptr) live = new sonivex::LiveEngine();
    return live->prepare(rate, channels) ? 1 : 0;
}

__attribute__((export_name("sonivex_buffer"))) float* sonivex_buffer(int channel) {
    return channel >= 0 && channel < sonivex::LiveEngine::kMaxLiveChannels ? buffers[channel] : nullptr;
}

__attribute__((export_name("sonivex_max_frames"))) int sonivex_max_frames() { return kMaxQuantum; }

__attribute__((export_name("sonivex_set_parameter"))) void sonivex_set_parameter(int index, float value) {
    if (live != nullptr && index >= 0 && index < sonivex::kParameterCount) live->setParameter(index, value);
}

__attribute__((export_name("sonivex_set_bypass"))) void sonivex_set_bypass(int on) {
    if (live != nullptr) live->setBypass(on != 0);
}

__attribute__((export_name("sonivex_set_limit"))) void sonivex_set_limit(int on) {
    if (live != nullptr) live->setLimit(on != 0);
}

__attribute__((export_name("sonivex_latency"))) int sonivex_latency() {
    return live != nullptr ? live->latencyFrames() : sonivex::kPipelineLatencyFrames;
}

// The limiter's look-ahead at the prepared rate: what "keep it clean" adds
// to the latency.
__attribute__((export_name("sonivex_lookahead"))) int sonivex_lookahead() {
    return live != nullptr ? live->limiterLookaheadFrames() : 0;
}

// Processes the buffers in place.
__attribute__((export_name("sonivex_process"))) void sonivex_process(int frames) {
    if (live == nullptr || frames <= 0 || frames > kMaxQuantum) return;
    float* io[sonivex::LiveEngine::kMaxLiveChannels] = {buffers[0], buffers[1]};
    live->process(io, io, frames);
}

// The clip light's change since the last call: -1 none, 0 dark, 1 lit.
__attribute__((export_name("sonivex_take_clip"))) int sonivex_take_clip() {
    bool lit = false;
    if (live == nullptr || !live->clipIndicator().take(lit)) return sonivex::kIndicatorNoRequest;
    return lit ? sonivex::kIndicatorLit : sonivex::kIndicatorDark;
}

// A click on a dark light puts it out; on a lit one the counting starts over.
__attribute__((export_name("sonivex_clear_clip"))) void sonivex_clear_clip() {
    if (live != nullptr) live->clipIndicator().clear();
}

__attribute__((export_name("sonivex_reset_clip"))) void sonivex_reset_clip() {
    if (live != nullptr) live->engine().resetClipState();
}

}
