#include "engine/engine.h"

#include <cstring>

#include "engine/presets.h"
#include "engine/sample_format.h"

namespace sonivex {

void Engine::redesign(int rate) {
    const float r = static_cast<float>(rate);
    bass_.redesign(r);
    exciter_.redesign(r);
    stereo_.redesign(r);
    designRate_ = rate;
    // The front pair starts over from silence; the other channels keep in step.
    extraChannels_ = 0;
}

void Engine::runStage(int stage, unsigned char* pcm, int frames, int bitsPerSample, int channels, int sampleRate,
                      float* buffer) {
    switch (stage) {
    case 0:
        // The PCM becomes floats once, here; between the stages only floats
        // travel, unclamped.
        decodeSamples(pcm, frames * channels, bitsPerSample / 8, buffer);
        bass_.process(buffer, frames, channels);
        break;
    case 1: exciter_.process(buffer, frames, channels); break;
    default:
        // The stereo stage is the output edge itself: it encodes as it goes,
        // because the clip light counts what the format's own encoder
        // clamps (an 8-bit stream clips just under full scale, where a
        // float one would not) frame by frame, with the hold.
        stereo_.process(pcm, frames * channels * (bitsPerSample / 8), bitsPerSample, channels, sampleRate, buffer);
        break;
    }
}

void Engine::runStages(unsigned char* pcm, int frames, int bitsPerSample, int channels, int sampleRate) {
    for (int stage = 0; stage < kStageCount; ++stage)
        runStage(stage, pcm, frames, bitsPerSample, channels, sampleRate, sampleBuffer_);
}

void Engine::delayExtraChannels(unsigned char* pcm, int frames, int bytesPerSample, int channels) {
    const int extraBytes = (channels - 2) * bytesPerSample;
    const int frameBytes = channels * bytesPerSample;
    unsigned char* p = pcm + 2 * bytesPerSample;
    for (int f = 0; f < frames; ++f, p += frameBytes) {
        unsigned char* held = extraDelay_ + static_cast<size_t>(extraPosition_) * extraBytes;
        for (int i = 0; i < extraBytes; ++i) {
            const unsigned char v = held[i];
            held[i] = p[i];
            p[i] = v;
        }
        if (++extraPosition_ == kPipelineLatencyFrames) extraPosition_ = 0;
    }
}

// The front pair is copied out into a chunk the stages take, processed, and
// copied back: 8, 16 and 32 bits keep their own format, so that the pair
// comes out exactly as a stereo stream of those two channels would; 24 bits
// travel as floats.
void Engine::processWideChunk(unsigned char* pcm, int frames, int bitsPerSample, int channels,
                              int sampleRate) {
    const bool packed24 = bitsPerSample == 24;
    const int front = channels >= 2 ? 2 : 1;
    takeFrontPair(pcm, frames, bitsPerSample, channels);
    // 24-bit clips are counted by the 24-bit encoder, not by the stage's
    // float one, whose full scale is a step higher.
    if (packed24) stereo_.setClipCounting(false);
    runStages(scratch_, frames, packed24 ? 32 : bitsPerSample, front, sampleRate);
    if (packed24) stereo_.setClipCounting(true);
    putFrontPair(pcm, frames, bitsPerSample, channels);
    if (channels > 2) delayExtraChannels(pcm, frames, bitsPerSample / 8, channels);
}

void Engine::takeFrontPair(const unsigned char* pcm, int frames, int bitsPerSample, int channels) {
    const int bytes = bitsPerSample / 8, frameBytes = bytes * channels;
    const int front = channels >= 2 ? 2 : 1;
    unsigned char* s = scratch_;
    for (int f = 0; f < frames; ++f, pcm += frameBytes)
        for (int c = 0; c < front; ++c) {
            if (bitsPerSample == 24) {
                const float v = decodePacked24(pcm + c * bytes);
                std::memcpy(s, &v, sizeof v);
                s += sizeof v;
            } else {
                std::memcpy(s, pcm + c * bytes, static_cast<size_t>(bytes));
                s += bytes;
            }
        }
}

void Engine::putFrontPair(unsigned char* pcm, int frames, int bitsPerSample, int channels) {
    const int bytes = bitsPerSample / 8, frameBytes = bytes * channels;
    const int front = channels >= 2 ? 2 : 1;
    const unsigned char* s = scratch_;
    for (int f = 0; f < frames; ++f, pcm += frameBytes) {
        if (bitsPerSample != 24) {
            std::memcpy(pcm, s, static_cast<size_t>(bytes) * front);
            s += bytes * front;
            continue;
        }
        bool clipped = false;
        for (int c = 0; c < front; ++c, s += sizeof(float)) {
            float v;
            std::memcpy(&v, s, sizeof v);
            const bool clip = encodePacked24(pcm + c * bytes, v);
            if (c == 0) clipped = clip;
        }
        stereo_.countFrame(clipped);
    }
}

void Engine::followRate(int sampleRate) {
    const bool inRange = sampleRate >= kLowestMatchedRate && sampleRate <= kHighestMatchedRate;
    const int rate = matchRate() && inRange ? sampleRate : kFixedDesignRate;
    if (rate != designRate_) redesign(rate);
}

bool Engine::prepareDirect(int bitsPerSample, int channels, int sampleRate) {
    if (bypassed() || !isSupportedFormat(bitsPerSample, channels)) return false;
    followRate(sampleRate);
    extraChannels_ = 0;
    return true;
}

int Engine::process(unsigned char* pcm, int numFrames, int bitsPerSample, int channels,
                    int sampleRate) {
    if (bypassed() || pcm == nullptr || numFrames <= 0 || !isEngineFormat(bitsPerSample, channels))
        return numFrames;

    followRate(sampleRate);

    if (channels <= 2) {
        extraChannels_ = 0;
    } else if (channels != extraChannels_ || bitsPerSample != extraBits_) {
        // Whatever the delay held belongs to another layout: start from silence.
        const unsigned char silence = bitsPerSample == 8 ? 128 : 0;
        std::memset(extraDelay_, silence, sizeof extraDelay_);
        extraChannels_ = channels;
        extraBits_ = bitsPerSample;
        extraPosition_ = 0;
    }

    if (!isSupportedFormat(bitsPerSample, channels)) {
        const long long frameBytes = static_cast<long long>(bitsPerSample / 8) * channels;
        for (long long done = 0; done < numFrames; done += kChunkFrames) {
            const int frames = numFrames - done < kChunkFrames ? static_cast<int>(numFrames - done) : kChunkFrames;
            processWideChunk(pcm + done * frameBytes, frames, bitsPerSample, channels, sampleRate);
        }
        return numFrames;
    }

    const long long frameBytes = static_cast<long long>(bitsPerSample / 8) * channels;
    for (long long done = 0; done < numFrames; done += kChunkFrames) {
        const int frames = numFrames - done < kChunkFrames ? static_cast<int>(numFrames - done) : kChunkFrames;
        runStages(pcm + done * frameBytes, frames, bitsPerSample, channels, sampleRate);
    }
    return numFrames;
}

}  // namespace sonivex
