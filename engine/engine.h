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
#include "engine/stereo_stage.h"

namespace sonivex {

// The most frames one stage call ever receives; it is what bounds the buffer.
inline constexpr int kChunkFrames = 576;
inline constexpr int kSampleBufferSize = kChunkFrames * 2;

// Frames of delay from input to output: one look-ahead block in each of the
// first two stages.
inline constexpr int kPipelineLatencyFrames = BassStage::kBlockFrames + ExciterStage::kWindowLength;

// Channels beyond the front pair only pass through a delay; players deliver
// at most 7.1.
inline constexpr int kMaxChannels = 8;

// With the rate option on, the filters follow the stream's rate within these
// bounds; outside them they keep their 44100 Hz design.
inline constexpr int kLowestMatchedRate = 8000;
inline constexpr int kHighestMatchedRate = StereoStage::kHighestDesignRate;
inline constexpr int kFixedDesignRate = 44100;

// The formats process() works on: 8, 16, 24 (packed) or 32 (float) bits and
// 1 to kMaxChannels channels. The stages themselves only ever see their own
// 8/16/32-bit mono or stereo.
inline bool isEngineFormat(int bitsPerSample, int channels) {
    return (bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32) &&
           channels >= 1 && channels <= kMaxChannels;
}

class Engine {
public:
    Engine() = default;
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Cuts the block into chunks of at most kChunkFrames frames and runs each
    // through the three stages in order, in place. 24-bit chunks go through
    // the float path; of 3 or more channels the front pair goes through the
    // stages and the others are only delayed by kPipelineLatencyFrames, so
    // that all stay aligned. A bypassed block, an empty or null block or a
    // format outside isEngineFormat leaves the samples exactly as they came
    // and touches no stage. Returns numFrames.
    int process(unsigned char* pcm, int numFrames, int bitsPerSample, int channels, int sampleRate);

    // Any thread: one relaxed store each, picked up by the audio thread.
    // The value is clamped into the parameter's range first (Parameter::clamp).
    void setParameter(int index, float value) {
        const Parameter& p = kParameters[index];
        p.apply(*this, p.clamp(value));
    }
    void setBypass(bool on) { bypass_.store(on, std::memory_order_relaxed); }
    bool bypassed() const { return bypass_.load(std::memory_order_relaxed); }
    // Off: every filter keeps its 44100 Hz design whatever the stream's rate.
    // On: the next block at another rate redesigns the stages for it and
    // restarts their state.
    void setMatchRate(bool on) { matchRate_.store(on, std::memory_order_relaxed); }
    bool matchRate() const { return matchRate_.load(std::memory_order_relaxed); }
    // The rate the stages are designed for now (audio thread's view).
    int designRate() const { return designRate_; }

    // For a front end that runs the three stages on threads of its own (the
    // renderer): readies the engine for blocks of this layout and rate as
    // process() would, and says whether such blocks go to the stages as they
    // are. When it does, runStage for stages 0, 1 and 2, each run over the
    // same chunks of at most kChunkFrames frames cut from each block, in
    // order, give process()'s bytes, whatever threads they run on.
    bool prepareDirect(int bitsPerSample, int channels, int sampleRate);
    // One stage over one chunk of a format the stages take as it is: 0 the
    // bass stage (with the decoding of the PCM into buffer), 1 the exciter
    // (buffer in place), 2 the stereo stage (buffer into the PCM).
    static constexpr int kStageCount = 3;
    void runStage(int stage, unsigned char* pcm, int frames, int bitsPerSample, int channels, int sampleRate,
                  float* buffer);

    ClipIndicator& clipIndicator() { return stereo_.clipIndicator(); }
    void resetClipState() { stereo_.resetClipState(); }

    BassStage& bass() { return bass_; }
    ExciterStage& exciter() { return exciter_; }
    StereoStage& stereo() { return stereo_; }
    const float* sampleBuffer() const { return sampleBuffer_; }

private:
    static constexpr int kExtraChannels = kMaxChannels - 2;
    static constexpr int kLargestSampleBytes = 4;

    void runStages(unsigned char* pcm, int frames, int bitsPerSample, int channels, int sampleRate);
    void processWideChunk(unsigned char* pcm, int frames, int bitsPerSample, int channels, int sampleRate);
    // The front pair (or the mono channel) of a wide chunk into scratch_ in
    // the stages' layout, and back.
    void takeFrontPair(const unsigned char* pcm, int frames, int bitsPerSample, int channels);
    void putFrontPair(unsigned char* pcm, int frames, int bitsPerSample, int channels);
    void delayExtraChannels(unsigned char* pcm, int frames, int bytesPerSample, int channels);
    void redesign(int rate);
    // Redesigns when the rate the filters should follow has changed.
    void followRate(int sampleRate);

    // Each stage on cache lines of its own: a front end may run them on
    // three threads, and state one stage writes every chunk must not share
    // a line with another's.
    static constexpr std::size_t kCacheLine = 64;
    alignas(kCacheLine) BassStage bass_;
    alignas(kCacheLine) ExciterStage exciter_;
    alignas(kCacheLine) StereoStage stereo_;
    alignas(kCacheLine) std::atomic<bool> bypass_{false};
    std::atomic<bool> matchRate_{false};
    int designRate_ = kFixedDesignRate;
    float sampleBuffer_[kSampleBufferSize] = {};
    // The front pair (or the mono channel) of a chunk the stages cannot take
    // as it is, in a layout they can.
    alignas(4) unsigned char scratch_[kChunkFrames * 2 * kLargestSampleBytes] = {};
    // The channels beyond the front pair, kPipelineLatencyFrames frames of
    // them, in the layout of the block they came in.
    unsigned char extraDelay_[kPipelineLatencyFrames * kExtraChannels * kLargestSampleBytes] = {};
    int extraChannels_ = 0;  // channel count the delay holds; 0: none
    int extraBits_ = 0;
    int extraPosition_ = 0;
};

}  // namespace sonivex
