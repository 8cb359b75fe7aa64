// The five built-in presets as a DAW offers them: the LV2 presets' names,
// the engine's values; a preset sets the four controls and nothing else.
#pragma once

#include "engine/presets.h"
#include "shell/shell_engine.h"

namespace sonivex::shell {

inline constexpr int kDawPresetCount = kPresetCount;

constexpr const char* presetName(int preset) {
    return preset >= 0 && preset < kPresetCount ? kPresetNames[preset] : nullptr;
}

// False for a preset number out of range.
inline bool applyPreset(ShellEngine& engine, int preset) {
    if (preset < 0 || preset >= kPresetCount) return false;
    for (int i = 0; i < kParameterCount; ++i) engine.setValue(kDawParameters[i].id, kPresets[preset][i]);
    return true;
}

}  // namespace sonivex::shell
