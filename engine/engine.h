// One running instance of the sound: the three stages, the buffer that
// carries a chunk between them, the clip state and the bypass flag. Every
// front end owns its engines (the DLL one, an LV2 host one per instance, the
// renderer one per file); nothing here is shared between instances.
#pragma once

#include <atomic>

#include "engine/bass_stage.h"
#include "engine/clip_indicator.h"
#include "engine/exciter_stage.h"
#include "engine/parameters.h"
#include "engine/surround_stage.h"

namespace sonivex {

// The most frames one stage call ever receives; it is what bounds the buffer.
inline constexpr int kChunkFrames = 576;
inline constexpr int kSampleBufferSize = kChunkFrames * 2;

// Frames of delay from input to output: one look-ahead block in each of the
// first two stages.
inline constexpr int kPipelineLatencyFrames = BassStage::kBlockFrames + ExciterStage::kWindowLength;

class Engine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Cuts the block into chunks of at most kChunkFrames frames and runs each
    // through the three stages in order, in place. A bypassed block, an empty
    // or null block or a format the stages cannot take leaves the samples
    // exactly as they came and touches no stage. Returns numFrames.
    int process(unsigned char* pcm, int numFrames, int bitsPerSample, int channels, int sampleRate);

    // Any thread: one relaxed store each, picked up by the audio thread.
    void setParameter(int index, float value) { kParameters[index].apply(*this, value); }
    void setBypass(bool on) { bypass_.store(on, std::memory_order_relaxed); }
    bool bypassed() const { return bypass_.load(std::memory_order_relaxed); }

    ClipIndicator& clipIndicator() { return surround_.clipIndicator(); }
    void resetClipState() { surround_.resetClipState(); }

    BassStage& bass() { return bass_; }
    ExciterStage& exciter() { return exciter_; }
    SurroundStage& surround() { return surround_; }
    const float* sampleBuffer() const { return sampleBuffer_; }

private:
    BassStage bass_;
    ExciterStage exciter_;
    SurroundStage surround_;
    std::atomic<bool> bypass_{false};
    float sampleBuffer_[kSampleBufferSize] = {};
};

}  // namespace sonivex
