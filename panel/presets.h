// The five built-in presets: bass, exciter, surround and volume slider values.
#pragma once

namespace sonivex {

inline constexpr int kPresetCount = 5;
inline constexpr int kPresetValueCount = 4;

enum PresetSlot { kPresetBass = 0, kPresetExciter = 1, kPresetSurround = 2, kPresetVolume = 3 };

inline constexpr float kPresets[kPresetCount][kPresetValueCount] = {
    {0.3f, 0.35f, 0.25f, 0.5f},   // classical
    {0.6f, 0.4f, 0.7f, 0.45f},    // hip hop
    {0.4f, 0.6f, 0.35f, 0.5f},    // jazz
    {0.45f, 0.7f, 0.6f, 0.5f},    // rock
    {0.7f, 0.6f, 0.75f, 0.4f},    // techno
};

// Lower-case names as the renderer's command line spells them.
inline constexpr const char* kPresetNames[kPresetCount] = {"classical", "hiphop", "jazz", "rock",
                                                           "techno"};

}  // namespace sonivex
