// The renderer's --limit: the stream through a LiveEngine with its output
// limiter on, the way the LV2 plug-in and the desktop output play it. The
// effect runs on the float path whatever the host format: the host PCM is
// read into floats exactly, and what the limiter gives back is rounded to
// the host format again, which the ceiling leaves room for. Channels past
// the first two are carried beside the pair, delayed and limited by the
// same gain.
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

    // Interleaved host PCM of the options' bits, in place.
    void process(unsigned char* pcm, int frames);

private:
    LiveEngine live_;
    int channels_;
    int bits_;
    std::vector<float> planar_;
};

}  // namespace sonivex::render
