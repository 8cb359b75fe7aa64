// The five built-in presets, one value for each parameter in the order of
// the parameter table (bass, exciter, stereo, volume).
#pragma once

#include "engine/parameter_index.h"

namespace sonivex {

inline constexpr int kPresetCount = 5;

inline constexpr float kPresets[kPresetCount][kParameterCount] = {
    {0.3f, 0.35f, 0.25f, 0.5f},   // classical
    {0.6f, 0.4f, 0.7f, 0.45f},    // hip hop
    {0.4f, 0.6f, 0.35f, 0.5f},    // jazz
    {0.45f, 0.7f, 0.6f, 0.5f},    // rock
    {0.7f, 0.6f, 0.75f, 0.4f},    // techno
};

// Lower-case names as the renderer's command line and the LV2 presets spell them.
inline constexpr const char* kPresetNames[kPresetCount] = {"classical", "hiphop", "jazz", "rock",
                                                           "techno"};

}  // namespace sonivex
