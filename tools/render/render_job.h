// One run of the renderer: a file in, the pipeline, a file out.
#pragma once

#include <optional>
#include <string>

#include "engine/parameters.h"

namespace sonivex::render {

struct RenderOptions {
    std::string input;
    std::string output;
    int preset = 0;  // index into kPresets
    // In the parameter table's order; each overrides the preset's value.
    std::optional<float> parameters[kParameterCount];
    bool bypass = false;
    bool align = false;
    bool quiet = false;
    bool matchRate = false;
    int bits = 16;
    int blockFrames = 576;
};

// Throws RenderError with a one-line message on any failure; on success
// OUTPUT holds the complete result.
void render(const RenderOptions& options);

}  // namespace sonivex::render
