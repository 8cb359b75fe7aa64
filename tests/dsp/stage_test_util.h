// Small drivers that feed a stage the way the block loop does.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/sample_format.h"

namespace sonivex::test {

inline constexpr double kTwoPi = 6.283185307179586;

// Interleaved 16-bit PCM from a per-frame, per-channel function.
template <typename F>
std::vector<int16_t> pcm16(int frames, int channels, F f) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) {
            double v = f(i, c) * 32768.0;
            v = v > 32767 ? 32767 : v < -32768 ? -32768 : v;
            out[static_cast<size_t>(i) * channels + c] = static_cast<int16_t>(std::lround(v));
        }
    return out;
}

inline double sine(int frame, double hz, double amplitude, double rate = 44100.0) {
    return amplitude * std::sin(kTwoPi * hz * frame / rate);
}

// Runs a first stage over 16-bit PCM in chunks of `chunk` frames and returns
// the floats it left in the buffer, concatenated.
template <typename Stage>
std::vector<float> runFirstStage(Stage& stage, std::vector<int16_t> pcm, int channels,
                                 int chunk = 576) {
    std::vector<float> out;
    std::vector<float> buffer(static_cast<size_t>(chunk) * channels);
    const int frames = static_cast<int>(pcm.size()) / channels;
    for (int start = 0; start < frames; start += chunk) {
        const int n = std::min(chunk, frames - start);
        decodeSamples(reinterpret_cast<const unsigned char*>(pcm.data() + static_cast<size_t>(start) * channels),
                      n * channels, 2, buffer.data());
        stage.process(buffer.data(), n, channels);
        out.insert(out.end(), buffer.begin(), buffer.begin() + n * channels);
    }
    return out;
}

// Runs a float-to-float stage in place over chunks of `chunk` frames.
template <typename Stage>
std::vector<float> runMiddleStage(Stage& stage, std::vector<float> samples, int channels, int chunk = 576) {
    const int frames = static_cast<int>(samples.size()) / channels;
    for (int start = 0; start < frames; start += chunk) {
        const int n = std::min(chunk, frames - start);
        stage.process(samples.data() + static_cast<size_t>(start) * channels, n, channels);
    }
    return samples;
}

inline double peak(const std::vector<float>& v, size_t from, size_t to, size_t stride = 1,
                   size_t offset = 0) {
    double p = 0;
    for (size_t i = from + offset; i < to; i += stride) p = std::fmax(p, std::fabs(v[i]));
    return p;
}

}  // namespace sonivex::test
