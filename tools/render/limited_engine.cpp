/*
 * Runs interleaved host PCM through a LiveEngine with its limiter on. The constructor settles
 * rate, channels, parameters and limiter for the whole stream; process() then spreads each block
 * into one float plane per channel, lets the engine work on the planes in place and packs them
 * back into the same bytes. Blocks must come in stream order, as the output lags the input across
 * calls.
 */
#include "tools/render/limited_engine.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/presets.h"
#include "engine/sample_format.h"
#include "tools/render/host_pcm.h"
#include "tools/render/render_error.h"

namespace sonivex::render {
namespace {

// A host sample as the float it stands for: exact at every format (8, 16
// and 24 bits are all within a float's 24-bit mantissa).
float toFloat(const unsigned char* p, int bits) {
    switch (bits) {
        case 8: return static_cast<float>(static_cast<int>(p[0]) - 128) / 128.0f;
        case 16: {
            int16_t s;
            std::memcpy(&s, p, sizeof s);
            return static_cast<float>(s) / 32768.0f;
        }
        case 24: return decodePacked24(p);
        default: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return f;
        }
    }
}

void fromFloat(float x, unsigned char* p, int bits) {
    switch (bits) {
        case 8: p[0] = hostSample8(x); break;
        case 16: {
            const int16_t s = hostSample16(x);
            std::memcpy(p, &s, sizeof s);
            break;
        }
        case 24: putPacked24(p, hostSample24(x)); break;
        default: std::memcpy(p, &x, sizeof x); break;
    }
}

}  // namespace

LimitedEngine::LimitedEngine(const RenderOptions& options, int channels, int sampleRate)
    : channels_(channels), bits_(options.bits) {
    // With six channels, two are live and the other four are carried beside them.
    const int live = channels < LiveEngine::kMaxLiveChannels ? channels : LiveEngine::kMaxLiveChannels;
    if (!live_.prepare(sampleRate, live, channels - live))
        throw RenderError("--limit takes rates from " + std::to_string(LiveEngine::kLowestRate) + " to " +
                          std::to_string(LiveEngine::kHighestRate) + " Hz, not " + std::to_string(sampleRate));
    // Filters tuned as the renderer's own option says, not as a host's.
    live_.engine().setMatchRate(options.matchRate);
    // A value the user gave wins, even 0; only an empty optional falls back to the preset's row.
    for (int i = 0; i < kParameterCount; ++i)
        live_.setParameter(i, options.parameters[i].value_or(kPresets[options.preset][i]));
    live_.setLimit(true);
}

void LimitedEngine::process(unsigned char* pcm, int frames) {
    const size_t n = static_cast<size_t>(frames);
    // Grows only for a block larger than those before. The planes are laid out by this block's n:
    // at 576 frames the second channel starts at index 576.
    if (planar_.size() < n * channels_) planar_.resize(n * channels_);
    const size_t bytes = static_cast<size_t>(bits_ / 8);
    // Eight places each, so channels_ must not exceed eight.
    const float* in[8];
    float* out[8];
    for (int c = 0; c < channels_; ++c) {
        float* p = planar_.data() + c * n;
        in[c] = out[c] = p;
        for (size_t f = 0; f < n; ++f) p[f] = toFloat(pcm + (f * channels_ + c) * bytes, bits_);
    }
    live_.process(in, out, frames);
    for (int c = 0; c < channels_; ++c)
        for (size_t f = 0; f < n; ++f) fromFloat(out[c][f], pcm + (f * channels_ + c) * bytes, bits_);
}

}  // namespace sonivex::render
