/*
 * Sets up a LiveEngine once from the render options, then runs block after block through it. The
 * constructor refuses a sample width, channel count or rate the engine cannot take before it
 * applies any setting. process() splits the interleaved floats into one run per channel, has the
 * engine work on them in place, and interleaves the result back into the caller's buffer.
 */
#include "tools/render/limited_engine.h"

#include <cstring>
#include <string>

#include "engine/presets.h"
#include "tools/render/render_error.h"

namespace sonivex::render {

LimitedEngine::LimitedEngine(const RenderOptions& options, int channels, int sampleRate) : channels_(channels) {
    if (options.bits != 32) throw RenderError("--limit works on the float path: it needs --bits 32");
    if (channels > LiveEngine::kMaxLiveChannels)
        throw RenderError("--limit takes mono or stereo, not " + std::to_string(channels) + " channels");
    if (!live_.prepare(sampleRate, channels))
        throw RenderError("--limit takes rates from " + std::to_string(LiveEngine::kLowestRate) + " to " +
                          std::to_string(LiveEngine::kHighestRate) + " Hz, not " + std::to_string(sampleRate));
    // Filters tuned as the renderer's own option says, not as a host's.
    live_.engine().setMatchRate(options.matchRate);
    // A value given in the options wins over the preset's, parameter by parameter.
    for (int i = 0; i < kParameterCount; ++i)
        live_.setParameter(i, options.parameters[i].value_or(kPresets[options.preset][i]));
    live_.setLimit(true);
}

void LimitedEngine::process(unsigned char* pcm, int frames) {
    // The scratch buffer only grows, so later blocks no larger than this one allocate nothing.
    if (planar_.size() < static_cast<size_t>(frames) * channels_) planar_.resize(static_cast<size_t>(frames) * channels_);
    const float* in[2];
    float* out[2];
    for (int c = 0; c < channels_; ++c) {
        float* p = planar_.data() + static_cast<size_t>(c) * frames;
        in[c] = out[c] = p;
        for (int f = 0; f < frames; ++f) std::memcpy(p + f, pcm + (static_cast<size_t>(f) * channels_ + c) * 4, 4);
    }
    live_.process(in, out, frames);
    for (int c = 0; c < channels_; ++c)
        for (int f = 0; f < frames; ++f) std::memcpy(pcm + (static_cast<size_t>(f) * channels_ + c) * 4, out[c] + f, 4);
}

}  // namespace sonivex::render
