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

// The preset a user means by name, or -1: letters in any case, as the panel
// shows them in capitals ("Rock", "ROCK"), and with the space, hyphen or
// underscore people put in "hip hop" left out. Every front end that takes a
// preset name looks it up here, so that they all take the same spellings.
constexpr int findPreset(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < kPresetCount; ++i) {
        const char* want = kPresetNames[i];
        const char* given = name;
        for (;;) {
            while (*given == ' ' || *given == '-' || *given == '_') ++given;
            const char c = *given >= 'A' && *given <= 'Z' ? static_cast<char>(*given - 'A' + 'a') : *given;
            if (c != *want) break;
            if (c == '\0') return i;
            ++given;
            ++want;
        }
    }
    return -1;
}

}  // namespace sonivex
