#include "engine/engine.h"

#include "engine/presets.h"
#include "engine/sample_format.h"

namespace sonivex {

const Parameter kParameters[kParameterCount] = {
    {"bass", "bass", 0.0f, 1.0f, kPresets[0][kParameterBass],
     [](Engine& e, float v) { e.bass().setAmount(v); }},
    {"exciter", "exciter", 0.0f, 1.0f, kPresets[0][kParameterExciter],
     [](Engine& e, float v) { e.exciter().setAmount(v); }},
    {"stereo", "stereo", 0.0f, 1.0f, kPresets[0][kParameterStereo],
     [](Engine& e, float v) { e.surround().setAmount(v); }},
    {"volume", "volume", 0.0f, 1.0f, kPresets[0][kParameterVolume],
     [](Engine& e, float v) { e.surround().setVolume(v); }},
};

int Engine::process(unsigned char* pcm, int numFrames, int bitsPerSample, int channels,
                    int sampleRate) {
    if (bypassed() || pcm == nullptr || numFrames <= 0 || !isSupportedFormat(bitsPerSample, channels))
        return numFrames;

    const int chunk = bitsPerSample * channels * kChunkFrames / 8;
    // 64-bit so that no block size a host can pass overflows the byte count.
    long long remaining = static_cast<long long>(numFrames) * bitsPerSample * channels / 8;
    unsigned char* p = pcm;
    while (remaining > 0) {
        const int length = chunk < remaining ? chunk : static_cast<int>(remaining);
        bass_.process(p, length, bitsPerSample, channels, sampleRate, sampleBuffer_);
        exciter_.process(p, length, bitsPerSample, channels, sampleRate, sampleBuffer_);
        surround_.process(p, length, bitsPerSample, channels, sampleRate, sampleBuffer_);
        p += length;
        remaining -= length;
    }
    return numFrames;
}

}  // namespace sonivex
