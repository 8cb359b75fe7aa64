/*
 * Carries a PCM block through the three stages in place, a chunk at a time. Between stages the
 * sound travels as floats in the one global SampleBuffer, so two blocks must not run at once, even
 * with separate stage objects.
 */
#include "plugin/pipeline.h"

#include "plugin/sample_format.h"

namespace sonivex {

int processBlock(BassStage* bass, ExciterStage* exciter, SurroundStage* surround, bool bypass,
                 unsigned char* pcm, int numFrames, int bitsPerSample, int channels,
                 int sampleRate) {
    if (bypass || pcm == nullptr || numFrames <= 0 || !isSupportedFormat(bitsPerSample, channels) ||
        bass == nullptr || exciter == nullptr || surround == nullptr)
        return numFrames;

    // In bytes: 16-bit stereo gives 2304, so 1000 frames (4000 bytes) run as 2304, then 1696.
    const int chunk = bitsPerSample * channels * kChunkFrames / 8;
    // 64-bit so that no block size a host can pass overflows the byte count.
    long long remaining = static_cast<long long>(numFrames) * bitsPerSample * channels / 8;
    unsigned char* p = pcm;
    while (remaining > 0) {
        const int length = chunk < remaining ? chunk : static_cast<int>(remaining);
        bass->process(p, length, bitsPerSample, channels, sampleRate, SampleBuffer);
        exciter->process(p, length, bitsPerSample, channels, sampleRate, SampleBuffer);
        surround->process(p, length, bitsPerSample, channels, sampleRate, SampleBuffer);
        p += length;
        remaining -= length;
    }
    return numFrames;
}

}  // namespace sonivex
