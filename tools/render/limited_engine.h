// The renderer's --limit: the stream through a LiveEngine with its output
// limiter on, the way the LV2 plug-in and the desktop output play it. The
// limiter works on the float path, so it takes --bits 32 and mono or stereo.
#pragma once

#include <vector>

#include "engine/live_engine.h"
#include "engine/output_limiter.h"
#include "tools/render/render_job.h"

namespace sonivex::render {

class LimitedEngine {
public:
    // The options' settings, held still for the whole file. Throws
    // RenderError for a stream the limiter cannot take.
    LimitedEngine(const RenderOptions& options, int channels, int sampleRate);

    // Frames the output lags the input by: the pipeline's and the limiter's.
    static int latencyAt(int sampleRate) { return kPipelineLatencyFrames + OutputLimiter::delayFramesAt(sampleRate); }
    int latency() const { return kPipelineLatencyFrames + live_.limiterLookaheadFrames(); }

    // Interleaved 32-bit float frames, in place.
    void process(unsigned char* pcm, int frames);

private:
    LiveEngine live_;
    int channels_;
    std::vector<float> planar_;
};

}  // namespace sonivex::render
