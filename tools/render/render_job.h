// One run of the renderer: a file in, the pipeline, a file out.
#pragma once

#include <optional>
#include <string>

#include "engine/parameters.h"

namespace sonivex::render {

// The largest --block: a host hands over a few thousand frames at a time;
// this is far beyond any, and its buffers stay in the tens of megabytes.
inline constexpr int kMaxBlockFrames = 1 << 20;

// OUTPUT that means standard output.
inline constexpr char kStandardOutput[] = "-";

struct RenderOptions {
    std::string input;
    std::string output;  // a file, or kStandardOutput
    std::string format;  // container (wav, flac, ..., raw); empty: from OUTPUT's name
    int preset = 0;      // index into kPresets
    // In the parameter table's order; each overrides the preset's value.
    std::optional<float> parameters[kParameterCount];
    bool bypass = false;
    // The stream as the player gets it, delayed by the latency, instead of
    // lined up with the input; either way nothing of the input is lost.
    bool playerStream = false;
    bool quiet = false;
    bool matchRate = false;
    bool lossy = false;  // allows Ogg Vorbis, Opus and MP3 output
    bool limit = false;  // the output limiter
    int bits = 16;
    int blockFrames = 576;
};

// Throws RenderError with a one-line message on any failure; on success
// OUTPUT holds the complete result.
void render(const RenderOptions& options);

}  // namespace sonivex::render
