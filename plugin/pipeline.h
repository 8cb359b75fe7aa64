// The per-block loop that every front end shares: the DLL's ModifySamples
// and the command-line renderer both call processBlock, so there is exactly
// one implementation of the sound.
#pragma once

#include <atomic>

#include "dsp/bass_stage.h"
#include "dsp/exciter_stage.h"
#include "dsp/surround_stage.h"
#include "plugin/sample_buffer.h"

namespace sonivex {

// Cuts the block into chunks of at most kChunkFrames frames and runs each
// through the three stages in order, in place. A bypassed block, an empty or
// null block, a format the stages cannot take, or a missing stage leaves the
// samples exactly as they came and touches no stage. Returns numFrames.
int processBlock(BassStage* bass, ExciterStage* exciter, SurroundStage* surround, bool bypass,
                 unsigned char* pcm, int numFrames, int bitsPerSample, int channels,
                 int sampleRate);

// The three stages with a bypass flag, for front ends that own them together.
struct Pipeline {
    BassStage bass;
    ExciterStage exciter;
    SurroundStage surround;
    std::atomic<bool> bypass{false};

    int modifySamples(unsigned char* pcm, int numFrames, int bitsPerSample, int channels,
                      int sampleRate) {
        return processBlock(&bass, &exciter, &surround, bypass.load(std::memory_order_relaxed),
                            pcm, numFrames, bitsPerSample, channels, sampleRate);
    }
};

// Frames of delay from input to output: 512 in each of the first two stages.
inline constexpr int kPipelineLatencyFrames = 1024;

}  // namespace sonivex
