// The one float buffer that carries a chunk from stage to stage.
#pragma once

namespace sonivex {

// The most frames one stage call ever receives; it is what bounds SampleBuffer.
inline constexpr int kChunkFrames = 576;
inline constexpr int kSampleBufferSize = kChunkFrames * 2;

// Interleaved like the PCM it came from; only the current chunk's
// frames x channels values mean anything.
extern float SampleBuffer[kSampleBufferSize];

}  // namespace sonivex
